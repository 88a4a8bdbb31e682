#pragma once
// The satellite spectrum view: level against frequency with an optional reference curve and a
// cursor (a level line and a frequency line) with its table under the graph; or the table.
#include <array>
#include <memory>
#include <string>

#include "viewer/shell/tbl_file_view.h"
#include "viewer/views/compare.h"
#include "viewer/views/graph.h"
#include "viewer/views/graph_host.h"

namespace views {

class SpectrumView : public shell::TblFileView, public GraphHost, public ComparableView {
public:
    SpectrumView(table::TblFileDoc& doc, shell::ViewContext ctx);

    void OnInitialUpdate() override;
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
    std::optional<GraphTarget> GraphAt(const platform::Point* p) override;
    std::vector<MarkerGraph> MarkerGraphs() override;
    GraphZoom& Zoom() { return zoom_; }
    std::optional<Trace> MeasuredTrace(table::LevelUnits units, int graph = 0) override;
    const CompareOverlay& Overlay() const override { return compare_; }

    int ScreenMode() const { return screenMode_; }
    const CGraph* Graph() const { return graph_.get(); }
    int ReferenceAvailable() const { return referenceAvailable_; }
    bool CursorOn() const { return cursorOn_; }
    // The file holds a cursor (a "CursorY" frequency within the spectrum).
    bool HasCursor() const { return hasCursor_; }
    // The level range in the display units (below -999 until the first drawing reads it).
    float Floor() const { return floor_; }
    float Ceiling() const { return ceiling_; }
    float CursorLevel() const { return cursorLevel_; }
    bool GridOn() const { return gridOn_; }

private:
    void BuildSeries(int index);
    void BuildGraph();
    void DrawCursorTable(platform::Canvas& dc, int T);
    // The file's frequencies in MHz ("StartFreq"/"StopFreq" in kHz are rewritten); false when
    // either is 0.
    bool ReadFrequencies();
    // A level of the file (tenths of a dB in the file's units) in the display units, by the
    // tenths rule the table's cells and the dialog use.
    float FileTenthsToDisplay(double tenths) const;
    // Follows a change of the display units with the level range already chosen.
    void RangeToUnits(table::LevelUnits from, table::LevelUnits to);

    int screenMode_ = -1;
    std::unique_ptr<CGraph> graph_;
    GraphZoom zoom_;
    // Where the graph was last drawn on screen; x below 0 before that or while the table shows.
    platform::Point graphOrigin_{-1, 0};
    bool built_ = false;
    std::array<std::unique_ptr<CGraphSeries>, 2> series_;
    std::array<float, 2> lowest_{100000, 100000}, highest_{-100000, -100000};
    float start_ = 0, stop_ = 0, freqStep_ = 0;
    float floor_ = -1000, ceiling_ = -1000;
    float offset_ = 0;
    std::string unitsLabel_;
    int referenceAvailable_ = 0;
    bool cursorOn_ = true, gridOn_ = false;
    float cursorFreq_ = 0, cursorLevel_ = 0;
    bool hasCursor_ = false;
    int rows_ = 0;
    int bottom_ = 0;
    CompareOverlay compare_;
};

void RegisterSpectrumView();

}  // namespace views
