#pragma once
// Two measurements on one graph: the file of a view and a second file of the same kind, laid over
// it as a second trace or subtracted from it. The second file is read at the frequencies of the
// first (its nearest measured point to each), on the span both cover, so files taken with other
// spans or steps can still be compared; the legend says when that happened.
#include <memory>
#include <optional>
#include <string>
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
    std::vector<GraphPoint> second, difference;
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

// What a view offers to be compared: its file's measured levels.
class ComparableView {
public:
    virtual ~ComparableView() = default;
    // The file's levels in `units`, with its level offset applied, as its standard graph draws
    // them; nothing when the file has no levels to draw.
    virtual std::optional<Trace> MeasuredTrace(table::LevelUnits units) = 0;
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
    bool Open(const std::string& path, const shell::ViewContext& ctx, const Trace& first,
              table::LevelUnits units, std::string* error);
    void Close();
    bool Active() const { return second_ != nullptr; }
    void SetDifference(bool on) { difference_ = on; }
    bool Difference() const { return Active() && difference_; }

    // Compares `first` with the second file read in `units` and makes the series to draw.
    void Build(const Trace& first, table::LevelUnits units);
    const Comparison& Result() const { return result_; }
    const CGraphSeries* SecondSeries() const { return &secondSeries_; }
    const CGraphSeries* DifferenceSeries() const { return &differenceSeries_; }
    // The lowest and highest measured difference; nothing when no point has both levels.
    std::optional<std::pair<double, double>> DifferenceRange() const;
    const std::vector<LegendLine>& Legend() const { return legend_; }

    // The legend in the top left corner of the plot `l` of a graph just drawn on `dc`, the first
    // trace's swatch in `firstColour`.
    void DrawLegend(platform::Canvas& dc, const GraphLayout& l, platform::Color firstColour) const;

private:
    std::unique_ptr<shell::ViewerDocument> document_;
    std::unique_ptr<shell::DocView> view_;
    ComparableView* second_ = nullptr;
    bool difference_ = false;
    Trace secondTrace_;
    Comparison result_;
    CGraphSeries secondSeries_, differenceSeries_;
    std::vector<LegendLine> legend_;
};

// The "compare" (a file name; "" or "off" ends the comparison) and "difference" (on or off) choices
// of a comparable view, its levels read in `units`; nothing when `name` is neither of them, else
// whether the value was taken (with a reason in `error` when not).
std::optional<bool> ApplyCompareOption(ComparableView& view, CompareOverlay& overlay,
                                       const shell::ViewContext& ctx, table::LevelUnits units,
                                       const std::string& name, const std::string& value, std::string* error);

}  // namespace views
