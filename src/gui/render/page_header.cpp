/*
 * Draws the printed page header with QPainter in device pixels, turning millimetres into pixels
 * through the device's logical vertical dpi. The constructor converts the company and job fields
 * to QStrings and reads the logo once, through QSvgRenderer for a .svg file and QImageReader
 * otherwise, keeping a sentence for the user when it fails. Draw stacks the company block (text
 * left, logo right), the job fields in one or two columns and a rule, and returns the height used
 * so the caller can place the view beneath.
 */
#include "gui/render/page_header.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>
#include <QSvgRenderer>
#include <algorithm>

namespace gui {

namespace {

// Font sizes in points; kGapMm separates the text from the logo, the two field columns, and the
// rule from what follows.
constexpr double kNamePoints = 12.0;
constexpr double kTextPoints = 9.0;
constexpr double kGapMm = 4.0;
// Below this share of its size a line that is too long is no longer shrunk but shortened with an
// ellipsis (a name of several hundred characters); the printed part still reads.
constexpr double kSmallestShare = 0.6;

QFont HeaderFont(double points, bool bold) {
    // Arial is asked for by family name; Qt substitutes another family where it is not installed.
    QFont f("Arial");
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Draws `text` at the top left of `box` in `font`, shrunk (or at last shortened) to the box's
// width; returns the line's height.
double DrawLine(QPainter& p, const QRectF& box, QFont font, const QString& text) {
    QPaintDevice* dev = p.device();
    // Example: a 300 px line in a 200 px box scales the size by max(0.6, 0.667), so 12 pt becomes
    // 8 pt; in a 150 px box the share 0.5 is raised to 0.6 (7.2 pt) and elision shortens the rest.
    const double full = QFontMetricsF(font, dev).horizontalAdvance(text);
    if (full > box.width() && full > 0) {
        font.setPointSizeF(font.pointSizeF() * std::max(kSmallestShare, box.width() / full));
    }
    const QFontMetricsF fm(font, dev);
    // Measured again with the shrunk font, which is also the font that elides when the floor of
    // 0.6 was reached.
    const QString shown =
        fm.horizontalAdvance(text) > box.width() ? fm.elidedText(text, Qt::ElideRight, box.width()) : text;
    p.setFont(font);
    // drawText places the baseline, so the ascent is added to put the top of the text on
    // box.top(); the box's height is not used, which is why callers pass 0.
    p.drawText(QPointF(box.left(), box.top() + fm.ascent()), shown);
    // The height of the font actually drawn, so a shrunk line takes less vertical space.
    return fm.height();
}

}  // namespace

PageHeader::PageHeader(const shell::CompanyHeader& company, const shell::JobFields& job) {
    for (const shell::JobLine& l : shell::JobLines(job))
        jobLines_.emplace_back(QString::fromStdString(l.label), QString::fromStdString(l.value));
    showCompany_ = company.Shown();
    // With the company hidden, name, address and logo stay empty and HasLogo() is false.
    if (!showCompany_) return;
    name_ = QString::fromStdString(company.name);
    for (const std::string& a : company.address) address_.push_back(QString::fromStdString(a));
    if (company.logo.empty()) return;
    const QString path = QString::fromStdString(company.logo);
    // The reader is chosen by the file's suffix alone, compared without case.
    if (QFileInfo(path).suffix().compare("svg", Qt::CaseInsensitive) == 0) {
        auto svg = std::make_shared<QSvgRenderer>(path);
        // An SVG without a default size is refused, since Draw divides by the logo's height.
        if (svg->isValid() && !svg->defaultSize().isEmpty())
            svg_ = std::move(svg);
        else
            logoProblem_ = "The logo " + company.logo + " cannot be read as an SVG picture";
    } else {
        QImageReader reader(path);
        logo_ = reader.read();
        if (logo_.isNull())
            logoProblem_ =
                "The logo " + company.logo + " cannot be read: " + reader.errorString().toStdString();
    }
    // Both failure sentences end with the same clause telling the user that printing goes on
    // without the logo.
    if (!logoProblem_.empty()) logoProblem_ += "; the reports are printed without it.";
}

int PageHeader::Draw(QPainter& p, const QRect& page) const {
    if (Empty()) return 0;
    QPaintDevice* dev = p.device();
    // Without a device 96 dpi is assumed; mm(15) at 300 dpi gives 177.2 px.
    const double dpi = dev ? dev->logicalDpiY() : 96.0;
    const auto mm = [dpi](double v) { return v * dpi / 25.4; };
    p.save();
    p.setPen(Qt::black);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    double y = page.top();
    const double left = page.left(), width = page.width();
    if (showCompany_) {
        double logoW = 0, logoH = 0;
        if (HasLogo()) {
            const QSizeF size = svg_ ? QSizeF(svg_->defaultSize()) : QSizeF(logo_.size());
            logoH = mm(kLogoHeightMm);
            // Example at 300 dpi: a 400×100 logo 177.2 px high would be 708.7 px wide; on a 1500
            // px page the 40% cap of 600 px applies, giving 600×150.
            logoW = logoH * size.width() / size.height();
            if (logoW > width * kLogoMaxWidthShare) {
                logoW = width * kLogoMaxWidthShare;
                logoH = logoW * size.height() / size.width();
            }
            const QRectF target(left + width - logoW, y, logoW, logoH);
            if (svg_)
                svg_->render(&p, target);
            else
                p.drawImage(target, logo_);
        }
        // The text box loses the logo's width plus a gap; it has no height, as DrawLine only uses
        // its top and width.
        const QRectF textBox(left, y, width - (logoW > 0 ? logoW + mm(kGapMm) : 0), 0);
        double textY = y;
        if (!name_.isEmpty())
            textY += DrawLine(p, textBox.translated(0, textY - y), HeaderFont(kNamePoints, true), name_);
        for (const QString& line : address_)
            textY += DrawLine(p, textBox.translated(0, textY - y), HeaderFont(kTextPoints, false), line);
        // The block ends below whichever is taller, its text or its logo.
        y = std::max(textY, y + logoH);
    }
    if (!jobLines_.empty()) {
        // Only half a gap between the company block and the fields.
        if (showCompany_) y += mm(kGapMm) / 2;
        const QFont bold = HeaderFont(kTextPoints, true), plain = HeaderFont(kTextPoints, false);
        // Two fields a line when every one fits half the width; otherwise one a line.
        double labelW = 0, need = 0;
        for (const auto& [label, value] : jobLines_) {
            labelW = std::max(labelW, QFontMetricsF(bold, dev).horizontalAdvance(label + ": "));
        }
        for (const auto& jl : jobLines_)
            need = std::max(need, labelW + QFontMetricsF(plain, dev).horizontalAdvance(jl.second));
        // Example at 300 dpi, where the gap is 47.2 px: fields needing 300 px go two a line only
        // when the width is at least 694.5 px.
        const int columns = need + mm(kGapMm) <= width / 2 ? 2 : 1;
        const double columnW = width / columns;
        double lineH = 0;
        for (size_t i = 0; i < jobLines_.size(); ++i) {
            const double x = left + columnW * static_cast<double>(i % static_cast<size_t>(columns));
            const QRectF labelBox(x, y, labelW, 0);
            // The row's height is taken from the bold label; in two columns the value box leaves a
            // gap before the next column.
            lineH = DrawLine(p, labelBox, bold, jobLines_[i].first + ":");
            DrawLine(p, QRectF(x + labelW, y, columnW - labelW - (columns > 1 ? mm(kGapMm) : 0), 0), plain,
                     jobLines_[i].second);
            // y advances after a row's last column or after the final field, so an odd last field
            // still closes its row.
            if (i % static_cast<size_t>(columns) == static_cast<size_t>(columns) - 1 ||
                i + 1 == jobLines_.size())
                y += lineH;
        }
    }
    // The rule sits 1.5 mm below the text and is at least one pixel thick.
    y += mm(1.5);
    p.setPen(QPen(Qt::black, std::max(1.0, mm(0.25))));
    p.drawLine(QPointF(left, y), QPointF(left + width, y));
    y += mm(kGapMm);
    p.restore();
    // The height is counted from page.top(), includes the gap below the rule, and is rounded to
    // the nearest pixel.
    return static_cast<int>(y - page.top() + 0.5);
}

}  // namespace gui
