#pragma once
// The cable test view: per frequency band of a ".cbl" file a graph of the loss along the band
// (or of the measured and reference levels), then the instrument's analysis figures as a
// table, the FSK and DC test boxes and one verdict line.
#include <array>
#include <memory>
#include <string>

#include "viewer/shell/tbl_file_view.h"
#include "viewer/views/cable_analysis.h"
#include "viewer/views/compare.h"
#include "viewer/views/graph.h"
#include "viewer/views/graph_host.h"

namespace views {

// Options command of the cable test view (a right click runs it too).
inline constexpr int kIdCableTestOptions = 32775;
// Level limits that mean "choose from the data".
inline constexpr float kAutoLevel = -1000.0f;

enum class CableViewMode { Analysis = 0, RawData = 1 };

// Start and stop of a band in MHz from the header ("StartFreq"/"StopFreq", "Band2Start"/...);
// values above 5000 are kHz. False when either is 0 (the view then draws nothing).
bool CableBandRange(const table::TblFile& t, int band, float* start, float* stop);

class CableTestView : public shell::TblFileView, public GraphHost, public ComparableView {
public:
    using TblFileView::TblFileView;

    void DrawTable(platform::Canvas& dc) override;
    std::string ContentProblem() const override;
    int OnPreparePrinting() override;
    int ContentHeight() const override { return contentHeight_; }
    platform::Point ScrollSize() const override;

    bool OnCommand(int id) override;
    bool HasCommand(int id) const override { return id == kIdCableTestOptions; }
    bool OnRightButtonDown() override;
    // "mode" analysis|raw, "range" LOW:HIGH, "grid" on|off, "units" dBm|dBmV|dBuV.
    bool ApplyOption(const std::string& name, const std::string& value, std::string* error) override;

    // What closing the options dialog does with its values: the same mode takes the level range
    // for every band, another mode makes it automatic again; the graphs are built anew.
    void TakeOptions(int viewMode, bool gridOn, int units, float minLevel, float maxLevel);

    CableViewMode Mode() const { return mode_; }
    bool GridOn() const { return gridOn_; }
    float LevelLow(int band) const { return bands_[Clamp(band)].low; }
    float LevelHigh(int band) const { return bands_[Clamp(band)].high; }
    const CGraph* Graph(int band) const { return bands_[Clamp(band)].graph.get(); }
    const CGraphSeries* LevelSeries(int band) const { return bands_[Clamp(band)].level.get(); }
    bool Built(int band) const { return bands_[Clamp(band)].built; }
    GraphZoom& Zoom(int band) { return bands_[Clamp(band)].zoom; }

    // Each band's graph zooms on its own; its markers sit on the loss curve (on the measured
    // level in "Raw data").
    std::optional<GraphTarget> GraphAt(const platform::Point* p) override;
    std::vector<MarkerGraph> MarkerGraphs() override;

    // Band `graph`'s loss in "Analysis", its measured level in "Raw data"; a second cable test is
    // compared band by band, shown as this one is.
    std::optional<Trace> MeasuredTrace(table::LevelUnits units, int graph = 0) override;
    std::vector<std::pair<std::string, std::string>> CompareAs() const override;
    const CompareOverlay& Overlay() const override { return compare_; }

private:
    struct Band {
        std::unique_ptr<CGraph> graph;
        std::unique_ptr<CGraphSeries> level, reference, loss, smoothLevel, smoothLoss, trend;
        float start = 0, stop = 0, step = 0;
        float low = kAutoLevel, high = kAutoLevel;
        bool built = false;
        GraphZoom zoom;
        // Where the graph was last drawn on screen; x below 0 before that.
        platform::Point origin{-1, 0};
    };
    static size_t Clamp(int band) { return static_cast<size_t>(band < 0 ? 0 : band > 2 ? 2 : band); }
    void BuildBand(int b);
    void DrawResults(platform::Canvas& dc, int bandCount);
    bool RunOptions();

    CableViewMode mode_ = CableViewMode::Analysis;
    bool gridOn_ = true;
    bool rangeGiven_ = false;  // a level range came from the command line
    bool levelFixed_ = false;  // a level range the user chose holds while zoomed
    std::array<Band, 3> bands_;
    int contentHeight_ = 0;
    int contentWidth_ = 0;
    int bandHeight_ = 0;
    CompareOverlay compare_;
};

void RegisterCableTestView();

}  // namespace views
