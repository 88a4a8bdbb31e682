/*
 * Shows a satellite spectrum table either as the plain table or as a graph of level against
 * frequency, with an optional reference or normalised curve, a cursor line and table, and a
 * comparison with a second file. DrawTable reads the header (frequencies, cursor, level range,
 * units, offset) on every drawing, but rebuilds the graph through BuildGraph only while built_ is
 * false. Options, the property dialog and unit changes clear built_, so they take effect at the
 * next drawing. A screenMode_ of -1 is replaced by the header's Type plus one the first time a
 * mode is needed. The GraphZoom keeps the visible range and markers across rebuilds, and
 * MarkerGraphs hands it to the sidecar.
 */
#include "viewer/views/spectrum_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "table/level_units.h"
#include "viewer/views/graph_range.h"
#include "viewer/views/property_dialogs.h"
#include "viewer/views/spc_prop_dlg.h"
#include "viewer/views/view_options.h"

namespace views {

using platform::Canvas;
using platform::Rgb;

namespace {
std::string Fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}
}  // namespace

SpectrumView::SpectrumView(table::TblFileDoc& doc, shell::ViewContext ctx)
    : TblFileView(doc, std::move(ctx)) {}

void SpectrumView::OnInitialUpdate() {
    TblFileView::OnInitialUpdate();
    // Before the first drawing, so the page header shows the frequencies in MHz from the start.
    table_ = doc_.Table();
    if (table_) ReadFrequencies();
}

// Returns false, and leaves start_ and stop_ as they were, when either header frequency is 0. The
// header is rewritten in MHz with three decimals, so a later call finds values of at most 5000 and
// leaves them alone. For example, StartFreq 950000 becomes 950 and is stored as "950.000".
bool SpectrumView::ReadFrequencies() {
    float start = static_cast<float>(table_->HeaderFloat("StartFreq"));
    float stop = static_cast<float>(table_->HeaderFloat("StopFreq"));
    if (start == 0 || stop == 0) return false;
    // Older files give kHz; from then on the header holds MHz.
    if (start > 5000) start /= 1000.0f;
    if (stop > 5000) stop /= 1000.0f;
    start_ = start;
    stop_ = stop;
    table_->SetHeader("StartFreq", Fmt("%.3f", start_));
    table_->SetHeader("StopFreq", Fmt("%.3f", stop_));
    return true;
}

float SpectrumView::FileTenthsToDisplay(double tenths) const {
    return HeaderLevelShown(*table_, tenths);
}

void SpectrumView::RangeToUnits(table::LevelUnits from, table::LevelUnits to) {
    if (from == to) return;
    // A limit below -999 is not set yet and will be read from the file at the next drawing, so
    // only limits that are set get converted.
    if (floor_ >= -999) floor_ = ConvertLimitTenths(floor_, static_cast<int>(from), static_cast<int>(to));
    if (ceiling_ >= -999)
        ceiling_ = ConvertLimitTenths(ceiling_, static_cast<int>(from), static_cast<int>(to));
}

int SpectrumView::OnPreparePrinting() {
    // Printing may come before any drawing, so the mode is taken from the header here just as
    // DrawTable would take it.
    if (screenMode_ == -1 && doc_.Table())
        screenMode_ = static_cast<int>(doc_.Table()->HeaderInt("Type")) + 1;
    // A graph prints on one page; table mode pages like the table view.
    if (screenMode_ != 0 && doc_.Table()) return pageCount_ = 1;
    return TblFileView::OnPreparePrinting();
}

int SpectrumView::ContentHeight() const {
    // bottom_ is set only by a screen drawing of the graph. Until then, and in table mode, the
    // base decides.
    return screenMode_ != 0 && bottom_ > 0 ? bottom_ : TblFileView::ContentHeight();
}

platform::Point SpectrumView::ScrollSize() const {
    // The height is exactly bottom_, the foot of the cursor table area.
    if (screenMode_ != 0 && bottom_ > 0) return {std::max(1000, TblFileView::ScrollSize().x), bottom_};
    return TblFileView::ScrollSize();
}

bool SpectrumView::HasCommand(int id) const {
    return id == kIdSpectrumProperties;
}

bool SpectrumView::OnCommand(int id) {
    if (id != kIdSpectrumProperties) return false;
    Properties();
    return true;
}

bool SpectrumView::OnRightButtonDown() {
    Properties();
    return true;
}

void SpectrumView::Properties() {
    PropertyDialogs* host = GetPropertyDialogs();
    table::TblFile* t = doc_.Table();
    // Without an installed dialog host or without a table the command does nothing.
    if (!host || !t) return;
    // A mode still at -1 is passed as it is, and the dialog's constructor turns it into 0.
    SpcPropDlg dlg(screenMode_, referenceAvailable_, cursorOn_, gridOn_, floor_, ceiling_,
                   static_cast<int>(t->DisplayUnits()));
    // The call is modal, so the members read below are final.
    host->RunSpcProp(dlg);
    screenMode_ = dlg.viewChoice;
    cursorOn_ = dlg.cursor != 0;
    gridOn_ = dlg.grid != 0;
    // A level range the user typed holds while zoomed as well.
    if (floor_ != dlg.minLevel || ceiling_ != dlg.maxLevel) zoom_.SetLevelFixed(true);
    floor_ = dlg.minLevel;
    ceiling_ = dlg.maxLevel;
    // The dialog already converted the limits to dlg.units in OnUnitChange, so only the table's
    // units are set here, without the RangeToUnits step the "units" option needs.
    t->SetDisplayUnits(table::LevelUnitsFromInt(dlg.units));
    // The graph is rebuilt at the next drawing, and KeepVisible keeps the current zoomed range
    // across that rebuild.
    zoom_.KeepVisible();
    built_ = false;
}

bool SpectrumView::ApplyOption(const std::string& name, const std::string& value, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const table::LevelUnits units = doc_.Table() ? doc_.Table()->DisplayUnits() : table::LevelUnits::dBm;
    const bool wasDifference = compare_.Difference();
    // ApplyCompareOption gives nothing for names it does not handle, otherwise whether it took the
    // option. Switching between the difference and the levels rebuilds the graph around another
    // series, hence KeepVisible.
    if (auto taken = ApplyCompareOption(*this, compare_, ctx_, units, name, value, error)) {
        if (*taken && compare_.Difference() != wasDifference) zoom_.KeepVisible();
        if (*taken) built_ = false;
        return *taken;
    }
    if (name == "mode") {
        static const char* const kModes[] = {"table", "standard", "reference", "normalized"};
        // The mode words follow the index order 0..3, the same order as the dialog's view choices.
        for (int m = 0; m < 4; ++m)
            if (value == kModes[m]) {
                screenMode_ = m;
                built_ = false;
                return true;
            }
        return fail("the mode of a spectrum is table, standard, reference or normalized, not \"" + value +
                    "\"");
    }
    if (name == "units") {
        int u = ParseUnitsName(value);
        // The units are stored on the table, so a table is required.
        if (u < 0 || !doc_.Table()) return fail("the units are dBm, dBmV or dBuV, not \"" + value + "\"");
        table_ = doc_.Table();
        // The limits are converted from the current units before those change, so the same levels
        // stay on screen in the new units.
        RangeToUnits(table_->DisplayUnits(), table::LevelUnitsFromInt(u));
        table_->SetDisplayUnits(table::LevelUnitsFromInt(u));
        built_ = false;
        return true;
    }
    if (name == "range") {
        if (!ParseLevelRange(value, &floor_, &ceiling_))
            return fail("a level range is LOW:HIGH with LOW below HIGH, not \"" + value + "\"");
        built_ = false;
        return true;
    }
    if (name == "grid" || name == "markers") {
        bool on = false;
        if (!ParseOnOff(value, &on)) return fail("--" + name + " takes on or off, not \"" + value + "\"");
        (name == "grid" ? gridOn_ : cursorOn_) = on;
        built_ = false;
        return true;
    }
    return TblFileView::ApplyOption(name, value, error);
}

std::string SpectrumView::ContentProblem() const {
    // LEVEL and BAND1 are the two names that BuildSeries and MeasuredTrace accept for the level
    // column.
    return MissingColumns(doc_.Table(), "a satellite spectrum", {{"LEVEL", "BAND1"}});
}

void SpectrumView::DrawTable(Canvas& dc) {
    if (!table_ || table_->RowCount() == 0) return;
    rows_ = table_->RowCount();
    if (!ReadFrequencies()) return;
    // The step divides by the row count, not rows - 1. For 950 to 2150 MHz over 400 rows that
    // gives 3 MHz, so the last point lies at 2147, one step short of stop.
    freqStep_ = (stop_ - start_) / static_cast<float>(rows_);

    // Without a "CursorY" within the spectrum the file has no cursor: no line, no table.
    cursorFreq_ = static_cast<float>(table_->HeaderFloat("CursorY") / 1000.0);
    hasCursor_ = table_->FindHeader("CursorY") >= 0 && cursorFreq_ >= std::min(start_, stop_) &&
                 cursorFreq_ <= std::max(start_, stop_);
    cursorLevel_ = FileTenthsToDisplay(table_->HeaderFloat("CursorX"));

    if (screenMode_ == -1) screenMode_ = static_cast<int>(table_->HeaderInt("Type")) + 1;
    // Mode 0 draws the plain table. A graphOrigin_.x of -1 tells GraphAt there is no graph to hit.
    if (screenMode_ == 0) {
        graphOrigin_ = {-1, 0};
        TblFileView::DrawTable(dc);
        return;
    }
    // The file's range is in its own units, like its levels; what the dialog and the command
    // line give is already in the display units.
    if (floor_ < -999) {
        const double tenths = table_->HeaderFloat("MinPwr");
        // A zero MinPwr or MaxPwr falls back to -800 or -100 tenths, that is -80.0 or -10.0 in the
        // file's units, before conversion to display units.
        floor_ = FileTenthsToDisplay(tenths == 0 ? -800 : tenths);
    }
    if (ceiling_ < -999) {
        const double tenths = table_->HeaderFloat("MaxPwr");
        ceiling_ = FileTenthsToDisplay(tenths == 0 ? -100 : tenths);
    }
    unitsLabel_ = table_->HeaderText("Units");
    if (unitsLabel_.empty()) unitsLabel_ = "dBm";
    // Offset is stored in tenths; it is added to every level and to both limits.
    offset_ = static_cast<float>(table_->HeaderFloat("Offset") / 10.0);

    const int h = m_.lineHeight, w = m_.charWidth;
    const int T = h * format_->tableLine;
    dc.Save();
    // The window and viewport extents are equal, so one logical unit stays one unit. Only the
    // origin moves, to 10 characters in and down to the table line, giving the graph a box of 110
    // by 30 characters.
    dc.SetMapMode(platform::MapMode::Anisotropic);
    dc.SetWindowOrg(0, 0);
    dc.SetWindowExt(110 * w, 30 * h);
    dc.SetViewportOrg(10 * w, T);
    dc.SetViewportExt(110 * w, 30 * h);
    // The graph is rebuilt only after something cleared built_; otherwise the one from the
    // previous drawing is reused.
    if (!built_) BuildGraph();
    graph_->Draw(dc, 110 * w, 30 * h);
    compare_.DrawLegend(dc, graph_->Layout(), series_[0]->LineColour());
    // Only a screen drawing records the origin, because pointer hits use screen positions and a
    // printed page must not overwrite them.
    if (!dc.IsPrinting()) graphOrigin_ = {10 * w, T};
    dc.Restore();

    if (cursorOn_ && hasCursor_) DrawCursorTable(dc, T);
    // The graph takes 30 lines below T, and the cursor table ends 35 lines below it, so 36 lines
    // leaves one line to spare.
    if (!dc.IsPrinting()) bottom_ = T + 36 * h;
}

void SpectrumView::BuildSeries(int index) {
    series_[index] = std::make_unique<CGraphSeries>();
    // These are sentinels: lowest_ stays 100000 when no value falls within ±3000, and such a curve
    // is not added to the graph.
    lowest_[index] = 100000;
    highest_[index] = -100000;
    CGraphSeries& s = *series_[index];
    int col = table_->FindColumn(index == 0 ? "LEVEL" : "REF");
    if (col < 0) col = table_->FindColumn(index == 0 ? "BAND1" : "REF1");
    if (col < 0) return;
    int ref = -1;
    // The normalised mode needs a reference column. Without one screenMode_ itself becomes 1, so
    // the dialog then offers Standard.
    if (screenMode_ == 3) {
        ref = table_->FindColumn("REF");
        if (ref < 0) ref = table_->FindColumn("REF1");
        if (ref < 0) screenMode_ = 1;
    }
    for (int r = 0; r < rows_; ++r) {
        float x = start_ + static_cast<float>(r) * freqStep_;
        // In normalised mode the value is the level minus the reference on the same row, and the
        // offset plays no part; otherwise it is the level plus the offset.
        double y = screenMode_ == 3 ? table_->CellFloat(r, col) - table_->CellFloat(r, ref)
                                    : table_->CellFloat(r, col) + offset_;
        s.AddPoint(x, y);
        // Values outside ±3000 still become points, but they do not move the level range.
        if (y > -3000 && y < 3000) {
            lowest_[index] = std::min(lowest_[index], static_cast<float>(y));
            highest_[index] = std::max(highest_[index], static_cast<float>(y));
        }
    }
    // The difference of a comparison stands in for the file's own levels.
    if (index == 0 && compare_.Difference()) return;
    // The reference curve (index 1) is added only in modes 2 and 3; the level curve is added
    // whenever it has a value within range.
    if (s.Count() > 0 && lowest_[index] != 100000 && (index == 0 || screenMode_ > 1)) graph_->AddSeries(&s);
}

void SpectrumView::BuildGraph() {
    graph_ = std::make_unique<CGraph>();
    for (auto& s : series_) s.reset();
    // While comparing, the file's own levels stand against the second file's (no reference curve,
    // nothing normalised); the chosen mode comes back once the comparison ends.
    const int chosenMode = screenMode_;
    if (compare_.Active()) {
        screenMode_ = 1;
        // The comparison is built from the same trace MeasuredTrace produces, in the display
        // units. A table that yields no trace compares against an empty one.
        compare_.Build(MeasuredTrace(table_->DisplayUnits()).value_or(Trace{}), table_->DisplayUnits());
    }
    const bool difference = compare_.Difference();
    BuildSeries(0);
    series_[0]->SetFilled();
    if (difference) {
        graph_->AddSeries(compare_.DifferenceSeries());
        // Zoom and markers follow whichever curve is the main one on screen: the difference, or
        // the file's levels.
        zoom_.SetData(compare_.DifferenceSeries());
    } else {
        zoom_.SetData(series_[0].get());
        if (compare_.Active()) graph_->AddSeries(compare_.SecondSeries());
    }
    // SetSpan comes after SetData, as GraphZoom requires, and min and max keep the span ascending
    // for files whose start lies above their stop.
    zoom_.SetSpan(std::min(start_, stop_), std::max(start_, stop_));
    graph_->SetZoom(&zoom_);
    if (screenMode_ == 3)
        series_[0]->SetColours(Rgb(50, 155, 50), Rgb(100, 205, 100));
    else
        series_[0]->SetColours(Rgb(0, 0, 255), Rgb(100, 100, 255));
    BuildSeries(1);
    series_[1]->SetColours(Rgb(50, 155, 50), Rgb(100, 205, 100));
    double refLow = series_[1]->LowestY();
    // This flag is what the next Properties dialog uses to enable or grey its reference choices.
    referenceAvailable_ = refLow > -1e10 && refLow < 1e10 ? 1 : 0;

    double fstep = FrequencyStep(start_, stop_);
    float low, high;
    if (screenMode_ == 3) {
        // The normalised axis fits the data with a 5% margin each side: lowest -2 and highest 8
        // give a spread of 0.5 and an axis from -2.5 to 8.5.
        float spread = (highest_[0] - lowest_[0]) / 20.0f;
        low = lowest_[0] - spread;
        high = highest_[0] + spread;
        // A level that follows its reference exactly is a flat line: one unit either side of it,
        // as every other flat graph gets, so the curve and its axis still show.
        if (!(high > low) && lowest_[0] <= highest_[0]) {
            low = lowest_[0] - 1;
            high = highest_[0] + 1;
        }
        unitsLabel_ = "dB";
    } else {
        // Other modes use the user's or the file's limits, shifted by the offset as the levels
        // are.
        low = floor_ + offset_;
        high = ceiling_ + offset_;
    }
    std::string levelTitle = "Power (" + unitsLabel_ + ")";
    if (difference) {
        // The difference follows its own values, as a normalised graph does.
        std::tie(low, high) = compare_.DifferenceAxis();
        levelTitle = "Difference (dB)";
    }
    double lstep = LevelStep(low, high);
    // No axis is set for a frequency or level range of zero width.
    if (start_ != stop_)
        graph_->SetXAxis(std::make_unique<GraphAxis>(start_, stop_, fstep, 2, "Frequency (MHz)", gridOn_));
    if (low != high) graph_->SetYAxis(std::make_unique<GraphAxis>(low, high, lstep, 1, levelTitle, gridOn_));
    if (cursorOn_ && hasCursor_) {
        // The cursor's level is the file's, not a difference.
        if (!difference) graph_->AddLine(start_, cursorLevel_, stop_, cursorLevel_);
        // In the difference graph the marker sits at 0 on the difference axis, since the cursor's
        // level belongs to the file.
        graph_->SetMarker1(cursorFreq_, difference ? 0 : cursorLevel_, false);
    }
    // The mode the user chose comes back, so dialogs and options still see it after a comparison
    // build.
    if (compare_.Active()) screenMode_ = chosenMode;
    built_ = true;
}

void SpectrumView::DrawCursorTable(Canvas& dc, int T) {
    const int h = m_.lineHeight, w = m_.charWidth;
    const int K = T + 30 * h, N = K + 2 * h;
    // The 45-character grid starts 22 characters left of column 65, the midpoint of 10 and 120, so
    // it sits about centred under the graph.
    const int L = (10 * w + 120 * w) / 2 - 22 * w;
    dc.Save();
    dc.SetPen(platform::PenStyle::Solid, h / 6, platform::colors::kBlack);
    for (int i = 0; i < 4; ++i) dc.Line(L + i * 15 * w, N, L + i * 15 * w, N + 3 * h);
    for (int y : {N, N + h * 3 / 2, N + 3 * h}) dc.Line(L, y, L + 45 * w, y);
    dc.SetFont(platform::Font{});
    dc.SetTextColor(platform::colors::kBlack);
    dc.SetBkMode(platform::BkMode::Transparent);
    dc.SetTextAlign(platform::HAlign::Center, platform::VAlign::Top);
    // Each text line sits a quarter line inside its row of one and a half lines.
    const int row1 = N + h / 4, row2 = N + h * 7 / 4;
    const int c1 = L + 15 * w / 2, c2 = L + 45 * w / 2, c3 = L + 75 * w / 2;
    dc.TextOut(c2, K + h / 2, "CURSOR POSITION");
    dc.TextOut(c1, row1, "Level");
    dc.TextOut(c1, row2, "Frequency");
    dc.TextOut(c2, row1, Fmt("%.1f", cursorLevel_));
    dc.TextOut(c2, row2, Fmt("%.2f", cursorFreq_));
    dc.TextOut(c3, row1, unitsLabel_);
    dc.TextOut(c3, row2, "MHz");
    dc.Restore();
}

std::optional<Trace> SpectrumView::MeasuredTrace(table::LevelUnits units, int graph) {
    // Only graph 0 exists. The call also sets table_ and the table's display units, and
    // ReadFrequencies may rewrite the header, so later drawings use these units.
    if (graph != 0) return std::nullopt;
    table::TblFile* t = doc_.Table();
    if (!t || t->RowCount() == 0) return std::nullopt;
    table_ = t;
    if (!ReadFrequencies()) return std::nullopt;
    int col = t->FindColumn("LEVEL");
    if (col < 0) col = t->FindColumn("BAND1");
    if (col < 0) return std::nullopt;
    t->SetDisplayUnits(units);
    Trace out;
    out.kind = "a satellite spectrum";
    out.units = table::LevelUnitsName(units);
    out.fileName = shell::PrintFormat::ExpandToken("$FILESHORT$", *t);
    out.fileDate = shell::PrintFormat::ExpandToken("$FILEDATE$", *t);
    const int rows = t->RowCount();
    const float step = (stop_ - start_) / static_cast<float>(rows);
    const double offset = t->HeaderFloat("Offset") / 10.0;
    out.points.reserve(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        // The same frequencies and levels as the graph's curve; a cell beyond what a meter
        // measures counts as not measured.
        const double y = t->CellFloat(r, col) + static_cast<float>(offset);
        out.points.push_back({start_ + static_cast<float>(r) * step, y > -3000 && y < 3000 ? y : -1e20});
    }
    return out;
}

std::optional<GraphTarget> SpectrumView::GraphAt(const platform::Point*) {
    // There is no target in table mode, before the first screen drawing, or when the zoom has no
    // data; the pointer argument is not used.
    if (!graph_ || graphOrigin_.x < 0 || !zoom_.HasData()) return std::nullopt;
    return TargetOf(zoom_, *graph_, graphOrigin_);
}

std::vector<MarkerGraph> SpectrumView::MarkerGraphs() {
    // One graph with the empty prefix, so the sidecar's keys read plainly as "marker1" to
    // "marker4".
    return {{"", &zoom_}};
}

void RegisterSpectrumView() {
    shell::ViewFactory f;
    f.makeDocument = [](platform::Prompter* p) { return std::make_unique<shell::TableDocument>(p); };
    f.makeView = [](shell::ViewerDocument& d,
                    const shell::ViewContext& ctx) -> std::unique_ptr<shell::DocView> {
        auto* td = dynamic_cast<shell::TableDocument*>(&d);
        // A document of another kind gets no spectrum view.
        if (!td) return nullptr;
        return std::make_unique<SpectrumView>(td->Doc(), ctx);
    };
    shell::RegisterViewFactory(shell::ViewKind::SpectrumView, std::move(f));
}

}  // namespace views
