#pragma once
// What a view with zoomable graphs offers the window it is shown in: the graph under a point
// of the window, with its zoom and markers and where its plot was last drawn on screen.
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "viewer/views/graph.h"
#include "viewer/views/graph_zoom.h"

namespace views {

// Where a graph's plot box was last drawn on screen (view coordinates, scrolling included; the
// views draw their graphs one logical unit to a screen pixel) and what its axes showed there.
struct PlotFrame {
    platform::Rect box;
    double xMin = 0, xMax = 0;
    int xDecimals = 2;
    // The level axis's title, "Power (dBm)": the readout takes its unit from it.
    std::string levelTitle;
};

struct GraphTarget {
    GraphZoom* zoom = nullptr;
    PlotFrame frame;
};

// One graph of a view as the marker sidecar knows it: the prefix its keys carry ("" for a view
// of one graph, "band2." for a cable test's second band).
struct MarkerGraph {
    std::string prefix;
    GraphZoom* zoom = nullptr;
};

class GraphHost {
public:
    virtual ~GraphHost() = default;
    // The graph drawn at `p` (view coordinates), or the first one when `p` is null; nothing
    // before the first drawing or while the view shows a table.
    virtual std::optional<GraphTarget> GraphAt(const platform::Point* p) = 0;
    // Every graph whose markers are the user's, drawn or not.
    virtual std::vector<MarkerGraph> MarkerGraphs() = 0;
};

// The target of a CGraph drawn with its logical origin at `origin` (view coordinates); nothing
// before its axes were drawn.
std::optional<GraphTarget> TargetOf(GraphZoom& zoom, const CGraph& graph, platform::Point origin);

// The x value under the screen column `x` (view coordinates) of a drawn graph.
double GraphXAt(const GraphTarget& t, int x);

}  // namespace views
