#pragma once
// The cable/air spectrum view: level against frequency with an optional reference and
// peak-hold curve, two markers and their table under the graph; or the file as a table.
#include <array>
#include <memory>
#include <string>

#include "viewer/shell/tbl_file_view.h"
#include "viewer/views/compare.h"
#include "viewer/views/graph.h"
#include "viewer/views/graph_host.h"

namespace views {

class CaSpectrumView : public shell::TblFileView, public GraphHost, public ComparableView {
public:
    CaSpectrumView(table::TblFileDoc& doc, shell::ViewContext ctx);

    void DrawTable(platform::Canvas& dc) override;
    std::string ContentProblem() const override;
    int OnPreparePrinting() override;
    int ContentHeight() const override;
    platform::Point ScrollSize() const override;
    bool OnCommand(int id) override;
    bool HasCommand(int id) const override;
    bool OnRightButtonDown() override;
    bool ApplyOption(const std::string& name, const std::string& value, std::string* error) override;

    // The Properties command: the dialog, then its values taken over however it was closed.
    void Properties();
    std::optional<GraphTarget> GraphAt(const platform::Point* p) override;
    std::vector<MarkerGraph> MarkerGraphs() override;
    GraphZoom& Zoom() { return zoom_; }
    std::optional<Trace> MeasuredTrace(table::LevelUnits units, int graph = 0) override;
    const CompareOverlay& Overlay() const override { return compare_; }

    int ScreenMode() const { return screenMode_; }
    const CGraph* Graph() const { return graph_.get(); }
    bool MarkersOn() const { return markersOn_; }
    bool GridOn() const { return gridOn_; }
    float Floor() const { return floor_; }
    float Ceiling() const { return ceiling_; }

private:
    struct Marker {
        float freq = 0;
        int row = 0;
        double level = 0;
    };
    void BuildSeries(int index);
    void BuildGraph();
    void DrawMarkerTable(platform::Canvas& dc, int T);
    Marker ReadMarker(const char* header) const;

    int screenMode_ = -1;
    std::unique_ptr<CGraph> graph_;
    GraphZoom zoom_;
    // Where the graph was last drawn on screen; x below 0 before that or while the table shows.
    platform::Point graphOrigin_{-1, 0};
    bool built_ = false;
    std::array<std::unique_ptr<CGraphSeries>, 3> series_;
    std::array<float, 3> lowest_{99999, 99999, 99999}, highest_{-99999, -99999, -99999};
    float start_ = 0, stop_ = 0, freqStep_ = 0;
    float floor_ = -1000, ceiling_ = -1000;
    bool fixedRange_ = false;
    float offset_ = 0;
    std::string unitsLabel_;
    long referenceFlag_ = 0, peakHoldFlag_ = 0;
    bool markersOn_ = true, gridOn_ = true;
    long verticalMark_ = 0;
    Marker marker1_, marker2_;
    int rows_ = 0;
    int bottom_ = 0;  // device height the last screen drawing reached
    CompareOverlay compare_;
};

void RegisterCaSpectrumView();

}  // namespace views
