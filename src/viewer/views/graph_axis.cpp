/*
 * Lays out and draws one axis of a graph. The constructor fixes the range, the step and the label
 * decimals, which are clamped to 0..3. ComputeXTicks and ComputeYTicks place the ticks, XLabel and
 * YLabel turn tick values into text, and DrawXAxis and DrawYAxis paint the title, ticks, optional
 * dotted grid, labels and axis line. Each draw stores its box in left_, top_, right_ and bottom_,
 * and the one-argument XToDrawing and YToDrawing map through that stored box, so they only mean
 * something after a draw. X ticks are computed in 32-bit floats and y ticks in doubles.
 */
#include "viewer/views/graph_axis.h"

#include <cmath>
#include <cstdio>

#include "viewer/views/graph_range.h"

namespace views {

using platform::Canvas;
using platform::Color;
using platform::HAlign;
using platform::PenStyle;
using platform::Rgb;
using platform::VAlign;

namespace {
// More ticks than this are never useful on a page and would only cost time.
constexpr int kMaxTicks = 1000;
constexpr Color kGridGrey = Rgb(170, 170, 170);

// Writes one double through a printf format into a 64-byte buffer; snprintf cuts longer output
// short instead of overrunning it.
std::string Format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}
}  // namespace

// The point size is stored in tenths, so 12 points becomes 120.
platform::Font GraphFont(int points, bool bold) {
    platform::Font f;
    f.face = "Arial";
    f.pointTenths = points * 10;
    f.weight = bold ? platform::kFontBold : platform::kFontNormal;
    return f;
}

// span_ keeps the raw difference, so equal limits leave it 0 and both drawing maps fall back to
// the box edge. decimals_ is held to 0..3 because YLabel indexes a four-entry format table with
// it: -2 becomes 0 and 5 becomes 3.
GraphAxis::GraphAxis(double minimum, double maximum, double step, int decimals, std::string title, bool grid)
    : min_(minimum),
      max_(maximum),
      step_(step),
      span_(maximum - minimum),
      decimals_(decimals < 0   ? 0
                : decimals > 3 ? 3
                               : decimals),
      title_(std::move(title)),
      grid_(grid) {
    // A nonzero step is kept as given, even a negative one, for which both tick computations
    // return no ticks. AutoStep gets the absolute span, so a reversed range still gets a positive
    // step.
    if (maximum == minimum)
        step_ = 1;
    else if (step == 0)
        step_ = AutoStep(std::fabs(maximum - minimum));
}

// Linear map from min_ at left to max_ at left + width. For example, with min 0, max 100, left 50
// and width 400, x 25 gives 50 + 100 = 150.
int GraphAxis::XToDrawing(double x, int left, int width) const {
    if (span_ == 0) return left;
    return left + TruncToInt((x - min_) / span_ * width);
}

// Screen y grows downward, so min_ lands on bottom and max_ on bottom - height.
int GraphAxis::YToDrawing(double y, int bottom, int height) const {
    if (span_ == 0) return bottom;
    return bottom - TruncToInt((y - min_) / span_ * height);
}

GraphAxis::XTicks GraphAxis::ComputeXTicks() const {
    XTicks t;
    float step = static_cast<float>(step_);
    // A bad step or bad limits leave further at -1, which every draw loop reads as no ticks.
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(min_) || !std::isfinite(max_)) return t;
    // Takes the multiple after trunc(min/step). With min 3 and step 2, trunc(1.5) is 1 and first
    // is 4. A minimum already on a multiple, such as 4, gets its first tick at 6. Truncation goes
    // toward zero, so min -3 gives first 0.
    t.first = step * (std::trunc(static_cast<float>(min_) / step) + 1.0f);
    // Counts the whole steps that still fit up to max_. With first 4, max 10 and step 2 this gives
    // 3, so the ticks are 4, 6, 8 and 10.
    float n = std::trunc((static_cast<float>(max_) - t.first) / step);
    if (n < 0) return t;
    t.further = n > kMaxTicks ? kMaxTicks : static_cast<int>(n);
    t.integers = true;
    // Labels are integers only if every tick value, computed exactly as DrawXAxis computes it, has
    // no fraction.
    for (int i = 0; i <= t.further; ++i) {
        float v = t.first + static_cast<float>(i) * step;
        if (v != std::trunc(v)) {
            t.integers = false;
            break;
        }
    }
    int d1 = 0;
    // d1 is the number of places the step itself needs: one for each factor of ten that brings it
    // to at least 1. For example 0.05 goes to 0.5 and then 5, giving 2.
    for (float a = std::fabs(step); a < 1 && d1 < 10; a *= 10) ++d1;
    int d2 = 0;
    float a = std::fabs(t.first);
    float r = a - std::trunc(a);
    // d2 counts fraction digits of the first tick until the remainder is at most 0.01. For 2.25,
    // the remainder 0.25 becomes 0.5 and then 0, giving 2.
    while (r > 0.01f && d2 < 10) {
        ++d2;
        r *= 10;
        r -= std::trunc(r);
    }
    t.decimals = d1 > d2 ? d1 : d2;
    return t;
}

// Integer labels are truncated. Otherwise decimals of exactly 1 prints one place, and any other
// value prints two.
std::string GraphAxis::XLabel(const XTicks& t, float value) {
    if (t.integers) return std::to_string(TruncToInt(value));
    return Format(t.decimals == 1 ? "%.1f" : "%.2f", value);
}

// For example, decimals_ 2 turns 3.14159 into 3.14.
std::string GraphAxis::YLabel(double value, bool integers) const {
    if (integers) return std::to_string(TruncToInt(value));
    static const char* const kFormats[] = {"%.0f", "%.1f", "%.2f", "%.3f"};
    return Format(kFormats[decimals_], value);
}

GraphAxis::YTicks GraphAxis::ComputeYTicks(int height, int labelHeight) const {
    YTicks t;
    double step = step_;
    // A reversed range gives no ticks, as do a bad step or bad limits.
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(min_) || !std::isfinite(max_) || max_ < min_)
        return t;
    // Labels one and a half of their height apart at least; the step grows 1, 2, 5, 10 ...
    const double span = max_ - min_;
    if (span > 0 && height > 0 && labelHeight > 0) {
        // Each pass moves the step to the next 1-2-5 value, with p its power of ten and m its
        // mantissa. Example: span 100, height 200 and labels 16 high need 24 units. Step 5 gives
        // 10 units and step 10 gives 20, so the loop stops at step 20, which gives 40. The 1e-9
        // keeps log10 of an exact power from landing just below it.
        for (int guard = 0; guard < 40 && step / span * height < 1.5 * labelHeight; ++guard) {
            const double p = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
            const double m = step / p;
            step = (m < 1.5 ? 2 : m < 3.5 ? 5 : 10) * p;
        }
    }
    // Ticks fall on multiples of the step; a limit within a millionth of a step of a multiple
    // counts as on it, so float noise does not drop the first or the last tick.
    const double eps = step * 1e-6;
    // Example: min 28.8, max 61.2 and step 10 give first = ceil(2.88) * 10 = 30 and n =
    // floor(3.12) = 3, so the ticks are 30, 40, 50 and 60.
    const double first = std::ceil((min_ - eps) / step) * step;
    const double n = std::floor((max_ + eps - first) / step);
    // A negative n means no multiple lies in the range, as with 31..39 and step 10.
    if (n < 0) return t;
    t.first = first;
    t.step = step;
    t.further = n > kMaxTicks ? kMaxTicks : static_cast<int>(n);
    return t;
}

// The box is stored first so that the one-argument XToDrawing below maps into it.
void GraphAxis::DrawXAxis(Canvas& dc, int left, int top, int right, int bottom) {
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
    const int width = right - left;
    dc.Save();
    dc.SetTextColor(platform::colors::kBlack);
    dc.SetBkMode(platform::BkMode::Transparent);
    dc.SetFont(GraphFont(12, true));
    platform::TextMetrics tm = dc.GetTextMetrics();
    // The bold title font's height sets every vertical offset below. The title sits 1¼ heights
    // under the box, tick marks reach a third of a height either side of the bottom edge, and
    // labels sit half a height below it.
    const int h = tm.height, w = tm.aveCharWidth;

    dc.SetTextAlign(HAlign::Center, VAlign::Top);
    dc.TextOut(left + width / 2, bottom + h + h / 4, title_);

    XTicks t = ComputeXTicks();
    // Tick values are rebuilt as first + i * step in floats, the same arithmetic that
    // ComputeXTicks used to decide on integer labels.
    const float step = static_cast<float>(step_);
    // Ticks in the pen the caller left selected; the grid continues each tick to the top.
    for (int i = 0; i <= t.further; ++i) {
        int x = XToDrawing(t.first + static_cast<float>(i) * step);
        dc.Line(x, bottom + h / 3, x, bottom - h / 3);
    }
    if (grid_ && t.further >= 0) {
        dc.SetPen(PenStyle::Dot, w / 5, kGridGrey);
        for (int i = 0; i <= t.further; ++i) {
            int x = XToDrawing(t.first + static_cast<float>(i) * step);
            dc.Line(x, bottom - h / 3, x, top);
        }
    }
    dc.SetFont(GraphFont(10, false));
    dc.SetTextAlign(HAlign::Center, VAlign::Top);
    for (int i = 0; i <= t.further; ++i) {
        float v = t.first + static_cast<float>(i) * step;
        dc.TextOut(XToDrawing(v), bottom + h / 2, XLabel(t, v));
    }
    // The axis line is drawn last, over the ticks and grid, in solid black a quarter of the
    // character width wide.
    dc.SetPen(PenStyle::Solid, w / 4, platform::colors::kBlack);
    dc.Line(left, bottom, right, bottom);
    dc.Restore();
}

void GraphAxis::DrawYAxis(Canvas& dc, int left, int top, int right, int bottom, bool labelsLeft) {
    // This returns before the box is stored, so the one-argument YToDrawing keeps the box of the
    // previous draw.
    if (min_ == 0 && max_ == 0) return;
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
    const int width = right - left, height = bottom - top;
    dc.Save();
    dc.SetTextColor(platform::colors::kBlack);
    dc.SetBkMode(platform::BkMode::Transparent);
    dc.SetFont(GraphFont(12, true));
    platform::TextMetrics tm = dc.GetTextMetrics();
    const int h = tm.height, w = tm.aveCharWidth;

    // Labels sit one average character width off the axis line and the title seven widths off, on
    // the side that labelsLeft picks.
    const int labelX = labelsLeft ? left - w : left + w;
    const int titleX = labelsLeft ? left - 7 * w : left + 7 * w;
    platform::Font rotated = GraphFont(12, true);
    // The title uses the bold font turned by escapement 900 and is centred at the box's
    // mid-height.
    rotated.escapement = 900;
    dc.SetFont(rotated);
    dc.SetTextAlign(HAlign::Center, VAlign::Top);
    dc.TextOut(titleX, bottom - height / 2, title_);

    dc.SetFont(GraphFont(10, false));
    // The label font is selected first, so ComputeYTicks spaces the ticks by the label height
    // rather than the title's.
    const YTicks t = ComputeYTicks(height, dc.GetTextMetrics().height);
    const int n = t.further;
    // This uses the step returned by ComputeYTicks, which may be wider than step_.
    auto tick = [&](int i) { return t.first + i * t.step; };
    // The check runs on float-rounded values, so a tick that differs from a whole number only
    // beyond float precision still counts as whole.
    bool integers = true;
    for (int i = 0; i <= n; ++i) {
        float v = static_cast<float>(tick(i));
        if (v != std::trunc(v)) {
            integers = false;
            break;
        }
    }
    for (int i = 0; i <= n; ++i) {
        int y = YToDrawing(tick(i));
        dc.Line(left - w, y, left + w, y);
    }
    if (grid_) {
        dc.SetPen(PenStyle::Dot, w / 5, kGridGrey);
        // Not over the box's own top and bottom edges.
        for (int i = 0; i <= n; ++i) {
            int y = YToDrawing(tick(i));
            if (y > top + w / 2 && y < bottom - w / 2) dc.Line(left + w, y, left + width - w / 2, y);
        }
    }
    dc.SetFont(GraphFont(10, false));
    dc.SetTextAlign(labelsLeft ? HAlign::Right : HAlign::Left, VAlign::Top);
    for (int i = 0; i <= n; ++i) {
        double v = tick(i);
        // A multiple of the step that is zero within rounding reads 0, never -0.0.
        if (std::fabs(v) < t.step * 1e-6) v = 0;
        // Labels are raised half a title-font height so they sit roughly centred on their ticks.
        dc.TextOut(labelX, YToDrawing(v) - h / 2, YLabel(v, integers));
    }
    dc.SetPen(PenStyle::Solid, w / 5, platform::colors::kBlack);
    dc.Line(left, bottom, left, top);
    dc.Restore();
}

}  // namespace views
