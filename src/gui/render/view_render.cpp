#include "gui/render/view_render.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <string>

#include "gui/common/qt_canvas.h"
#include "gui/render/view_svg.h"
#include "platform/atomic_file.h"
#include "platform/prompter.h"
#include "viewer/shell/doc_view.h"
#include "viewer/views/compare.h"
#include "viewer/views/marker_sidecar.h"

namespace gui {

namespace {

// The pages of the print job, counted on the PDF's printed area (page breaks follow the device's
// metrics): laid out at the PDF's resolution but clipped away entirely.
int PrintedPageCount(shell::DocView& view) {
    QImage probe(1, 1, QImage::Format_RGB32);
    const int dotsPerMeter = static_cast<int>(kPrintDpi / 0.0254 + 0.5);
    probe.setDotsPerMeterX(dotsPerMeter);
    probe.setDotsPerMeterY(dotsPerMeter);
    QPainter p(&probe);
    p.setClipRect(QRect(0, 0, 0, 0));
    int pages = view.OnPreparePrinting(), n = 0;
    for (int page = 1; pages > 0 && page <= 9999; ++page, ++n) {
        if (page > pages && !view.PrintPending()) break;
        DrawPrintedPage(view, p, PrintedPageRect(), page);
    }
    return n;
}

// "--page: the document prints N page(s)" for a page beyond the print job; 64 as for other choices
// the view does not have.
int NoSuchPage(shell::DocView& view, std::string* error) {
    if (error) *error = "--page: the document prints " + std::to_string(PrintedPageCount(view)) + " page(s)";
    return 64;
}
}  // namespace

bool EncodePng(const QImage& img, QByteArray* out) {
    QBuffer buffer(out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt's PNG writer takes the zlib level as a quality: (100 - quality) * 9 / 91.
    writer.setQuality(100 - (kPngLevel * 91 + 8) / 9);
    // A picture without colour (a table, a report without graphs) is written as grey levels: the
    // same pixels in a third of the bytes to filter and compress.
    return writer.write(img.allGray() ? img.convertToFormat(QImage::Format_Grayscale8) : img);
}

QImage RenderViewImage(shell::DocView& view, int width, std::string* why) {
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
    height = std::max(height, 16);
    if (4LL * width * height > kMaxPictureBytes) {
        if (why)
            *why = "the picture would be " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels, more than the 256 MiB a picture may take";
        return {};
    }
    QImage img(width, height, QImage::Format_RGB32);
    if (img.isNull()) {
        if (why) *why = "there is not enough memory for a picture of " + std::to_string(height) + " pixels";
        return {};
    }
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

QRect PrintedPageRect() {
    return QRect(0, 0, static_cast<int>(kPrintedWidthMm * kPrintDpi / 25.4 + 0.5),
                 static_cast<int>(kPrintedHeightMm * kPrintDpi / 25.4 + 0.5));
}

bool DrawOnePrintedPage(shell::DocView& view, QPainter& painter, const QRect& pageRect, int page) {
    const int pages = view.OnPreparePrinting();
    if (pages <= 0 || page < 1 || page > 9999) return false;
    for (int p = 1;; ++p) {
        // Rows the computed page count does not reach go on further pages, as in a print job.
        if (p > pages && !view.PrintPending()) return false;
        if (p == page) break;
        painter.save();
        painter.setClipRect(QRect(0, 0, 0, 0));
        DrawPrintedPage(view, painter, pageRect, p);
        painter.restore();
    }
    DrawPrintedPage(view, painter, pageRect, page);
    return true;
}

void ScaleToPrintedPage(QPainter& painter, int width, int height) {
    const QRect page = PrintedPageRect();
    painter.scale(static_cast<double>(width) / page.width(), static_cast<double>(height) / page.height());
}

QImage RenderPrintedPageImage(shell::DocView& view, int width, int page) {
    width = std::clamp(width, 16, 16000);
    const int height = static_cast<int>(width * kPrintedHeightMm / kPrintedWidthMm + 0.5);
    QImage img(width, height, QImage::Format_RGB32);
    // The PDF's resolution, scaled down by the painter: fonts, lines and page breaks come out as in
    // the PDF, whatever the picture's width.
    const int dotsPerMeter = static_cast<int>(kPrintDpi / 0.0254 + 0.5);
    img.setDotsPerMeterX(dotsPerMeter);
    img.setDotsPerMeterY(dotsPerMeter);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    ScaleToPrintedPage(p, width, height);
    if (!DrawOnePrintedPage(view, p, PrintedPageRect(), page)) return {};
    p.end();
    return img;
}

bool ExportViewPdf(shell::DocView& view, const QString& path, std::string* error, int* pages, int only) {
    // Drawn into memory, then written beside the target and renamed when complete: a failed export
    // (a full disk) keeps the old file.
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&file);
    pdf.setResolution(kPrintDpi);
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
    if (only > 0) {
        n = DrawOnePrintedPage(view, painter, QRect(0, 0, pdf.width(), pdf.height()), only) ? 1 : 0;
    } else {
        n = PrintViewPages(view, pdf, &painter);
    }
    painter.end();
    if (n == 0) {
        if (error) *error = "the document prints no page " + std::to_string(only);
        if (pages) *pages = 0;
        return false;
    }
    file.close();
    if (!platform::WriteFileAtomic(path.toStdString(), file.data().toStdString())) {
        if (error) *error = "cannot write " + path.toStdString();
        return false;
    }
    if (pages) *pages = n;
    return true;
}

int RenderFile(const std::string& file, const std::string& out, int width, int units,
               const shell::ViewContext& ctx, std::string* error, int* pages,
               const std::vector<ViewOption>& options, int page) {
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
            // A second file that cannot be compared is refused like a file that cannot be drawn;
            // a view without comparisons does not have the choice at all.
            if (o.first == "compare" && dynamic_cast<views::ComparableView*>(opened.view.get())) return 2;
            return 64;
        }
    }
    // The user's markers come along, over the whole span (nothing is zoomed here); a damaged
    // sidecar is said and left out, as in the window.
    if (auto* host = dynamic_cast<views::GraphHost*>(opened.view.get())) {
        const std::string note = views::LoadMarkerSidecar(file, host->MarkerGraphs());
        if (!note.empty() && ctx.prompter)
            ctx.prompter->Show("Warning", note, platform::Buttons::Ok, platform::Icon::Warning);
    }
    // A document that could not be read whole (more rows than its table holds) would give a
    // picture or PDF that looks complete: nothing is written.
    if (std::string cut = opened.document->LeftOut(); !cut.empty()) {
        if (error) *error = file + ": " + cut + "; nothing was written";
        return 2;
    }
    if (suffix == "png" || suffix == "svg") {
        bool written = false;
        const QString title = QFileInfo(QString::fromStdString(file)).fileName();
        if (suffix == "png") {
            std::string why;
            QImage img = page > 0 ? RenderPrintedPageImage(*opened.view, width, page)
                                  : RenderViewImage(*opened.view, width, &why);
            if (img.isNull() && page > 0) return NoSuchPage(*opened.view, error);
            if (img.isNull()) {
                // Too long for one picture: the printed pages are, one at a time.
                const int n = PrintedPageCount(*opened.view);
                if (error)
                    *error =
                        why +
                        "; draw it as SVG or PDF, or one printed page at a time with --page N (N from 1 to " +
                        std::to_string(n) + ")";
                return 2;
            }
            // Written beside the target and renamed, so a failed write leaves no half picture.
            QByteArray png;
            written = EncodePng(img, &png) && platform::WriteFileAtomic(out, png.toStdString());
        } else {
            QByteArray svg = page > 0 ? RenderPrintedPageSvg(*opened.view, width, page, title)
                                      : RenderViewSvg(*opened.view, width, title);
            if (page > 0 && svg.isEmpty()) return NoSuchPage(*opened.view, error);
            // Written beside the target and renamed, so a failed write leaves no half picture.
            written = !svg.isEmpty() && platform::WriteFileAtomic(out, svg.toStdString());
        }
        if (!written) {
            if (error) *error = "cannot write " + out;
            return 2;
        }
        if (pages) *pages = 1;
        return 0;
    }
    int printed = -1;
    if (ExportViewPdf(*opened.view, outName, error, &printed, page)) {
        if (pages) *pages = printed;
        return 0;
    }
    return page > 0 && printed == 0 ? NoSuchPage(*opened.view, error) : 2;
}

}  // namespace gui
