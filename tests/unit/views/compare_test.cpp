#include "viewer/views/compare.h"

#include <gtest/gtest.h>

#include "table/file_helpers.h"
#include "view_test_util.h"
#include "viewer/views/ca_spectrum_view.h"
#include "viewer/views/spectrum_view.h"

namespace {

using platform::RecordingCanvas;
using views::CompareLegend;
using views::CompareTraces;
using views::Comparison;
using views::GraphPoint;
using views::LegendLine;
using views::Trace;
using namespace viewtest;

constexpr double kGap = -1e20;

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

std::vector<std::pair<double, double>> Pairs(const std::vector<GraphPoint>& pts) {
    std::vector<std::pair<double, double>> out;
    for (const GraphPoint& p : pts) out.emplace_back(p.x, p.y);
    return out;
}

using P = std::vector<std::pair<double, double>>;

TEST(CompareTraces, CommonSpanNearestFrequencyAndDifference) {
    const Trace first = Make("A.SPC", 950, 10, {-60, -50, -40, -30, -20});
    struct Case {
        const char* what;
        Trace second;
        double low, high;
        bool spansDiffer, stepsDiffer;
        P second_, difference;
    };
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
        SCOPED_TRACE(c.what);
        Comparison r = CompareTraces(first, c.second);
        ASSERT_TRUE(r.Ok()) << r.error;
        EXPECT_DOUBLE_EQ(r.low, c.low);
        EXPECT_DOUBLE_EQ(r.high, c.high);
        EXPECT_EQ(r.spansDiffer, c.spansDiffer);
        EXPECT_EQ(r.stepsDiffer, c.stepsDiffer);
        EXPECT_EQ(Pairs(r.second), c.second_);
        EXPECT_EQ(Pairs(r.difference), c.difference);
    }
}

TEST(CompareTraces, DownwardFrequenciesAreReadAscending) {
    const Trace first = Make("A.SPC", 990, -10, {-20, -30, -40});
    const Trace second = Make("B.SPC", 970, 10, {-41, -32, -23});
    Comparison r = CompareTraces(first, second);
    ASSERT_TRUE(r.Ok()) << r.error;
    EXPECT_EQ(Pairs(r.second), (P{{970, -41}, {980, -32}, {990, -23}}));
    EXPECT_EQ(Pairs(r.difference), (P{{970, 1}, {980, 2}, {990, 3}}));
}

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
        EXPECT_TRUE(r.second.empty());
        // The legend says why, rather than drawing nothing without a word.
        auto legend = CompareLegend(first, c.second, r, false);
        ASSERT_EQ(legend.size(), 1u);
        EXPECT_EQ(legend[0].text, c.error);
    }
}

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
    std::string s = "Table\t3\r\nStartFreq\t" + std::string(start) + "\r\nStopFreq\t" + stop +
                    "\r\nType\t0\r\nUnits\tdBm\r\nMinPwr\t-800\r\nMaxPwr\t-100\r\nOffset\t0\r\nDate\t" +
                    date +
                    "\r\nTime\t10:00\r\nColumn\tType\tLength\tPlaces\r\nLEVEL\tLevel\t2\t1\r\n\r\nLEVEL\r\n";
    for (int r = 0; r < 12; ++r) s += std::to_string(base + 2 * r) + ".0\r\n";
    return s;
}

// "NAME  DATE 10:00" with the date as the user's locale writes it, as every page header does.
std::string Named(const char* name, const char* date) {
    return std::string(name) + "  " + table::LocaleDate(date) + " 10:00";
}

class CompareViewTest : public ::testing::Test, public ViewFixture {
protected:
    void SetUp() override {
        views::RegisterSpectrumView();
        views::RegisterCaSpectrumView();
    }
};

TEST_F(CompareViewTest, SecondTraceDifferenceAndRemoval) {
    auto o = Open<views::SpectrumView>("A.spc", Spectrum(-60));
    testutil::WriteFile(dir_.File("B.spc"), Spectrum(-65, "950000", "2150000", "2026-12-02"));
    std::string why;
    ASSERT_TRUE(o.view->ApplyOption("compare", dir_.File("B.spc"), &why)) << why;
    RecordingCanvas dc;
    o.view->OnDraw(dc);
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

    ASSERT_TRUE(o.view->ApplyOption("compare", "off", &why)) << why;
    RecordingCanvas plain;
    o.view->OnDraw(plain);
    EXPECT_EQ(o.view->Graph()->SeriesCount(), 1);
    EXPECT_EQ(o.view->Graph()->YAxis()->Title(), "Power (dBm)");
    EXPECT_EQ(plain.FindText(Named("A.spc", "2026-12-01")), nullptr);
}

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
    EXPECT_FALSE(o.view->ApplyOption("compare", dir_.File("missing.spc"), &why));
    EXPECT_NE(why.find("missing.spc"), std::string::npos) << why;
    // A refused second file keeps the comparison shown before.
    ASSERT_TRUE(o.view->ApplyOption("compare", dir_.File("B.spc"), &why)) << why;
    EXPECT_FALSE(o.view->ApplyOption("compare", dir_.File("C.cspc"), &why));
    EXPECT_TRUE(o.view->Overlay().Active());
    EXPECT_FALSE(o.view->ApplyOption("difference", "maybe", &why));
    EXPECT_EQ(why, "--difference takes on or off, not \"maybe\"");
}

TEST_F(CompareViewTest, CableSpectraCompareInTheViewsUnits) {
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

}  // namespace
