#include "viewer/views/graph_zoom.h"

#include <algorithm>
#include <cmath>

#include "viewer/views/graph_host.h"

namespace views {

void GraphZoom::SetData(const CGraphSeries* series) {
    // The old series may be gone already: the markers come back from their remembered x.
    data_ = series;
    if (HasData()) {
        spanLow_ = data_->Point(0).x;
        spanHigh_ = data_->Point(data_->Count() - 1).x;
    } else {
        spanLow_ = spanHigh_ = 0;
    }
    low_ = spanLow_;
    high_ = spanHigh_;
    for (int n = 0; n < kMaxMarkers; ++n)
        marker_[n] = marker_[n] >= 0 && HasData() ? Nearest(markerX_[n]) : -1;
    if (selected_ > 0 && marker_[selected_ - 1] < 0) selected_ = 0;
}

void GraphZoom::SetSpan(double low, double high) {
    if (!(high > low)) return;
    spanLow_ = low_ = low;
    spanHigh_ = high_ = high;
}

double GraphZoom::MinWidth() const {
    if (!HasData() || data_->Count() < 2) return 0;
    const double step = (spanHigh_ - spanLow_) / (data_->Count() - 1);
    return std::min(spanHigh_ - spanLow_, step * kMinVisibleSteps);
}

void GraphZoom::Clamp() {
    const double full = spanHigh_ - spanLow_;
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
    low_ = std::clamp(low_ + dx, spanLow_, spanHigh_ - width);
    high_ = low_ + width;
}

void GraphZoom::ZoomTo(double a, double b) {
    if (!HasData()) return;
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
        if (p.x < low_ || p.x > high_ || p.y <= kNoValue) continue;
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
    }
    if (lo > hi) return std::nullopt;
    return std::make_pair(lo, hi);
}

int GraphZoom::AddMarker(double x) {
    if (!HasData()) return 0;
    for (int n = 0; n < kMaxMarkers; ++n) {
        if (marker_[n] >= 0) continue;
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
    const int moved = std::clamp(m + points, 0, data_->Count() - 1);
    if (moved == m) return false;
    m = moved;
    markerX_[selected_ - 1] = data_->Point(m).x;
    return true;
}

bool GraphZoom::DeleteSelected() {
    if (selected_ <= 0 || marker_[selected_ - 1] < 0) return false;
    marker_[selected_ - 1] = -1;
    selected_ = 0;
    return true;
}

void GraphZoom::ClearMarkers() {
    for (int& m : marker_) m = -1;
    selected_ = 0;
}

std::vector<MarkerRow> GraphZoom::Markers() const {
    std::vector<MarkerRow> rows;
    if (!HasData()) return rows;
    for (int n = 0; n < kMaxMarkers; ++n) {
        if (marker_[n] < 0) continue;
        const GraphPoint p = data_->Point(marker_[n]);
        MarkerRow r{n + 1, p.x, p.y};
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

double GraphXAt(const GraphTarget& t, int x) {
    const GraphAxis* axis = t.graph ? t.graph->DrawnXAxis() : nullptr;
    const GraphLayout& l = t.graph->Layout();
    if (!axis || l.plotWidth <= 0) return 0;
    const double share = static_cast<double>(x - t.origin.x - l.plotLeft) / l.plotWidth;
    return axis->Minimum() + share * (axis->Maximum() - axis->Minimum());
}

}  // namespace views
