/*
 * Shows a cable/air spectrum table either as the plain table (screen mode 0) or as a graph of
 * level against frequency. The graph can add a reference curve (mode 2), normalise levels by the
 * reference (mode 3), show a peak-hold curve and two markers, and compare against a second file. A
 * screenMode_ of -1 means unread, and the mode is then taken from the "Screen Mode" header plus
 * one. DrawTable reads the headers into start_, stop_, floor_, ceiling_ and the markers, then
 * rebuilds the graph through BuildGraph and BuildSeries whenever built_ is false. The dialog and
 * the command-line options change this state and clear built_ to force that rebuild.
 */
#include "viewer/views/ca_spectrum_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/trace.h"
#include "viewer/views/graph_range.h"
#include "viewer/views/property_dialogs.h"
#include "viewer/views/spc_prop_dlg.h"
#include "viewer/views/view_options.h"

namespace views {

using platform::Canvas;
using platform::Rgb;

namespace {
constexpr platform::Color kMarker1 = Rgb(153, 0, 204);
constexpr platform::Color kMarker2 = Rgb(255, 128, 0);
// The index into kColumns and kLegend is the series index: 0 for the measured level, 1 for the
// reference and 2 for the peak hold.
const char* const kColumns[3] = {"Level", "Ref Lvl", "PeakLvl"};
const char* const kLegend[3] = {"Level", "Reference", "Peak"};

// Text longer than the 64-byte buffer is cut off by snprintf.
std::string Fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// Levels at or below this are the "Under" code of a cell (or lower).
constexpr double kUnderLevel = -3276.69;
}  // namespace

CaSpectrumView::CaSpectrumView(table::TblFileDoc& doc, shell::ViewContext ctx)
    : TblFileView(doc, std::move(ctx)) {}

// The header's mode is stored one lower than screenMode_: a header of 0 gives 1 (standard), and 2
// gives 3 (normalized). Every graph mode prints as a single page.
int CaSpectrumView::OnPreparePrinting() {
    if (screenMode_ == -1 && doc_.Table())
        screenMode_ = static_cast<int>(doc_.Table()->HeaderInt("Screen Mode")) + 1;
    if (screenMode_ != 0 && doc_.Table()) return pageCount_ = 1;
    return TblFileView::OnPreparePrinting();
}

int CaSpectrumView::ContentHeight() const {
    // bottom_ is the graph's bottom as measured on the last screen draw, and stays 0 until a graph
    // has been drawn.
    return screenMode_ != 0 && bottom_ > 0 ? bottom_ : TblFileView::ContentHeight();
}

platform::Point CaSpectrumView::ScrollSize() const {
    if (screenMode_ != 0 && bottom_ > 0) return {std::max(1000, TblFileView::ScrollSize().x), bottom_};
    return TblFileView::ScrollSize();
}

bool CaSpectrumView::HasCommand(int id) const {
    return id == kIdSpectrumProperties;
}

bool CaSpectrumView::OnCommand(int id) {
    if (id != kIdSpectrumProperties) return false;
    Properties();
    return true;
}

bool CaSpectrumView::OnRightButtonDown() {
    Properties();
    return true;
}

// The dialog starts from the current state, and its answers are copied back. fixedRange_ becomes
// true so the chosen floor and ceiling fix the level axis instead of fitting the data.
void CaSpectrumView::Properties() {
    PropertyDialogs* host = GetPropertyDialogs();
    table::TblFile* t = doc_.Table();
    if (!host || !t) return;
    SpcPropDlg dlg(screenMode_, static_cast<int>(referenceFlag_), markersOn_, gridOn_, floor_, ceiling_,
                   static_cast<int>(t->DisplayUnits()));
    host->RunSpcProp(dlg);
    screenMode_ = dlg.viewChoice;
    markersOn_ = dlg.cursor != 0;
    gridOn_ = dlg.grid != 0;
    floor_ = dlg.minLevel;
    ceiling_ = dlg.maxLevel;
    t->SetDisplayUnits(table::LevelUnitsFromInt(dlg.units));
    zoom_.KeepVisible();
    built_ = false;
    fixedRange_ = true;
}

bool CaSpectrumView::ApplyOption(const std::string& name, const std::string& value, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const table::LevelUnits units = doc_.Table() ? doc_.Table()->DisplayUnits() : table::LevelUnits::dBm;
    const bool wasDifference = compare_.Difference();
    // taken is empty when the name is not a comparison option. In that case, the view's own
    // options below are tried.
    if (auto taken = ApplyCompareOption(*this, compare_, ctx_, units, name, value, error)) {
        if (*taken && compare_.Difference() != wasDifference) zoom_.KeepVisible();
        if (*taken) built_ = false;
        return *taken;
    }
    if (name == "mode") {
        // The position of each name is the screenMode_ it sets: table 0, standard 1, reference 2,
        // normalized 3.
        static const char* const kModes[] = {"table", "standard", "reference", "normalized"};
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
        if (u < 0 || !doc_.Table()) return fail("the units are dBm, dBmV or dBuV, not \"" + value + "\"");
        // A range already chosen follows the units, as the dialog converts its limits.
        const int from = static_cast<int>(doc_.Table()->DisplayUnits());
        // A limit below -999 has not been chosen yet. It is later read from the file's header and
        // converted by DrawTable, so only chosen limits are converted here.
        if (floor_ >= -999) floor_ = ConvertLimitTenths(floor_, from, u);
        if (ceiling_ >= -999) ceiling_ = ConvertLimitTenths(ceiling_, from, u);
        doc_.Table()->SetDisplayUnits(table::LevelUnitsFromInt(u));
        built_ = false;
        return true;
    }
    if (name == "range") {
        if (!ParseLevelRange(value, &floor_, &ceiling_))
            return fail("a level range is LOW:HIGH with LOW below HIGH, not \"" + value + "\"");
        fixedRange_ = true;
        built_ = false;
        return true;
    }
    if (name == "grid" || name == "markers") {
        bool on = false;
        if (!ParseOnOff(value, &on)) return fail("--" + name + " takes on or off, not \"" + value + "\"");
        (name == "grid" ? gridOn_ : markersOn_) = on;
        built_ = false;
        return true;
    }
    return TblFileView::ApplyOption(name, value, error);
}

// Header frequencies are in 10 kHz steps, and the row is found proportionally across the sweep.
// Example: start 50, stop 850, 400 rows, and a marker at 450 MHz give (450-50)*400/800 = row 200.
// start_, stop_ and rows_ must already be set, which DrawTable does first. A zero span reads row
// 0.
CaSpectrumView::Marker CaSpectrumView::ReadMarker(const char* header) const {
    Marker m;
    m.freq = static_cast<float>(table_->HeaderFloat(header) / 100.0);
    double span = static_cast<double>(stop_) - start_;
    double r = span != 0 ? (static_cast<double>(m.freq) - start_) * rows_ / span : 0;
    // A marker outside the sweep reads the nearest row, never beyond the table.
    m.row = std::clamp(TruncToInt(r), 0, rows_ - 1);
    // The level is read from column 0 of the table.
    m.level = table_->CellFloat(m.row, 0);
    return m;
}

std::string CaSpectrumView::ContentProblem() const {
    return MissingColumns(doc_.Table(), "a cable/air spectrum", {{"Level"}});
}

void CaSpectrumView::DrawTable(Canvas& dc) {
    if (!table_ || table_->RowCount() == 0) return;
    rows_ = table_->RowCount();
    // In table mode, graphOrigin_.x = -1 makes GraphAt report no graph.
    if (screenMode_ == -1) screenMode_ = static_cast<int>(table_->HeaderInt("Screen Mode")) + 1;
    if (screenMode_ == 0) {
        graphOrigin_ = {-1, 0};
        TblFileView::DrawTable(dc);
        return;
    }
    referenceFlag_ = table_->HeaderInt("Reference Flag");
    peakHoldFlag_ = table_->HeaderInt("Peak Hold Flag");
    float start = static_cast<float>(table_->HeaderFloat("Start Freq"));
    float stop = static_cast<float>(table_->HeaderFloat("Stop Freq"));
    // Without both frequencies there is no axis to draw, and nothing is drawn.
    if (start == 0 || stop == 0) return;
    // The file gives the frequencies in steps of 10 kHz.
    start_ = start / 100.0f;
    stop_ = stop / 100.0f;
    // Example: start 50 and stop 850 with 400 rows give 2 MHz per row. Row r is drawn at 50 + 2r,
    // so the last point sits at 848.
    freqStep_ = (stop_ - start_) / static_cast<float>(rows_);

    // The file's limits are in its own units, like its levels; the dialog's and the command
    // line's are already in the display units.
    if (floor_ < -999) {
        const double f = table_->HeaderFloat("Floor");
        // A zero header takes -800 for the floor (and -100 for the ceiling at 515). These values
        // are converted by HeaderLevelShown like a real header.
        floor_ = HeaderLevelShown(*table_, f == 0 ? -800 : f);
    }
    if (ceiling_ < -999) {
        const double c = table_->HeaderFloat("Ceiling");
        ceiling_ = HeaderLevelShown(*table_, c == 0 ? -100 : c);
    }

    // The header holds either a units name or the code 0, 1 or 2. Empty or "0" is taken as dBm.
    unitsLabel_ = table_->HeaderText("Units");
    if (unitsLabel_.empty() || unitsLabel_ == "0") unitsLabel_ = "dBm";
    if (unitsLabel_ == "1") unitsLabel_ = "dBmV";
    if (unitsLabel_ == "2") unitsLabel_ = "dBuV";
    // The header is divided by ten: a header of 25 adds 2.5 to each measured level.
    offset_ = static_cast<float>(table_->HeaderFloat("Offset") / 10.0);

    // The reference curve may need more room; a file without these headers has no such limits
    // (reading them as 0 dB would stretch every graph up to 0).
    if (screenMode_ == 2) {
        if (table_->FindHeader("Ref Floor") >= 0)
            floor_ = std::min(floor_, HeaderLevelShown(*table_, table_->HeaderFloat("Ref Floor")));
        if (table_->FindHeader("Ref Ceiling") >= 0)
            ceiling_ = std::max(ceiling_, HeaderLevelShown(*table_, table_->HeaderFloat("Ref Ceiling")));
    }
    // Equal limits would give a level axis of no height, so -50 to 30 is used instead.
    if (floor_ == ceiling_) {
        floor_ = -50;
        ceiling_ = 30;
    }
    verticalMark_ = table_->HeaderInt("Vertical Mark");
    marker1_ = ReadMarker("Marker 1 Freq");
    marker2_ = ReadMarker("Marker 2 Freq");

    dc.SetFont(platform::Font{});
    platform::TextMetrics tm = dc.GetTextMetrics();
    // The character size is kept at least 1, so the graph's extents never become zero.
    const int h = std::max(1, tm.height), w = std::max(1, tm.aveCharWidth);
    platform::trace("xInc=%d, xMin=%d, xMax=%d\n", w, 10 * w, 120 * w);
    // T is the top of the graph, tableLine text lines down.
    const int T = h * format_->tableLine;

    dc.Save();
    // Window and viewport share one extent, so one logical unit stays one device unit. The graph's
    // 110 by 30 character box is only shifted to (10w, T).
    dc.SetMapMode(platform::MapMode::Anisotropic);
    dc.SetWindowOrg(0, 0);
    dc.SetWindowExt(110 * w, 30 * h);
    dc.SetViewportOrg(10 * w, T);
    dc.SetViewportExt(110 * w, 30 * h);
    if (!built_) BuildGraph();
    graph_->Draw(dc, 110 * w, 30 * h);
    compare_.DrawLegend(dc, graph_->Layout(), graph_->LinePalette(0));
    // graphOrigin_ and bottom_ (at 559) are kept from screen draws only, so GraphAt and scrolling
    // use screen coordinates and a print does not overwrite them.
    if (!dc.IsPrinting()) graphOrigin_ = {10 * w, T};
    dc.Restore();

    // The marker table sits below the graph, starting at T + 30 lines.
    if (markersOn_ && verticalMark_ != 0) DrawMarkerTable(dc, T);
    if (!dc.IsPrinting()) bottom_ = T + 36 * h;
}

void CaSpectrumView::BuildSeries(int index) {
    // These sentinels are overwritten by the first point of the series. lowest_ skips "Under"
    // values, so it stays 99999 when every cell is under range.
    lowest_[index] = 99999;
    highest_[index] = -99999;
    series_[index] = std::make_unique<CGraphSeries>(screenMode_ == 2 ? kLegend[index] : "");
    CGraphSeries& s = *series_[index];
    int col = table_->FindColumn(kColumns[index]);
    if (col < 0) return;
    int ref = -1;
    if (screenMode_ == 3) {
        ref = table_->FindColumn("Ref Lvl");
        // Without a reference column, normalised mode falls back to the standard mode. The
        // fallback remains in screenMode_.
        if (ref < 0) screenMode_ = 1;
    }
    for (int r = 0; r < rows_; ++r) {
        float x = start_ + static_cast<float>(r) * freqStep_;
        double v = table_->CellFloat(r, col);
        // Cells below -3270 carry the "Under" code and are plotted unchanged. Measured cells get
        // the offset, or, in normalised mode, lose the reference level when that reference was
        // measured too.
        if (!(v < -3270)) {
            if (screenMode_ == 3) {
                double rv = table_->CellFloat(r, ref);
                if (!(rv < -3270)) v -= rv;
            } else {
                v += offset_;
            }
        }
        s.AddPoint(x, v);
        // The value is clamped before narrowing to float, so an extreme value cannot overflow the
        // float.
        float fv = static_cast<float>(std::clamp(v, -1e30, 1e30));
        if (v > -3270) lowest_[index] = std::min(lowest_[index], fv);
        highest_[index] = std::max(highest_[index], fv);
    }
    // The difference of a comparison stands in for the file's own levels.
    if (index == 0 && compare_.Difference()) return;
    if (s.Count() > 0) graph_->AddSeries(&s);
}

void CaSpectrumView::BuildGraph() {
    graph_ = std::make_unique<CGraph>();
    graph_->SetPaletteEntry(0, Rgb(0, 0, 255), Rgb(100, 100, 255));
    graph_->SetPaletteEntry(1, Rgb(50, 155, 50), Rgb(100, 205, 100));
    graph_->SetPaletteEntry(2, Rgb(255, 0, 0), Rgb(255, 50, 50));
    for (auto& s : series_) s.reset();
    // While comparing, the file's own levels stand against the second file's (no reference or
    // peak curve, nothing normalised); the chosen mode comes back once the comparison ends.
    const int chosenMode = screenMode_;
    if (compare_.Active()) {
        screenMode_ = 1;
        // A table that yields no trace is compared as an empty Trace.
        compare_.Build(MeasuredTrace(table_->DisplayUnits()).value_or(Trace{}), table_->DisplayUnits());
    }
    const bool difference = compare_.Difference();
    BuildSeries(0);
    series_[0]->SetFilled();
    if (difference) {
        graph_->AddSeries(compare_.DifferenceSeries());
        // The zoom follows the series the level axis describes: the difference when comparing that
        // way, otherwise the file's levels.
        zoom_.SetData(compare_.DifferenceSeries());
    } else {
        zoom_.SetData(series_[0].get());
        if (compare_.Active()) graph_->AddSeries(compare_.SecondSeries());
    }
    zoom_.SetLevelFixed(fixedRange_ && !difference);
    zoom_.SetSpan(std::min(start_, stop_), std::max(start_, stop_));
    graph_->SetZoom(&zoom_);
    if (screenMode_ == 2) BuildSeries(1);
    if (peakHoldFlag_ == 1 && !compare_.Active()) BuildSeries(2);

    float low = 0, high = 0, step = 1;
    bool fromLimits = true;
    if (fixedRange_) {
        low = floor_;
        high = ceiling_;
        step = static_cast<float>(LevelStep(floor_, ceiling_));
    } else {
        float margin = 0;
        // The data replaces the limits only when its lowest measured level is above -80 and spills
        // past a limit. Example: floor -60, ceiling 0, and data from -40 to 10 spill over the
        // ceiling, so -40..10 with a margin of 20 goes to NiceRange.
        if (lowest_[0] > -80 && (lowest_[0] < floor_ || highest_[0] > ceiling_)) {
            low = lowest_[0];
            high = highest_[0];
            margin = 20;
            fromLimits = false;
        } else {
            low = floor_;
            high = ceiling_;
        }
        step = NiceRange(low, high, margin).step;
    }
    double fstep = FrequencyStep(start_, stop_);
    if (start_ != stop_)
        graph_->SetXAxis(std::make_unique<GraphAxis>(start_, stop_, fstep, 2, "Frequency (MHz)", gridOn_));
    // Levels from the data already include the offset. Limits do not, so only limits are shifted
    // by it.
    if (fromLimits) {
        low += offset_;
        high += offset_;
    }
    if (screenMode_ == 3) unitsLabel_ = "dB";
    std::string levelTitle = "Power (" + unitsLabel_ + ")";
    if (difference) {
        // The difference follows its own values, as a normalised graph does.
        std::tie(low, high) = compare_.DifferenceAxis();
        step = static_cast<float>(LevelStep(low, high));
        levelTitle = "Difference (dB)";
    }
    // A range of zero height gets no level axis.
    if (low != high) graph_->SetYAxis(std::make_unique<GraphAxis>(low, high, step, 1, levelTitle, gridOn_));
    // The markers sit on the file's levels, not on a difference.
    if (markersOn_ && verticalMark_ != 0 && !difference) {
        graph_->SetMarker1(marker1_.freq, marker1_.level, true);
        graph_->SetMarker2(marker2_.freq, marker2_.level, true);
    }
    if (compare_.Active()) screenMode_ = chosenMode;
    built_ = true;
}

// The table is a 2 by 4 grid from 30w to 95w, with the two marker columns filled in the marker
// colours. cell's centre is in half-character units: 75 gives 37.5w, the middle of the 30 to 45
// column, and 170 gives 85w, the middle of 75 to 95.
void CaSpectrumView::DrawMarkerTable(Canvas& dc, int T) {
    dc.Save();
    platform::Font arial;
    dc.SetFont(arial);
    platform::TextMetrics tm = dc.GetTextMetrics();
    const int h = std::max(1, tm.height), w = std::max(1, tm.aveCharWidth);
    const int K = T + 30 * h;
    const int rowTop[2] = {K, K + h * 3 / 2};

    dc.FillRect({45 * w, K, 60 * w, K + 3 * h}, kMarker1);
    dc.FillRect({60 * w, K, 75 * w, K + 3 * h}, kMarker2);
    dc.SetPen(platform::PenStyle::Solid, h / 6, platform::colors::kBlack);
    for (int y : {K, K + h * 3 / 2, K + 3 * h}) dc.Line(30 * w, y, 95 * w, y);
    for (int x : {30, 45, 60, 75, 95}) dc.Line(x * w, K, x * w, K + 3 * h);
    for (int top : rowTop) {
        int apexY = top + h / 4;
        dc.MoveTo(75 * w + 2 * w, apexY);
        dc.LineTo(75 * w + 3 * w, apexY + h);
        dc.LineTo(75 * w + w, apexY + h);
        dc.LineTo(75 * w + 2 * w, apexY);
    }

    auto level = [](double v) { return v <= kUnderLevel ? std::string("Under") : Fmt("%.1f", v); };
    const bool under = marker1_.level <= kUnderLevel || marker2_.level <= kUnderLevel;
    const int textY[2] = {K + h / 4, K + h * 7 / 4};
    dc.SetBkMode(platform::BkMode::Transparent);
    dc.SetTextAlign(platform::HAlign::Center, platform::VAlign::Top);
    auto cell = [&](int centre2w, int row, const std::string& text, platform::Color colour) {
        dc.SetTextColor(colour);
        dc.TextOut(centre2w * w / 2, textY[row], text);
    };
    cell(75, 0, unitsLabel_, platform::colors::kBlack);
    cell(75, 1, "MHz", platform::colors::kBlack);
    cell(105, 0, level(marker1_.level), platform::colors::kWhite);
    cell(105, 1, Fmt("%.2f", marker1_.freq), platform::colors::kWhite);
    cell(135, 0, level(marker2_.level), platform::colors::kBlack);
    cell(135, 1, Fmt("%.2f", marker2_.freq), platform::colors::kBlack);
    // The level difference is shown only when both markers were measured.
    cell(170, 0, under ? std::string("Under") : Fmt("%.1f dB", marker2_.level - marker1_.level),
         platform::colors::kBlack);
    cell(170, 1, Fmt("%.2f MHz", static_cast<double>(marker2_.freq) - marker1_.freq),
         platform::colors::kBlack);
    dc.Restore();
}

std::optional<Trace> CaSpectrumView::MeasuredTrace(table::LevelUnits units, int graph) {
    // Only graph 0 exists in this view, and any other index yields nothing.
    if (graph != 0) return std::nullopt;
    table::TblFile* t = doc_.Table();
    if (!t || t->RowCount() == 0) return std::nullopt;
    const int col = t->FindColumn(kColumns[0]);
    const float start = static_cast<float>(t->HeaderFloat("Start Freq")) / 100.0f;
    const float stop = static_cast<float>(t->HeaderFloat("Stop Freq")) / 100.0f;
    if (col < 0 || start == 0 || stop == 0) return std::nullopt;
    // The table's display units are switched to `units` before its cells are read.
    t->SetDisplayUnits(units);
    Trace out;
    out.kind = "a cable/air spectrum";
    out.units = table::LevelUnitsName(units);
    out.fileName = shell::PrintFormat::ExpandToken("$FILESHORT$", *t);
    out.fileDate = shell::PrintFormat::ExpandToken("$FILEDATE$", *t);
    const int rows = t->RowCount();
    const float step = (stop - start) / static_cast<float>(rows);
    const float offset = static_cast<float>(t->HeaderFloat("Offset") / 10.0);
    out.points.reserve(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        // The same frequencies and levels as the graph's curve; an "Under" cell was not measured.
        const double v = t->CellFloat(r, col);
        // Unmeasured cells become -1e20, and measured cells get the same offset as the graph's
        // curve.
        out.points.push_back({start + static_cast<float>(r) * step, v < -3270 ? -1e20 : v + offset});
    }
    return out;
}

std::optional<GraphTarget> CaSpectrumView::GraphAt(const platform::Point*) {
    // There is no target in table mode (origin x below 0), before the first graph is built, or
    // while the zoom has no data.
    if (!graph_ || graphOrigin_.x < 0 || !zoom_.HasData()) return std::nullopt;
    return TargetOf(zoom_, *graph_, graphOrigin_);
}

std::vector<MarkerGraph> CaSpectrumView::MarkerGraphs() {
    return {{"", &zoom_}};
}

void RegisterCaSpectrumView() {
    shell::ViewFactory f;
    f.makeDocument = [](platform::Prompter* p) { return std::make_unique<shell::TableDocument>(p); };
    f.makeView = [](shell::ViewerDocument& d,
                    const shell::ViewContext& ctx) -> std::unique_ptr<shell::DocView> {
        // A view is made only for a TableDocument, and any other document gets none.
        auto* td = dynamic_cast<shell::TableDocument*>(&d);
        if (!td) return nullptr;
        return std::make_unique<CaSpectrumView>(td->Doc(), ctx);
    };
    shell::RegisterViewFactory(shell::ViewKind::CaSpectrumView, std::move(f));
}

}  // namespace views
