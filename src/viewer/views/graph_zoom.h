#pragma once
// What the user does to a graph on screen: the visible part of the x axis (zoom about a point,
// pan, zoom to a range, back to the whole span), the measured point nearest the pointer and up
// to four numbered markers sitting on measured points. It works on the first series of a graph
// (x ascending, as every measurement file lists its frequencies) and never changes the data.
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "viewer/views/graph_series.h"

namespace views {

inline constexpr int kMaxMarkers = 4;
// The narrowest visible range, in steps between points: a few points stay on screen.
inline constexpr int kMinVisibleSteps = 4;

struct MarkerRow {
    int number = 0;  // 1..4
    double x = 0, y = 0;
    double dx = 0, dy = 0;  // minus marker 1's (0 for marker 1 and when it is absent)
    bool hasDelta = false;
};

class GraphZoom {
public:
    // The data the ranges and markers refer to (not owned); resets the visible range and keeps
    // the markers by frequency.
    void SetData(const CGraphSeries* series);
    // The whole span when the graph's axis is wider than the points (a file naming its stop
    // frequency beyond the last point); call after SetData.
    void SetSpan(double low, double high);
    const CGraphSeries* Data() const { return data_; }
    bool HasData() const { return data_ && data_->Count() > 0; }

    double SpanLow() const { return spanLow_; }
    double SpanHigh() const { return spanHigh_; }
    double Low() const { return low_; }
    double High() const { return high_; }
    bool Zoomed() const { return HasData() && (low_ > spanLow_ || high_ < spanHigh_); }
    double MinWidth() const;

    // `factor` < 1 zooms in, > 1 out; the value at `x` stays where it is on screen.
    void ZoomAbout(double x, double factor);
    // Moves the visible range by `dx` (x units), stopping at the ends of the span.
    void Pan(double dx);
    void ZoomTo(double a, double b);
    void Reset();
    // The next SetSpan (and SetData before it) keeps the range now visible, as long as it still
    // lies within the span: the graph is built anew for new options, not for a new view of it.
    void KeepVisible();
    // Shows exactly `low`..`high` again, as Low() and High() gave them.
    void SetVisible(double low, double high) {
        low_ = low;
        high_ = high;
    }

    // Index of the measured point nearest `x` (the lower one on a tie); -1 without data.
    int Nearest(double x) const;

    // The level axis follows the visible data while zoomed, unless the user fixed it.
    void SetLevelFixed(bool fixed) { levelFixed_ = fixed; }
    bool LevelFixed() const { return levelFixed_; }
    // Lowest and highest value of the visible points (values at or below kNoValue left out);
    // nothing when no visible point has a value.
    std::optional<std::pair<double, double>> VisibleLevels() const;

    // Places a marker on the point nearest `x` and selects it; returns its number, or 0 when
    // four are placed already (or there is no data).
    int AddMarker(double x);
    // Moves the selected marker by `points` measured points, held at the ends of the data.
    bool MoveSelected(int points);
    bool DeleteSelected();
    void Select(int number) { selected_ = number; }
    int Selected() const { return selected_; }
    void ClearMarkers();
    // Puts marker `number` (1..4) back at the measured point nearest `x`, as kept from an earlier
    // session; without data yet it waits for SetData. Not selected.
    void RestoreMarker(int number, double x);
    // Markers by number; the x of each is a measured point's.
    std::vector<MarkerRow> Markers() const;
    // The point indexes, by marker number (1..4); below 0 where none is on the data.
    int MarkerIndex(int number) const { return marker_[static_cast<size_t>(number - 1)]; }
    // The frequencies of the markers placed or waiting for data (by number; nothing where none).
    std::vector<std::optional<double>> MarkerFrequencies() const;

private:
    void Clamp();
    void ApplyKept();
    // A marker restored before the data came: its x is known, its point not yet.
    static constexpr int kWaiting = -2;

    const CGraphSeries* data_ = nullptr;
    double spanLow_ = 0, spanHigh_ = 0, low_ = 0, high_ = 0;
    bool levelFixed_ = false;
    std::optional<std::pair<double, double>> kept_;
    int marker_[kMaxMarkers] = {-1, -1, -1, -1};
    double markerX_[kMaxMarkers] = {};
    int selected_ = 0;
};

class GraphAxis;

// Draws the zoom's markers (a numbered diamond on each visible one) and the table of all of
// them (frequency, level, difference to marker 1) in the top right corner of the plot box
// `plot` (logical units), whose axes are `x` and `y`. Any view's graph, whatever draws its data.
// Frequencies take `decimals` places (below 0: those of the x axis's labels).
void DrawZoomMarkers(platform::Canvas& dc, const GraphZoom& zoom, const platform::Rect& plot,
                     const GraphAxis& x, const GraphAxis& y, int decimals = -1);

}  // namespace views
