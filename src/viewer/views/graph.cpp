/*
 * Draws an x/y graph into a logical box of the canvas. While the user's zoom is active, Draw swaps
 * in temporary axes for the visible span. DrawGraph then measures its fonts, fills layout_ with
 * the plot rectangle, and draws the title, series, frame, axes, legend, segments and markers in
 * that order. Each series goes through MapPoints, which keeps only each pixel column's lowest and
 * highest point when there are more points than columns, and a filled series is painted by
 * FillUnder as rectangles. MapX, MapY and MapClamped read layout_ and the current axes, so they
 * give screen positions only during or after a DrawGraph.
 */
#include "viewer/views/graph.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/trace.h"
#include "viewer/views/graph_range.h"

namespace views {

using platform::Canvas;
using platform::Color;
using platform::PenStyle;
using platform::Rgb;

namespace {
// Series i takes entry i mod 16 unless it has its own colour; SetPaletteEntry changes each graph's
// own copy, never these tables.
constexpr std::array<Color, kPaletteSize> kLinePalette = {
    Rgb(50, 155, 50),   Rgb(0, 0, 255),    Rgb(255, 0, 0),     Rgb(153, 0, 204),
    Rgb(255, 153, 51),  Rgb(255, 51, 153), Rgb(0, 255, 255),   Rgb(255, 255, 0),
    Rgb(100, 205, 100), Rgb(0, 0, 155),    Rgb(155, 0, 0),     Rgb(203, 50, 254),
    Rgb(155, 155, 0),   Rgb(0, 0, 0),      Rgb(170, 170, 170), Rgb(255, 255, 255)};
constexpr std::array<Color, kPaletteSize> kFillPalette = {
    Rgb(100, 205, 100), Rgb(100, 100, 255), Rgb(255, 50, 50),   Rgb(203, 50, 254),
    Rgb(255, 203, 101), Rgb(255, 101, 203), Rgb(0, 255, 255),   Rgb(255, 255, 0),
    Rgb(100, 205, 100), Rgb(100, 100, 255), Rgb(255, 50, 50),   Rgb(203, 50, 254),
    Rgb(155, 155, 0),   Rgb(170, 170, 170), Rgb(170, 170, 170), Rgb(255, 255, 255)};
constexpr Color kMarker1Colour = Rgb(153, 0, 204);
constexpr Color kMarker2Colour = Rgb(255, 128, 0);
constexpr Color kSegmentColour = Rgb(0, 0, 255);
}  // namespace

// Each graph starts with its own copy of both palettes.
CGraph::CGraph(std::string title) : title_(std::move(title)), line_(kLinePalette), fill_(kFillPalette) {}

void CGraph::AddSeries(const CGraphSeries* series) {
    // A null series or any past the 20th is dropped silently; the longest name held sets the
    // legend's width.
    if (!series || SeriesCount() >= kMaxGraphSeries) return;
    series_.push_back(series);
    longestName_ = std::max(longestName_, static_cast<int>(series->Name().size()));
}

void CGraph::SetPaletteEntry(int index, Color line, Color fill) {
    if (index < 0 || index >= kPaletteSize) return;
    line_[static_cast<size_t>(index)] = line;
    fill_[static_cast<size_t>(index)] = fill;
}

Color CGraph::SeriesLineColour(int i) const {
    const CGraphSeries* s = series_[static_cast<size_t>(i)];
    return s->LineColour() == kPaletteColour ? LinePalette(i) : s->LineColour();
}

// The fill follows the palette only when the line colour is kPaletteColour, so a series' own fill
// colour is used only when its line colour is its own too.
Color CGraph::SeriesFillColour(int i) const {
    const CGraphSeries* s = series_[static_cast<size_t>(i)];
    return s->LineColour() == kPaletteColour ? FillPalette(i) : s->FillColour();
}

void CGraph::AddLine(double x1, double y1, double x2, double y2) {
    if (static_cast<int>(lines_.size()) >= kMaxGraphLines) return;
    lines_.push_back({x1, y1, x2, y2});
}

void CGraph::SetMarker1(double x, double y, bool arrow) {
    marker1_ = {true, x, y, arrow};
}

void CGraph::SetMarker2(double x, double y, bool arrow) {
    marker2_ = {true, x, y, arrow};
}

int CGraph::MapX(double x) const {
    return x_->XToDrawing(x, layout_.plotLeft, layout_.plotWidth);
}

int CGraph::MapY(double y) const {
    // Below the axis the curve runs along the bottom line; above it the clip cuts it.
    if (y < y_->Minimum()) return layout_.plotBottom;
    return y_->YToDrawing(y, layout_.plotBottom, layout_.plotHeight);
}

// Segment ends and markers are pinned to the plot frame rather than clipped. The y range is taken
// from the smaller and larger of top and bottom, so it holds whichever way the plot height runs.
platform::Point CGraph::MapClamped(double x, double y) const {
    const GraphLayout& l = layout_;
    int px = std::clamp(MapX(x), l.plotLeft, l.PlotRight());
    int py = std::clamp(MapY(y), std::min(l.PlotTop(), l.plotBottom), std::max(l.PlotTop(), l.plotBottom));
    return {px, py};
}

void CGraph::Draw(Canvas& dc, int cx, int cy) {
    // While zoomed the axes of the visible range stand in for the whole span's during this draw.
    std::unique_ptr<GraphAxis> zoomX, zoomY;
    // The zoomed x axis keeps the decimals, title and grid of the whole span's axis, with a step
    // chosen for the visible low..high.
    if (zoom_ && zoom_->Zoomed() && x_) {
        const double lo = zoom_->Low(), hi = zoom_->High();
        zoomX = std::make_unique<GraphAxis>(lo, hi, FrequencyStep(lo, hi), x_->Decimals(), x_->Title(),
                                            x_->Grid());
        std::swap(x_, zoomX);
        auto levels = zoom_->VisibleLevels();
        if (y_ && !zoom_->LevelFixed() && levels) {
            // A twentieth of the visible spread on either side: visible levels -60..-40 give
            // margin 1 and an axis of -61..-39. A flat spread, or NaN, gives a margin of 1.
            double margin = (levels->second - levels->first) / 20;
            if (!(margin > 0)) margin = 1;
            const double a = levels->first - margin, b = levels->second + margin;
            zoomY =
                std::make_unique<GraphAxis>(a, b, LevelStep(a, b), y_->Decimals(), y_->Title(), y_->Grid());
            std::swap(y_, zoomY);
        }
    }
    DrawGraph(dc, cx, cy);
    // Taken before the swap back, so while zoomed these point at the zoomed axes.
    drawnX_ = x_.get();
    drawnY_ = y_.get();
    // The zoomed axes stay alive until the next draw, for the pointer's readout.
    if (zoomX) std::swap(x_, zoomX);
    if (zoomY) std::swap(y_, zoomY);
    // Once swapped back, zoomX and zoomY hold the zoomed axes; moving them in destroys those of
    // the previous draw, to which nothing points any more.
    keptX_ = std::move(zoomX);
    keptY_ = std::move(zoomY);
}

void CGraph::DrawGraph(Canvas& dc, int cx, int cy) {
    GraphLayout& l = layout_;
    dc.Save();
    dc.SetTextColor(platform::colors::kBlack);
    dc.SetBkMode(platform::BkMode::Transparent);
    dc.SetFont(GraphFont(12, true));
    platform::TextMetrics tm = dc.GetTextMetrics();
    // The 12-point metrics size the plot margins; the legend uses the 10-point metrics measured
    // next.
    const int H = tm.height, W = tm.aveCharWidth;
    l.chrHeight = H;
    l.chrWidth = W;
    platform::trace("chrHeight=%d, chrWidth=%d\n", H, W);

    // One character of margin at the right and one line at the bottom.
    const int H1 = cy - H, W1 = cx - W;
    dc.SetFont(GraphFont(10, true));
    tm = dc.GetTextMetrics();
    l.legendChrHeight = tm.height;
    l.legendChrWidth = tm.aveCharWidth;
    // The longest name plus 9 characters leaves room for the swatch that DrawLegend starts after
    // name length plus 3. Width 0 when no name has any characters, and the legend is then skipped.
    l.legendWidth = longestName_ > 0 ? (longestName_ + 9) * l.legendChrWidth : 0;

    dc.SetFont(GraphFont(16, true));
    dc.SetTextAlign(platform::HAlign::Center, platform::VAlign::Top);
    dc.TextOut(W1 / 2, H / 2, title_);

    // Two lines under the plot hold the x labels; without a title the plot grows two lines upward.
    // With cy 600 and H 20: H1 580, bottom 540, height 500 (top 40), or 540 (top 0) with no title.
    l.plotBottom = H1 - 2 * H;
    l.plotHeight = H1 - 4 * H + (title_.empty() ? 2 * H : 0);
    l.plotLeft = 8 * W;
    // Eight characters on either side of the plot, the left ones for the level labels.
    l.plotWidth = W1 - 16 * W;
    platform::trace("xApex=%d, xWidth=%d\n", l.plotLeft, l.plotWidth);

    // Series come before the frame and axes, so the frame is drawn over filled areas.
    if (x_ && y_) DrawSeries(dc);

    const int top = l.PlotTop(), right = l.PlotRight();
    dc.MoveTo(l.plotLeft, top);
    dc.LineTo(right, top);
    dc.LineTo(right, l.plotBottom);
    dc.LineTo(l.plotLeft, l.plotBottom);
    dc.LineTo(l.plotLeft, top);

    if (x_) x_->DrawXAxis(dc, l.plotLeft, top, right, l.plotBottom);
    if (y_) y_->DrawYAxis(dc, l.plotLeft, top, right, l.plotBottom, true);
    if (l.legendWidth > 0) DrawLegend(dc, cx, cy);

    if (x_ && y_) {
        dc.SetPen(PenStyle::Solid, W / 5, kSegmentColour);
        for (const Segment& s : lines_) {
            platform::Point a = MapClamped(s.x1, s.y1), b = MapClamped(s.x2, s.y2);
            dc.Line(a.x, a.y, b.x, b.y);
        }
        DrawMarker(dc, marker1_, kMarker1Colour);
        DrawMarker(dc, marker2_, kMarker2Colour);
        DrawUserMarkers(dc);
    }
    dc.Restore();
}

void CGraph::DrawSeries(Canvas& dc) {
    const GraphLayout& l = layout_;
    dc.Save();
    // Curves are cut at the plot rectangle; the Restore below removes the clip again.
    dc.ClipRect({l.plotLeft, l.PlotTop(), l.PlotRight(), l.plotBottom});
    int total = 0;
    for (const CGraphSeries* s : series_) total += s->Count();
    // Circles mark every point only while all series together hold fewer than 100 points.
    const bool circles = total < 100;
    // A pen a ninth of a line high, at least 1; circles of radius one third of a character.
    const int P = std::max(1, l.chrHeight / 9);
    const int R = l.chrWidth / 3;
    std::vector<platform::Point> pts;
    for (int i = 0; i < SeriesCount(); ++i) {
        const CGraphSeries& s = *series_[static_cast<size_t>(i)];
        if (s.Count() == 0) continue;
        const Color line = SeriesLineColour(i), fill = SeriesFillColour(i);
        MapPoints(s, pts);
        if (pts.empty()) continue;
        if (s.IsFilled()) FillUnder(dc, pts, fill);
        dc.SetPen(PenStyle::Solid, P, line);
        dc.SetBrush(platform::BrushStyle::Solid, line);
        dc.MoveTo(pts[0].x, pts[0].y);
        for (size_t j = 1; j < pts.size(); ++j) dc.LineTo(pts[j].x, pts[j].y);
        if (circles)
            for (const platform::Point& p : pts) dc.Ellipse(p.x - R, p.y - R, p.x + R, p.y + R);
    }
    dc.Restore();
}

void CGraph::MapPoints(const CGraphSeries& s, std::vector<platform::Point>& pts) const {
    pts.clear();
    int first = 0, last = s.Count() - 1;
    if (zoom_ && zoom_->Zoomed()) {
        // Ascending x: the visible part is one run of points.
        const double lo = x_->Minimum(), hi = x_->Maximum();
        while (first < last && s.Point(first + 1).x <= lo) ++first;
        while (last > first && s.Point(last - 1).x >= hi) --last;
    }
    const int count = last - first + 1;
    // Up to one point per pixel column every point is mapped; a plot width below 1 counts as 1.
    if (count <= std::max(1, layout_.plotWidth)) {
        pts.reserve(static_cast<size_t>(count));
        for (int j = first; j <= last; ++j) {
            GraphPoint p = s.Point(j);
            pts.push_back({MapX(p.x), MapY(p.y)});
        }
        return;
    }
    // More points than columns: each column's lowest and highest, in the order they come, draw
    // the same pixels as every point would.
    pts.reserve(static_cast<size_t>(layout_.plotWidth) * 2 + 4);
    // lowY is the largest screen y (the lowest level), highY the smallest; lowAt and highAt
    // remember which came first.
    int col = 0, lowY = 0, highY = 0, lowAt = 0, highAt = 0;
    bool open = false;
    auto flush = [&] {
        if (!open) return;
        // Pushes the extremes in the order they came: a column whose points map to y 50, 30, 70
        // pushes 30 (the second point) and then 70 (the third). A column of one point pushes it
        // once.
        if (lowAt <= highAt) {
            pts.push_back({col, lowY});
            if (highAt != lowAt) pts.push_back({col, highY});
        } else {
            pts.push_back({col, highY});
            pts.push_back({col, lowY});
        }
    };
    for (int j = first; j <= last; ++j) {
        GraphPoint p = s.Point(j);
        const int x = MapX(p.x), y = MapY(p.y);
        if (!open || x != col) {
            flush();
            open = true;
            col = x;
            lowY = highY = y;
            lowAt = highAt = j;
            continue;
        }
        // Screen y grows downward: the level's highest is the smallest y.
        if (y > lowY) lowY = y, lowAt = j;
        if (y < highY) highY = y, highAt = j;
    }
    flush();
}

void CGraph::FillUnder(Canvas& dc, const std::vector<platform::Point>& pts, Color fill) const {
    // The area under the curve down to the plot bottom, painted column by column and kept
    // inside the plot: the same pixels as a trapezoid per step reaching below the plot and cut
    // by the clip, but rectangles within the clip are what every device fills fastest (shapes
    // crossing the clip cost several times more), and a 2048-point sweep has several points to
    // each column.
    const int left = layout_.plotLeft, right = layout_.PlotRight();
    const int top0 = layout_.PlotTop(), under = layout_.plotBottom;
    if (pts.size() < 2 || right < left) return;
    // The highest screen point (smallest y) the curve reaches in each column; int max marks
    // columns it does not reach.
    std::vector<int> top(static_cast<size_t>(right - left + 1), std::numeric_limits<int>::max());
    for (size_t j = 1; j < pts.size(); ++j) {
        platform::Point a = pts[j - 1], b = pts[j];
        if (a.x > b.x) std::swap(a, b);
        const int c0 = std::max(a.x, left), c1 = std::min(b.x, right);
        for (int c = c0; c <= c1; ++c) {
            // Interpolated in long long so that the product of two pixel distances cannot
            // overflow; a vertical step takes its upper end.
            long long y = a.x == b.x ? std::min(a.y, b.y)
                                     : a.y + static_cast<long long>(b.y - a.y) * (c - a.x) / (b.x - a.x);
            int& t = top[static_cast<size_t>(c - left)];
            t = std::min(t, static_cast<int>(y));
        }
    }
    // Neighbouring columns of the same height make one rectangle.
    size_t run = 0;
    // Runs to top.size() inclusive, so the last run is painted when c reaches the end.
    for (size_t c = 1; c <= top.size(); ++c) {
        if (c < top.size() && top[c] == top[run]) continue;
        // Tops above the plot are cut to its top. Unreached columns, or tops at or below the
        // bottom, paint nothing. Tops 100, 100, 120 give one rectangle two columns wide from 100
        // and one column from 120.
        int t = std::max(top[run], top0);
        if (top[run] != std::numeric_limits<int>::max() && t < under)
            dc.FillRect({left + static_cast<int>(run), t, left + static_cast<int>(c), under}, fill);
        run = c;
    }
}

void CGraph::DrawLegend(Canvas& dc, int cx, int cy) {
    const GraphLayout& l = layout_;
    const int H = l.chrHeight, W = l.chrWidth, LH = l.legendChrHeight, LW = l.legendChrWidth;
    const int H1 = cy - H, W1 = cx - W;
    // The box sits below the plot bottom, two thirds of a line under H1, its right edge three
    // characters in from W1.
    const int top = H1 + (4 * H) / 6;
    const int right = W1 - 3 * W;
    const int left = right - l.legendWidth;
    // One legend line per series plus half a line.
    const int bottom = top + LH * SeriesCount() + LH / 2;
    dc.SetBrush(platform::BrushStyle::Solid, platform::colors::kWhite);
    dc.Rectangle(left, top, right, bottom);
    dc.SetFont(GraphFont(10, true));
    dc.SetTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    for (int k = 0; k < SeriesCount(); ++k) {
        const int y = top + k * LH + LH / 4;
        dc.TextOut(left + LW / 2, y, series_[static_cast<size_t>(k)]->Name());
        // The swatch shows the colour the curve is really drawn in.
        dc.FillRect({left + (longestName_ + 3) * LW + LW / 2, y, right - LW / 2, y + LH},
                    SeriesLineColour(k));
    }
}

void CGraph::DrawMarker(Canvas& dc, const Marker& m, Color colour) {
    if (!m.present) return;
    const GraphLayout& l = layout_;
    // The marker's line spans the whole plot height at its pinned x. The arrow is a triangle with
    // its tip on the point and its base one line above it.
    dc.SetPen(PenStyle::Solid, l.chrWidth / 4, colour);
    platform::Point p = MapClamped(m.x, m.y);
    dc.Line(p.x, l.plotBottom, p.x, l.PlotTop());
    if (m.arrow) {
        dc.MoveTo(p.x, p.y);
        dc.LineTo(p.x - l.chrWidth, p.y - l.chrHeight);
        dc.LineTo(p.x + l.chrWidth, p.y - l.chrHeight);
        dc.LineTo(p.x, p.y);
    }
}

void CGraph::DrawUserMarkers(Canvas& dc) {
    // No zoom, no user markers. Both axes are dereferenced, which DrawGraph makes sure of before
    // it calls this.
    if (!zoom_) return;
    const GraphLayout& l = layout_;
    DrawZoomMarkers(dc, *zoom_, {l.plotLeft, l.PlotTop(), l.PlotRight(), l.plotBottom}, *x_, *y_);
}

}  // namespace views
