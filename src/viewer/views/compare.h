#pragma once
// Two measurements on one graph: the file of a view and a second file of the same kind, laid over
// it as a second trace or subtracted from it. The second file is read at the frequencies of the
// first (its nearest measured point to each), on the span both cover, so files taken with other
// spans or steps can still be compared; the legend says when that happened.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/canvas.h"
#include "table/level_units.h"
#include "viewer/views/graph.h"
#include "viewer/views/graph_series.h"

namespace shell {
class DocView;
class ViewerDocument;
struct ViewContext;
}  // namespace shell

namespace views {

// One measured curve of a file, as the view of its kind reads it.
struct Trace {
    std::string kind;      // in users' words: "a satellite spectrum"
    std::string units;     // of the levels: "dBm"
    std::string fileName;  // without its folder
    std::string fileDate;  // as the page header shows it
    // Ascending frequency (MHz); levels at or below kNoValue were not measured.
    std::vector<GraphPoint> points;
    // The points are channels: a channel is compared with the channel of the same frequency in
    // the other file, never with a neighbour, whatever the spans.
    bool byChannel = false;
};

struct Comparison {
    // Why the two cannot be compared, in users' words; empty when they can.
    std::string error;
    // The span both files cover (MHz).
    double low = 0, high = 0;
    bool spansDiffer = false, stepsDiffer = false;
    // At each point of the first file within the common span: the level of the second file's
    // nearest point (the lower one on a tie), and the first's level minus it (kNoValue where
    // either was not measured).
    // Compared by channel: `second` and `difference` hold kNoValue or below at a channel of the
    // first file that the second lacks, `secondOnly` the channels of the second the first lacks.
    std::vector<GraphPoint> second, difference;
    std::vector<GraphPoint> secondOnly;
    int onlyFirst = 0;
    bool Ok() const { return error.empty(); }
};

Comparison CompareTraces(const Trace& first, const Trace& second);

// A line of the comparison's legend and the trace whose colour its swatch shows.
struct LegendLine {
    enum Swatch { kNone, kFirst, kSecond, kDifference };
    std::string text;
    Swatch swatch = kNone;
};

// Both files by name and date, what is drawn, and when only the common span is compared.
std::vector<LegendLine> CompareLegend(const Trace& first, const Trace& second, const Comparison& c,
                                      bool difference);

// The colours of the second trace and of the difference, apart from every view's own curves.
inline constexpr platform::Color kSecondTraceColour = platform::Rgb(230, 0, 0);
inline constexpr platform::Color kDifferenceColour = platform::Rgb(200, 0, 120);

class CompareOverlay;

// The most graphs one view compares (a cable test's three bands).
inline constexpr int kMaxComparedGraphs = 3;

// What a view offers to be compared: its file's measured levels.
class ComparableView {
public:
    virtual ~ComparableView() = default;
    // The levels of graph `graph` of the file in `units`, with its level offset applied, as its
    // standard graph draws them; nothing when the file has no levels to draw there.
    virtual std::optional<Trace> MeasuredTrace(table::LevelUnits units, int graph = 0) = 0;
    // The choices (name, value) the view of the second file takes, so that it reads the same
    // curve as this one shows (a cable test's loss or its measured level).
    virtual std::vector<std::pair<std::string, std::string>> CompareAs() const { return {}; }
    // The comparison the view shows (inactive when none).
    virtual const CompareOverlay& Overlay() const = 0;
};

// The second file of a view and what is drawn of it. The file stays open, so that a change of the
// view's units reads its levels again.
class CompareOverlay {
public:
    CompareOverlay();
    ~CompareOverlay();
    CompareOverlay(const CompareOverlay&) = delete;
    CompareOverlay& operator=(const CompareOverlay&) = delete;

    // Opens `path` as the viewer would and compares it, read in `units`, with `first`; false with a reason
    // (the comparison shown before is kept then).
    // The second file's view first takes `choices` (see ComparableView::CompareAs).
    bool Open(const std::string& path, const shell::ViewContext& ctx, const Trace& first,
              table::LevelUnits units, std::string* error,
              const std::vector<std::pair<std::string, std::string>>& choices = {});
    void Close();
    bool Active() const { return second_ != nullptr; }
    void SetDifference(bool on) { difference_ = on; }
    bool Difference() const { return Active() && difference_; }

    // Has the second file's view take `choices` (see ComparableView::CompareAs).
    void Follow(const std::vector<std::pair<std::string, std::string>>& choices);
    // Compares `first`, graph `graph` of the view, with the same graph of the second file read in
    // `units`, and makes the series to draw.
    void Build(const Trace& first, table::LevelUnits units, int graph = 0);
    const Comparison& Result(int graph = 0) const { return Part(graph).result; }
    const CGraphSeries* SecondSeries(int graph = 0) const { return &Part(graph).secondSeries; }
    const CGraphSeries* DifferenceSeries(int graph = 0) const { return &Part(graph).differenceSeries; }
    // The lowest and highest measured difference; nothing when no point has both levels.
    std::optional<std::pair<double, double>> DifferenceRange(int graph = 0) const;
    // The level axis a difference curve is drawn on: its range with a twentieth of the spread
    // either side, one unit either side of a flat difference, -1 to 1 without any.
    std::pair<float, float> DifferenceAxis(int graph = 0) const;
    const std::vector<LegendLine>& Legend(int graph = 0) const { return Part(graph).legend; }

    // The legend in the top left corner of the plot `l` of a graph just drawn on `dc`, the first
    // trace's swatch in `firstColour`, the second's in `secondColour`.
    void DrawLegend(platform::Canvas& dc, const GraphLayout& l, platform::Color firstColour, int graph = 0,
                    platform::Color secondColour = kSecondTraceColour) const;

private:
    struct Compared {
        Trace secondTrace;
        Comparison result;
        CGraphSeries secondSeries, differenceSeries;
        std::vector<LegendLine> legend;
    };
    const Compared& Part(int graph) const {
        return parts_[static_cast<size_t>(graph < 0 ? 0 : graph >= kMaxComparedGraphs ? 0 : graph)];
    }

    std::unique_ptr<shell::ViewerDocument> document_;
    std::unique_ptr<shell::DocView> view_;
    ComparableView* second_ = nullptr;
    std::string secondName_;
    bool difference_ = false;
    std::array<Compared, kMaxComparedGraphs> parts_;
};

// The "compare" (a file name; "" or "off" ends the comparison) and "difference" (on or off) choices
// of a comparable view, its levels read in `units`; nothing when `name` is neither of them, else
// whether the value was taken (with a reason in `error` when not).
std::optional<bool> ApplyCompareOption(ComparableView& view, CompareOverlay& overlay,
                                       const shell::ViewContext& ctx, table::LevelUnits units,
                                       const std::string& name, const std::string& value, std::string* error);

}  // namespace views
