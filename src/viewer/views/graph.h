#pragma once
// An x/y graph: a title, up to 20 series, optional axes, straight line segments and two
// vertical markers, drawn into a box of the canvas's logical coordinates. Views build one,
// keep it, and draw it again at every paint, print or picture.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "viewer/views/graph_axis.h"
#include "viewer/views/graph_series.h"
#include "viewer/views/graph_zoom.h"

namespace views {

inline constexpr int kMaxGraphSeries = 20;
inline constexpr int kMaxGraphLines = 20;
inline constexpr int kPaletteSize = 16;

// Where the last Draw put things (logical units), for the views and for tests.
struct GraphLayout {
    int chrHeight = 0, chrWidth = 0;
    int plotLeft = 0, plotWidth = 0, plotBottom = 0, plotHeight = 0;
    int legendWidth = 0, legendChrHeight = 0, legendChrWidth = 0;
    int PlotTop() const { return plotBottom - plotHeight; }
    int PlotRight() const { return plotLeft + plotWidth; }
};

class CGraph {
public:
    explicit CGraph(std::string title = {});

    // Ignored once 20 series are held. The graph does not own the series.
    void AddSeries(const CGraphSeries* series);
    int SeriesCount() const { return static_cast<int>(series_.size()); }
    // Overwrites entry `index` (0..15) of both palettes.
    void SetPaletteEntry(int index, platform::Color line, platform::Color fill);
    platform::Color LinePalette(int i) const { return line_[static_cast<size_t>(i) % kPaletteSize]; }
    platform::Color FillPalette(int i) const { return fill_[static_cast<size_t>(i) % kPaletteSize]; }
    // The colours series `i` is drawn in: its own, or the palette's (index mod 16).
    platform::Color SeriesLineColour(int i) const;
    platform::Color SeriesFillColour(int i) const;

    void SetXAxis(std::unique_ptr<GraphAxis> axis) { x_ = std::move(axis); }
    void SetYAxis(std::unique_ptr<GraphAxis> axis) { y_ = std::move(axis); }
    const GraphAxis* XAxis() const { return x_.get(); }
    const GraphAxis* YAxis() const { return y_.get(); }

    // Ignored once 20 are held.
    void AddLine(double x1, double y1, double x2, double y2);
    void SetMarker1(double x, double y, bool arrow);
    void SetMarker2(double x, double y, bool arrow);

    // The user's zoom and markers (not owned; null for none). While zoomed the graph shows only
    // the visible part of the x axis, with ticks chosen for it, and the level axis follows the
    // visible data unless the zoom says the level range is fixed.
    void SetZoom(const GraphZoom* zoom) { zoom_ = zoom; }
    const GraphZoom* Zoom() const { return zoom_; }
    // The axes the last Draw used (the zoomed ones while zoomed); null before the first.
    const GraphAxis* DrawnXAxis() const { return drawnX_; }
    const GraphAxis* DrawnYAxis() const { return drawnY_; }

    // Draws the whole graph into the logical box (0, 0)..(cx, cy) of the canvas. Without an
    // x or a y axis the series, segments and markers are left out; the box is still drawn.
    void Draw(platform::Canvas& dc, int cx, int cy);
    const GraphLayout& Layout() const { return layout_; }

private:
    struct Segment {
        double x1, y1, x2, y2;
    };
    struct Marker {
        bool present = false;
        double x = 0, y = 0;
        bool arrow = false;
    };
    void DrawGraph(platform::Canvas& dc, int cx, int cy);
    void DrawSeries(platform::Canvas& dc);
    void DrawLegend(platform::Canvas& dc, int cx, int cy);
    void FillUnder(platform::Canvas& dc, const std::vector<platform::Point>& pts, platform::Color fill) const;
    void DrawMarker(platform::Canvas& dc, const Marker& m, platform::Color colour);
    void DrawUserMarkers(platform::Canvas& dc);
    // The points of `s` to draw, mapped: those on screen and one either side, and while there
    // are more of them than pixel columns the lowest and highest of each column only.
    void MapPoints(const CGraphSeries& s, std::vector<platform::Point>& pts) const;
    int MapX(double x) const;
    int MapY(double y) const;
    platform::Point MapClamped(double x, double y) const;

    std::string title_;
    std::vector<const CGraphSeries*> series_;
    int longestName_ = 0;
    std::array<platform::Color, kPaletteSize> line_{}, fill_{};
    std::unique_ptr<GraphAxis> x_, y_;
    std::vector<Segment> lines_;
    Marker marker1_, marker2_;
    GraphLayout layout_;
    const GraphZoom* zoom_ = nullptr;
    const GraphAxis* drawnX_ = nullptr;
    const GraphAxis* drawnY_ = nullptr;
    std::unique_ptr<GraphAxis> keptX_, keptY_;
};

}  // namespace views
