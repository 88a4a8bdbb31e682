/*
 * Tests for comparing a second measurement file with the one a view shows. CompareTraces lines the
 * second trace up with the first trace's frequencies. It reports the common span, whether spans
 * and steps differ, the second's levels, the difference first minus second, the channels found in
 * one file only, or an error string when it refuses. CompareLegend turns that result into legend
 * lines. The view tests open a table file, write the second file into the fixture directory and
 * set "compare" and then "difference" through ApplyOption. They draw onto a RecordingCanvas and
 * inspect series, axis ranges, text and filled rectangles; "compare off" removes the overlay
 * again.
 */
#include "viewer/views/compare.h"

#include <gtest/gtest.h>

#include "table/file_helpers.h"
#include "view_test_util.h"
#include "viewer/views/ca_spectrum_view.h"
#include "viewer/views/cable_test_view.h"
#include "viewer/views/spectrum_view.h"
#include "viewer/views/sweep_view.h"

namespace {

using platform::RecordingCanvas;
using views::CompareLegend;
using views::CompareTraces;
using views::Comparison;
using views::GraphPoint;
using views::LegendLine;
using views::Trace;
using namespace viewtest;

// Marks a level that was not measured: the tests expect it to pass through unchanged as the
// second's level and as the difference, never to be subtracted.
constexpr double kGap = -1e20;

// Point i lies at start + step * i, so Make("A.SPC", 950, 10, five levels) spans 950 to 990. A
// negative step gives descending frequencies. The default kind and units are the ones the refusal
// cases change to provoke an error.
Trace Make(const char* name, double start, double step, std::vector<double> levels,
           const char* kind = "a satellite spectrum", const char* units = "dBm") {
    Trace t;
    t.kind = kind;
    t.units = units;
    t.fileName = name;
    t.fileDate = "01/12/2026 10:00";
    for (size_t i = 0; i < levels.size(); ++i)
        t.points.push_back({start + step * static_cast<double>(i), levels[i]});
    return t;
}

// Flattens points to pairs so EXPECT_EQ can compare whole vectors and print both on failure.
std::vector<std::pair<double, double>> Pairs(const std::vector<GraphPoint>& pts) {
    std::vector<std::pair<double, double>> out;
    for (const GraphPoint& p : pts) out.emplace_back(p.x, p.y);
    return out;
}

using P = std::vector<std::pair<double, double>>;

// The first trace is 950 to 990 in steps of 10, and every difference is first minus second: at 950
// on the same grid, -60 - (-61) = 1. In "twice the step", 960 lies midway between 950 and 970 and
// takes 950's -65, so the difference is -50 - (-65) = 15. In "shifted grid", 950 falls below the
// second's start of 955 and is dropped, and 960 takes 955's -70, giving 20.
TEST(CompareTraces, CommonSpanNearestFrequencyAndDifference) {
    const Trace first = Make("A.SPC", 950, 10, {-60, -50, -40, -30, -20});
    struct Case {
        const char* what;
        Trace second;
        double low, high;
        bool spansDiffer, stepsDiffer;
        P second_, difference;
    };
    // low and high are the overlap of the two spans; spansDiffer and stepsDiffer are expected true
    // whenever the second's start, end or step differs from the first's.
    const Case cases[] = {
        {"same grid",
         Make("B.SPC", 950, 10, {-61, -52, -43, -34, -25}),
         950,
         990,
         false,
         false,
         {{950, -61}, {960, -52}, {970, -43}, {980, -34}, {990, -25}},
         {{950, 1}, {960, 2}, {970, 3}, {980, 4}, {990, 5}}},
        // Half a step up: each first point lies midway, and the lower neighbour is taken.
        {"shifted grid",
         Make("B.SPC", 955, 10, {-70, -60, -50, -40, -30}),
         955,
         990,
         true,
         false,
         {{960, -70}, {970, -60}, {980, -50}, {990, -40}},
         {{960, 20}, {970, 20}, {980, 20}, {990, 20}}},
        {"twice the step",
         Make("B.SPC", 950, 20, {-65, -45, -25}),
         950,
         990,
         false,
         true,
         {{950, -65}, {960, -65}, {970, -45}, {980, -45}, {990, -25}},
         {{950, 5}, {960, 15}, {970, 5}, {980, 15}, {990, 5}}},
        // Wider on both ends with a finer step: only the first's own points are compared.
        {"wider and finer",
         Make("B.SPC", 900, 4, {-1,  -2,  -3,  -4,  -5,  -6,  -7,  -8,  -9,  -10, -11, -12, -13, -14, -15,
                                -16, -17, -18, -19, -20, -21, -22, -23, -24, -25, -26, -27, -28, -29, -30}),
         950,
         990,
         true,
         true,
         // 950 lies between 948 (-13) and 952 (-14) and takes the lower; 960 is 960 (-16) exactly.
         {{950, -13}, {960, -16}, {970, -18}, {980, -21}, {990, -23}},
         {{950, -47}, {960, -34}, {970, -22}, {980, -9}, {990, 3}}},
        {"a level not measured",
         Make("B.SPC", 950, 10, {-61, kGap, -43, -34, -25}),
         950,
         990,
         false,
         false,
         {{950, -61}, {960, kGap}, {970, -43}, {980, -34}, {990, -25}},
         {{950, 1}, {960, kGap}, {970, 3}, {980, 4}, {990, 5}}},
        // Touching at the last point: one frequency in common is still a comparison.
        {"one point in common",
         Make("B.SPC", 990, 10, {-21, -22}),
         990,
         990,
         true,
         false,
         {{990, -21}},
         {{990, 1}}},
    };
    for (const Case& c : cases) {
        // Names the failing case in every assertion message below.
        SCOPED_TRACE(c.what);
        Comparison r = CompareTraces(first, c.second);
        // ASSERT stops this case on refusal and prints the reason, rather than comparing empty
        // vectors.
        ASSERT_TRUE(r.Ok()) << r.error;
        EXPECT_DOUBLE_EQ(r.low, c.low);
        EXPECT_DOUBLE_EQ(r.high, c.high);
        EXPECT_EQ(r.spansDiffer, c.spansDiffer);
        EXPECT_EQ(r.stepsDiffer, c.stepsDiffer);
        EXPECT_EQ(Pairs(r.second), c.second_);
        EXPECT_EQ(Pairs(r.difference), c.difference);
    }
}

// The first trace runs 990, 980, 970; the results still come out ascending, so 970 (-40) pairs
// with the second's -41 for a difference of 1.
TEST(CompareTraces, DownwardFrequenciesAreReadAscending) {
    const Trace first = Make("A.SPC", 990, -10, {-20, -30, -40});
    const Trace second = Make("B.SPC", 970, 10, {-41, -32, -23});
    Comparison r = CompareTraces(first, second);
    ASSERT_TRUE(r.Ok()) << r.error;
    EXPECT_EQ(Pairs(r.second), (P{{970, -41}, {980, -32}, {990, -23}}));
    EXPECT_EQ(Pairs(r.difference), (P{{970, 1}, {980, 2}, {990, 3}}));
}

// Each refusal states both file names, then the reason: no overlap (950 to 970 against 1000 to
// 1010), another kind, other units, or no levels.
TEST(CompareTraces, RefusedWithAReason) {
    const Trace first = Make("A.SPC", 950, 10, {-60, -50, -40});
    struct Case {
        Trace second;
        const char* error;
    };
    const Case cases[] = {
        {Make("B.SPC", 1000, 10, {-60, -50}),
         "cannot compare A.SPC with B.SPC: A.SPC (950.00 to 970.00 MHz) and B.SPC (1000.00 to 1010.00 MHz) "
         "have "
         "no frequency in common"},
        {Make("B.CSPC", 950, 10, {-60}, "a cable/air spectrum"),
         "cannot compare A.SPC with B.CSPC: B.CSPC is not a satellite spectrum"},
        {Make("B.SPC", 950, 10, {-60}, "a satellite spectrum", "dBuV"),
         "cannot compare A.SPC with B.SPC: the levels of A.SPC are in dBm, those of B.SPC in dBuV"},
        {Make("B.SPC", 950, 10, {}), "cannot compare A.SPC with B.SPC: B.SPC holds no levels"},
    };
    for (const Case& c : cases) {
        Comparison r = CompareTraces(first, c.second);
        EXPECT_FALSE(r.Ok());
        EXPECT_EQ(r.error, c.error);
        // A refused comparison leaves the second's levels empty.
        EXPECT_TRUE(r.second.empty());
        // The legend says why, rather than drawing nothing without a word.
        auto legend = CompareLegend(first, c.second, r, false);
        // The legend holds the error alone, with no file lines.
        ASSERT_EQ(legend.size(), 1u);
        EXPECT_EQ(legend[0].text, c.error);
    }
}

// byChannel makes CompareTraces match points by equal frequency rather than by the nearest one;
// the scan's levels are in dBmV.
Trace Channels(const char* name, std::vector<std::pair<double, double>> channels) {
    Trace t;
    t.kind = "a channel scan";
    t.units = "dBmV";
    t.fileName = name;
    t.fileDate = "01/12/2026 10:00";
    t.byChannel = true;
    for (const auto& [f, l] : channels) t.points.push_back({f, l});
    return t;
}

// Channels meet only at the same frequency: a neighbour a few tens of kHz off is another channel.
TEST(CompareTraces, ChannelsMatchedByFrequencyOnly) {
    const Trace first = Channels("A.CCSF", {{55.25, -10}, {61.25, -8}, {67.25, kGap}, {77.25, -5}});
    const Trace second =
        Channels("B.CCSF", {{55.25, -11}, {61.25, -10}, {67.25, -7}, {77.30, -4}, {83.25, -6}});
    Comparison r = CompareTraces(first, second);
    ASSERT_TRUE(r.Ok()) << r.error;
    // 77.25 has no partner, since 77.30 is a different channel, so the second's level there is the
    // gap mark.
    EXPECT_EQ(Pairs(r.second), (P{{55.25, -11}, {61.25, -10}, {67.25, -7}, {77.25, kGap}}));
    // A gap on either side gives a gap difference: at 67.25 the first is unmeasured, at 77.25 the
    // second is missing.
    EXPECT_EQ(Pairs(r.difference), (P{{55.25, 1}, {61.25, 2}, {67.25, kGap}, {77.25, kGap}}));
    // The second's unmatched channels are kept apart for drawing, in ascending order.
    EXPECT_EQ(Pairs(r.secondOnly), (P{{77.30, -4}, {83.25, -6}}));
    EXPECT_EQ(r.onlyFirst, 1);
    // The span is that of the matched channels, 55.25 to 67.25, not of all channels.
    EXPECT_DOUBLE_EQ(r.low, 55.25);
    EXPECT_DOUBLE_EQ(r.high, 67.25);
    EXPECT_FALSE(r.spansDiffer || r.stepsDiffer);
    auto legend = CompareLegend(first, second, r, false);
    // Two file lines, then the one-file-only note.
    ASSERT_EQ(legend.size(), 3u);
    EXPECT_EQ(legend[2].text,
              "Channels in one file only (not compared): 1 channel of A.CCSF, 2 channels of B.CCSF");

    // The same channels on both sides: no note.
    const Trace same = Channels("C.CCSF", {{55.25, -9}, {61.25, -9}, {67.25, -9}, {77.25, -9}});
    // With every channel matched, there is no note, so only the two file lines remain.
    EXPECT_EQ(CompareLegend(first, same, CompareTraces(first, same), false).size(), 2u);
    // A scan of the first's channels and more: only the second file's are counted.
    const Trace more = Channels("D.CCSF", {{49.25, -9}, {55.25, -9}, {61.25, -9}, {67.25, -9}, {77.25, -9}});
    // Here the first file has no unmatched channel, so the note names only D.CCSF; it is still the
    // last line in difference mode.
    EXPECT_EQ(CompareLegend(first, more, CompareTraces(first, more), true).back().text,
              "Channels in one file only (not compared): 1 channel of D.CCSF");

    // 55.30 is not 55.25, so no channel matches and the refusal uses channel wording.
    const Trace none = Channels("E.CCSF", {{55.30, -9}, {91.25, -9}});
    r = CompareTraces(first, none);
    EXPECT_EQ(r.error,
              "cannot compare A.CCSF with E.CCSF: A.CCSF and E.CCSF have no channel frequency in common");
    // A refusal also leaves the unmatched list empty.
    EXPECT_TRUE(r.second.empty() && r.secondOnly.empty());
}

// A file line reads name, two spaces, then date, or the name alone when the date is empty. In
// difference mode the lines become "Difference: first" with the difference swatch and "minus
// second" with none. C.SPC has points at 960 and 980 only, so the common span is 960 to 980 and a
// note says the spans and steps differ.
TEST(CompareLegend, NamesDatesAndTheCommonSpan) {
    Trace first = Make("A.SPC", 950, 10, {-60, -50, -40, -30, -20});
    Trace same = Make("B.SPC", 950, 10, {-60, -50, -40, -30, -20});
    same.fileDate = "02/12/2026 11:30";
    Trace shifted = Make("C.SPC", 960, 20, {-60, -50});
    shifted.fileDate = "";
    struct Case {
        const Trace* second;
        bool difference;
        std::vector<std::pair<std::string, LegendLine::Swatch>> lines;
    };
    const Case cases[] = {
        {&same,
         false,
         {{"A.SPC  01/12/2026 10:00", LegendLine::kFirst}, {"B.SPC  02/12/2026 11:30", LegendLine::kSecond}}},
        {&same,
         true,
         {{"Difference: A.SPC  01/12/2026 10:00", LegendLine::kDifference},
          {"minus B.SPC  02/12/2026 11:30", LegendLine::kNone}}},
        {&shifted,
         false,
         {{"A.SPC  01/12/2026 10:00", LegendLine::kFirst},
          {"C.SPC", LegendLine::kSecond},
          {"Spans and steps differ: compared from 960.00 to 980.00 MHz only, at the nearest frequency",
           LegendLine::kNone}}},
    };
    for (const Case& c : cases) {
        auto legend = CompareLegend(first, *c.second, CompareTraces(first, *c.second), c.difference);
        std::vector<std::pair<std::string, LegendLine::Swatch>> got;
        for (const LegendLine& l : legend) got.emplace_back(l.text, l.swatch);
        EXPECT_EQ(got, c.lines);
    }
}

// Satellite spectra of 12 rows: levels `base` + 2 r (dBm) from `start` to `stop` kHz.
std::string Spectrum(int base, const char* start = "950000", const char* stop = "2150000",
                     const char* date = "2026-12-01") {
    // CRLF-separated header lines, then one LEVEL column. The refusal test below reads the 12 rows
    // as 100 MHz apart from 950000 to 2150000 kHz, so the last lies at 2050 MHz. The levels run
    // base to base + 22.
    std::string s = "Table\t3\r\nStartFreq\t" + std::string(start) + "\r\nStopFreq\t" + stop +
                    "\r\nType\t0\r\nUnits\tdBm\r\nMinPwr\t-800\r\nMaxPwr\t-100\r\nOffset\t0\r\nDate\t" +
                    date +
                    "\r\nTime\t10:00\r\nColumn\tType\tLength\tPlaces\r\nLEVEL\tLevel\t2\t1\r\n\r\nLEVEL\r\n";
    for (int r = 0; r < 12; ++r) s += std::to_string(base + 2 * r) + ".0\r\n";
    return s;
}

// "NAME  DATE 10:00" with the date as the user's locale writes it, as every page header does.
std::string Named(const char* name, const char* date) {
    // table::LocaleDate formats the ISO date the way the header does, so the tests hold in any
    // locale.
    return std::string(name) + "  " + table::LocaleDate(date) + " 10:00";
}

// Registers the spectrum and cable/air spectrum views before each test; ViewFixture supplies Open
// and the file directory dir_.
class CompareViewTest : public ::testing::Test, public ViewFixture {
protected:
    void SetUp() override {
        views::RegisterSpectrumView();
        views::RegisterCaSpectrumView();
    }
};

TEST_F(CompareViewTest, SecondTraceDifferenceAndRemoval) {
    // A.spc holds -60 to -38 dBm and B.spc -65 to -43 dBm, so every difference is 5 dB.
    auto o = Open<views::SpectrumView>("A.spc", Spectrum(-60));
    testutil::WriteFile(dir_.File("B.spc"), Spectrum(-65, "950000", "2150000", "2026-12-02"));
    std::string why;
    ASSERT_TRUE(o.view->ApplyOption("compare", dir_.File("B.spc"), &why)) << why;
    RecordingCanvas dc;
    o.view->OnDraw(dc);
    // With a second file, the graph holds two series: the view's own, then the second in
    // kSecondTraceColour.
    const views::CGraph* g = o.view->Graph();
    ASSERT_EQ(g->SeriesCount(), 2);
    EXPECT_EQ(g->SeriesLineColour(1), views::kSecondTraceColour);
    const views::CGraphSeries* second = o.view->Overlay().SecondSeries();
    ASSERT_EQ(second->Count(), 12);
    EXPECT_DOUBLE_EQ(second->Point(0).y, -65);
    EXPECT_DOUBLE_EQ(second->Point(11).y, -43);
    EXPECT_NE(dc.FindText(Named("A.spc", "2026-12-01")), nullptr);
    EXPECT_NE(dc.FindText(Named("B.spc", "2026-12-02")), nullptr);
    // The readout and markers read the file's own levels.
    EXPECT_DOUBLE_EQ(o.view->Zoom().Data()->Point(11).y, -38);

    // Difference mode replaces both series with the single difference series.
    ASSERT_TRUE(o.view->ApplyOption("difference", "on", &why)) << why;
    RecordingCanvas diff;
    o.view->OnDraw(diff);
    g = o.view->Graph();
    ASSERT_EQ(g->SeriesCount(), 1);
    EXPECT_EQ(g->YAxis()->Title(), "Difference (dB)");
    // Every point 5 dB above the second file: the axis spans 5 +- 1.
    EXPECT_FLOAT_EQ(g->YAxis()->Minimum(), 4);
    EXPECT_FLOAT_EQ(g->YAxis()->Maximum(), 6);
    EXPECT_DOUBLE_EQ(o.view->Zoom().Data()->Point(0).y, 5);
    EXPECT_NE(diff.FindText("Difference: " + Named("A.spc", "2026-12-01")), nullptr);
    EXPECT_NE(diff.FindText("minus " + Named("B.spc", "2026-12-02")), nullptr);

    // Turning compare off restores the single power series and drops the file lines from the
    // drawing.
    ASSERT_TRUE(o.view->ApplyOption("compare", "off", &why)) << why;
    RecordingCanvas plain;
    o.view->OnDraw(plain);
    EXPECT_EQ(o.view->Graph()->SeriesCount(), 1);
    EXPECT_EQ(o.view->Graph()->YAxis()->Title(), "Power (dBm)");
    EXPECT_EQ(plain.FindText(Named("A.spc", "2026-12-01")), nullptr);
}

// C.cspc is a cable/air spectrum table, which a satellite spectrum view refuses. far.spc's 12
// points from 3000 MHz are 500 / 12 = 41.67 MHz apart and end at 3458.33, beyond A.spc's 2050.
// "difference on" is refused while nothing is being compared.
TEST_F(CompareViewTest, ChoicesRefusedWithAReason) {
    auto o = Open<views::SpectrumView>("A.spc", Spectrum(-60));
    testutil::WriteFile(dir_.File("far.spc"), Spectrum(-60, "3000000", "3500000"));
    testutil::WriteFile(dir_.File("B.spc"), Spectrum(-65));
    testutil::WriteFile(dir_.File("C.cspc"), Lines({"Table\t3", "Start Freq\t5400", "Stop Freq\t86000",
                                                    "Units\tdBm", "Column\tType\tLength\tPlaces",
                                                    "Level\tLevel\t2\t1", "", "Level", "-20.0", "-21.0"}));
    struct Case {
        const char* name;
        std::string value;
        const char* error;
    };
    const Case cases[] = {
        {"difference", "on", "there is no second file to subtract: give one to compare with first"},
        {"compare", dir_.File("C.cspc"),
         "cannot compare A.spc with C.cspc: C.cspc is not a satellite spectrum"},
        {"compare", dir_.File("far.spc"),
         "cannot compare A.spc with far.spc: A.spc (950.00 to 2050.00 MHz) and far.spc (3000.00 to 3458.33 "
         "MHz) "
         "have no frequency in common"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(o.view->ApplyOption(c.name, c.value, &why));
        EXPECT_EQ(why, c.error);
    }
    std::string why;
    // A missing file is refused with a message naming it.
    EXPECT_FALSE(o.view->ApplyOption("compare", dir_.File("missing.spc"), &why));
    EXPECT_NE(why.find("missing.spc"), std::string::npos) << why;
    // A refused second file keeps the comparison shown before.
    ASSERT_TRUE(o.view->ApplyOption("compare", dir_.File("B.spc"), &why)) << why;
    // The refused C.cspc leaves the accepted B.spc overlay in place.
    EXPECT_FALSE(o.view->ApplyOption("compare", dir_.File("C.cspc"), &why));
    EXPECT_TRUE(o.view->Overlay().Active());
    EXPECT_FALSE(o.view->ApplyOption("difference", "maybe", &why));
    EXPECT_EQ(why, "--difference takes on or off, not \"maybe\"");
}

TEST_F(CompareViewTest, CableSpectraCompareInTheViewsUnits) {
    // Six rows with levels base to base + 5, in the given units; the test expects their x values
    // to run from 54 to 59.
    auto cable = [](const char* units, int base) {
        std::string s = "Table\t3\r\nStart Freq\t5400\r\nStop Freq\t6000\r\nScreen Mode\t0\r\nUnits\t" +
                        std::string(units) +
                        "\r\nColumn\tType\tLength\tPlaces\r\nLevel\tLevel\t2\t1\r\n\r\nLevel\r\n";
        for (int r = 0; r < 6; ++r) s += std::to_string(base + r) + ".0\r\n";
        return s;
    };
    auto o = Open<views::CaSpectrumView>("A.cspc", cable("dBmV", 10));
    // The same levels measured in dBuV are 60 dB higher: read in the view's dBmV they match.
    testutil::WriteFile(dir_.File("B.cspc"), cable("dBuV", 70));
    std::string why;
    ASSERT_TRUE(o.view->ApplyOption("compare", dir_.File("B.cspc"), &why)) << why;
    ASSERT_TRUE(o.view->ApplyOption("difference", "on", &why)) << why;
    RecordingCanvas dc;
    o.view->OnDraw(dc);
    const views::CGraphSeries* d = o.view->Overlay().DifferenceSeries();
    ASSERT_EQ(d->Count(), 6);
    EXPECT_NEAR(d->Point(0).y, 0, 1e-4);
    EXPECT_NEAR(d->Point(5).y, 0, 1e-4);
    EXPECT_FLOAT_EQ(d->Point(0).x, 54);
    EXPECT_FLOAT_EQ(d->Point(5).x, 59);
}

// A channel scan of `rows` "Chan\tFreq\tLevel\tCh Type\tP/F" in dBmV.
std::string Scan(const char* date, std::initializer_list<const char*> rows) {
    std::string s = std::string("Table\t3\r\nUnits\tdBmV\r\nDate\t") + date +
                    "\r\nTime\t10:00\r\nColumn\tType\tLength\tPlaces\r\nChan\tUint\t2\t0\r\n"
                    "Freq\tUint\t4\t2\r\nLevel\tLevel\t2\t1\r\nCh Type\tUint\t1\t0\r\nP/F\tUint\t1\t0\r\n"
                    "\r\nChan\tFreq\tLevel\tCh Type\tP/F\r\n";
    for (const char* r : rows) s += std::string(r) + "\r\n";
    return s;
}

// FillRect calls of one colour in drawing order. The tests read their args as left, top, right,
// bottom, where a larger top lies lower.
std::vector<std::vector<int>> RectsIn(const RecordingCanvas& dc, platform::Color c) {
    std::vector<std::vector<int>> out;
    for (const platform::DrawCall& call : dc.Calls("FillRect"))
        if (call.color == c) out.push_back(call.args);
    return out;
}

using OpenedCable = viewtest::OpenedDoc<views::CableTestView>;

// Registers the spectrum, sweep and cable-test views. OpenCable writes the file, opens it into a
// TblFileDoc, builds a CableTestView with the fixture's prompter and directory, then runs
// OnInitialUpdate as a shell would.
class CompareKindsTest : public ::testing::Test, public ViewFixture {
protected:
    void SetUp() override {
        views::RegisterSpectrumView();
        views::RegisterSweepView();
        views::RegisterCableTestView();
    }
    OpenedCable OpenCable(const std::string& name, const std::string& text) {
        testutil::WriteFile(dir_.File(name), text);
        OpenedCable o;
        o.doc = std::make_unique<table::TblFileDoc>(&prompter_);
        // EXPECT rather than ASSERT, because ASSERT cannot return from a function that returns a
        // value.
        EXPECT_TRUE(o.doc->OnOpenDocument(dir_.File(name)));
        o.view = std::make_unique<views::CableTestView>(*o.doc,
                                                        shell::ViewContext{&prompter_, nullptr, dir_.Path()});
        o.view->OnInitialUpdate();
        return o;
    }
};

// A.ccsf has no level at 67.25 ("Under"). B.ccsf lacks 77.25 and has 77.30 instead, so each file
// has one channel the other lacks.
TEST_F(CompareKindsTest, ChannelScansBarBesideBarAndTheirDifference) {
    auto o = Open<views::SweepView>("A.ccsf",
                                    Scan("2026-12-01", {"2\t55.25\t-10.0\t0\t1", "3\t61.25\t-8.0\t0\t1",
                                                        "4\t67.25\tUnder\t0\t0", "5\t77.25\t-5.0\t0\t1"}));
    testutil::WriteFile(dir_.File("B.ccsf"),
                        Scan("2026-12-02", {"2\t55.25\t-11.0\t0\t1", "3\t61.25\t-10.0\t0\t1",
                                            "4\t67.25\t-7.0\t0\t1", "6\t77.30\t-4.0\t0\t1"}));
    std::string why;
    // The sweep view starts in its non-graph mode, and choosing a file to compare switches it to
    // the graph.
    ASSERT_FALSE(o.view->GraphMode());
    ASSERT_TRUE(o.view->ApplyOption("compare", dir_.File("B.ccsf"), &why)) << why;
    // The comparison is drawn on the graph, so the view shows it.
    EXPECT_TRUE(o.view->GraphMode());
    RecordingCanvas dc;
    o.view->OnDraw(dc);
    EXPECT_NE(dc.FindText(Named("A.ccsf", "2026-12-01")), nullptr);
    EXPECT_NE(dc.FindText(Named("B.ccsf", "2026-12-02")), nullptr);
    EXPECT_NE(
        dc.FindText("Channels in one file only (not compared): 1 channel of A.ccsf, 1 channel of B.ccsf"),
        nullptr);
    EXPECT_NE(dc.FindText("Level (dBmV)"), nullptr);
    // Each channel's place split in two: this scan's bar on the left, the second's on the right
    // (none at 77.25 MHz, which the second lacks), and the second's own channel at 77.30 MHz.
    const auto first = RectsIn(dc, platform::Rgb(240, 200, 0));
    const auto second = RectsIn(dc, views::kSecondBarColour);
    // The legend's swatch is the last of the second colour.
    ASSERT_EQ(second.size(), 5u);
    // 55.25, 61.25 and 77.25 MHz (67.25 has no level), then the legend's swatch: the pass colour.
    ASSERT_EQ(first.size(), 4u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The second's left edge is the first's right edge.
        EXPECT_EQ(second[i][0], first[i][2]);  // side by side
        EXPECT_EQ(second[i][3], first[i][3]);  // on the same floor
    }
    // Lower levels stand lower: -11 below -10, -10 below -8, -7 above the first's -8.
    EXPECT_GT(second[0][1], first[0][1]);
    EXPECT_GT(second[1][1], first[1][1]);
    EXPECT_LT(second[2][1], first[1][1]);
    // second[3] is B's own 77.30 bar, and first[2] is A's 77.25 bar.
    EXPECT_GT(second[3][0], first[2][0]);  // 77.30 MHz, right of 77.25

    ASSERT_TRUE(o.view->ApplyOption("difference", "on", &why)) << why;
    RecordingCanvas diff;
    o.view->OnDraw(diff);
    EXPECT_NE(diff.FindText("Difference (dB)"), nullptr);
    EXPECT_NE(diff.FindText("Difference: " + Named("A.ccsf", "2026-12-01")), nullptr);
    // The readout and the markers read the differences, channel by channel, gaps where either
    // scan has no level.
    const views::CGraphSeries* d = o.view->Zoom().Data();
    ASSERT_EQ(d->Count(), 4);
    // 55.25: -10 - (-11) = 1; 61.25: -8 - (-10) = 2; gaps where A has no level (67.25) or B has no
    // channel (77.25).
    const double want[4][2] = {{55.25, 1}, {61.25, 2}, {67.25, kGap}, {77.25, kGap}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(d->Point(i).x, want[i][0]);
        EXPECT_DOUBLE_EQ(d->Point(i).y, want[i][1]);
    }
    // Two bars, standing on 0 dB: +1 shorter than +2.
    const auto bars = RectsIn(diff, views::kDifferenceColour);
    // Gaps draw no bar, so only the 1 and 2 dB bars remain, plus the swatch.
    ASSERT_EQ(bars.size(), 3u);  // and the legend's swatch
    EXPECT_EQ(bars[0][3], bars[1][3]);
    // Both bars share a floor, so the taller +2 bar has the smaller top.
    EXPECT_GT(bars[0][1], bars[1][1]);
    EXPECT_TRUE(RectsIn(diff, views::kSecondBarColour).empty());

    ASSERT_TRUE(o.view->ApplyOption("compare", "off", &why)) << why;
    RecordingCanvas plain;
    o.view->OnDraw(plain);
    EXPECT_EQ(plain.FindText(Named("A.ccsf", "2026-12-01")), nullptr);
    // With compare off, no bar of the second colour is drawn.
    EXPECT_TRUE(RectsIn(plain, views::kSecondBarColour).empty());
}

// Cable tests of one or two bands, 10 to 50 MHz (four points 10 MHz apart) and 100 to 500 MHz.
std::string Cable(const char* date, std::initializer_list<const char*> rows, bool twoBands = false) {
    // Each row is BAND1 and REF1, followed by BAND2 and REF2 when two bands are used; the header
    // declares the matching columns.
    std::string s = std::string("Table\t3\r\nStartFreq\t10000\r\nStopFreq\t50000\r\n") +
                    (twoBands ? "Band2Used\t1\r\nBand2Start\t100000\r\nBand2Stop\t500000\r\n" : "") +
                    "Units\tdBm\r\nDate\t" + date + "\r\nTime\t10:00\r\nColumn\tType\tLength\tPlaces\r\n" +
                    "BAND1\tLevel\t2\t1\r\nREF1\tLevel\t2\t1\r\n" +
                    (twoBands ? "BAND2\tLevel\t2\t1\r\nREF2\tLevel\t2\t1\r\n\r\nBAND1\tREF1\tBAND2\tREF2\r\n"
                              : "\r\nBAND1\tREF1\r\n");
    for (const char* r : rows) s += std::string(r) + "\r\n";
    return s;
}

// Reads a graph series into pairs, as Pairs does for traces.
std::vector<std::pair<double, double>> PointsOf(const views::CGraphSeries* s) {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < s->Count(); ++i) out.emplace_back(s->Point(i).x, s->Point(i).y);
    return out;
}

// A.cbl has two bands and B.cbl only one. Band 1 losses are A -2, -3, -4, -5 and B -1, -1, -2, -6,
// both at 10, 20, 30 and 40 MHz. The differences are therefore -1, -2, -2 and 1.
TEST_F(CompareKindsTest, CableTestsBandByBandAsShown) {
    auto o = OpenCable("A.cbl", Cable("2026-12-01",
                                      {"-12.0\t-10.0\t-20.0\t-10.0", "-13.0\t-10.0\t-21.0\t-10.0",
                                       "-14.0\t-10.0\t-22.0\t-10.0", "-15.0\t-10.0\t-23.0\t-10.0"},
                                      true));
    testutil::WriteFile(dir_.File("B.cbl"), Cable("2026-12-02", {"-11.0\t-10.0", "-11.0\t-10.0",
                                                                 "-12.0\t-10.0", "-16.0\t-10.0"}));
    std::string why;
    ASSERT_TRUE(o.view->ApplyOption("compare", dir_.File("B.cbl"), &why)) << why;
    RecordingCanvas dc;
    o.view->OnDraw(dc);
    // The loss (level minus reference) of each, at the same four frequencies.
    EXPECT_EQ(PointsOf(o.view->Overlay().SecondSeries(0)), (P{{10, -1}, {20, -1}, {30, -2}, {40, -6}}));
    EXPECT_EQ(PointsOf(o.view->Overlay().DifferenceSeries(0)), (P{{10, -1}, {20, -2}, {30, -2}, {40, 1}}));
    const views::CGraph* g = o.view->Graph(0);
    // The band's loss against the second's: no smoothed curve or trend line while comparing.
    ASSERT_EQ(g->SeriesCount(), 2);
    EXPECT_EQ(g->SeriesLineColour(1), views::kSecondTraceColour);
    // The axis holds both losses: -6 to -1 dB.
    EXPECT_FLOAT_EQ(g->YAxis()->Minimum(), -6);
    EXPECT_FLOAT_EQ(g->YAxis()->Maximum(), -1);
    EXPECT_NE(dc.FindText(Named("A.cbl", "2026-12-01")), nullptr);
    EXPECT_NE(dc.FindText(Named("B.cbl", "2026-12-02")), nullptr);
    // The second band, which B.cbl lacks, says so in its own legend
    EXPECT_NE(dc.FindText("cannot compare A.cbl with B.cbl: B.cbl holds no levels"), nullptr);
    // and draws its own loss, smoothed loss and trend.
    EXPECT_EQ(o.view->Graph(1)->SeriesCount(), 3);

    // In "Raw data" both show their measured levels, in the view's units.
    ASSERT_TRUE(o.view->ApplyOption("mode", "raw", &why)) << why;
    ASSERT_TRUE(o.view->ApplyOption("units", "dBmV", &why)) << why;
    o.view->OnDraw(dc);
    const auto raw = PointsOf(o.view->Overlay().SecondSeries(0));
    ASSERT_EQ(raw.size(), 4u);
    EXPECT_NEAR(raw[0].second, -11 + 48.75, 1e-4);
    EXPECT_NEAR(raw[3].second, -16 + 48.75, 1e-4);
    EXPECT_EQ(o.view->Graph(0)->SeriesCount(), 2);  // no reference curve

    // The difference is again taken on the losses. They span -2 to +1, a spread of 3, so a
    // twentieth (0.15) widens each end, to -2.15 and 1.15.
    ASSERT_TRUE(o.view->ApplyOption("mode", "analysis", &why)) << why;
    ASSERT_TRUE(o.view->ApplyOption("difference", "on", &why)) << why;
    o.view->OnDraw(dc);
    g = o.view->Graph(0);
    ASSERT_EQ(g->SeriesCount(), 1);
    EXPECT_EQ(g->YAxis()->Title(), "Difference (dB)");
    // -2 to +1, widened by a twentieth of the spread either side.
    EXPECT_FLOAT_EQ(g->YAxis()->Minimum(), -2.15f);
    EXPECT_FLOAT_EQ(g->YAxis()->Maximum(), 1.15f);
    EXPECT_DOUBLE_EQ(o.view->Zoom(0).Data()->Point(3).y, 1);
}

// Each view accepts only a file of its own kind, and a refusal leaves it with no overlay.
TEST_F(CompareKindsTest, AnotherKindIsRefusedWithTheReason) {
    auto scan = Open<views::SweepView>("A.ccsf", Scan("2026-12-01", {"2\t55.25\t-10.0\t0\t1"}));
    auto cable = OpenCable("A.cbl", Cable("2026-12-01", {"-12.0\t-10.0", "-13.0\t-10.0"}));
    testutil::WriteFile(dir_.File("S.spc"), Spectrum(-60));
    std::string why;
    EXPECT_FALSE(scan.view->ApplyOption("compare", dir_.File("A.cbl"), &why));
    EXPECT_EQ(why, "cannot compare A.ccsf with A.cbl: A.cbl is not a channel scan");
    EXPECT_FALSE(cable.view->ApplyOption("compare", dir_.File("S.spc"), &why));
    EXPECT_EQ(why, "cannot compare A.cbl with S.spc: S.spc is not a cable test");
    EXPECT_FALSE(cable.view->ApplyOption("compare", dir_.File("A.ccsf"), &why));
    EXPECT_EQ(why, "cannot compare A.cbl with A.ccsf: A.ccsf is not a cable test");
    EXPECT_FALSE(scan.view->Overlay().Active());
    EXPECT_FALSE(cable.view->Overlay().Active());
}

// Options that leave the frequencies as they are keep the zoomed range; the graph is built anew.
TEST_F(CompareKindsTest, PropertiesKeepTheZoomedRange) {
    ScriptedDialogs dialogs;
    dialogs.spc = [](views::SpcPropDlg& dlg) { dlg.units = 2; };
    auto o = Open<views::SpectrumView>("A.spc", Spectrum(-60));
    RecordingCanvas dc;
    o.view->OnDraw(dc);
    o.view->Zoom().ZoomTo(1150, 1650);
    o.view->Properties();
    o.view->OnDraw(dc);
    EXPECT_DOUBLE_EQ(o.view->Zoom().Low(), 1150);
    EXPECT_DOUBLE_EQ(o.view->Zoom().High(), 1650);
    EXPECT_EQ(o.doc->Table()->DisplayUnits(), table::LevelUnits::dBuV);
}

}  // namespace
