#pragma once
// Drawing a view outside its window: pictures (clipboard, PNG) as on screen, and pages as
// printed (printer, print preview, PDF). The window and the command line share these.
#include <QImage>
#include <QRect>
#include <QString>
#include <string>
#include <utility>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace shell {
class DocView;
struct ViewContext;
}  // namespace shell

namespace gui {

// The view as it appears on screen, `width` pixels wide; the height follows what the view drew
// (a graph gets three quarters of the width). A null image when the whole view would need more
// than kMaxPictureBytes; `why` then says how large it would be.
QImage RenderViewImage(shell::DocView& view, int width, std::string* why = nullptr);

// The memory a whole picture may take (32-bit pixels): beyond it a picture is refused, never cut.
inline constexpr long long kMaxPictureBytes = 256LL * 1024 * 1024;

// The zlib level of PNG pictures: the pictures are mostly white and compress well at the fastest
// level, while the default level spends most of a picture's time in the encoder.
inline constexpr int kPngLevel = 1;
// `img` as PNG at kPngLevel, as grey levels when it has no colour; false when it cannot be encoded.
bool EncodePng(const QImage& img, QByteArray* out);

// Page `page` of a print job, drawn into `page` (device pixels) of the painter's device. A view
// wider than the page is scaled down to the page's width, so every column is printed.
void DrawPrintedPage(shell::DocView& view, QPainter& painter, const QRect& pageRect, int page);

// Every page of the view onto a paged device (the painter is begun on it when null): pages
// `from` to `to` (0: to the end) of the job reach the device; the pages before are laid out
// only, as each page goes on where the previous stopped. Rows that the computed page count does
// not reach get further pages. Returns the number of pages of the job; 0 when the view has
// nothing to print.
int PrintViewPages(shell::DocView& view, QPagedPaintDevice& device, QPainter* painter = nullptr, int from = 1,
                   int to = 0);

// All pages as printed into an A4 portrait PDF (or only page `only`, when it is above 0). False
// with a reason when it cannot be written or the view prints no page `only`.
bool ExportViewPdf(shell::DocView& view, const QString& path, std::string* error, int* pages = nullptr,
                   int only = 0);

// The printed area of the PDF's pages: A4 portrait less 10 mm on every side, at the PDF's 600 dpi.
inline constexpr double kPrintedWidthMm = 190.0;
inline constexpr double kPrintedHeightMm = 277.0;
inline constexpr int kPrintDpi = 600;
// That area in the PDF's device pixels (4488 x 6543).
QRect PrintedPageRect();

// Page `page` of the print job drawn into `pageRect` (device pixels at the painter's resolution);
// the pages before it are laid out only, as each page goes on where the previous one stopped.
// False (nothing drawn) when the job has fewer pages.
bool DrawOnePrintedPage(shell::DocView& view, QPainter& painter, const QRect& pageRect, int page);

// Makes `painter`, begun on a device of `kPrintDpi`, draw the PDF's printed area into `width` x
// `height` device units: pages are laid out as in the PDF and break at the same rows.
void ScaleToPrintedPage(QPainter& painter, int width, int height);

// Page `page` as printed, as a picture `width` pixels wide in the proportions of the printed area:
// the PDF's page, scaled. A null image when there is no such page.
QImage RenderPrintedPageImage(shell::DocView& view, int width, int page);

// A display choice of the view by name and value ("mode" "graph"), as its property dialog sets it.
using ViewOption = std::pair<std::string, std::string>;

// Opens a file as the viewer would and renders it: OUT.png or OUT.svg (as on screen, `width`
// pixels, whole however long) or OUT.pdf (pages as printed), with the level units `units` (-1 keeps the
// file's) and the view's choices `options` applied before the first drawing. With `page` above 0 only that
// printed page is drawn: as a picture `width` pixels wide, or as a one-page PDF. Returns 0, 1 when
// the file cannot be opened, 2 when the output cannot be written, when the document was opened
// incomplete, a PNG would be too large to make whole or the file of the "compare" choice cannot
// be compared with it (nothing is written then), 64 for an output
// name of another kind, a choice the view does not have or a page the view does not print.
int RenderFile(const std::string& file, const std::string& out, int width, int units,
               const shell::ViewContext& ctx, std::string* error, int* pages = nullptr,
               const std::vector<ViewOption>& options = {}, int page = 0);

}  // namespace gui
