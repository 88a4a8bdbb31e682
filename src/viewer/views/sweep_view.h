#pragma once
// The channel scan view: the scan as a table (with minimum and maximum lines), or one bar per
// channel at its frequency, as high as its level, coloured by its pass/fail code, with a line
// joining the two tilt channels.
#include <functional>
#include <memory>
#include <string>

#include "viewer/shell/tbl_file_view.h"
#include "viewer/views/compare.h"
#include "viewer/views/graph_host.h"

namespace views {

inline constexpr const char* kMsgSweepColumns = "Invalid file, required columns not found.";
// The bars of a second channel scan: apart from the pass/fail colours and the tilt line's blue.
inline constexpr platform::Color kSecondBarColour = platform::Rgb(110, 60, 190);

class SweepView : public shell::TblFileView, public GraphHost, public ComparableView {
public:
    SweepView(table::TblFileDoc& doc, shell::ViewContext ctx);

    void DrawTable(platform::Canvas& dc) override;
    std::string ContentProblem() const override;
    int OnPreparePrinting() override;
    int ContentHeight() const override;
    platform::Point ScrollSize() const override;
    bool OnCommand(int id) override;
    bool HasCommand(int id) const override;
    bool OnRightButtonDown() override;
    bool ApplyOption(const std::string& name, const std::string& value, std::string* error) override;

    void Properties();

    bool GraphMode() const { return graphMode_; }
    bool SortByFrequency() const { return sortByFreq_; }

    // The zoom works on the channels in frequency order; markers sit on channels.
    std::optional<GraphTarget> GraphAt(const platform::Point* p) override;
    std::vector<MarkerGraph> MarkerGraphs() override { return {{"", &zoom_}}; }
    GraphZoom& Zoom() { return zoom_; }

    // The channels by frequency; a second scan is compared channel by channel.
    std::optional<Trace> MeasuredTrace(table::LevelUnits units, int graph = 0) override;
    const CompareOverlay& Overlay() const override { return compare_; }

    // The axes of the last graph drawing (rounded limits and spans).
    float FreqMin() const { return fmin_; }
    float FreqMax() const { return fmax_; }
    float LevelMin() const { return lmin_; }
    float LevelMax() const { return lmax_; }

private:
    int MapX(double f) const;
    int MapY(double l) const;
    void SetSort(bool byFreq);
    // The channels by frequency with their levels in the display units, for the zoom.
    void BuildChannels(int cf, const std::function<double(int)>& levelOf);

    bool graphMode_ = false;
    bool sortByFreq_ = true;
    float fmin_ = 0, fmax_ = 0, fspan_ = 1;
    float lmin_ = 0, lmax_ = 0, lspan_ = 1;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool columnsReported_ = false;
    int bottom_ = 0;
    GraphZoom zoom_;
    std::unique_ptr<CGraphSeries> channels_;
    bool channelsBuilt_ = false;
    // Where the plot was last drawn on screen; empty before that or while the table shows.
    PlotFrame frame_;
    std::string levelTitle_;
    CompareOverlay compare_;
};

void RegisterSweepView();

}  // namespace views
