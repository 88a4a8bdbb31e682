/*
 * Compares the trace of one view with a trace from a second file and keeps the result as an
 * overlay to draw. CompareTraces sorts either trace ascending when needed, refuses traces of
 * another kind, other units or no points, then pairs each point of the first with the nearest
 * point of the second, by matching channel frequency or over the common span, and subtracts second
 * from first. CompareOverlay::Open loads the second file through the shell, applies the first
 * view's choices to its view, takes its trace and owns that document and view only once the
 * comparison succeeds. Build repeats the comparison for one graph into parts_, whose legend
 * DrawLegend draws. ApplyCompareOption turns the "compare" and "difference" options into calls on
 * the overlay.
 */
#include "viewer/views/compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "viewer/shell/doc_view.h"
#include "viewer/views/graph_axis.h"

namespace views {

namespace {

// Frequencies come from files in kHz or 10 kHz: closer than a kHz they are the same.
constexpr double kSameFrequency = 0.001;
// Put in the second and difference series where a point has no value to show.
constexpr double kMissing = -1e20;
// Channel frequencies are written with two places: within half the last place they are the same.
constexpr double kSameChannel = 0.005;

std::string Mhz(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

// Mean spacing over the trace's span: 101 points from 50 to 550 MHz give 5 MHz; with one point or
// none the step is 0.
double Step(const Trace& t) {
    const size_t n = t.points.size();
    return n > 1 ? (t.points.back().x - t.points.front().x) / static_cast<double>(n - 1) : 0;
}

bool Measured(double y) {
    return y > kNoValue;
}

// Index of the point of `t` nearest `x`, the lower one on a tie; `t` has points.
size_t NearestPoint(const Trace& t, double x) {
    const auto& p = t.points;
    auto it = std::lower_bound(p.begin(), p.end(), x, [](const GraphPoint& a, double v) { return a.x < v; });
    if (it == p.begin()) return 0;
    if (it == p.end()) return p.size() - 1;
    const size_t hi = static_cast<size_t>(it - p.begin()), lo = hi - 1;
    return x - p[lo].x <= p[hi].x - x ? lo : hi;
}

// Each channel of `first` against the channel of the same frequency in `second`; both ascending.
void CompareChannels(const Trace& first, const Trace& second, Comparison& c) {
    std::vector<bool> used(second.points.size(), false);
    bool any = false;
    for (const GraphPoint& p : first.points) {
        const size_t k = NearestPoint(second, p.x);
        // With two-place frequencies, 55.250 and 55.254 count as one channel, 55.25 and 55.26 do
        // not.
        const bool found = std::abs(second.points[k].x - p.x) <= kSameChannel;
        const double y2 = found ? second.points[k].y : kMissing;
        c.second.push_back({p.x, y2});
        c.difference.push_back({p.x, found && Measured(p.y) && Measured(y2) ? p.y - y2 : kMissing});
        if (!found) {
            ++c.onlyFirst;
            continue;
        }
        used[k] = true;
        if (!any) c.low = p.x;
        c.high = p.x;
        any = true;
    }
    for (size_t k = 0; k < used.size(); ++k)
        if (!used[k]) c.secondOnly.push_back(second.points[k]);
    // With no channel in common nothing partial is kept: the lists are emptied and only the error
    // remains.
    if (!any) {
        c.second.clear();
        c.difference.clear();
        c.secondOnly.clear();
        c.error = "cannot compare " + first.fileName + " with " + second.fileName + ": " + first.fileName +
                  " and " + second.fileName + " have no channel frequency in common";
    }
}

std::string NameAndDate(const Trace& t) {
    return t.fileDate.empty() ? t.fileName : t.fileName + "  " + t.fileDate;
}

}  // namespace

Comparison CompareTraces(const Trace& firstIn, const Trace& secondIn) {
    // A file may list its frequencies downward; the nearest-point search needs them ascending.
    auto ascending = [](const Trace& t) {
        return std::is_sorted(t.points.begin(), t.points.end(),
                              [](const GraphPoint& a, const GraphPoint& b) { return a.x < b.x; });
    };
    // A copy is made only for a trace out of order; stable_sort keeps equal frequencies in file
    // order. `in` then points at either the caller's trace or that copy, which lives until the
    // function returns.
    std::optional<Trace> sorted[2];
    const Trace* in[2] = {&firstIn, &secondIn};
    for (int k = 0; k < 2; ++k)
        if (!ascending(*in[k])) {
            sorted[k] = *in[k];
            std::stable_sort(sorted[k]->points.begin(), sorted[k]->points.end(),
                             [](const GraphPoint& a, const GraphPoint& b) { return a.x < b.x; });
            in[k] = &*sorted[k];
        }
    const Trace& first = *in[0];
    const Trace& second = *in[1];
    Comparison c;
    // The checks run in this order, so a file of another kind is reported as such even when its
    // units also differ.
    if (first.kind != second.kind) {
        c.error = "cannot compare " + first.fileName + " with " + second.fileName + ": " + second.fileName +
                  " is not " + first.kind;
        return c;
    }
    if (first.units != second.units) {
        c.error = "cannot compare " + first.fileName + " with " + second.fileName + ": the levels of " +
                  first.fileName + " are in " + first.units + ", those of " + second.fileName + " in " +
                  second.units;
        return c;
    }
    for (const Trace* t : {&first, &second})
        if (t->points.empty()) {
            c.error = "cannot compare " + first.fileName + " with " + second.fileName + ": " + t->fileName +
                      " holds no levels";
            return c;
        }
    // The first trace's flag alone chooses channel matching; the second's is not looked at.
    if (first.byChannel) {
        CompareChannels(first, second, c);
        return c;
    }
    // The common span runs from the later start to the earlier end: 50–550 MHz against 100–600 MHz
    // gives 100–550 MHz.
    const double lo1 = first.points.front().x, hi1 = first.points.back().x;
    const double lo2 = second.points.front().x, hi2 = second.points.back().x;
    c.low = std::max(lo1, lo2);
    c.high = std::min(hi1, hi2);
    if (c.low > c.high + kSameFrequency) {
        c.error = "cannot compare " + first.fileName + " with " + second.fileName + ": " + first.fileName +
                  " (" + Mhz(lo1) + " to " + Mhz(hi1) + " MHz) and " + second.fileName + " (" + Mhz(lo2) +
                  " to " + Mhz(hi2) + " MHz) have no frequency in common";
        return c;
    }
    c.spansDiffer = std::abs(lo1 - lo2) > kSameFrequency || std::abs(hi1 - hi2) > kSameFrequency;
    // Steps are compared relative to the larger: 5 and 5.0004 MHz differ by 0.0004, under 1e-4 ×
    // 5.0004, so they count as equal.
    const double s1 = Step(first), s2 = Step(second);
    // Steps worked out from float frequencies differ in their last digits even for equal grids.
    c.stepsDiffer = std::abs(s1 - s2) > 1e-4 * std::max(std::abs(s1), std::abs(s2));
    // Points outside the common span are skipped; inside it each takes the second trace's nearest
    // point even when the grids differ, which the legend then reports.
    for (const GraphPoint& p : first.points) {
        if (p.x < c.low - kSameFrequency || p.x > c.high + kSameFrequency) continue;
        const double y2 = second.points[NearestPoint(second, p.x)].y;
        c.second.push_back({p.x, y2});
        c.difference.push_back({p.x, Measured(p.y) && Measured(y2) ? p.y - y2 : kMissing});
    }
    return c;
}

// Builds the legend lines in a fixed order: the error alone when the comparison failed; else the
// two file lines (or "Difference" and "minus"), a count of unmatched channels, and a note on
// differing spans or steps. One unmatched channel in a and three in b read "1 channel of a, 3
// channels of b".
std::vector<LegendLine> CompareLegend(const Trace& first, const Trace& second, const Comparison& c,
                                      bool difference) {
    std::vector<LegendLine> out;
    if (!c.Ok()) {
        out.push_back({c.error, LegendLine::kNone});
        return out;
    }
    if (difference) {
        out.push_back({"Difference: " + NameAndDate(first), LegendLine::kDifference});
        out.push_back({"minus " + NameAndDate(second), LegendLine::kNone});
    } else {
        out.push_back({NameAndDate(first), LegendLine::kFirst});
        out.push_back({NameAndDate(second), LegendLine::kSecond});
    }
    if (c.onlyFirst > 0 || !c.secondOnly.empty()) {
        auto channels = [](size_t n) { return std::to_string(n) + (n == 1 ? " channel" : " channels"); };
        std::string text = "Channels in one file only (not compared): ";
        if (c.onlyFirst > 0) text += channels(static_cast<size_t>(c.onlyFirst)) + " of " + first.fileName;
        if (c.onlyFirst > 0 && !c.secondOnly.empty()) text += ", ";
        if (!c.secondOnly.empty()) text += channels(c.secondOnly.size()) + " of " + second.fileName;
        out.push_back({text, LegendLine::kNone});
    }
    if (c.spansDiffer || c.stepsDiffer) {
        const char* what = c.spansDiffer && c.stepsDiffer ? "Spans and steps"
                           : c.spansDiffer                ? "Spans"
                                                          : "Steps";
        out.push_back({std::string(what) + " differ: compared from " + Mhz(c.low) + " to " + Mhz(c.high) +
                           " MHz only, at the nearest frequency",
                       LegendLine::kNone});
    }
    return out;
}

CompareOverlay::CompareOverlay() = default;
CompareOverlay::~CompareOverlay() = default;

// The second file is loaded and compared before anything current is touched, so a failure leaves
// the previous comparison in place. The name is the text after the last '/', or the whole path
// when there is none.
bool CompareOverlay::Open(const std::string& path, const shell::ViewContext& ctx, const Trace& first,
                          table::LevelUnits units, std::string* error,
                          const std::vector<std::pair<std::string, std::string>>& choices) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    shell::OpenedDocument opened = shell::CreateDocumentAndView(path, ctx);
    if (!opened.document || !opened.view)
        return fail(opened.error.empty() ? "cannot open " + path : opened.error);
    // Null when the opened view cannot give a trace; the refusal below then says the file is not
    // of the first one's kind.
    auto* comparable = dynamic_cast<ComparableView*>(opened.view.get());
    const std::string name = path.substr(path.find_last_of('/') + 1);
    // A view of another kind may refuse these choices; it is refused below for what it is.
    if (comparable)
        for (const auto& [option, value] : choices) opened.view->ApplyOption(option, value, nullptr);
    std::optional<Trace> trace = comparable ? comparable->MeasuredTrace(units, 0) : std::nullopt;
    if (!trace)
        return fail("cannot compare " + first.fileName + " with " + name + ": " + name + " is not " +
                    first.kind);
    Comparison c = CompareTraces(first, *trace);
    if (!c.Ok()) return fail(c.error);
    // The old view goes before the document it shows.
    second_ = nullptr;
    view_.reset();
    for (Compared& p : parts_) p = Compared();
    document_ = std::move(opened.document);
    view_ = std::move(opened.view);
    second_ = comparable;
    secondName_ = name;
    // Only graph 0 is compared here.
    Build(first, units, 0);
    return true;
}

void CompareOverlay::Close() {
    second_ = nullptr;
    view_.reset();
    document_.reset();
    secondName_.clear();
    difference_ = false;
    for (Compared& p : parts_) p = Compared();
}

// Reapplies the first view's choices to the second view so both show the same way; the second
// view's refusals are ignored, and nothing happens with no second file open.
void CompareOverlay::Follow(const std::vector<std::pair<std::string, std::string>>& choices) {
    if (!view_) return;
    for (const auto& [option, value] : choices) view_->ApplyOption(option, value, nullptr);
}

// Does nothing with no second file or a graph outside parts_. Both series are rebuilt from empty
// each time, so earlier points never linger.
void CompareOverlay::Build(const Trace& first, table::LevelUnits units, int graph) {
    if (!second_ || graph < 0 || graph >= kMaxComparedGraphs) return;
    Compared& p = parts_[static_cast<size_t>(graph)];
    if (std::optional<Trace> t = second_->MeasuredTrace(units, graph)) {
        p.secondTrace = std::move(*t);
    } else {
        // A graph the second file lacks (a cable test of fewer bands): said in that graph's legend.
        p.secondTrace = Trace{};
        p.secondTrace.kind = first.kind;
        p.secondTrace.units = first.units;
        p.secondTrace.fileName = secondName_;
    }
    p.result = CompareTraces(first, p.secondTrace);
    p.secondSeries = CGraphSeries();
    p.differenceSeries = CGraphSeries();
    p.secondSeries.SetColours(kSecondTraceColour, kSecondTraceColour);
    p.differenceSeries.SetColours(kDifferenceColour, kDifferenceColour);
    for (const GraphPoint& q : p.result.second) p.secondSeries.AddPoint(q.x, q.y);
    for (const GraphPoint& q : p.result.difference) p.differenceSeries.AddPoint(q.x, q.y);
    p.legend = CompareLegend(first, p.secondTrace, p.result, difference_);
}

// Lowest and highest measured difference of `graph`; nullopt when no point has both levels.
std::optional<std::pair<double, double>> CompareOverlay::DifferenceRange(int graph) const {
    std::optional<std::pair<double, double>> r;
    for (const GraphPoint& p : Part(graph).result.difference) {
        if (!Measured(p.y)) continue;
        if (!r)
            r = std::make_pair(p.y, p.y);
        else
            r = std::make_pair(std::min(r->first, p.y), std::max(r->second, p.y));
    }
    return r;
}

// Pads the range by a twentieth of its spread: −2 to 4 dB gives −2.3 to 4.3. A flat difference of
// 3 gives 2 to 4, and no difference at all gives −2 to 2.
std::pair<float, float> CompareOverlay::DifferenceAxis(int graph) const {
    const auto range = DifferenceRange(graph);
    const double lo = range ? range->first : -1, hi = range ? range->second : 1;
    const double spread = hi > lo ? (hi - lo) / 20 : 1;
    return {static_cast<float>(lo - spread), static_cast<float>(hi + spread)};
}

// Draws a white box at the plot's top left, as wide as the longest line plus a colour swatch three
// average characters wide. Each line is one text height tall, and the swatch fills its middle
// third. Canvas state is saved and restored around the drawing.
void CompareOverlay::DrawLegend(platform::Canvas& dc, const GraphLayout& l, platform::Color firstColour,
                                int graph, platform::Color secondColour) const {
    const std::vector<LegendLine>& legend = Part(graph).legend;
    if (!Active() || legend.empty()) return;
    dc.Save();
    dc.SetFont(GraphFont(10, true));
    const platform::TextMetrics tm = dc.GetTextMetrics();
    // Kept at least 1 so a font reporting zero metrics still gives a box of some size.
    const int LH = std::max(1, tm.height), LW = std::max(1, tm.aveCharWidth);
    const int swatch = 3 * LW;
    int width = 0;
    for (const LegendLine& line : legend) width = std::max(width, dc.TextWidth(line.text));
    const int left = l.plotLeft + LW, top = l.PlotTop() + LH / 2;
    const int right = left + LW / 2 + swatch + LW + width + LW / 2;
    const int bottom = top + LH * static_cast<int>(legend.size()) + LH / 2;
    dc.SetPen(platform::PenStyle::Solid, 1, platform::colors::kBlack);
    dc.SetBrush(platform::BrushStyle::Solid, platform::colors::kWhite);
    dc.Rectangle(left, top, right, bottom);
    dc.SetTextColor(platform::colors::kBlack);
    dc.SetBkMode(platform::BkMode::Transparent);
    dc.SetTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    for (size_t i = 0; i < legend.size(); ++i) {
        const LegendLine& line = legend[i];
        const int y = top + LH / 4 + static_cast<int>(i) * LH;
        const int x = left + LW / 2;
        if (line.swatch != LegendLine::kNone) {
            const platform::Color c = line.swatch == LegendLine::kFirst    ? firstColour
                                      : line.swatch == LegendLine::kSecond ? secondColour
                                                                           : kDifferenceColour;
            dc.FillRect({x, y + LH / 3, x + swatch, y + LH * 2 / 3}, c);
        }
        dc.TextOut(x + swatch + LW, y, line.text);
    }
    dc.Restore();
}

// Returns true or false for the two options it handles and nullopt for any other name, which the
// calling view then handles itself.
std::optional<bool> ApplyCompareOption(ComparableView& view, CompareOverlay& overlay,
                                       const shell::ViewContext& ctx, table::LevelUnits units,
                                       const std::string& name, const std::string& value,
                                       std::string* error) {
    if (name == "compare") {
        // An empty value or "off" closes the comparison and always succeeds.
        if (value.empty() || value == "off") {
            overlay.Close();
            return true;
        }
        std::optional<Trace> first = view.MeasuredTrace(units, 0);
        if (!first) {
            if (error) *error = "this file holds no levels to compare";
            return false;
        }
        // The first view's CompareAs choices go along so the second file is shown the same way.
        return overlay.Open(value, ctx, *first, units, error, view.CompareAs());
    }
    if (name == "difference") {
        if (value != "on" && value != "off") {
            if (error) *error = "--difference takes on or off, not \"" + value + "\"";
            return false;
        }
        // "off" is accepted without a second file; "on" needs one.
        if (value == "on" && !overlay.Active()) {
            if (error) *error = "there is no second file to subtract: give one to compare with first";
            return false;
        }
        overlay.SetDifference(value == "on");
        return true;
    }
    return std::nullopt;
}

}  // namespace views
