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
// (a graph gets three quarters of the width).
QImage RenderViewImage(shell::DocView& view, int width);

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

// All pages as printed into an A4 portrait PDF. False with a reason when it cannot be written.
bool ExportViewPdf(shell::DocView& view, const QString& path, std::string* error, int* pages = nullptr);

// A display choice of the view by name and value ("mode" "graph"), as its property dialog sets it.
using ViewOption = std::pair<std::string, std::string>;

// Opens a file as the viewer would and renders it: OUT.png or OUT.svg (as on screen, `width`
// pixels) or OUT.pdf (pages as printed), with the level units `units` (-1 keeps the file's) and
// the view's choices `options` applied before the first drawing. Returns 0, 1 when the file
// cannot be opened, 2 when the output cannot be written, 64 for an output name of another kind
// or a choice the view does not have.
int RenderFile(const std::string& file, const std::string& out, int width, int units,
               const shell::ViewContext& ctx, std::string* error, int* pages = nullptr,
               const std::vector<ViewOption>& options = {});

}  // namespace gui
