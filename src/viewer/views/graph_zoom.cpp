/*
 * Holds one graph's horizontal zoom window and its numbered markers over a series, and draws the
 * markers with a readout table. The full span runs from the series' first x to its last, and
 * low_..high_ is the visible window inside it. Clamp keeps that window within the span and no
 * narrower than MinWidth. Each marker slot keeps a point index in marker_ and its x in markerX_,
 * so markers can be found again on new data; -1 marks a free slot and kWaiting one that waits for
 * data. selected_ is one-based, with 0 meaning none.
 */
#include "viewer/views/graph_zoom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "viewer/views/graph_axis.h"
#include "viewer/views/graph_host.h"

namespace views {

void GraphZoom::SetData(const CGraphSeries* series) {
    // The old series may be gone already: the markers come back from their remembered x.
    data_ = series;
    // Nearest's binary search relies on the points ascending in x.
    if (HasData()) {
        spanLow_ = data_->Point(0).x;
        spanHigh_ = data_->Point(data_->Count() - 1).x;
    } else {
        spanLow_ = spanHigh_ = 0;
    }
    low_ = spanLow_;
    high_ = spanHigh_;
    for (int n = 0; n < kMaxMarkers; ++n)
        if (marker_[n] != -1) marker_[n] = HasData() ? Nearest(markerX_[n]) : kWaiting;
    if (selected_ > 0 && marker_[selected_ - 1] < 0) selected_ = 0;
    // A kept window is applied last, once the new span is known.
    ApplyKept();
}

// ApplyKept runs before the reset, so a window kept with KeepVisible survives one span change and
// is then forgotten. A span that is reversed or empty still clears it.
void GraphZoom::SetSpan(double low, double high) {
    if (high > low) {
        spanLow_ = low_ = low;
        spanHigh_ = high_ = high;
        ApplyKept();
    }
    kept_.reset();
}

void GraphZoom::KeepVisible() {
    if (Zoomed()) kept_ = std::make_pair(low_, high_);
}

void GraphZoom::ApplyKept() {
    if (!kept_ || !HasData()) return;
    const auto [low, high] = *kept_;
    // Frequencies read back from float headers differ in their last digits.
    const double slack = 1e-6 * std::max(1.0, std::abs(spanHigh_));
    // A kept window reaching past the new span is not applied, which leaves the full span in view.
    if (low < spanLow_ - slack || high > spanHigh_ + slack) return;
    low_ = std::max(low, spanLow_);
    high_ = std::min(high, spanHigh_);
    // Points further apart than before need a wider window to keep a few on screen.
    Clamp();
}

double GraphZoom::MinWidth() const {
    if (!HasData() || data_->Count() < 2) return 0;
    // Example: 101 points over 0..1000 give a step of 10, so the floor is kMinVisibleSteps times
    // 10, never more than the full span.
    const double step = (spanHigh_ - spanLow_) / (data_->Count() - 1);
    return std::min(spanHigh_ - spanLow_, step * kMinVisibleSteps);
}

void GraphZoom::Clamp() {
    const double full = spanHigh_ - spanLow_;
    // The width is held between MinWidth and the full span, then the window slides back inside: a
    // low end below spanLow_ is raised, and a high end past spanHigh_ moves both ends down.
    double width = std::clamp(high_ - low_, MinWidth(), full);
    if (!(width > 0)) width = full;
    if (low_ < spanLow_) low_ = spanLow_;
    high_ = low_ + width;
    if (high_ > spanHigh_) {
        high_ = spanHigh_;
        low_ = high_ - width;
    }
}

void GraphZoom::ZoomAbout(double x, double factor) {
    if (!HasData() || !(factor > 0)) return;
    // Example: window 0..100, x 25 and factor 0.5 give share 0.25 and width 50, so the new window
    // is 12.5..62.5 and 25 stays a quarter of the way in.
    x = std::clamp(x, low_, high_);
    double width = std::clamp((high_ - low_) * factor, MinWidth(), spanHigh_ - spanLow_);
    // The point under the pointer keeps its place in the window.
    const double share = high_ > low_ ? (x - low_) / (high_ - low_) : 0.5;
    low_ = x - share * width;
    high_ = low_ + width;
    Clamp();
}

void GraphZoom::Pan(double dx) {
    if (!HasData()) return;
    const double width = high_ - low_;
    // The window keeps its width; its low end stays between spanLow_ and spanHigh_ minus that
    // width.
    low_ = std::clamp(low_ + dx, spanLow_, spanHigh_ - width);
    high_ = low_ + width;
}

void GraphZoom::ZoomTo(double a, double b) {
    if (!HasData()) return;
    // The ends may come in either order. A selection narrower than MinWidth is widened about its
    // middle, and Clamp then pulls it back inside the span.
    if (a > b) std::swap(a, b);
    a = std::max(a, spanLow_);
    b = std::min(b, spanHigh_);
    const double min = MinWidth();
    if (b - a < min) {
        const double mid = (a + b) / 2;
        a = mid - min / 2;
        b = mid + min / 2;
    }
    low_ = a;
    high_ = b;
    Clamp();
}

void GraphZoom::Reset() {
    low_ = spanLow_;
    high_ = spanHigh_;
}

int GraphZoom::Nearest(double x) const {
    if (!HasData()) return -1;
    // Outside the data it returns the first or last index. Inside, the search narrows lo..hi to
    // neighbours with lo's x at most x, and ties go to lo. Example: with x 0, 10 and 20, x 14
    // gives 1, 15 gives 1 and 16 gives 2.
    int lo = 0, hi = data_->Count() - 1;
    if (x <= data_->Point(lo).x) return lo;
    if (x >= data_->Point(hi).x) return hi;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        (data_->Point(mid).x <= x ? lo : hi) = mid;
    }
    return x - data_->Point(lo).x <= data_->Point(hi).x - x ? lo : hi;
}

std::optional<std::pair<double, double>> GraphZoom::VisibleLevels() const {
    if (!HasData()) return std::nullopt;
    double lo = 1e300, hi = -1e300;
    for (int i = 0; i < data_->Count(); ++i) {
        const GraphPoint p = data_->Point(i);
        // Only points inside the window that have real values count, so a window without any gives
        // nothing.
        if (p.x < low_ || p.x > high_ || p.y <= kNoValue) continue;
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
    }
    if (lo > hi) return std::nullopt;
    return std::make_pair(lo, hi);
}

int GraphZoom::AddMarker(double x) {
    // Takes the first free slot, snaps it to the nearest point, selects it and returns its
    // one-based number. It returns 0 when there is no data or every slot is taken.
    if (!HasData()) return 0;
    for (int n = 0; n < kMaxMarkers; ++n) {
        if (marker_[n] != -1) continue;
        marker_[n] = Nearest(x);
        markerX_[n] = data_->Point(marker_[n]).x;
        selected_ = n + 1;
        return n + 1;
    }
    return 0;
}

bool GraphZoom::MoveSelected(int points) {
    if (selected_ <= 0 || marker_[selected_ - 1] < 0) return false;
    int& m = marker_[selected_ - 1];
    // The marker moves by whole points and stops at the first and last point; it returns false
    // when it does not move.
    const int moved = std::clamp(m + points, 0, data_->Count() - 1);
    if (moved == m) return false;
    m = moved;
    markerX_[selected_ - 1] = data_->Point(m).x;
    return true;
}

bool GraphZoom::DeleteSelected() {
    if (selected_ <= 0 || marker_[selected_ - 1] < 0) return false;
    // Freeing the slot lets AddMarker hand out this number again.
    marker_[selected_ - 1] = -1;
    selected_ = 0;
    return true;
}

void GraphZoom::RestoreMarker(int number, double x) {
    if (number < 1 || number > kMaxMarkers || !std::isfinite(x)) return;
    markerX_[number - 1] = x;
    // Without data the x is remembered and the slot waits; with data the marker snaps to the
    // nearest point and takes that point's x.
    marker_[number - 1] = HasData() ? Nearest(x) : kWaiting;
    if (HasData()) markerX_[number - 1] = data_->Point(marker_[number - 1]).x;
}

std::vector<std::optional<double>> GraphZoom::MarkerFrequencies() const {
    std::vector<std::optional<double>> out(kMaxMarkers);
    for (int n = 0; n < kMaxMarkers; ++n)
        if (marker_[n] != -1) out[static_cast<size_t>(n)] = markerX_[n];
    return out;
}

void GraphZoom::ClearMarkers() {
    // markerX_ is left as it is, since a free slot never reads it.
    for (int& m : marker_) m = -1;
    selected_ = 0;
}

std::vector<MarkerRow> GraphZoom::Markers() const {
    std::vector<MarkerRow> rows;
    if (!HasData()) return rows;
    for (int n = 0; n < kMaxMarkers; ++n) {
        // Only slots with a non-negative point index give a row.
        if (marker_[n] < 0) continue;
        const GraphPoint p = data_->Point(marker_[n]);
        MarkerRow r{n + 1, p.x, p.y};
        // Each later marker carries its difference from marker 1, provided marker 1 has a point.
        if (n > 0 && marker_[0] >= 0) {
            const GraphPoint m1 = data_->Point(marker_[0]);
            r.dx = p.x - m1.x;
            r.dy = p.y - m1.y;
            r.hasDelta = true;
        }
        rows.push_back(r);
    }
    return rows;
}

std::optional<GraphTarget> TargetOf(GraphZoom& zoom, const CGraph& graph, platform::Point origin) {
    const GraphAxis* x = graph.DrawnXAxis();
    const GraphAxis* y = graph.DrawnYAxis();
    const GraphLayout& l = graph.Layout();
    if (!x || !y || l.plotWidth <= 0 || !zoom.HasData()) return std::nullopt;
    GraphTarget t{&zoom, {}};
    // The layout's plot box, shifted by the graph's origin into view coordinates.
    t.frame.box = {origin.x + l.plotLeft, origin.y + l.PlotTop(), origin.x + l.PlotRight(),
                   origin.y + l.plotBottom};
    t.frame.xMin = x->Minimum();
    t.frame.xMax = x->Maximum();
    t.frame.xDecimals = x->Decimals();
    t.frame.levelTitle = y->Title();
    return t;
}

double GraphXAt(const GraphTarget& t, int x) {
    const platform::Rect& b = t.frame.box;
    if (b.Width() <= 0) return 0;
    // Linear in the column and not clamped to the box. Example: box 100..500 over x 0..1000 maps
    // column 200 to 250.
    const double share = static_cast<double>(x - b.left) / b.Width();
    return t.frame.xMin + share * (t.frame.xMax - t.frame.xMin);
}

void DrawZoomMarkers(platform::Canvas& dc, const GraphZoom& zoom, const platform::Rect& plot,
                     const GraphAxis& xAxis, const GraphAxis& yAxis, int decimals) {
    using platform::PenStyle;
    using platform::Rgb;
    // Every marker row goes into the table, but only markers within the x axis range get a
    // diamond.
    const std::vector<MarkerRow> rows = zoom.Markers();
    if (rows.empty()) return;
    dc.Save();
    // The diamonds scale with the axis lettering, the table with the legend's.
    dc.SetFont(GraphFont(12, true));
    const int CW = dc.GetTextMetrics().aveCharWidth;
    dc.SetFont(GraphFont(10, true));
    const platform::TextMetrics tm = dc.GetTextMetrics();
    const int LH = tm.height, LW = tm.aveCharWidth;
    // Ordering the edges lets the y clamp work whichever way round the plot rect is given.
    const int top = std::min(plot.top, plot.bottom), bottom = std::max(plot.top, plot.bottom);
    auto map = [&](double x, double y) {
        const int px = std::clamp(xAxis.XToDrawing(x, plot.left, plot.Width()), plot.left, plot.right);
        // A y below the axis minimum, including no-value points, is pinned to the plot bottom.
        const int py =
            y < yAxis.Minimum() ? plot.bottom : yAxis.YToDrawing(y, plot.bottom, plot.bottom - plot.top);
        return platform::Point{px, std::clamp(py, top, bottom)};
    };
    dc.SetBkMode(platform::BkMode::Transparent);
    struct Shown {
        int number;
        platform::Point at;
    };
    std::vector<Shown> shown;
    for (const MarkerRow& m : rows)
        if (m.x >= xAxis.Minimum() && m.x <= xAxis.Maximum()) shown.push_back({m.number, map(m.x, m.y)});
    // The diamond radius is half the axis font's average width, at least 2.
    const int r = std::max(2, CW / 2);

    // The table goes in a corner of the plot: it goes wherever the graph goes (screen, print,
    // picture) without taking room from the views' own tables. The top right one unless a marker
    // sits there; then the first corner free of markers.
    const int cols[] = {3, 12, 10, 12, 10};
    int width = 0;
    for (int c : cols) width += c * LW;
    // One header row plus one row per marker, with half a line of padding; the columns add up to
    // 47 character widths.
    const int height = LH * (static_cast<int>(rows.size()) + 1) + LH / 2;
    auto corner = [&](int k) {
        // Corners 0 to 3 are top right, top left, bottom right and bottom left. Each sits one
        // character width in from its side and half a line in from the top or bottom.
        const int right = k % 2 == 0 ? plot.right - LW : plot.left + LW + width;
        const int boxTop = k < 2 ? top + LH / 2 : bottom - LH / 2 - height;
        return platform::Rect{right - width, boxTop, right, boxTop + height};
    };
    auto covers = [&](const platform::Rect& box) {
        for (const Shown& m : shown)
            // The diamond and its number above it.
            if (m.at.x + r >= box.left && m.at.x - r <= box.right && m.at.y + r >= box.top &&
                m.at.y - r - LH <= box.bottom)
                return true;
        return false;
    };
    platform::Rect box = corner(0);
    // If every corner holds a marker, the table stays top right.
    for (int k = 0; k < 4; ++k)
        if (!covers(corner(k))) {
            box = corner(k);
            break;
        }
    const int left = box.left, right = box.right, boxTop = box.top, boxBottom = box.bottom;
    dc.SetPen(PenStyle::Solid, 1, platform::colors::kBlack);
    dc.SetBrush(platform::BrushStyle::Solid, platform::colors::kWhite);
    dc.Rectangle(left, boxTop, right, boxBottom);
    dc.SetTextAlign(platform::HAlign::Right, platform::VAlign::Top);
    // A negative decimals takes the x axis's label decimals.
    if (decimals < 0) decimals = xAxis.Decimals();
    auto cell = [&](int row, int col, const std::string& text) {
        int x = left;
        // Text ends half a character width before the right edge of its column.
        for (int k = 0; k <= col; ++k) x += cols[k] * LW;
        dc.TextOut(x - LW / 2, boxTop + LH / 4 + row * LH, text);
    };
    char buf[64];
    cell(0, 0, "#");
    cell(0, 1, "MHz");
    cell(0, 2, "Level");
    cell(0, 3, "\u0394 MHz");
    cell(0, 4, "\u0394 Level");
    for (size_t i = 0; i < rows.size(); ++i) {
        const MarkerRow& m = rows[i];
        const int row = static_cast<int>(i) + 1;
        cell(row, 0, std::to_string(m.number));
        std::snprintf(buf, sizeof buf, "%.*f", decimals, m.x);
        cell(row, 1, buf);
        std::snprintf(buf, sizeof buf, "%.1f", m.y);
        // No-value levels, and their level deltas, show a dash.
        cell(row, 2, m.y <= kNoValue ? "-" : buf);
        if (m.hasDelta) {
            std::snprintf(buf, sizeof buf, "%+.*f", decimals, m.dx);
            cell(row, 3, buf);
            std::snprintf(buf, sizeof buf, "%+.1f", m.dy);
            cell(row, 4, m.y <= kNoValue ? "-" : buf);
        }
    }

    // The diamonds last, so that no table hides one: each on its point, its number above it.
    dc.SetTextAlign(platform::HAlign::Center, platform::VAlign::Bottom);
    for (const Shown& m : shown) {
        // The selected marker is red with a thicker pen, a third of the character width instead of
        // a fifth.
        const bool selected = m.number == zoom.Selected();
        const platform::Color c = selected ? Rgb(255, 0, 0) : Rgb(0, 0, 0);
        const platform::Point p = m.at;
        dc.SetPen(PenStyle::Solid, std::max(1, CW / (selected ? 3 : 5)), c);
        dc.SetBrush(platform::BrushStyle::Solid, c);
        dc.Polygon({{p.x, p.y - r}, {p.x + r, p.y}, {p.x, p.y + r}, {p.x - r, p.y}});
        dc.SetTextColor(c);
        dc.TextOut(p.x, p.y - r, std::to_string(m.number));
    }
    dc.Restore();
}

}  // namespace views
