#pragma once
// The view as a scalable picture: the same drawing as on screen, written as SVG with its texts
// kept as text, for the clipboard and for `render OUT.svg`.
#include <QByteArray>
#include <QString>

namespace shell {
class DocView;
}

namespace gui {

class PageHeader;

// The view as on screen, `width` units wide (the height follows what the view drew).
QByteArray RenderViewSvg(shell::DocView& view, int width, const QString& title = {});

// Printed page `page` as SVG, `width` units wide in the proportions of the printed area; empty
// when the view prints no such page.
QByteArray RenderPrintedPageSvg(shell::DocView& view, int width, int page, const QString& title = {},
                                const PageHeader* header = nullptr);

}  // namespace gui
