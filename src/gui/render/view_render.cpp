#include "gui/render/view_render.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>

#include "gui/common/qt_canvas.h"
#include "gui/render/view_svg.h"
#include "viewer/shell/doc_view.h"

namespace gui {

namespace {
constexpr int kMaxImageHeight = 32000;
}

QImage RenderViewImage(shell::DocView& view, int width) {
    width = std::clamp(width, 16, 16000);
    int height = view.ContentHeight();
    if (height <= 0) {
        // A first pass finds out how far the content reaches, down and across.
        QImage probe(width, 8, QImage::Format_RGB32);
        QPainter p(&probe);
        QtCanvas c(p, {0, 0, width, 8}, false);
        view.OnDraw(c);
        height = view.ContentHeight();
    }
    // A view that sizes itself (a table) is drawn whole: a wide table widens the picture rather
    // than losing its right-hand columns. Views that fill any area keep the width asked for.
    if (height > 0) width = std::clamp(std::max(width, view.ScrollSize().x), 16, 16000);
    if (height <= 0) height = width * 3 / 4;
    height = std::clamp(height, 16, kMaxImageHeight);
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    {
        QtCanvas c(p, {0, 0, width, height}, false);
        view.OnDraw(c);
    }
    return img;
}

void DrawPrintedPage(shell::DocView& view, QPainter& painter, const QRect& pageRect, int page) {
    platform::Rect area{0, 0, pageRect.width(), pageRect.height()};
    painter.save();
    painter.translate(pageRect.topLeft());
    double scale = 1.0;
    {
        QtCanvas probe(painter, area, true);
        int need = view.PrintWidth(probe);
        if (need > area.right && area.right > 0) scale = static_cast<double>(area.right) / need;
    }
    painter.scale(scale, scale);
    // The view lays the page out in a larger logical area that the scale maps onto the paper.
    platform::Rect logical{0, 0, static_cast<int>(area.right / scale), static_cast<int>(area.bottom / scale)};
    {
        QtCanvas c(painter, logical, true);
        view.OnPrint(c, page, logical.bottom);
    }
    painter.restore();
}

int PrintViewPages(shell::DocView& view, QPagedPaintDevice& device, QPainter* painter, int from, int to) {
    int pages = view.OnPreparePrinting();
    if (pages <= 0) return 0;
    QPainter own;
    if (!painter) {
        if (!own.begin(&device)) return 0;
        painter = &own;
    }
    // A page range that ends before the computed last page ends there; otherwise every row
    // is printed, on further pages when needed.
    const bool toTheEnd = to <= 0 || to >= pages;
    const QRect pageRect(0, 0, device.width(), device.height());
    bool first = true;
    int page = 1;
    for (;; ++page) {
        if (page > pages && !(toTheEnd && view.PrintPending())) break;
        if (!toTheEnd && page > to) break;
        if (page > 9999) break;  // a view that never runs out of rows ends here
        if (page < from) {
            // Laid out on the device's own metrics but clipped away entirely.
            painter->save();
            painter->setClipRect(QRect(0, 0, 0, 0));
            DrawPrintedPage(view, *painter, pageRect, page);
            painter->restore();
            continue;
        }
        if (!first) device.newPage();
        first = false;
        DrawPrintedPage(view, *painter, pageRect, page);
    }
    if (own.isActive()) own.end();
    return page - 1;
}

bool ExportViewPdf(shell::DocView& view, const QString& path, std::string* error, int* pages) {
    // Written beside the target and renamed when complete: a failed export keeps the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = "cannot write " + path.toStdString() + ": " + file.errorString().toStdString();
        return false;
    }
    QPdfWriter pdf(&file);
    pdf.setResolution(600);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                  QPageLayout::Millimeter));
    pdf.setCreator("Lumatrace");
    pdf.setTitle(QFileInfo(path).completeBaseName());
    int n = view.OnPreparePrinting();
    if (n <= 0) {
        if (error) *error = "the document has nothing to print";
        return false;
    }
    QPainter painter;
    if (!painter.begin(&pdf)) {
        if (error) *error = "cannot write " + path.toStdString();
        return false;
    }
    n = PrintViewPages(view, pdf, &painter);
    painter.end();
    if (!file.commit()) {
        if (error) *error = "cannot write " + path.toStdString() + ": " + file.errorString().toStdString();
        return false;
    }
    if (pages) *pages = n;
    return true;
}

int RenderFile(const std::string& file, const std::string& out, int width, int units,
               const shell::ViewContext& ctx, std::string* error, int* pages,
               const std::vector<ViewOption>& options) {
    QString outName = QString::fromStdString(out);
    QString suffix = QFileInfo(outName).suffix().toLower();
    if (suffix != "png" && suffix != "pdf" && suffix != "svg") {
        if (error) *error = "the output must be a .png, .svg or .pdf file: " + out;
        return 64;
    }
    shell::OpenedDocument opened = shell::CreateDocumentAndView(file, ctx);
    if (!opened.document || !opened.view) {
        if (error) *error = opened.error.empty() ? "cannot open " + file : opened.error;
        return 1;
    }
    if (units >= 0) opened.document->SetDisplayUnits(units);
    for (const ViewOption& o : options) {
        std::string why;
        if (!opened.view->ApplyOption(o.first, o.second, &why)) {
            if (error) *error = "--" + o.first + ": " + why;
            return 64;
        }
    }
    if (suffix == "png" || suffix == "svg") {
        bool written = false;
        if (suffix == "png") {
            // Written beside the target and renamed, so a failed write leaves no half picture.
            QSaveFile f(outName);
            written = f.open(QIODevice::WriteOnly) && RenderViewImage(*opened.view, width).save(&f, "PNG") &&
                      f.commit();
        } else {
            QByteArray svg =
                RenderViewSvg(*opened.view, width, QFileInfo(QString::fromStdString(file)).fileName());
            // Written beside the target and renamed, so a failed write leaves no half picture.
            QSaveFile f(outName);
            written =
                !svg.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(svg) == svg.size() && f.commit();
        }
        if (!written) {
            if (error) *error = "cannot write " + out;
            return 2;
        }
        if (pages) *pages = 1;
        return 0;
    }
    return ExportViewPdf(*opened.view, outName, error, pages) ? 0 : 2;
}

}  // namespace gui
