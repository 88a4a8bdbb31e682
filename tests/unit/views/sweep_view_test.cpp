#include "viewer/views/sweep_view.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "view_test_util.h"
#include "viewer/shell/commands.h"

namespace {

using platform::DrawCall;
using platform::RecordingCanvas;
using platform::Rgb;
using views::SweepView;
using namespace viewtest;

// Header count 1 (Units): the plot box lies at line 7 in a window of its own, 7 characters in.
const char* kColumns =
    "Column\tType\tLength\tPlaces\r\nChan\tUint\t2\t0\r\nFreq\tUint\t4\t2\r\nLevel\tLevel\t2\t1\r\n"
    "Ch Type\tUint\t1\t0\r\n";

// Chan, Freq, Level, Ch Type, P/F, FavTilt.
const char* kRows[] = {
    "2\t55.00\t-30.0\t0\t0\t0",   // red, full width
    "3\t255.00\t10.0\t4\t1\t2",   // yellow, narrow; first tilt channel
    "4\t455.00\t0.0\t5\t2\t0",    // green, full width
    "5\t655.00\tUnder\t1\t7\t2",  // a stub on the bottom; second tilt channel
    "6\t855.00\t-5.0\t6\t1\t2",   // narrow; a third tilt channel, not joined
};

std::string Scan(bool passFail = true, bool favTilt = true, int tiltRows = 3, bool freq = true) {
    std::string s = "Table\t3\r\nUnits\tdBmV\r\n";
    std::string cols = kColumns;
    if (!freq) cols.replace(cols.find("Freq\t"), 4, "Fx  ");
    s += cols;
    if (passFail) s += "P/F\tUint\t1\t0\r\n";
    if (favTilt) s += "FavTilt\tUint\t1\t0\r\n";
    s += "\r\nChan\tFreq\tLevel\tCh Type";
    s += passFail ? "\tP/F" : "";
    s += favTilt ? "\tFavTilt\r\n" : "\r\n";
    int tilts = 0;
    for (const char* row : kRows) {
        std::string r = row;
        std::string tilt = r.substr(r.rfind('\t') + 1);
        r = r.substr(0, r.rfind('\t'));
        std::string pf = r.substr(r.rfind('\t') + 1);
        r = r.substr(0, r.rfind('\t'));
        if (passFail) r += "\t" + pf;
        if (favTilt) r += "\t" + std::string(tilt == "2" && tilts++ < tiltRows ? "2" : "0");
        s += r + "\r\n";
    }
    return s;
}

struct Bar {
    std::vector<int> rect;
    platform::Color colour;
    bool operator==(const Bar&) const = default;
};

std::vector<Bar> Bars(const RecordingCanvas& dc) {
    std::vector<Bar> out;
    for (const DrawCall& c : dc.Calls("FillRect")) out.push_back({c.args, c.color});
    return out;
}

class SweepTest : public ::testing::Test, public ViewFixture {
protected:
    OpenedDoc<SweepView> OpenGraph(const std::string& text) {
        auto o = Open<SweepView>("s.ccsf", text);
        std::string error;
        EXPECT_TRUE(o.view->ApplyOption("mode", "graph", &error)) << error;
        return o;
    }
};

TEST_F(SweepTest, BarsColoursWidthsStubsAndTilt) {
    auto o = OpenGraph(Scan());
    RecordingCanvas dc;
    o.view->OnDraw(dc);
    // Levels -30..10 dBmV: -39..16 in steps of 5; frequencies 55..855: -40..860 in steps of 100,
    // whose first tick is 100 (-0.4 truncates to 0).
    EXPECT_FLOAT_EQ(o.view->LevelMin(), -39);
    EXPECT_FLOAT_EQ(o.view->LevelMax(), 16);
    EXPECT_FLOAT_EQ(o.view->FreqMin(), -40);
    EXPECT_FLOAT_EQ(o.view->FreqMax(), 860);
    // Plot left 49, width 770, bottom 300; full bars 3 wide, narrow ones 1.
    const std::vector<Bar> want = {
        {{129, 251, 132, 300}, Rgb(255, 0, 0)},   {{301, 33, 302, 300}, Rgb(240, 200, 0)},
        {{471, 88, 474, 300}, Rgb(50, 155, 50)},  {{642, 296, 645, 304}, Rgb(155, 0, 0)},
        {{814, 115, 815, 300}, Rgb(240, 200, 0)},
    };
    EXPECT_EQ(Bars(dc), want);
    std::vector<std::vector<int>> blue;
    for (const DrawCall& c : dc.Calls())
        if ((c.op == "MoveTo" || c.op == "LineTo") && c.color == Rgb(0, 0, 255)) blue.push_back(c.args);
    EXPECT_EQ(blue, (std::vector<std::vector<int>>{{301, 33}, {643, 300}}));
    EXPECT_NE(dc.FindText("Level (dBmV)"), nullptr);
    EXPECT_NE(dc.FindText("Frequency (MHz)"), nullptr);
    // Level ticks on the multiples of the step within -39..16.
    for (const char* l : {"-35", "-30", "-5", "0", "15", "100", "800"})
        EXPECT_NE(dc.FindText(l), nullptr) << l;
    for (const char* l : {"-39", "-34", "16"}) EXPECT_EQ(dc.FindText(l), nullptr) << l;
    EXPECT_EQ(o.view->OnPreparePrinting(), 1);
}

TEST_F(SweepTest, OptionalColumnsAndTiltCounts) {
    struct Case {
        bool passFail, favTilt;
        int tiltRows;
        bool line;
    };
    const Case cases[] = {
        {false, true, 3, true}, {true, false, 0, false}, {true, true, 1, false}, {true, true, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.passFail << c.favTilt << c.tiltRows);
        auto o = OpenGraph(Scan(c.passFail, c.favTilt, c.tiltRows));
        RecordingCanvas dc;
        o.view->OnDraw(dc);
        std::vector<Bar> bars = Bars(dc);
        ASSERT_EQ(bars.size(), 5u);
        if (!c.passFail) {
            for (int i : {0, 1, 2, 4}) EXPECT_EQ(bars[i].colour, Rgb(50, 155, 50)) << i;
        }
        int blue = 0;
        for (const DrawCall& call : dc.Calls())
            if (call.op == "LineTo" && call.color == Rgb(0, 0, 255)) ++blue;
        EXPECT_EQ(blue, c.line ? 1 : 0);
    }
}

TEST_F(SweepTest, UnitsConvertEveryLevelOnce) {
    auto o = OpenGraph(Scan());
    o.doc->Table()->SetDisplayUnits(table::LevelUnits::dBm);
    RecordingCanvas dc;
    o.view->OnDraw(dc);
    // -30..10 dBmV is -78.75..-38.75 dBm: widened to -82.75..-34.75, rounded to -87..-32.
    EXPECT_FLOAT_EQ(o.view->LevelMin(), -87);
    EXPECT_FLOAT_EQ(o.view->LevelMax(), -32);
    EXPECT_NE(dc.FindText("Level (dBm)"), nullptr);
}

TEST_F(SweepTest, MissingColumnToldOncePerWindow) {
    auto o = OpenGraph(Scan(true, true, 3, false));
    for (int i = 0; i < 3; ++i) {
        RecordingCanvas dc;
        o.view->OnDraw(dc);
        EXPECT_TRUE(dc.Calls("FillRect").empty());
    }
    ASSERT_EQ(prompter_.Shown().size(), 1u);
    EXPECT_EQ(prompter_.Shown()[0].title, "Error");
    EXPECT_EQ(prompter_.Shown()[0].text, "Invalid file, required columns not found.");
    EXPECT_TRUE(o.view->GraphMode());
}

TEST_F(SweepTest, TableModeWithMinimumAndMaximum) {
    auto o = Open<SweepView>("s.ccsp", Scan());
    EXPECT_FALSE(o.view->GraphMode());
    RecordingCanvas dc;
    o.view->OnDraw(dc);
    EXPECT_NE(dc.FindText("Min"), nullptr);
    EXPECT_NE(dc.FindText("Max"), nullptr);
    EXPECT_NE(dc.FindText("Under"), nullptr);
}

TEST_F(SweepTest, PropertiesGraphChoiceUnitsAndSort) {
    ScriptedDialogs dialogs;
    auto o = Open<SweepView>("s.ccsf", Scan());
    views::SweepPropDlg seen;
    dialogs.sweep = [&](views::SweepPropDlg& d) {
        seen = d;
        d.units = 2;
        d.sort = 0;
        d.OnViewButton(1);  // "Graph" closes the dialog at once
    };
    EXPECT_TRUE(o.view->HasCommand(shell::kIdPropertiesGraph));
    EXPECT_TRUE(o.view->OnCommand(shell::kIdPropertiesGraph));
    EXPECT_EQ(seen.units, 1);
    EXPECT_EQ(seen.sort, 1);
    EXPECT_EQ(seen.graph, 0);
    EXPECT_TRUE(o.view->GraphMode());
    EXPECT_FALSE(o.view->SortByFrequency());
    EXPECT_EQ(o.doc->Table()->DisplayUnits(), table::LevelUnits::dBuV);

    // Back to the table: it is sorted by channel at the next drawing.
    dialogs.sweep = [&](views::SweepPropDlg& d) {
        seen = d;
        d.OnViewButton(0);
    };
    EXPECT_TRUE(o.view->OnRightButtonDown());
    EXPECT_EQ(seen.graph, 1);
    EXPECT_EQ(seen.viewChoice, 1);
    EXPECT_FALSE(o.view->GraphMode());
    o.doc->Table()->SetCellFromText(0, 0, "99");
    RecordingCanvas dc;
    o.view->OnDraw(dc);
    EXPECT_EQ(o.doc->Table()->CellText(4, 0), "99");
}

// Twenty channels 100..290 MHz, 10 apart, listed with falling channel numbers; levels 0..19
// dBmV, 170 MHz measuring nothing.
std::string LongScan() {
    std::string s =
        "Table\t3\r\nUnits\tdBmV\r\n" + std::string(kColumns) + "\r\nChan\tFreq\tLevel\tCh Type\r\n";
    for (int i = 0; i < 20; ++i)
        s += std::to_string(40 - i) + "\t" + std::to_string(100 + 10 * i) + ".00\t" +
             (i == 7 ? std::string("Under") : std::to_string(i) + ".0") + "\t0\r\n";
    return s;
}

TEST_F(SweepTest, ZoomedScanShowsTheChannelsInViewWithTheirMarkers) {
    auto o = OpenGraph(LongScan());
    // Listed by channel the rows run from high to low frequency: the zoom still sees them by
    // frequency.
    ASSERT_TRUE(o.view->ApplyOption("sort", "chan", nullptr));
    RecordingCanvas first;
    o.view->OnDraw(first);
    views::GraphZoom& z = o.view->Zoom();
    // The whole span is the drawn axis.
    EXPECT_DOUBLE_EQ(z.SpanLow(), o.view->FreqMin());
    EXPECT_DOUBLE_EQ(z.SpanHigh(), o.view->FreqMax());
    auto t = o.view->GraphAt(nullptr);
    ASSERT_TRUE(t);
    // Plot 49..819 of the graph's window, which starts 10 characters in at line 7.
    EXPECT_EQ(t->frame.box, (platform::Rect{70 + 49, 7 * kLh, 70 + 819, 7 * kLh + 300}));
    EXPECT_EQ(t->frame.levelTitle, "Level (dBmV)");
    EXPECT_DOUBLE_EQ(views::GraphXAt(*t, 70 + 49), z.SpanLow());
    EXPECT_DOUBLE_EQ(views::GraphXAt(*t, 70 + 819), z.SpanHigh());
    EXPECT_EQ(z.Data()->Point(0).x, 100);
    EXPECT_EQ(z.Data()->Point(19).x, 290);

    z.ZoomTo(150, 250);
    EXPECT_EQ(z.AddMarker(204), 1);  // 200 MHz, 10.0 dBmV
    EXPECT_EQ(z.AddMarker(163), 2);  // 160 MHz, 6.0
    EXPECT_EQ(z.AddMarker(171), 3);  // 170 MHz measured nothing
    EXPECT_EQ(z.AddMarker(290), 4);  // outside the window
    RecordingCanvas dc;
    o.view->OnDraw(dc);
    EXPECT_FLOAT_EQ(o.view->FreqMin(), 150);
    EXPECT_FLOAT_EQ(o.view->FreqMax(), 250);
    // The level axis follows the channels in view (5..15 dBmV) by the unzoomed rule.
    EXPECT_FLOAT_EQ(o.view->LevelMin(), 2);
    EXPECT_FLOAT_EQ(o.view->LevelMax(), 16);
    for (const char* l : {"200", "250"}) EXPECT_NE(dc.FindText(l), nullptr) << l;
    for (const char* l : {"100", "290", "300"}) EXPECT_EQ(dc.FindText(l), nullptr) << l;
    // 100 MHz over 770 columns: a bar of 5 MHz is 37 wide; 200 MHz lies at 49 + 385.
    std::vector<Bar> bars = Bars(dc);
    ASSERT_EQ(bars.size(), 20u);
    EXPECT_EQ(std::count_if(bars.begin(), bars.end(),
                            [](const Bar& b) { return b.rect[0] == 434 - 18 && b.rect[2] == 434 - 18 + 37; }),
              1);
    // Diamonds on the three markers in view, none for the fourth.
    EXPECT_EQ(dc.Calls("Polygon").size(), 3u);
    // The marker table: frequencies to the hundredth, differences to marker 1.
    std::vector<std::string> table;
    for (const DrawCall& c : dc.Texts())
        if (c.text == "#" || !table.empty()) table.push_back(c.text);
    // (The numbers of the three diamonds follow it, drawn last so that the table hides none.)
    EXPECT_EQ(table,
              (std::vector<std::string>{"#",      "MHz",    "Level",  "\u0394 MHz", "\u0394 Level", "1",
                                        "200.00", "10.0",   "2",      "160.00",     "6.0",          "-40.00",
                                        "-4.0",   "3",      "170.00", "-",          "-30.00",       "-",
                                        "4",      "290.00", "19.0",   "+90.00",     "+9.0",         "1",
                                        "2",      "3"}));
    auto zoomed = o.view->GraphAt(nullptr);
    ASSERT_TRUE(zoomed);
    EXPECT_DOUBLE_EQ(views::GraphXAt(*zoomed, 70 + 49), 150);
    EXPECT_DOUBLE_EQ(views::GraphXAt(*zoomed, 70 + 819), 250);

    // Another unit rebuilds the channels: the markers stay on their channels.
    ASSERT_TRUE(o.view->ApplyOption("units", "dBuV", nullptr));
    RecordingCanvas again;
    o.view->OnDraw(again);
    ASSERT_EQ(z.Markers().size(), 4u);
    EXPECT_DOUBLE_EQ(z.Markers()[0].x, 200);
    EXPECT_NEAR(z.Markers()[0].y, 70, 1e-9);
    // In the table no graph is offered to the mouse.
    ASSERT_TRUE(o.view->ApplyOption("mode", "table", nullptr));
    o.view->OnDraw(again);
    EXPECT_FALSE(o.view->GraphAt(nullptr));
}

}  // namespace
