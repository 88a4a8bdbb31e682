#include "viewer/views/spectrum_view.h"

#include <gtest/gtest.h>

#include "view_test_util.h"

namespace {

using platform::DrawCall;
using platform::RecordingCanvas;
using views::SpectrumView;
using namespace viewtest;

// 9 headers: the graph starts at line 15.
constexpr int kT = 15 * kLh;

std::string Spectrum(const char* type, const char* start = "950000", const char* stop = "2150000",
                     const char* levelColumn = "LEVEL", const char* refColumn = "REF",
                     const char* offset = "0") {
    std::string s = "Table\t3\r\nStartFreq\t" + std::string(start) + "\r\nStopFreq\t" + stop + "\r\nType\t" +
                    type + "\r\nUnits\tdBm\r\nMinPwr\t0\r\nMaxPwr\t0\r\nOffset\t" + offset +
                    "\r\nCursorX\t-455\r\nCursorY\t1200000\r\nColumn\tType\tLength\tPlaces\r\n" +
                    levelColumn + "\tLevel\t2\t1\r\n" + refColumn + "\tLevel\t2\t1\r\n\r\n" + levelColumn +
                    "\t" + refColumn + "\r\n";
    // Level -60 + 2 r, reference -62 + r: the difference grows from 2 to 13 dB.
    for (int r = 0; r < 12; ++r)
        s += std::to_string(-60 + 2 * r) + ".0\t" + std::to_string(-62 + r) + ".0\r\n";
    return s;
}

class SpectrumTest : public ::testing::Test, public ViewFixture {};

TEST_F(SpectrumTest, KilohertzHeadersBecomeMegahertz) {
    auto o = Open<SpectrumView>("s.spc", Spectrum("0"));
    // Already before the first drawing, so the page header never shows "950000".
    EXPECT_EQ(o.doc->Table()->HeaderText("StartFreq"), "950.000");
    RecordingCanvas dc;
    o.view->OnDraw(dc);
    EXPECT_EQ(o.doc->Table()->HeaderText("StartFreq"), "950.000");
    EXPECT_EQ(o.doc->Table()->HeaderText("StopFreq"), "2150.000");
    const views::GraphAxis* x = o.view->Graph()->XAxis();
    EXPECT_FLOAT_EQ(x->Minimum(), 950);
    EXPECT_FLOAT_EQ(x->Maximum(), 2150);
    EXPECT_DOUBLE_EQ(x->Step(), 100);
    std::vector<std::string> labels;
    for (const DrawCall& c : dc.Texts())
        if (c.font.pointTenths == 100 && c.hAlign == platform::HAlign::Center && c.text.size() == 4 &&
            c.text.back() == '0' && c.args[1] > kT)
            labels.push_back(c.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"1000", "1100", "1200", "1300", "1400", "1500", "1600",
                                                "1700", "1800", "1900", "2000", "2100"}));
    // A second drawing reads the MHz values and keeps them.
    RecordingCanvas again;
    o.view->OnDraw(again);
    EXPECT_EQ(o.doc->Table()->HeaderText("StartFreq"), "950.000");
    EXPECT_FLOAT_EQ(o.view->Graph()->XAxis()->Minimum(), 950);
}

TEST_F(SpectrumTest, CursorLinesAndTable) {
    auto o = Open<SpectrumView>("s.spc", Spectrum("0"));
    RecordingCanvas dc;
    o.view->OnDraw(dc);
    const views::GraphAxis* y = o.view->Graph()->YAxis();
    EXPECT_FLOAT_EQ(y->Minimum(), -80);
    EXPECT_FLOAT_EQ(y->Maximum(), -10);
    EXPECT_DOUBLE_EQ(y->Step(), 10);
    EXPECT_FALSE(y->Grid());
    EXPECT_EQ(o.view->ReferenceAvailable(), 1);
    const int K = kT + 30 * kLh, N = K + 2 * kLh, L = 43 * kCw;
    struct Cell {
        const char* text;
        int x, y;
    };
    const Cell cells[] = {
        {"CURSOR POSITION", L + 157, K + 7},
        {"Level", L + 52, N + 3},
        {"Frequency", L + 52, N + 26},
        {"-45.5", L + 157, N + 3},
        {"1200.00", L + 157, N + 26},
        {"dBm", L + 262, N + 3},
        {"MHz", L + 262, N + 26},
    };
    for (const Cell& c : cells) {
        const DrawCall* t = nullptr;  // the last one: the page header also shows "dBm"
        for (const DrawCall& d : dc.Calls())
            if (d.op == "TextOut" && d.text == c.text) t = &d;
        ASSERT_NE(t, nullptr) << c.text;
        EXPECT_EQ(t->args, (std::vector<int>{c.x, c.y})) << c.text;
    }
    int rules = 0;
    for (const auto& h : dc.HorizontalLines())
        if (h.x0 == L && h.x1 == L + 45 * kCw) ++rules;
    EXPECT_EQ(rules, 3);
    // The level line across the plot and the frequency line at 1200 MHz, both blue and purple.
    int levelLines = 0, freqLines = 0;
    const auto& calls = dc.Calls();
    for (size_t i = 0; i + 1 < calls.size(); ++i) {
        if (calls[i].op != "MoveTo" || calls[i + 1].op != "LineTo") continue;
        if (calls[i].color == platform::Rgb(0, 0, 255) && calls[i].args[1] == calls[i + 1].args[1])
            ++levelLines;
        if (calls[i].color == platform::Rgb(153, 0, 204) && calls[i].args[0] == calls[i + 1].args[0])
            ++freqLines;
    }
    EXPECT_EQ(levelLines, 1);
    EXPECT_EQ(freqLines, 1);
}

TEST_F(SpectrumTest, ModesColumnsAndReference) {
    struct Case {
        const char *type, *level, *ref, *offset;
        int mode, series, refAvailable;
        float low, high;
        const char* yTitle;
    };
    const Case cases[] = {
        {"0", "LEVEL", "REF", "50", 1, 1, 1, -75, -5, "Power (dBm)"},
        {"1", "BAND1", "REF1", "0", 2, 2, 1, -80, -10, "Power (dBm)"},
        // Normalised: 2..13 dB with 5 % either side, no offset; the reference is a line at 0.
        {"2", "LEVEL", "REF", "50", 3, 2, 1, 1.45f, 13.55f, "Power (dB)"},
        // No reference column: the normalised mode falls back to standard.
        {"2", "LEVEL", "OTHER", "0", 1, 1, 0, -80, -10, "Power (dBm)"},
        // No level column either: nothing to plot, the axes still stand.
        {"0", "NONE", "OTHER", "0", 1, 0, 0, -80, -10, "Power (dBm)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.level + " " + c.ref);
        auto o = Open<SpectrumView>("s.spc", Spectrum(c.type, "950", "2150", c.level, c.ref, c.offset));
        RecordingCanvas dc;
        o.view->OnDraw(dc);
        EXPECT_EQ(o.view->ScreenMode(), c.mode);
        EXPECT_EQ(o.view->Graph()->SeriesCount(), c.series);
        EXPECT_EQ(o.view->ReferenceAvailable(), c.refAvailable);
        EXPECT_FLOAT_EQ(o.view->Graph()->YAxis()->Minimum(), c.low);
        EXPECT_FLOAT_EQ(o.view->Graph()->YAxis()->Maximum(), c.high);
        EXPECT_NE(dc.FindText(c.yTitle), nullptr);
        EXPECT_EQ(o.view->OnPreparePrinting(), 1);
    }
}

TEST_F(SpectrumTest, TableModeAndEmptyCases) {
    auto table = Open<SpectrumView>("s.spc", Spectrum("-1"));
    RecordingCanvas dc;
    table.view->OnDraw(dc);
    EXPECT_EQ(table.view->ScreenMode(), 0);
    EXPECT_EQ(table.view->Graph(), nullptr);
    EXPECT_NE(dc.FindText("-38.0"), nullptr);

    auto noStart = Open<SpectrumView>("z.spc", Spectrum("0", "0"));
    RecordingCanvas none;
    noStart.view->OnDraw(none);
    EXPECT_EQ(noStart.view->Graph(), nullptr);
    EXPECT_TRUE(prompter_.Shown().empty());
}

// The range from the file, the cursor line and its table follow the display units, as the curve
// does; header levels by the tenths rule (-80 dBm is 28.8 dBuV).
TEST_F(SpectrumTest, EveryLevelFollowsTheDisplayUnits) {
    struct Case {
        const char* units;
        float floor, ceiling, cursor;
        const char *cursorText, *title;
    };
    const Case cases[] = {
        {"dBm", -80, -10, -45.5f, "-45.5", "Power (dBm)"},
        {"dBmV", -31.2f, 38.8f, 3.3f, "3.3", "Power (dBmV)"},
        {"dBuV", 28.8f, 98.8f, 63.3f, "63.3", "Power (dBuV)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        auto o = Open<SpectrumView>("s.spc", Spectrum("0"));
        std::string error;
        ASSERT_TRUE(o.view->ApplyOption("units", c.units, &error)) << error;
        RecordingCanvas dc;
        o.view->OnDraw(dc);
        EXPECT_FLOAT_EQ(o.view->Floor(), c.floor);
        EXPECT_FLOAT_EQ(o.view->Ceiling(), c.ceiling);
        EXPECT_FLOAT_EQ(o.view->Graph()->YAxis()->Minimum(), c.floor);
        EXPECT_FLOAT_EQ(o.view->Graph()->YAxis()->Maximum(), c.ceiling);
        EXPECT_FLOAT_EQ(o.view->CursorLevel(), c.cursor);
        EXPECT_NE(dc.FindText(c.cursorText), nullptr);
        EXPECT_NE(dc.FindText(c.title), nullptr);
        // The cursor's level line is drawn at its converted level, inside the plot.
        const views::GraphAxis* y = o.view->Graph()->YAxis();
        int levelLines = 0;
        const auto& calls = dc.Calls();
        for (size_t i = 0; i + 1 < calls.size(); ++i)
            if (calls[i].op == "MoveTo" && calls[i + 1].op == "LineTo" &&
                calls[i].color == platform::Rgb(0, 0, 255) && calls[i].args[1] == calls[i + 1].args[1] &&
                calls[i].args[1] == y->YToDrawing(c.cursor))
                ++levelLines;
        EXPECT_EQ(levelLines, 1);
        // Switching back converts the range chosen so far, not the file's again.
        ASSERT_TRUE(o.view->ApplyOption("units", "dBm", &error));
        EXPECT_FLOAT_EQ(o.view->Floor(), -80);
        EXPECT_FLOAT_EQ(o.view->Ceiling(), -10);
    }
}

// A file without a cursor shows neither the cursor lines nor a table of zeros.
TEST_F(SpectrumTest, NoCursorWithoutOneInTheFile) {
    std::string text = Spectrum("0");
    for (const char* line : {"CursorX\t-455\r\n", "CursorY\t1200000\r\n"})
        text.erase(text.find(line), std::string(line).size());
    auto o = Open<SpectrumView>("s.spc", text);
    RecordingCanvas dc;
    o.view->OnDraw(dc);
    EXPECT_FALSE(o.view->HasCursor());
    EXPECT_EQ(dc.FindText("CURSOR POSITION"), nullptr);
    EXPECT_EQ(dc.FindText("0.00"), nullptr);
    for (const DrawCall& d : dc.Calls())
        EXPECT_FALSE(d.op == "LineTo" && (d.color == platform::Rgb(153, 0, 204))) << "a cursor line";
    // The same for a cursor frequency outside the spectrum (0 MHz).
    auto zero = Open<SpectrumView>("z.spc", Spectrum("0").replace(Spectrum("0").find("1200000"), 7, "0"));
    RecordingCanvas dz;
    zero.view->OnDraw(dz);
    EXPECT_FALSE(zero.view->HasCursor());
    EXPECT_EQ(dz.FindText("CURSOR POSITION"), nullptr);
}

// Normalised, a level that follows its reference exactly is a flat line at 0 dB: it gets an axis
// of one unit either side, the curve and the reference line, not an empty box.
TEST_F(SpectrumTest, NormalisedFlatDifferenceGetsAOneUnitAxis) {
    std::string s =
        "Table\t3\r\nStartFreq\t950\r\nStopFreq\t2150\r\nType\t2\r\nUnits\tdBm\r\n"
        "Column\tType\tLength\tPlaces\r\nLEVEL\tLevel\t2\t1\r\nREF\tLevel\t2\t1\r\n\r\n"
        "LEVEL\tREF\r\n";
    for (int r = 0; r < 12; ++r) s += std::to_string(-60 + r) + ".0\t" + std::to_string(-60 + r) + ".0\r\n";
    auto o = Open<SpectrumView>("s.spc", s);
    RecordingCanvas dc;
    o.view->OnDraw(dc);
    EXPECT_EQ(o.view->ScreenMode(), 3);
    ASSERT_NE(o.view->Graph()->YAxis(), nullptr);
    EXPECT_FLOAT_EQ(o.view->Graph()->YAxis()->Minimum(), -1);
    EXPECT_FLOAT_EQ(o.view->Graph()->YAxis()->Maximum(), 1);
    EXPECT_EQ(o.view->Graph()->SeriesCount(), 2);
    EXPECT_NE(dc.FindText("Power (dB)"), nullptr);
    EXPECT_NE(dc.FindText("0.0"), nullptr);
}

}  // namespace
