#pragma once
// One axis of a graph: its range, tick step, label decimals, title and grid. It draws itself
// under the plot (x axis) or beside it (y axis) and maps data values into the plot box.
#include <string>

#include "platform/canvas.h"

namespace views {

class GraphAxis {
public:
    // Equal limits get the step 1; a step of 0 is chosen with AutoStep from the span.
    GraphAxis(double minimum, double maximum, double step, int decimals, std::string title, bool grid);

    double Minimum() const { return min_; }
    double Maximum() const { return max_; }
    double Step() const { return step_; }
    double Span() const { return span_; }
    int Decimals() const { return decimals_; }
    const std::string& Title() const { return title_; }
    bool Grid() const { return grid_; }

    // Data value to drawing coordinate within the box of the last draw (or the one given).
    int XToDrawing(double x, int left, int width) const;
    int YToDrawing(double y, int bottom, int height) const;
    int XToDrawing(double x) const { return XToDrawing(x, left_, right_ - left_); }
    int YToDrawing(double y) const { return YToDrawing(y, bottom_, bottom_ - top_); }

    // Ticks, labels, title and the axis line under the box.
    void DrawXAxis(platform::Canvas& dc, int left, int top, int right, int bottom);
    // Ticks, labels, title and the axis line at the box's left edge; labels left of it, or
    // right of it when `labelsLeft` is false. Nothing when both limits are 0.
    void DrawYAxis(platform::Canvas& dc, int left, int top, int right, int bottom, bool labelsLeft = true);

    // The x axis's tick placement: the first tick lies after the minimum (32-bit floats, as
    // the labels are computed), followed by `further` more ticks one step apart.
    struct XTicks {
        float first = 0;
        int further = -1;  // -1: no ticks
        bool integers = false;
        int decimals = 0;
    };
    XTicks ComputeXTicks() const;
    // Label text of an x tick value under the rules of ComputeXTicks.
    static std::string XLabel(const XTicks& t, float value);
    // Label text of a y tick value.
    std::string YLabel(double value, bool integers) const;

    // The y axis's ticks on a box `height` units high whose labels are `labelHeight` high: at
    // the multiples of the step within the range, so a range that does not start on a multiple
    // (a converted level, a range widened by a margin) still reads 30, 40, 50 and not 28.8,
    // 38.8; and a step too fine for its labels to stand apart grows along 1, 2, 5 times a power
    // of ten until they do.
    struct YTicks {
        double first = 0;
        double step = 0;
        int further = -1;  // -1: no ticks
    };
    YTicks ComputeYTicks(int height, int labelHeight) const;

private:
    double min_, max_, step_, span_;
    int decimals_;
    std::string title_;
    bool grid_;
    int left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
};

// Fonts of the graphs, by point size ("Arial Bold" is Arial at weight 700).
platform::Font GraphFont(int points, bool bold);

}  // namespace views
