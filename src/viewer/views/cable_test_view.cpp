/*
 * Draws a cable test file as up to three band graphs stacked under the header, with a results
 * table, FSK and DC boxes and a verdict line below them. DrawTable first computes each band's span
 * and step, builds any unbuilt band through BuildBand, and draws it. It records where each graph
 * landed on screen so GraphAt can hit-test it. DrawResults then lays out the figures and sets the
 * content size that ScrollSize reports. Options from the dialog, from ApplyOption or from a
 * comparison only change the mode, range, grid or units and mark every band unbuilt, so the next
 * drawing rebuilds it. MeasuredTrace gives a band's curve for a comparison, computed the way
 * BuildBand computes it.
 */
#include "viewer/views/cable_test_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <tuple>

#include "table/level_units.h"
#include "viewer/views/cbl_test_prop.h"
#include "viewer/views/graph_range.h"
#include "viewer/views/property_dialogs.h"
#include "viewer/views/view_options.h"

namespace views {

using platform::Canvas;
using platform::HAlign;
using platform::Rgb;
using platform::VAlign;

namespace {

// The header keys of a band's start and stop frequency, and the column names of its measured and
// reference levels. The table is indexed by band 0..2.
struct BandKeys {
    const char* start;
    const char* stop;
    const char* level;
    const char* reference;
};
constexpr BandKeys kBandKeys[3] = {{"StartFreq", "StopFreq", "BAND1", "REF1"},
                                   {"Band2Start", "Band2Stop", "BAND2", "REF2"},
                                   {"Band3Start", "Band3Stop", "BAND3", "REF3"}};

constexpr platform::Color kGreen = Rgb(50, 155, 50);
constexpr platform::Color kLightGreen = Rgb(100, 205, 100);
constexpr platform::Color kRed = Rgb(255, 0, 0);

// Copies a series' points into a Curve so the series functions in cable_analysis, which work on
// Curve vectors, can use them. SeriesOf turns a result back into a coloured series.
Curve CurveOf(const CGraphSeries& s) {
    Curve c;
    c.reserve(static_cast<size_t>(s.Count()));
    for (int i = 0; i < s.Count(); ++i) c.push_back({s.Point(i).x, s.Point(i).y});
    return c;
}

std::unique_ptr<CGraphSeries> SeriesOf(const Curve& c, platform::Color line, platform::Color fill) {
    auto s = std::make_unique<CGraphSeries>();
    for (const XY& p : c) s->AddPoint(p.x, p.y);
    s->SetColours(line, fill);
    return s;
}

}  // namespace

bool CableBandRange(const table::TblFile& t, int band, float* start, float* stop) {
    // An out-of-range band index reads the keys of the first or third band.
    const BandKeys& k = kBandKeys[std::clamp(band, 0, 2)];
    float a = static_cast<float>(t.HeaderFloat(k.start));
    float b = static_cast<float>(t.HeaderFloat(k.stop));
    // A frequency that is no finite number is as unusable as a missing one.
    if (a == 0 || b == 0 || !std::isfinite(a) || !std::isfinite(b)) return false;
    // A frequency above 5000 is divided by 1000, so 54000 becomes 54 while 860 stays as it is. The
    // outputs are written only on success and are left untouched when false is returned.
    if (a > 5000) a /= 1000;
    if (b > 5000) b /= 1000;
    *start = a;
    *stop = b;
    return true;
}

void CableTestView::BuildBand(int b) {
    // Band b is rebuilt from scratch. Each row r becomes a point at start + step * r in both the
    // level and the reference series. start and step are the values DrawTable set just before, so
    // BuildBand relies on being called from there.
    Band& band = bands_[static_cast<size_t>(b)];
    // The old curves go: the zoom keeps its markers by frequency until the new ones come.
    band.zoom.SetData(nullptr);
    band.graph = std::make_unique<CGraph>("");
    band.level = std::make_unique<CGraphSeries>();
    band.reference = std::make_unique<CGraphSeries>();
    band.loss.reset();
    band.smoothLevel.reset();
    band.smoothLoss.reset();
    band.trend.reset();
    const int levelColumn = table_->FindColumn(kBandKeys[b].level);
    const int refColumn = table_->FindColumn(kBandKeys[b].reference);
    // Missing columns leave the new graph without series and `built` false, so every drawing tries
    // again.
    if (levelColumn < 0 || refColumn < 0) return;
    const int rows = table_->RowCount();
    for (int r = 0; r < rows; ++r) {
        const double x = band.start + static_cast<double>(band.step) * r;
        band.level->AddPoint(x, table_->CellFloat(r, levelColumn));
        band.reference->AddPoint(x, table_->CellFloat(r, refColumn));
    }

    // While comparing, the band's own curve stands against the second file's (no reference,
    // smoothed curve or trend line); they come back once the comparison ends.
    if (compare_.Active()) {
        const table::LevelUnits units = table_->DisplayUnits();
        // The comparison is told the view's mode first, so the second file is read the same way as
        // the band's own curve.
        compare_.Follow(CompareAs());
        compare_.Build(MeasuredTrace(units, b).value_or(Trace{}), units, b);
    }
    // A band the second file cannot be compared in shows its own curves; its legend says why.
    const bool comparing = compare_.Active() && compare_.Result(b).Ok();
    const bool difference = comparing && compare_.Difference();
    const CGraphSeries* second = comparing ? compare_.SecondSeries(b) : nullptr;
    // The level range of the curves shown, when the user chose none.
    auto autoRange = [&](std::initializer_list<const CGraphSeries*> shown, float pad) {
        // Both bounds start outside any level. If every listed series is null or empty, lo stays
        // above hi and the band's stored range is returned. pad widens the range by 1 dB on each
        // side in raw mode and by nothing in analysis mode.
        double lo = 1e20, hi = -1e20;
        for (const CGraphSeries* s : shown) {
            if (!s || s->Count() == 0) continue;
            lo = std::min(lo, s->LowestY());
            hi = std::max(hi, s->HighestY());
        }
        return lo <= hi ? std::make_pair(static_cast<float>(lo - pad), static_cast<float>(hi + pad))
                        : std::make_pair(band.low, band.high);
    };
    float low = band.low, high = band.high;
    if (mode_ == CableViewMode::RawData) {
        band.level->SetColours(kGreen, kLightGreen);
        band.reference->SetColours(platform::colors::kBlack, platform::colors::kBlack);
        if (!difference) band.graph->AddSeries(band.level.get());
        if (!comparing) band.graph->AddSeries(band.reference.get());
        // Any low below -999 asks for an automatic range. The automatic result is stored in the
        // band only when not comparing, so a range fitted to two files is not kept after the
        // comparison ends.
        if (band.low < -999) {
            std::tie(low, high) = comparing ? autoRange({band.level.get(), second}, 1)
                                            : autoRange({band.level.get(), band.reference.get()}, 1);
            if (!comparing) std::tie(band.low, band.high) = std::tie(low, high);
        }
    } else {
        // The loss is level minus reference, point by point. The smoothed loss takes an 8-point
        // moving average of the level alone and subtracts the unsmoothed reference from it.
        const Curve level = CurveOf(*band.level), reference = CurveOf(*band.reference);
        band.loss = SeriesOf(Difference(level, reference), comparing ? kGreen : kLightGreen,
                             comparing ? kGreen : kLightGreen);
        if (!difference) band.graph->AddSeries(band.loss.get());
        const Curve smoothLevel = MovingAverage(level, 8);
        band.smoothLevel = SeriesOf(smoothLevel, kPaletteColour, kPaletteColour);
        const Curve smoothLoss = Difference(smoothLevel, reference);
        band.smoothLoss = SeriesOf(smoothLoss, kGreen, kGreen);
        if (!comparing) band.graph->AddSeries(band.smoothLoss.get());
        Curve line;
        // The trend is drawn as one straight segment between the first and last x of the smoothed
        // loss, with both ends taken from its least-squares fit. An empty smoothed loss gives an
        // empty trend series.
        if (!smoothLoss.empty()) {
            const Trend t = TrendOf(smoothLoss);
            const float first = static_cast<float>(smoothLoss.front().x);
            const float last = static_cast<float>(smoothLoss.back().x);
            line = {{first, t.slope * first + t.intercept}, {last, t.slope * last + t.intercept}};
        }
        band.trend = SeriesOf(line, kRed, kRed);
        if (!comparing) band.graph->AddSeries(band.trend.get());
        if (band.low == kAutoLevel) {
            std::tie(low, high) = comparing ? autoRange({band.loss.get(), second}, 0)
                                            : autoRange({band.loss.get(), band.smoothLoss.get()}, 0);
            if (!comparing) std::tie(band.low, band.high) = std::tie(low, high);
        }
    }
    std::string levelTitle = "Power (dB)";
    // In difference mode the band's own curve was left out above, so the comparison's difference
    // series is the only curve drawn. Its own axis replaces any range the user chose.
    if (difference) {
        band.graph->AddSeries(compare_.DifferenceSeries(b));
        // The difference follows its own values, as a spectrum's does.
        std::tie(low, high) = compare_.DifferenceAxis(b);
        levelTitle = "Difference (dB)";
    } else if (second) {
        band.graph->AddSeries(second);
    }

    // The zoom follows the first curve drawn, the one the readout and the markers read.
    const CGraphSeries* read = mode_ == CableViewMode::RawData ? band.level.get() : band.loss.get();
    band.zoom.SetData(difference ? compare_.DifferenceSeries(b) : read);
    band.zoom.SetSpan(std::min(band.start, band.stop), std::max(band.start, band.stop));
    // The level axis stays fixed under zoom once a range was typed in the dialog or given as an
    // option, except in difference mode.
    band.zoom.SetLevelFixed((levelFixed_ || rangeGiven_) && !difference);
    band.graph->SetZoom(&band.zoom);

    const double frequencyStep = FrequencyStep(band.start, band.stop);
    const double levelStep = LevelStep(low, high);
    // An axis is set only over a non-zero span. `built` is still set, so a band with a one-value
    // span is not rebuilt on every drawing.
    if (band.start != band.stop)
        band.graph->SetXAxis(
            std::make_unique<GraphAxis>(band.start, band.stop, frequencyStep, 2, "Frequency (MHz)", gridOn_));
    if (high != low)
        band.graph->SetYAxis(std::make_unique<GraphAxis>(low, high, levelStep, 1, levelTitle, gridOn_));
    band.built = true;
}

std::string CableTestView::ContentProblem() const {
    // Only the first band's columns are required. A later band without its columns draws an empty
    // strip.
    return MissingColumns(doc_.Table(), "a cable test", {{"BAND1"}, {"REF1"}});
}

void CableTestView::DrawTable(Canvas& dc) {
    // Every band's span is checked before anything is drawn. If any band lacks its range, nothing
    // is drawn and the band origins keep their old values.
    if (!table_ || !format_ || table_->RowCount() == 0) return;
    const int bandCount = CableBandCount(*table_);
    const int rows = table_->RowCount();
    for (int b = 0; b < bandCount; ++b) {
        Band& band = bands_[static_cast<size_t>(b)];
        if (!CableBandRange(*table_, b, &band.start, &band.stop)) return;
        // From 54 to 860 MHz over 403 rows, the step is 2.0 MHz. The last row then lands at 858,
        // one step short of stop.
        band.step = (band.stop - band.start) / static_cast<float>(rows);
    }

    const int h = m_.lineHeight, w = m_.charWidth;
    const int lines = format_->tableLine;
    dc.Save();
    for (int b = 0; b < bandCount; ++b) {
        Band& band = bands_[static_cast<size_t>(b)];
        // The view draws in the text mapping with its origin at 0, so each box is placed absolutely.
        dc.SetMapMode(platform::MapMode::Anisotropic);
        dc.SetWindowOrg(0, 0);
        dc.SetWindowExt(110 * w, 13 * h);
        dc.SetViewportOrg(10 * w, h * (lines + 13 * b));
        dc.SetViewportExt(110 * w, 13 * h);
        if (!band.built) BuildBand(b);
        // A band without its columns has no series and shows nothing.
        if (band.graph && band.graph->SeriesCount() > 0) {
            band.graph->Draw(dc, 110 * w, 13 * h);
            compare_.DrawLegend(dc, band.graph->Layout(), kGreen, b);
            // Origins are recorded only on screen, so printing never moves the positions GraphAt
            // tests.
            if (!dc.IsPrinting()) band.origin = {10 * w, h * (lines + 13 * b)};
        } else if (!dc.IsPrinting()) {
            band.origin = {-1, 0};
        }
    }
    // Bands past the count in use get x = -1, so GraphAt skips them.
    for (int b = bandCount; b < 3; ++b) bands_[static_cast<size_t>(b)].origin = {-1, 0};
    if (!dc.IsPrinting()) bandHeight_ = 13 * h;
    dc.Restore();

    DrawResults(dc, bandCount);
}

void CableTestView::DrawResults(Canvas& dc, int bandCount) {
    const int h = m_.lineHeight, w = m_.charWidth;
    const int y0 = h * (13 * bandCount + format_->tableLine);
    dc.Save();
    dc.SetFont(fonts_[0]);
    dc.SetTextColor(platform::colors::kBlack);
    dc.SetBkMode(platform::BkMode::Transparent);
    dc.SetBrush(platform::BrushStyle::Null, platform::colors::kWhite);
    const int pen = h / 6;
    auto box = [&](int left, int top, int right, platform::Color colour) {
        dc.SetPen(platform::PenStyle::Solid, pen, colour);
        dc.Rectangle(left, top, right, top + h);
    };
    auto text = [&](HAlign a, int x, int y, const std::string& s) {
        if (s.empty()) return;
        dc.SetTextAlign(a, VAlign::Top);
        dc.TextOut(x, y, s);
    };
    // A text inside a one-line box: its digits and capitals centred between the box's edges.
    // Set at the top of the line they sit on the bottom edge and read as struck through.
    const int ascent = dc.GetTextMetrics().ascent;
    auto boxText = [&](int x, int top, const std::string& s) {
        if (s.empty()) return;
        dc.SetTextAlign(HAlign::Right, VAlign::Baseline);
        dc.TextOut(x, top + h / 2 + ascent * 2 / 5, s);
    };

    struct Row {
        const char* label;
        const char* key;  // analysis header; nullptr for the frequency rows
        const char* units;
    };
    // The two frequency rows show the band's start and stop header divided by 1000 in integer
    // arithmetic. The other rows show field b of their analysis header exactly as written, inside
    // a box.
    static constexpr Row kRows[10] = {{"Freq", nullptr, ""},           {"(MHz)", nullptr, ""},
                                      {"Min Loss", "MinLoss", "db"},   {"Max Loss", "MaxLoss", "db"},
                                      {"Neg Spike", "NegSpike", "db"}, {"Pos Spike", "PosSpike", "db"},
                                      {"Max Dip", "MaxDip", "db"},     {"Max Hump", "MaxHump", "db"},
                                      {"Length", "Length", "Feet"},    {"Score", "Score", ""}};
    // The units column sits two characters right of the last band's column. The last column ends
    // at 48 + 10 * (bandCount - 1) characters, so the units start at 70 characters with three
    // bands.
    const int unitsX = (48 + 10 * (bandCount - 1) + 2) * w;
    for (int r = 0; r < 10; ++r) {
        const int top = y0 + r * h;
        text(HAlign::Right, 37 * w, top, kRows[r].label);
        for (int b = 0; b < bandCount; ++b) {
            // Band b's box spans characters 38 to 48, shifted 10 characters per band. Its text is
            // right-aligned one character inside the right edge.
            const int left = 38 * w + 10 * w * b, right = 48 * w + 10 * w * b;
            std::string cell;
            if (!kRows[r].key) {
                char buf[32];
                const BandKeys& k = kBandKeys[b];
                std::snprintf(buf, sizeof buf, "%ld", table_->HeaderInt(r == 0 ? k.start : k.stop) / 1000);
                cell = buf;
            } else {
                cell = CommaField(table_->HeaderText(kRows[r].key), b);
                platform::Color colour = platform::colors::kBlack;
                // The Score box is green only for the exact text PASS. Anything else, including an
                // empty field, gets a red box.
                if (r == 9) colour = cell == "PASS" ? kGreen : kRed;
                box(left, top, right, colour);
                boxText(right - w, top, cell);
                continue;
            }
            text(HAlign::Right, right - w, top + 1, cell);
        }
        text(HAlign::Left, unitsX, top, kRows[r].units);
    }

    // FSK test box beside the table.
    int y = y0 + h;
    text(HAlign::Left, 88 * w, y, "FSK Test");
    auto valueRow = [&](int line, const char* label, const char* key, const char* units) {
        text(HAlign::Right, 87 * w, line, label);
        text(HAlign::Right, 94 * w, line, table_->HeaderText(key));
        text(HAlign::Left, 95 * w, line, units);
    };
    valueRow(y + h, "Level", "FSK_Pwr", "dBm");
    valueRow(y + 2 * h, "Loss", "FSK_Loss", "db");
    // -35.0 passes and -35.1 fails.
    const bool fskPass = table_->HeaderFloat("FSK_Loss") >= -35;
    box(88 * w, y + 3 * h, 94 * w + w / 2, fskPass ? kGreen : kRed);
    boxText(94 * w, y + 3 * h, fskPass ? "PASS" : "FAIL");

    // DC test box two lines lower.
    y += 5 * h;
    text(HAlign::Left, 88 * w, y, "DC Test");
    valueRow(y + h, "Drop", "DC_Drop", "V");
    valueRow(y + 2 * h, "Limit", "DC_Limit", "V");
    const std::string dcPass = table_->HeaderText("DC_Pass");
    // The box shows the header text itself and is green only for PASS. An empty header gives a red
    // box with no text, because boxText skips empty strings.
    box(88 * w, y + 3 * h, 94 * w + w / 2, dcPass == "PASS" ? kGreen : kRed);
    boxText(94 * w, y + 3 * h, dcPass);

    // The verdict of the first band in use that has one.
    dc.SetTextColor(platform::colors::kBlack);
    // The verdict is right-aligned at 84 characters, two lines below the DC box.
    text(HAlign::Right, 84 * w, y + 5 * h, CableVerdict(*table_, bandCount));
    dc.Restore();

    // The content ends two lines below the verdict. ScrollSize reports the larger of this size and
    // the base view's size.
    contentHeight_ = y + 7 * h;
    contentWidth_ = 120 * w + m_.left;
}

int CableTestView::OnPreparePrinting() {
    nextRow_ = 0;
    // The whole view prints as one page, or as none without a table.
    return pageCount_ = doc_.Table() ? 1 : 0;
}

platform::Point CableTestView::ScrollSize() const {
    platform::Point base = TblFileView::ScrollSize();
    return {std::max(base.x, contentWidth_), std::max(base.y, contentHeight_)};
}

void CableTestView::TakeOptions(int viewMode, bool gridOn, int units, float minLevel, float maxLevel) {
    // A viewMode of 1 means raw data; any other value means analysis.
    const CableViewMode mode = viewMode == 1 ? CableViewMode::RawData : CableViewMode::Analysis;
    // A range the user typed holds while zoomed; another mode chooses its own again.
    if (mode != mode_)
        levelFixed_ = false;
    else if (minLevel != bands_[0].low || maxLevel != bands_[0].high)
        levelFixed_ = true;
    // The dialog shows band 1's range, so its values are given to all three bands. After a mode
    // change they are set to automatic instead.
    for (Band& b : bands_) {
        b.low = mode == mode_ ? minLevel : kAutoLevel;
        b.high = mode == mode_ ? maxLevel : kAutoLevel;
        b.built = false;
        b.zoom.KeepVisible();
    }
    mode_ = mode;
    gridOn_ = gridOn;
    if (table::TblFile* t = doc_.Table()) t->SetDisplayUnits(table::LevelUnitsFromInt(units));
}

// Returns false when there is no dialog service or no table, so the command counts as not handled.
// Otherwise the dialog's fields are taken over once RunSpcProp returns.
bool CableTestView::RunOptions() {
    PropertyDialogs* dialogs = GetPropertyDialogs();
    table::TblFile* t = doc_.Table();
    if (!dialogs || !t) return false;
    const Band& first = bands_[0];
    // Cursor "Off": the cable test has none.
    CblTestProp dlg(static_cast<int>(mode_), 0, gridOn_ ? 1 : 0, first.low, first.high,
                    static_cast<int>(t->DisplayUnits()));
    dialogs->RunSpcProp(dlg);
    TakeOptions(dlg.viewChoice, dlg.grid == 1, dlg.units, dlg.minLevel, dlg.maxLevel);
    return true;
}

bool CableTestView::OnCommand(int id) {
    return id == kIdCableTestOptions && RunOptions();
}

bool CableTestView::OnRightButtonDown() {
    return RunOptions();
}

bool CableTestView::ApplyOption(const std::string& name, const std::string& value, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const table::LevelUnits units = doc_.Table() ? doc_.Table()->DisplayUnits() : table::LevelUnits::dBm;
    const bool wasDifference = compare_.Difference();
    // Comparison options are tried first. An empty result means the name is not one of them; a
    // present result tells whether it was accepted.
    if (auto taken = ApplyCompareOption(*this, compare_, ctx_, units, name, value, error)) {
        if (!*taken) return false;
        for (Band& b : bands_) {
            // A switch into or out of difference mode calls KeepVisible on every zoom. Any
            // accepted comparison option marks all bands for rebuilding.
            if (compare_.Difference() != wasDifference) b.zoom.KeepVisible();
            b.built = false;
        }
        return true;
    }
    if (name == "mode") {
        CableViewMode mode;
        if (value == "analysis")
            mode = CableViewMode::Analysis;
        else if (value == "raw")
            mode = CableViewMode::RawData;
        else
            return fail("a cable test is shown as \"analysis\" or \"raw\", not \"" + value + "\"");
        // As the dialog does: another mode chooses its level range anew, unless one was given.
        if (mode != mode_ && !rangeGiven_)
            for (Band& b : bands_) b.low = b.high = kAutoLevel;
        mode_ = mode;
    } else if (name == "range") {
        float low = 0, high = 0;
        // A value such as "-60:0" goes to all three bands. rangeGiven_ then stays true, which also
        // keeps the zoom's level fixed from then on.
        if (!ParseLevelRange(value, &low, &high)) return fail("the level range must read LOW:HIGH, as -60:0");
        for (Band& b : bands_) {
            b.low = low;
            b.high = high;
        }
        rangeGiven_ = true;
    } else if (name == "grid") {
        if (!ParseOnOff(value, &gridOn_)) return fail("the grid is \"on\" or \"off\"");
    } else if (name == "units") {
        const int units = ParseUnitsName(value);
        table::TblFile* t = doc_.Table();
        // The units name is checked before the table is needed. Without a table, a valid name is
        // accepted and has no effect.
        if (units < 0) return fail("the units are dBm, dBmV or dBuV");
        if (t) t->SetDisplayUnits(table::LevelUnitsFromInt(units));
    } else {
        return fail("a cable test has no choice \"" + name + "\"");
    }
    for (Band& b : bands_) b.built = false;
    return true;
}

std::optional<GraphTarget> CableTestView::GraphAt(const platform::Point* p) {
    for (Band& band : bands_) {
        if (!band.graph || band.origin.x < 0) continue;
        // A null point skips this test, so the first band drawn on screen is the target. Otherwise
        // only the band whose vertical strip holds y can match.
        if (p && (p->y < band.origin.y || p->y >= band.origin.y + bandHeight_)) continue;
        if (auto t = TargetOf(band.zoom, *band.graph, band.origin)) return t;
    }
    return std::nullopt;
}

std::vector<MarkerGraph> CableTestView::MarkerGraphs() {
    // All three prefixes are listed whatever the number of bands in use.
    return {{"band1.", &bands_[0].zoom}, {"band2.", &bands_[1].zoom}, {"band3.", &bands_[2].zoom}};
}

std::optional<Trace> CableTestView::MeasuredTrace(table::LevelUnits units, int graph) {
    table::TblFile* t = doc_.Table();
    // The band must be within the bands in use, have a valid range and have both columns.
    // Otherwise there is no trace.
    if (!t || t->RowCount() == 0 || graph < 0 || graph >= CableBandCount(*t)) return std::nullopt;
    float start = 0, stop = 0;
    if (!CableBandRange(*t, graph, &start, &stop)) return std::nullopt;
    const BandKeys& k = kBandKeys[graph];
    const int levelColumn = t->FindColumn(k.level), refColumn = t->FindColumn(k.reference);
    if (levelColumn < 0 || refColumn < 0) return std::nullopt;
    // Leaves the table's display units set to `units` after the call.
    t->SetDisplayUnits(units);
    const bool raw = mode_ == CableViewMode::RawData;
    Trace out;
    out.kind = "a cable test";
    // A loss is a ratio, the same in every unit; a measured level is in the view's units.
    out.units = raw ? table::LevelUnitsName(units) : "dB";
    out.fileName = shell::PrintFormat::ExpandToken("$FILESHORT$", *t);
    out.fileDate = shell::PrintFormat::ExpandToken("$FILEDATE$", *t);
    const int rows = t->RowCount();
    // The frequencies of the band's curves, computed as they are.
    const float step = (stop - start) / static_cast<float>(rows);
    for (int r = 0; r < rows; ++r) {
        const double level = t->CellFloat(r, levelColumn);
        out.points.push_back(
            {start + static_cast<double>(step) * r, raw ? level : level - t->CellFloat(r, refColumn)});
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> CableTestView::CompareAs() const {
    // The second file is read in the same mode as this view.
    return {{"mode", mode_ == CableViewMode::RawData ? "raw" : "analysis"}};
}

void RegisterCableTestView() {
    shell::ViewFactory f;
    f.makeDocument = [](platform::Prompter* p) { return std::make_unique<shell::TableDocument>(p); };
    // A view is made only over a TableDocument; any other document gives no view.
    f.makeView = [](shell::ViewerDocument& d,
                    const shell::ViewContext& ctx) -> std::unique_ptr<shell::DocView> {
        auto* td = dynamic_cast<shell::TableDocument*>(&d);
        if (!td) return nullptr;
        return std::make_unique<CableTestView>(td->Doc(), ctx);
    };
    shell::RegisterViewFactory(shell::ViewKind::CableTestView, std::move(f));
}

}  // namespace views
