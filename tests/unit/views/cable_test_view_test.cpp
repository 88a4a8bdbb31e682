/*
 * Drives CableTestView end to end: each test opens the view on a generated band table through
 * viewtest::Opened, draws it onto a RecordingCanvas, and checks the recorded calls or the view's
 * graphs, zooms and options. Headers come from ThreeBands and are changed one key at a time with
 * With. ResultTexts and ResultBoxes slice the recording from the first "Freq" text, so the graphs'
 * own drawing is left out of the comparison. The expected layout is two top lines, then one graph
 * 13 lines tall per band in use, then the results table with the FSK and DC boxes to its right.
 * The options dialog is scripted through the global SetPropertyDialogs hook, which a test clears
 * before its script object goes out of scope.
 */
#include "viewer/views/cable_test_view.h"

#include <gtest/gtest.h>

#include "viewer/views/property_dialogs.h"
#include "viewer/views/spc_prop_dlg.h"
#include "views_test_util.h"

namespace {

// Baseline of a text in a one-line box on the recording canvas: half the line (7) and two fifths
// of the ascent (4) below the box's top.
constexpr int kInBox = 11;

using platform::HAlign;
using platform::RecordingCanvas;
using platform::Rgb;
using viewtest::kCw;
using viewtest::kLh;
using Headers = std::vector<std::pair<std::string, std::string>>;

// No page header and no columns: the graphs start at line 2.
const char* kFormat =
    "0\r\n0\r\n0\r\n0\r\nX\tY\tField\tLabel\r\n2\r\n0\r\nX\tLabel1\tLabel2\tField\tJustify\tWidth\r\n";
// Top of the first band's graph, in device units.
constexpr int kTop = 2 * kLh;

// One measured column and one reference column per band. A band missing either column stays
// unbuilt (see BandWithoutItsColumnsDrawsNothingAndStaysUnbuilt).
const std::vector<viewtest::Column> kBandColumns{{"BAND1", "Level", 2, 1}, {"REF1", "Level", 2, 1},
                                                 {"BAND2", "Level", 2, 1}, {"REF2", "Level", 2, 1},
                                                 {"BAND3", "Level", 2, 1}, {"REF3", "Level", 2, 1}};
// Losses -1 to -4 in every band against a flat reference of -9.
const std::vector<std::vector<std::string>> kRows{{"-10.0", "-9.0", "-10.0", "-9.0", "-10.0", "-9.0"},
                                                  {"-11.0", "-9.0", "-11.0", "-9.0", "-11.0", "-9.0"},
                                                  {"-12.0", "-9.0", "-12.0", "-9.0", "-12.0", "-9.0"},
                                                  {"-13.0", "-9.0", "-13.0", "-9.0", "-13.0", "-9.0"}};

// Frequencies are in kHz and shown in MHz (7000 shows as 7). MaxLoss and Length have fewer values
// than bands and repeat their last value across them. Band 3's MaxHump of 2.4 is above 2.0, so
// these headers give the hump/dip verdict.
Headers ThreeBands() {
    return {{"Units", "dBm"},
            {"StartFreq", "7000"},
            {"StopFreq", "42000"},
            {"Band2Start", "54000"},
            {"Band2Stop", "550000"},
            {"Band3Used", "1"},
            {"Band3Start", "550000"},
            {"Band3Stop", "1002000"},
            {"MinLoss", "1.2,3.4,6.1"},
            {"MaxLoss", "2.0"},
            {"NegSpike", "0.3,0.6,1.1"},
            {"PosSpike", "0.2,0.4,0.9"},
            {"MaxDip", "-0.5,-1.2,-2.0"},
            {"MaxHump", "0.4,0.8,2.4"},
            {"Length", "152"},
            {"Length2", "0"},
            {"Score", "PASS,pass,FAIL"},
            {"FSK_Pwr", "-12.5"},
            {"FSK_Loss", "-35"},
            {"DC_Drop", "0.8"},
            {"DC_Limit", "2.0"},
            {"DC_Pass", "PASS"}};
}

// The headers with one value changed; an empty value leaves the header out (what a missing
// header reads as).
Headers With(Headers h, const std::string& key, const std::string& value) {
    // Removes every entry with the key first, so chained With calls never leave a duplicate key.
    std::erase_if(h, [&](const auto& kv) { return kv.first == key; });
    if (!value.empty()) h.push_back({key, value});
    return h;
}

using Opened = viewtest::Opened<views::CableTestView>;
// The defaults give all six columns and the four rows of kRows.
std::unique_ptr<Opened> Open(const Headers& headers,
                             const std::vector<viewtest::Column>& columns = kBandColumns,
                             const std::vector<std::vector<std::string>>& rows = kRows) {
    return std::make_unique<Opened>("t.cbl", viewtest::TableText(headers, columns, rows), kFormat);
}

// One recorded TextOut: its text, reference point and alignment. The defaulted == lets whole
// vectors be compared at once.
struct Text {
    std::string text;
    int x, y;
    HAlign align;
    bool operator==(const Text&) const = default;
};
// Lets gtest print a mismatching Text, with the alignment shown as its integer value.
std::ostream& operator<<(std::ostream& os, const Text& t) {
    return os << "\"" << t.text << "\" " << t.x << "," << t.y << " " << static_cast<int>(t.align);
}

// Texts from the results table on (the graphs' texts come before it).
std::vector<Text> ResultTexts(const RecordingCanvas& dc) {
    std::vector<Text> out;
    const auto& calls = dc.Calls();
    // Starts at the first TextOut of "Freq", the table's first label; args[0] and args[1] are the
    // text's x and y.
    for (size_t i = viewtest::IndexOf(dc, "TextOut", "Freq"); i < calls.size(); ++i)
        if (calls[i].op == "TextOut")
            out.push_back({calls[i].text, calls[i].args[0], calls[i].args[1], calls[i].hAlign});
    return out;
}

// A recorded Rectangle's four arguments together with the colour recorded with it.
struct Box {
    std::vector<int> rect;
    platform::Color colour;
    bool operator==(const Box&) const = default;
};
// Same slice as ResultTexts, keeping the Rectangle calls in draw order, so the FSK and DC boxes
// follow the table's boxes.
std::vector<Box> ResultBoxes(const RecordingCanvas& dc) {
    std::vector<Box> out;
    const auto& calls = dc.Calls();
    for (size_t i = viewtest::IndexOf(dc, "TextOut", "Freq"); i < calls.size(); ++i)
        if (calls[i].op == "Rectangle") out.push_back({calls[i].args, calls[i].color});
    return out;
}

// Green marks a pass, red a fail, and black the plain figure boxes.
constexpr platform::Color kGreen = Rgb(50, 155, 50);
constexpr platform::Color kRed = Rgb(255, 0, 0);
constexpr platform::Color kBlack = Rgb(0, 0, 0);

TEST(CableTestView, ResultsTableBoxesAndVerdictOfThreeBands) {
    auto o = Open(ThreeBands());
    RecordingCanvas dc;
    o->View().OnDraw(dc);
    EXPECT_TRUE(o->Prompter().Shown().empty());

    // "Band3Used" alone makes three bands: 39 lines of graphs, then the table at line 41.
    const int y0 = 41 * kLh;
    struct Row {
        const char* label;
        std::vector<std::string> cells;
        const char* units;
    };
    // The Freq row shows each band's start and the (MHz) row its stop, both converted from kHz.
    const Row rows[] = {{"Freq", {"7", "54", "550"}, ""},
                        {"(MHz)", {"42", "550", "1002"}, ""},
                        {"Min Loss", {"1.2", "3.4", "6.1"}, "db"},
                        {"Max Loss", {"2.0", "2.0", "2.0"}, "db"},
                        {"Neg Spike", {"0.3", "0.6", "1.1"}, "db"},
                        {"Pos Spike", {"0.2", "0.4", "0.9"}, "db"},
                        {"Max Dip", {"-0.5", "-1.2", "-2.0"}, "db"},
                        {"Max Hump", {"0.4", "0.8", "2.4"}, "db"},
                        {"Length", {"152", "152", "152"}, "Feet"},
                        {"Score", {"PASS", "pass", "FAIL"}, ""}};
    std::vector<Text> texts;
    std::vector<Box> boxes;
    // Labels are right-aligned at column 37. Band b's cell spans columns 38 + 10b to 48 + 10b,
    // with its figure right-aligned at 47 + 10b. The two frequency rows are unboxed and sit 1 unit
    // below their line's top.
    for (int r = 0; r < 10; ++r) {
        const int y = y0 + r * kLh;
        texts.push_back({rows[r].label, 37 * kCw, y, HAlign::Right});
        for (int b = 0; b < 3; ++b) {
            // Boxed figures sit on a baseline that centres them between the box's edges.
            texts.push_back(
                {rows[r].cells[b], (47 + 10 * b) * kCw, r >= 2 ? y + kInBox : y + 1, HAlign::Right});
            // Only the upper-case "PASS" gets a green box; every other Score text gets red.
            if (r >= 2)
                boxes.push_back({{(38 + 10 * b) * kCw, y, (48 + 10 * b) * kCw, y + kLh},
                                 r < 9    ? kBlack
                                 : b == 0 ? kGreen
                                          : kRed});  // lower-case "pass" is red
        }
        if (*rows[r].units) texts.push_back({rows[r].units, 70 * kCw, y, HAlign::Left});
    }
    // The FSK block starts one line below the table and the DC block five lines after that; each
    // ends in a boxed pass mark.
    const int fsk = y0 + kLh, dcTop = fsk + 5 * kLh;
    const std::vector<Text> tests{
        {"FSK Test", 88 * kCw, fsk, HAlign::Left},
        {"Level", 87 * kCw, fsk + kLh, HAlign::Right},
        {"-12.5", 94 * kCw, fsk + kLh, HAlign::Right},
        {"dBm", 95 * kCw, fsk + kLh, HAlign::Left},
        {"Loss", 87 * kCw, fsk + 2 * kLh, HAlign::Right},
        {"-35", 94 * kCw, fsk + 2 * kLh, HAlign::Right},
        {"db", 95 * kCw, fsk + 2 * kLh, HAlign::Left},
        {"PASS", 94 * kCw, fsk + 3 * kLh + kInBox, HAlign::Right},  // -35 passes
        {"DC Test", 88 * kCw, dcTop, HAlign::Left},
        {"Drop", 87 * kCw, dcTop + kLh, HAlign::Right},
        {"0.8", 94 * kCw, dcTop + kLh, HAlign::Right},
        {"V", 95 * kCw, dcTop + kLh, HAlign::Left},
        {"Limit", 87 * kCw, dcTop + 2 * kLh, HAlign::Right},
        {"2.0", 94 * kCw, dcTop + 2 * kLh, HAlign::Right},
        {"V", 95 * kCw, dcTop + 2 * kLh, HAlign::Left},
        {"PASS", 94 * kCw, dcTop + 3 * kLh + kInBox, HAlign::Right},
        // Band 2's hump of 2.4 dB.
        {"Hump/dip = possible faulty cable.", 84 * kCw, dcTop + 5 * kLh, HAlign::Right},
    };
    texts.insert(texts.end(), tests.begin(), tests.end());
    // The test boxes run from column 88 to 94.5 and are drawn after all the table's boxes.
    boxes.push_back({{88 * kCw, fsk + 3 * kLh, 94 * kCw + kCw / 2, fsk + 4 * kLh}, kGreen});
    boxes.push_back({{88 * kCw, dcTop + 3 * kLh, 94 * kCw + kCw / 2, dcTop + 4 * kLh}, kGreen});
    EXPECT_EQ(ResultTexts(dc), texts);
    EXPECT_EQ(ResultBoxes(dc), boxes);
    // Every pen set in green or red is recorded with the arguments {0, kLh / 6}.
    for (const auto& c : dc.Calls("SetPen"))
        if (c.color == kGreen || c.color == kRed) {
            EXPECT_EQ(c.args, (std::vector<int>{0, kLh / 6}));
        }

    // The band boxes are stacked 13 lines apart, 110 by 13 character cells each.
    std::vector<std::vector<int>> origins, extents;
    for (const auto& c : dc.Calls("SetViewportOrg")) origins.push_back(c.args);
    for (const auto& c : dc.Calls("SetWindowExt")) extents.push_back(c.args);
    EXPECT_EQ(origins, (std::vector<std::vector<int>>{
                           {10 * kCw, kTop}, {10 * kCw, kTop + 13 * kLh}, {10 * kCw, kTop + 26 * kLh}}));
    EXPECT_EQ(extents, std::vector<std::vector<int>>(3, {110 * kCw, 13 * kLh}));
    // OnPreparePrinting returns 1 for this table.
    EXPECT_EQ(o->View().OnPreparePrinting(), 1);
}

TEST(CableTestView, FailingTestBoxesAndOneBand) {
    // Clearing Band3Used leaves a single band. FSK_Loss -35.1 fails where -35 passed, and DC_Pass
    // "Pass" fails where "PASS" passed.
    Headers h = With(With(With(ThreeBands(), "Band3Used", ""), "FSK_Loss", "-35.1"), "DC_Pass", "Pass");
    auto o = Open(h);
    RecordingCanvas dc;
    o->View().OnDraw(dc);
    const int y0 = 15 * kLh, fsk = y0 + kLh, dcTop = fsk + 5 * kLh;
    auto texts = ResultTexts(dc);
    auto has = [&](const Text& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(has({"FAIL", 94 * kCw, fsk + 3 * kLh + kInBox, HAlign::Right}));
    EXPECT_TRUE(has({"Pass", 94 * kCw, dcTop + 3 * kLh + kInBox, HAlign::Right}));
    // Units 2 character widths right of the only cell; band 1 and 2 not shown, no verdict.
    EXPECT_TRUE(has({"db", 50 * kCw, y0 + 2 * kLh, HAlign::Left}));
    // Band 2's start frequency would sit at column 57 if band 2 were shown.
    EXPECT_FALSE(has({"54", 57 * kCw, y0 + 1, HAlign::Right}));
    EXPECT_EQ(dc.FindText("Hump/dip = possible faulty cable."), nullptr);
    auto boxes = ResultBoxes(dc);
    // Eight boxed rows for the single band, then the FSK and DC boxes at indexes 8 and 9.
    ASSERT_EQ(boxes.size(), 10u);
    EXPECT_EQ(boxes[8], (Box{{88 * kCw, fsk + 3 * kLh, 94 * kCw + kCw / 2, fsk + 4 * kLh}, kRed}));
    EXPECT_EQ(boxes[9], (Box{{88 * kCw, dcTop + 3 * kLh, 94 * kCw + kCw / 2, dcTop + 4 * kLh}, kRed}));
}

TEST(CableTestView, NothingIsDrawnWithoutRowsOrWithABandAtZero) {
    const Headers zeroStop = With(ThreeBands(), "Band3Stop", "0");
    const Headers zeroStart = With(ThreeBands(), "StartFreq", "0");
    const Headers infinite = With(ThreeBands(), "Band3Stop", "1e999");
    // Each of these gives a blank drawing: no rows, a band stop of 0, a start of 0, or a stop that
    // reads as infinite. Not even the mapping mode is set.
    for (const auto& o :
         {Open(ThreeBands(), kBandColumns, {}), Open(zeroStop), Open(zeroStart), Open(infinite)}) {
        RecordingCanvas dc;
        o->View().OnDraw(dc);
        EXPECT_TRUE(dc.Calls("TextOut").empty());
        EXPECT_TRUE(dc.Calls("SetMapMode").empty());
    }
    // A band not in use may have no frequencies.
    auto o = Open(With(With(ThreeBands(), "Band3Used", ""), "Band3Stop", "0"));
    RecordingCanvas dc;
    o->View().OnDraw(dc);
    EXPECT_NE(dc.FindText("Freq"), nullptr);
}

// Reads a graph series' y values in point order.
std::vector<double> Ys(const views::CGraphSeries* s) {
    std::vector<double> out;
    for (int i = 0; i < s->Count(); ++i) out.push_back(s->Point(i).y);
    return out;
}

TEST(CableTestView, AnalysisGraphsShowLossSmoothedLossAndTrend) {
    auto o = Open(ThreeBands());
    RecordingCanvas dc;
    o->View().OnDraw(dc);
    const views::CGraph* g = o->View().Graph(0);
    // The first draw creates and builds band 1's graph.
    ASSERT_TRUE(g && o->View().Built(0));
    ASSERT_EQ(g->SeriesCount(), 3);
    // Loss, its average over all 4 points (fewer than the window of 8), and the flat trend.
    EXPECT_EQ(g->SeriesLineColour(0), Rgb(100, 205, 100));
    EXPECT_EQ(g->SeriesLineColour(1), kGreen);
    EXPECT_EQ(g->SeriesLineColour(2), kRed);
    ASSERT_TRUE(g->XAxis() && g->YAxis());
    // Band 1's axis runs from 7 to 42 MHz, its start and stop frequencies.
    EXPECT_EQ(g->XAxis()->Minimum(), 7.0);
    EXPECT_EQ(g->XAxis()->Maximum(), 42.0);
    EXPECT_EQ(g->XAxis()->Step(), 5.0);
    EXPECT_EQ(g->XAxis()->Title(), "Frequency (MHz)");
    EXPECT_EQ(g->YAxis()->Title(), "Power (dB)");
    EXPECT_EQ(g->YAxis()->Decimals(), 1);
    EXPECT_TRUE(g->YAxis()->Grid());
    // No +-1 margin in analysis mode.
    EXPECT_EQ(o->View().LevelLow(0), -4.0f);
    EXPECT_EQ(o->View().LevelHigh(0), -1.0f);
    // Band 3 in kHz: 550 to 1002 MHz, step 452 / 4 rows.
    const views::CGraph* g3 = o->View().Graph(2);
    EXPECT_EQ(g3->XAxis()->Minimum(), 550.0);
    EXPECT_EQ(g3->XAxis()->Maximum(), 1002.0);
}

TEST(CableTestView, OptionsDialogChangesModeRangeGridAndUnits) {
    // Records what the spectrum dialog opens with, then writes back the choices the test has set.
    // A request for the sweep dialog fails the test.
    struct Script : views::PropertyDialogs {
        void RunSpcProp(views::SpcPropDlg& dlg) override {
            // The order is layout, view choice, cursor, grid and units.
            seen = {dlg.Layout(), dlg.viewChoice, dlg.cursor, dlg.grid, dlg.units};
            seenRange = {dlg.minLevel, dlg.maxLevel};
            dlg.viewChoice = viewChoice;
            dlg.grid = grid;
            dlg.units = units;
            dlg.minLevel = -30;
            dlg.maxLevel = 0;
        }
        void RunSweepProp(views::SweepPropDlg&) override { ADD_FAILURE() << "sweep dialog"; }
        std::vector<int> seen;
        std::vector<float> seenRange;
        int viewChoice = 1, grid = 1, units = 0;
    } script;
    views::SetPropertyDialogs(&script);
    auto o = Open(ThreeBands());
    auto& v = o->View();
    RecordingCanvas dc;
    v.OnDraw(dc);

    // Raw data: the range becomes automatic, one dB beyond both series.
    ASSERT_TRUE(v.OnRightButtonDown());
    // The dialog opens in analysis mode (0) with grid on and dBm units, and its range is band 1's
    // current -4..-1.
    EXPECT_EQ(script.seen, (std::vector<int>{144, 0, 0, 1, 0}));
    EXPECT_EQ(script.seenRange, (std::vector<float>{-4, -1}));
    // Accepting the dialog drops every band's graph, so the next draw rebuilds them.
    EXPECT_FALSE(v.Built(0) || v.Built(1) || v.Built(2));
    v.OnDraw(dc);
    EXPECT_EQ(v.Mode(), views::CableViewMode::RawData);
    ASSERT_EQ(v.Graph(1)->SeriesCount(), 2);
    EXPECT_EQ(v.Graph(1)->SeriesLineColour(0), kGreen);
    EXPECT_EQ(v.Graph(1)->SeriesFillColour(0), Rgb(100, 205, 100));
    EXPECT_EQ(v.Graph(1)->SeriesLineColour(1), kBlack);
    // Band 2's measured -10..-13 and reference -9 span -13..-9, widened by 1 dB to -14..-8. The
    // dialog's -30..0 is not used because the mode changed.
    EXPECT_EQ(v.LevelLow(1), -14.0f);
    EXPECT_EQ(v.LevelHigh(1), -8.0f);

    // Same mode: the dialog's range for every band; grid off; dBmV levels.
    script.grid = 0;
    script.units = 1;
    // The menu command opens the same dialog as the right button.
    ASSERT_TRUE(v.OnCommand(views::kIdCableTestOptions));
    EXPECT_EQ(script.seen, (std::vector<int>{144, 1, 0, 1, 0}));
    v.OnDraw(dc);
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(v.LevelLow(b), -30.0f);
        EXPECT_EQ(v.LevelHigh(b), 0.0f);
        EXPECT_FALSE(v.Graph(b)->YAxis()->Grid());
        EXPECT_FALSE(v.Graph(b)->XAxis()->Grid());
    }
    // A dBmV level is the dBm level plus 48.75, so the raw -10 dBm shows as 38.75.
    EXPECT_EQ(Ys(v.LevelSeries(0)), (std::vector<double>{38.75, 37.75, 36.75, 35.75}));
    views::SetPropertyDialogs(nullptr);
    // With no dialog hook set, the right button reports that it was not handled.
    EXPECT_FALSE(v.OnRightButtonDown());
}

TEST(CableTestView, BandWithoutItsColumnsDrawsNothingAndStaysUnbuilt) {
    // Band 2 has its BAND2 column but no REF2 column.
    const std::vector<viewtest::Column> columns{
        {"BAND1", "Level", 2, 1}, {"REF1", "Level", 2, 1}, {"BAND2", "Level", 2, 1}};
    std::vector<std::vector<std::string>> rows{{"-10.0", "-9.0", "-10.0"}, {"-11.0", "-9.0", "-11.0"}};
    auto o = Open(With(With(ThreeBands(), "Band3Used", ""), "Band2Used", "1"), columns, rows);
    // Drawn twice to show that band 2 stays unbuilt on a redraw and that no prompt is shown either
    // time.
    for (int pass = 0; pass < 2; ++pass) {
        RecordingCanvas dc;
        o->View().OnDraw(dc);
        EXPECT_TRUE(o->View().Built(0));
        EXPECT_FALSE(o->View().Built(1));
        EXPECT_EQ(o->View().Graph(1)->SeriesCount(), 0);
        // Only band 1's graph draws its axis titles.
        int titles = 0;
        for (const auto& c : dc.Texts()) titles += c.text == "Frequency (MHz)";
        EXPECT_EQ(titles, 1);
        EXPECT_TRUE(o->Prompter().Shown().empty());
    }
}

TEST(CableTestView, BandOfUnderCellsHasNoRangeButDraws) {
    // Bands 1 and 3 read only "Under", while band 2 has real levels.
    std::vector<std::vector<std::string>> rows(3, {"Under", "-9.0", "-10.0", "-9.0", "Under", "Under"});
    for (int mode = 0; mode < 2; ++mode) {
        auto o = Open(ThreeBands(), kBandColumns, rows);
        // The arguments here are the mode (1 is raw data), grid, units, and the low and high
        // levels, with kAutoLevel for an automatic range.
        o->View().TakeOptions(mode, true, 0, views::kAutoLevel, views::kAutoLevel);
        RecordingCanvas dc;
        o->View().OnDraw(dc);
        EXPECT_TRUE(o->View().Built(0) && o->View().Built(2)) << mode;
        // The verdict comes from the headers, so it is drawn even when a band's cells give no
        // level range.
        EXPECT_NE(dc.FindText("Hump/dip = possible faulty cable."), nullptr) << mode;
    }
}

TEST(CableTestView, CommandLineChoices) {
    auto o = Open(ThreeBands());
    auto& v = o->View();
    std::string error;
    // ApplyOption takes an option name and its text value; a range is written as low:high.
    EXPECT_TRUE(v.ApplyOption("range", "-60:-5", &error)) << error;
    EXPECT_TRUE(v.ApplyOption("mode", "raw", &error)) << error;
    EXPECT_TRUE(v.ApplyOption("grid", "off", &error)) << error;
    RecordingCanvas dc;
    v.OnDraw(dc);
    EXPECT_EQ(v.Mode(), views::CableViewMode::RawData);
    EXPECT_EQ(v.LevelLow(2), -60.0f);
    EXPECT_EQ(v.LevelHigh(2), -5.0f);
    EXPECT_FALSE(v.GridOn());
    EXPECT_TRUE(v.ApplyOption("units", "dBmV", &error)) << error;
    v.OnDraw(dc);
    // A units change takes effect on the next draw: -10 dBm shows as 38.75 dBmV.
    EXPECT_EQ(Ys(v.LevelSeries(2)), (std::vector<double>{38.75, 37.75, 36.75, 35.75}));

    const std::vector<std::pair<std::string, std::string>> bad{
        {"mode", "table"}, {"range", "5:1"}, {"grid", "maybe"}, {"units", "W"}, {"sort", "freq"}};
    for (const auto& [name, value] : bad) {
        error.clear();
        EXPECT_FALSE(v.ApplyOption(name, value, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

TEST(CableTestView, EachBandZoomsOnItsOwnAndItsMarkersSitOnTheLoss) {
    // Twelve rows; band 2 runs 54..654 MHz, so its points lie 50 MHz apart with losses -1..-12.
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 12; ++i) {
        const std::string level = std::to_string(-10 - i) + ".0";
        rows.push_back({level, "-9.0", level, "-9.0", level, "-9.0"});
    }
    auto o = Open(With(ThreeBands(), "Band2Stop", "654000"), kBandColumns, rows);
    views::CableTestView& v = o->View();
    RecordingCanvas dc;
    v.OnDraw(dc);
    // Bands of 13 lines each from line 2; a point picks the band drawn there.
    for (int b = 0; b < 3; ++b) {
        // x 400 falls inside the graphs, and y is 5 lines into band b's 13.
        const platform::Point p{400, kTop + 13 * kLh * b + 5 * kLh};
        auto t = v.GraphAt(&p);
        ASSERT_TRUE(t) << b;
        EXPECT_EQ(t->zoom, &v.Zoom(b)) << b;
        EXPECT_EQ(t->frame.levelTitle, "Power (dB)");
    }
    // With no point given, band 1's zoom is returned.
    EXPECT_EQ(v.GraphAt(nullptr)->zoom, &v.Zoom(0));
    // Just past the last band's bottom, at kTop plus 39 lines.
    const platform::Point below{400, kTop + 39 * kLh + 2};
    EXPECT_FALSE(v.GraphAt(&below));
    const platform::Point inBand2{400, kTop + 18 * kLh};
    auto t = v.GraphAt(&inBand2);
    EXPECT_DOUBLE_EQ(t->frame.xMin, 54);
    EXPECT_DOUBLE_EQ(t->frame.xMax, 654);

    views::GraphZoom& z = v.Zoom(1);
    z.ZoomTo(150, 400);
    // Markers are numbered from 1 and land on data points: 300 gives band 2's point at 304 MHz
    // (index 5, loss -6) and 180 gives 204 (loss -4).
    EXPECT_EQ(z.AddMarker(300), 1);  // 304 MHz
    EXPECT_EQ(z.AddMarker(180), 2);  // 204 MHz
    v.OnDraw(dc);
    EXPECT_DOUBLE_EQ(v.Graph(1)->DrawnXAxis()->Minimum(), 150);
    EXPECT_DOUBLE_EQ(v.Graph(1)->DrawnXAxis()->Maximum(), 400);
    // The level axis follows the points in view (154..354 MHz: -3..-7 dB), a twentieth either side.
    EXPECT_NEAR(v.Graph(1)->DrawnYAxis()->Minimum(), -7.2, 1e-9);
    EXPECT_NEAR(v.Graph(1)->DrawnYAxis()->Maximum(), -2.8, 1e-9);
    // The other bands are as they were.
    EXPECT_DOUBLE_EQ(v.Graph(0)->DrawnXAxis()->Minimum(), 7);
    EXPECT_DOUBLE_EQ(v.Graph(2)->DrawnXAxis()->Minimum(), 550);
    const auto markers = z.Markers();
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_DOUBLE_EQ(markers[0].x, 304);
    EXPECT_DOUBLE_EQ(markers[0].y, -6);
    EXPECT_DOUBLE_EQ(markers[1].x, 204);
    // The second marker's dx and dy are relative to the first: 204 - 304 = -100 and -4 - (-6) = 2.
    EXPECT_DOUBLE_EQ(markers[1].dx, -100);
    EXPECT_DOUBLE_EQ(markers[1].dy, 2);
    // Marker values are printed with two decimals.
    EXPECT_NE(dc.FindText("304.00"), nullptr);
    EXPECT_NE(dc.FindText("-100.00"), nullptr);
    // One marker graph per band, each named with a "bandN." prefix.
    const auto graphs = v.MarkerGraphs();
    ASSERT_EQ(graphs.size(), 3u);
    EXPECT_EQ(graphs[1].prefix, "band2.");
    EXPECT_EQ(graphs[1].zoom, &z);

    // A level range typed in the options holds while zoomed; the markers stay on their points.
    v.TakeOptions(0, true, 0, -20, 0);
    v.OnDraw(dc);
    z.ZoomTo(150, 400);
    v.OnDraw(dc);
    EXPECT_DOUBLE_EQ(v.Graph(1)->DrawnYAxis()->Minimum(), -20);
    EXPECT_DOUBLE_EQ(v.Graph(1)->DrawnYAxis()->Maximum(), 0);
    EXPECT_EQ(z.Markers().size(), 2u);
    // "Raw data" puts them on the measured levels.
    v.TakeOptions(1, true, 0, -20, 0);
    v.OnDraw(dc);
    // The measured level at 304 MHz is row 5's -10 - 5 = -15.
    EXPECT_DOUBLE_EQ(z.Markers()[0].y, -15);
}

}  // namespace
