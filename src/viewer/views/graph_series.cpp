/*
 * Appends points in the order they arrive and keeps the y extremes up to date as each point is
 * added.
 */
#include "viewer/views/graph_series.h"

namespace views {

CGraphSeries::CGraphSeries(std::string name) : name_(std::move(name)) {
    points_.reserve(16);
}

void CGraphSeries::AddPoint(double x, double y) {
    points_.push_back({x, y});
    // No-value points are stored but leave the extremes alone.
    if (y > kNoValue) {
        if (y > highest_) highest_ = y;
        if (y < lowest_) lowest_ = y;
    }
}

GraphPoint CGraphSeries::Point(int i) const {
    if (i < 0 || i >= Count()) return {};
    return points_[static_cast<size_t>(i)];
}

}  // namespace views
