#include "gui/render/view_svg.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <algorithm>

#include "gui/common/qt_canvas.h"
#include "gui/render/view_render.h"
#include "viewer/shell/doc_view.h"

namespace gui {

namespace {

// A picture of `width` x `height` units written into `buffer`, at `dpi` for point sizes.
void SetUpSvg(QSvgGenerator& svg, QBuffer& buffer, int width, int height, int dpi, const QString& title) {
    buffer.open(QIODevice::WriteOnly);
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(width, height));
    svg.setViewBox(QRect(0, 0, width, height));
    svg.setResolution(dpi);
    svg.setTitle(title);
    svg.setDescription("Drawn by Lumatrace");
}

}  // namespace

QByteArray RenderViewSvg(shell::DocView& view, int width, const QString& title) {
    width = std::clamp(width, 16, 16000);
    int height = view.ContentHeight();
    if (height <= 0) {
        // A first pass on a small image finds out how far the content reaches.
        QImage probe(width, 8, QImage::Format_RGB32);
        QPainter p(&probe);
        QtCanvas c(p, {0, 0, width, 8}, false);
        view.OnDraw(c);
        height = view.ContentHeight();
    }
    if (height <= 0) height = width * 3 / 4;
    // Whole however long: a picture of text and lines grows with what it holds, not with its area.
    height = std::max(height, 16);

    QByteArray out;
    QBuffer buffer(&out);
    QSvgGenerator svg;
    // 96 dpi, as the screen: fonts in points come out the same size as in the window.
    SetUpSvg(svg, buffer, width, height, 96, title);
    QPainter p;
    if (!p.begin(&svg)) return {};
    p.fillRect(QRect(0, 0, width, height), Qt::white);
    {
        QtCanvas c(p, {0, 0, width, height}, false);
        view.OnDraw(c);
    }
    p.end();
    return out;
}

QByteArray RenderPrintedPageSvg(shell::DocView& view, int width, int page, const QString& title,
                                const PageHeader* header) {
    width = std::clamp(width, 16, 16000);
    const int height = static_cast<int>(width * kPrintedHeightMm / kPrintedWidthMm + 0.5);
    QByteArray out;
    QBuffer buffer(&out);
    QSvgGenerator svg;
    // The PDF's resolution, scaled down by the painter: the page comes out as in the PDF.
    SetUpSvg(svg, buffer, width, height, kPrintDpi, title);
    QPainter p;
    if (!p.begin(&svg)) return {};
    p.fillRect(QRect(0, 0, width, height), Qt::white);
    ScaleToPrintedPage(p, width, height);
    const bool drawn = DrawOnePrintedPage(view, p, PrintedPageRect(), page, header);
    p.end();
    return drawn ? out : QByteArray();
}

}  // namespace gui
