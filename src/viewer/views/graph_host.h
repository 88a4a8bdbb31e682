#pragma once
// What a view with zoomable graphs offers the window it is shown in: the graph under a point
// of the window, with its zoom and markers and where its box was last drawn on screen.
#include <optional>

#include "platform/canvas.h"
#include "viewer/views/graph.h"
#include "viewer/views/graph_zoom.h"

namespace views {

struct GraphTarget {
    GraphZoom* zoom = nullptr;
    const CGraph* graph = nullptr;
    // The graph's logical origin in the view's screen coordinates (scrolling included); the
    // views draw their graphs one logical unit to a screen pixel.
    platform::Point origin;
};

class GraphHost {
public:
    virtual ~GraphHost() = default;
    // The graph drawn at `p` (view coordinates), or the only one when `p` is null; nothing
    // before the first drawing or while the view shows a table.
    virtual std::optional<GraphTarget> GraphAt(const platform::Point* p) = 0;
};

// The x value under the screen column `x` (view coordinates) of a drawn graph.
double GraphXAt(const GraphTarget& t, int x);

}  // namespace views
