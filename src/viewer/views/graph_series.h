#pragma once
// One curve of a graph: (x, y) points with a name for the legend and its colours. The view
// that builds a series owns it; the graph only refers to it.
#include <string>
#include <vector>

#include "platform/canvas.h"

namespace views {

// White is the code for "take the graph's palette", so a series cannot be white itself.
inline constexpr platform::Color kPaletteColour = platform::Rgb(255, 255, 255);
// Values at or below this mean "no value" (an "Under" cell reads -1e20): drawn, but they never
// move the highest and lowest y.
inline constexpr double kNoValue = -1e10;

struct GraphPoint {
    double x = 0;
    double y = 0;
};

class CGraphSeries {
public:
    explicit CGraphSeries(std::string name = {});

    void AddPoint(double x, double y);
    GraphPoint Point(int i) const;
    int Count() const { return static_cast<int>(points_.size()); }
    const std::string& Name() const { return name_; }

    void SetColours(platform::Color line, platform::Color fill) {
        line_ = line;
        fill_ = fill;
    }
    platform::Color LineColour() const { return line_; }
    platform::Color FillColour() const { return fill_; }
    void SetFilled(bool on = true) { filled_ = on; }
    bool IsFilled() const { return filled_; }

    double HighestY() const { return highest_; }
    double LowestY() const { return lowest_; }

private:
    std::string name_;
    std::vector<GraphPoint> points_;
    platform::Color line_ = kPaletteColour;
    platform::Color fill_ = kPaletteColour;
    double highest_ = -1e20;
    double lowest_ = 1e20;
    bool filled_ = false;
};

}  // namespace views
