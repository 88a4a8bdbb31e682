/*
 * Checks the spectrum view against a tab-separated table that Spectrum writes: header rows for the
 * sweep, screen mode, units, limits and markers, then three level columns over ten rows. Each test
 * opens that text through the fixture's Open, draws onto a RecordingCanvas and inspects the
 * recorded texts, fills and lines together with the graph's axes. The screen-mode header chooses a
 * table or a graph, floor, ceiling and offset set the level axis, the two marker frequencies fill
 * the table below the graph, and the properties dialog changes mode, range, grid and units before
 * the next draw.
 */
#include "viewer/views/ca_spectrum_view.h"

#include <gtest/gtest.h>

#include "view_test_util.h"
#include "viewer/shell/tbl_file_view.h"

namespace {

using platform::DrawCall;
using platform::RecordingCanvas;
using views::CaSpectrumView;
using namespace viewtest;

// 12 headers: the graph starts at line 18 (T = 270) and the marker table at T + 30 lines.
constexpr int kT = 18 * kLh;
// kK is where the marker table begins, 30 lines below the graph's first line; the tests place its
// cells relative to it.
constexpr int kK = kT + 30 * kLh;

// Frequencies are written in hundredths of a MHz and levels with one decimal: 5400 and 86000 give
// an axis from 54 to 860 MHz, and marker 2's 55500 reads as 555.00.
std::string Spectrum(const char* screenMode, const char* floor = "0", const char* ceiling = "0",
                     const char* offset = "0", const char* marker2 = "55500", bool withRef = true,
                     const char* firstLevel = "-20.0", int base = -200) {
    std::string s =
        "Table\t3\r\nStart Freq\t5400\r\nStop Freq\t86000\r\nScreen Mode\t" + std::string(screenMode) +
        "\r\nUnits\tdBmV\r\nFloor\t" + floor + "\r\nCeiling\t" + ceiling + "\r\nOffset\t" + offset +
        "\r\nReference Flag\t1\r\nPeak Hold Flag\t1\r\nVertical Mark\t1\r\nMarker 1 Freq\t6100\r\n"
        "Marker 2 Freq\t" +
        marker2 + "\r\nColumn\tType\tLength\tPlaces\r\nLevel\tLevel\t2\t1\r\n";
    // Without the "Ref Lvl" name the file has no reference column, which the normalised test
    // relies on.
    s += withRef ? "Ref Lvl\tLevel\t2\t1\r\n" : "Other\tLevel\t2\t1\r\n";
    s += "PeakLvl\tLevel\t2\t1\r\n\r\nLevel\tRef Lvl\tPeakLvl\r\n";
    // Level -20 - 4 r, reference 5 dB below it, peak 3 dB above it.
    for (int r = 0; r < 10; ++r) {
        // Levels are built in tenths of a dB: row 9 gives -200 - 360 = -560, shown as "-56.0",
        // with reference -61.0 and peak -53.0.
        int l = base - 40 * r;
        auto tenths = [](int t) { return std::to_string(t / 10) + "." + std::to_string(std::abs(t % 10)); };
        // Row 0 takes firstLevel as given, so a test can put a non-number such as "Under" there,
        // or "0.0" for a base of 0.
        s += (r == 0 ? std::string(firstLevel) : tenths(l)) + "\t" + tenths(l - 50) + "\t" + tenths(l + 30) +
             "\r\n";
    }
    return s;
}

// The last text drawn as `text` (the page header may show the same words above the graph).
const DrawCall* LastText(const RecordingCanvas& dc, const std::string& text) {
    const DrawCall* found = nullptr;
    for (const DrawCall& c : dc.Calls())
        if (c.op == "TextOut" && c.text == text) found = &c;
    return found;
}

// The labels are the right-aligned 10-point texts drawn after the first text with escapement 900;
// everything drawn before that text is left out.
std::vector<std::string> YLabels(const RecordingCanvas& dc) {
    std::vector<std::string> out;
    bool after = false;
    for (const DrawCall& c : dc.Texts()) {
        if (c.font.escapement == 900) {
            after = true;
            continue;
        }
        if (after && c.font.pointTenths == 100 && c.hAlign == platform::HAlign::Right) out.push_back(c.text);
    }
    return out;
}

class CaSpectrumTest : public ::testing::Test, public ViewFixture {};

// The screen mode is the header value plus one. -1 gives the table only, with the last row's level
// as a cell and no graph, while 0, 1 and 2 give graphs of two, three and two series, the
// three-series one with a legend.
TEST_F(CaSpectrumTest, ScreenModeFromTheFile) {
    struct Case {
        const char* header;
        int mode;
        int series;
        std::vector<std::string> legend;
        const char* yTitle;
    };
    const Case cases[] = {
        {"-1", 0, 0, {}, nullptr},
        {"0", 1, 2, {}, "Power (dBmV)"},
        {"1", 2, 3, {"Level", "Reference", "Peak"}, "Power (dBmV)"},
        {"2", 3, 2, {}, "Power (dB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        auto o = Open<CaSpectrumView>("s.cspc", Spectrum(c.header));
        ASSERT_TRUE(o.view);
        RecordingCanvas dc;
        o.view->OnDraw(dc);
        EXPECT_EQ(o.view->ScreenMode(), c.mode);
        EXPECT_EQ(o.view->OnPreparePrinting(), 1);
        if (c.mode == 0) {
            EXPECT_EQ(o.view->Graph(), nullptr);
            EXPECT_NE(dc.FindText("-56.0"), nullptr);  // the last row, as a table cell
            EXPECT_EQ(dc.FindText("Frequency (MHz)"), nullptr);
            continue;
        }
        ASSERT_NE(o.view->Graph(), nullptr);
        EXPECT_EQ(o.view->Graph()->SeriesCount(), c.series);
        EXPECT_NE(dc.FindText(c.yTitle), nullptr);
        for (const std::string& name : c.legend) EXPECT_NE(dc.FindText(name), nullptr) << name;
        // Exactly one Rectangle is drawn when there is a legend, and none otherwise.
        EXPECT_EQ(dc.Calls("Rectangle").size(), c.legend.empty() ? 0u : 1u);
    }
}

// The frequency axis is the same in every case: 54 to 860 MHz in steps of 100. The offset is read
// in tenths of a dB, so "20" moves -90..-10 to -88..-8.
TEST_F(CaSpectrumTest, FrequencyAxisInMhzAndLevelRanges) {
    struct Case {
        const char *floor, *ceiling, *offset;
        int base;
        float low, high, step;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        // Floor and ceiling absent: -80..-10 rounded to -90..-10.
        {"0", "0", "0", -200, -90, -10, 10, {"-90", "-80", "-70", "-60", "-50", "-40", "-30", "-20", "-10"}},
        // The offset moves limits taken from floor and ceiling; the ticks stay on the multiples of
        // the step (-80, not -88).
        {"0", "0", "20", -200, -88, -8, 10, {"-80", "-70", "-60", "-50", "-40", "-30", "-20", "-10"}},
        // Equal floor and ceiling become -50..30, rounded to -60..30 (levels 0..-36).
        {"-300",
         "-300",
         "0",
         0,
         -60,
         30,
         10,
         {"-60", "-50", "-40", "-30", "-20", "-10", "0", "10", "20", "30"}},
        // Data beyond the ceiling: the curve's own range widened by 20 %.
        {"-700", "-400", "0", -200, -68, -8, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.floor) + " " + c.ceiling + " " + c.offset);
        // A base of 0 needs "0.0" as row 0 so that the first level agrees with the generated rows.
        auto o = Open<CaSpectrumView>("s.cspc", Spectrum("0", c.floor, c.ceiling, c.offset, "55500", true,
                                                         c.base == 0 ? "0.0" : "-20.0", c.base));
        RecordingCanvas dc;
        o.view->OnDraw(dc);
        const views::GraphAxis* x = o.view->Graph()->XAxis();
        const views::GraphAxis* y = o.view->Graph()->YAxis();
        ASSERT_TRUE(x && y);
        EXPECT_FLOAT_EQ(x->Minimum(), 54);
        EXPECT_FLOAT_EQ(x->Maximum(), 860);
        EXPECT_DOUBLE_EQ(x->Step(), 100);
        EXPECT_FLOAT_EQ(y->Minimum(), c.low);
        EXPECT_FLOAT_EQ(y->Maximum(), c.high);
        EXPECT_FLOAT_EQ(y->Step(), c.step);
        // The widened case has no label list, so only its limits and step are checked.
        if (!c.labels.empty()) {
            EXPECT_EQ(YLabels(dc), c.labels);
        }
        for (const char* l : {"100", "200", "300", "400", "500", "600", "700", "800"})
            EXPECT_NE(dc.FindText(l), nullptr) << l;
    }
}

TEST_F(CaSpectrumTest, MarkerTableCellsAndColours) {
    auto o = Open<CaSpectrumView>("s.cspc", Spectrum("0"));
    RecordingCanvas dc;
    o.view->OnDraw(dc);
    struct Cell {
        const char* text;
        int x, y;
        platform::Color colour;
    };
    // r1 is the level row and r2 the frequency row; the columns sit at x 262 for units, 367 and
    // 472 for markers 1 and 2, and 595 for their difference.
    const int r1 = kK + kLh / 4, r2 = kK + kLh * 7 / 4;
    const platform::Color black = platform::colors::kBlack, white = platform::colors::kWhite;
    // Marker 2 at 555 MHz reads -44.0, the level of row 6 (-200 - 240 tenths), so the difference
    // is -44.0 - (-20.0) = -24.0 dB over 555 - 61 = 494 MHz.
    const Cell cells[] = {
        {"dBmV", 262, r1, black},     {"MHz", 262, r2, black},        {"-20.0", 367, r1, white},
        {"61.00", 367, r2, white},    {"-44.0", 472, r1, black},      {"555.00", 472, r2, black},
        {"-24.0 dB", 595, r1, black}, {"494.00 MHz", 595, r2, black},
    };
    for (const Cell& c : cells) {
        const DrawCall* t = LastText(dc, c.text);
        ASSERT_NE(t, nullptr) << c.text;
        EXPECT_EQ(t->args, (std::vector<int>{c.x, c.y})) << c.text;
        EXPECT_EQ(t->textColor, c.colour) << c.text;
        EXPECT_EQ(t->hAlign, platform::HAlign::Center);
    }
    std::vector<std::vector<int>> fills;
    for (const DrawCall& c : dc.Calls("FillRect"))
        if (c.args[1] == kK) fills.push_back({c.args[0], c.args[2], c.args[3], static_cast<int>(c.color)});
    EXPECT_EQ(fills, (std::vector<std::vector<int>>{
                         {45 * kCw, 60 * kCw, kK + 3 * kLh, static_cast<int>(platform::Rgb(153, 0, 204))},
                         {60 * kCw, 75 * kCw, kK + 3 * kLh, static_cast<int>(platform::Rgb(255, 128, 0))}}));
    int rules = 0;
    for (const auto& h : dc.HorizontalLines())
        if (h.x0 == 30 * kCw && h.x1 == 95 * kCw) ++rules;
    EXPECT_EQ(rules, 3);
    // The markers in the graph: arrows at 61 and 555 MHz.
    EXPECT_EQ(o.view->ContentHeight(), kT + 36 * kLh);
}

// Row 0's level is the text "Under", shown unchanged in marker 1's cell and again in the
// difference cell. Marker 2, past the 860 MHz stop, still shows its own frequency, 900.00, but
// reads the last row, -56.0.
TEST_F(CaSpectrumTest, MarkerOnUnderAndOutsideTheSweep) {
    // Marker 2 at 900 MHz lies beyond the stop frequency: it reads the last row.
    auto o = Open<CaSpectrumView>("s.cspc", Spectrum("0", "0", "0", "0", "90000", true, "Under"));
    RecordingCanvas dc;
    o.view->OnDraw(dc);
    const int r1 = kK + kLh / 4;
    const DrawCall* m1 = dc.FindText("Under");
    ASSERT_NE(m1, nullptr);
    EXPECT_EQ(m1->args, (std::vector<int>{367, r1}));
    const DrawCall* m2 = dc.FindText("-56.0");
    ASSERT_NE(m2, nullptr);
    EXPECT_EQ(m2->args, (std::vector<int>{472, r1}));
    EXPECT_NE(dc.FindText("900.00"), nullptr);
    int unders = 0;
    for (const DrawCall& c : dc.Texts())
        if (c.text == "Under") ++unders;
    EXPECT_EQ(unders, 2);  // the marker 1 cell and the difference
}

// Header 2 asks for the normalised mode 3, which holds only while the file has a reference column;
// the second file lacks one and falls back to mode 1.
TEST_F(CaSpectrumTest, NormalisedAgainstTheReference) {
    auto o = Open<CaSpectrumView>("s.cspc", Spectrum("2", "0", "0", "30"));
    RecordingCanvas dc;
    o.view->OnDraw(dc);
    EXPECT_EQ(o.view->ScreenMode(), 3);
    // Level - reference is 5 dB on every row, without the offset: a flat curve above the
    // ceiling gets one unit either side.
    EXPECT_FLOAT_EQ(o.view->Graph()->YAxis()->Minimum(), 4);
    EXPECT_FLOAT_EQ(o.view->Graph()->YAxis()->Maximum(), 6);
    RecordingCanvas again;
    auto m = Open<CaSpectrumView>("t.cspc", Spectrum("2", "0", "0", "30", "55500", false));
    m.view->OnDraw(again);
    EXPECT_EQ(m.view->ScreenMode(), 1);  // no reference column: standard for good
    EXPECT_NE(again.FindText("Power (dBmV)"), nullptr);
}

TEST_F(CaSpectrumTest, PropertiesDialogRoundTrip) {
    ScriptedDialogs dialogs;
    auto o = Open<CaSpectrumView>("s.cspc", Spectrum("0"));
    RecordingCanvas first;
    o.view->OnDraw(first);
    // seen starts at all zeros, so each checked value must have come from what the view put in the
    // dialog.
    views::SpcPropDlg seen(0, 0, 0, 0, 0, 0, 0);
    dialogs.spc = [&](views::SpcPropDlg& d) {
        seen = d;
        d.viewChoice = 2;
        d.grid = 0;
        d.units = 0;
        d.minLevel = -60;
        d.maxLevel = -20;
    };
    // The right button runs the properties dialog once. The script records what the view offered
    // and answers with mode 2, no grid, units 0 and a -60..-20 range.
    EXPECT_TRUE(o.view->OnRightButtonDown());
    EXPECT_EQ(dialogs.spcRuns, 1);
    EXPECT_EQ(seen.viewChoice, 1);
    EXPECT_EQ(seen.cursor, 1);
    EXPECT_EQ(seen.grid, 1);
    EXPECT_EQ(seen.units, 1);
    // The range offered is -80..-10, not the drawn axis's rounded -90..-10.
    EXPECT_FLOAT_EQ(seen.minLevel, -80);
    EXPECT_FLOAT_EQ(seen.maxLevel, -10);
    EXPECT_TRUE(seen.ReferenceChoicesEnabled());

    RecordingCanvas dc;
    o.view->OnDraw(dc);
    EXPECT_EQ(o.view->ScreenMode(), 2);
    const views::GraphAxis* y = o.view->Graph()->YAxis();
    EXPECT_FLOAT_EQ(y->Minimum(), -60);
    EXPECT_FLOAT_EQ(y->Maximum(), -20);
    EXPECT_FALSE(y->Grid());
    // Units 0 gives dBm figures, which are 48.75 dB below the dBmV ones and drawn with one
    // decimal.
    EXPECT_NE(dc.FindText("Power (dBm)"), nullptr);
    // Levels now in dBm: -20.0 dBmV is -68.75 dBm.
    EXPECT_NE(dc.FindText("-68.8"), nullptr);
    EXPECT_TRUE(o.view->HasCommand(views::kIdSpectrumProperties));
}

}  // namespace
