/*
 * Checks the cable-analysis helpers: picking one field of a comma-separated header value, turning
 * decimal text into a clamped scaled integer, choosing the cable verdict from a table's headers,
 * and collecting one band's analysis record. It also checks the curve helpers for difference,
 * moving average and least-squares trend. The header tests build a one-column table with
 * viewtest::TableText and read it with TblFile before calling the function under test. Each
 * table-driven test streams the failing case's input after the assertion so the case names itself.
 */
#include "viewer/views/cable_analysis.h"

#include <gtest/gtest.h>

#include "table/tbl_file.h"
#include "views_test_util.h"

namespace {

using views::Curve;

// An index past the last field returns the last field, so a header with a single value serves
// every band. An empty field, or empty text, gives "".
TEST(CableAnalysis, CommaFieldGivesLaterBandsTheLastField) {
    struct Case {
        const char* text;
        int k;
        const char* field;
    };
    // "a,,c" at 1 gives the empty middle field rather than skipping to "c", and "pass" comes back
    // in lower case exactly as written.
    const Case cases[] = {{"1.2,3.4,6.1", 0, "1.2"}, {"1.2,3.4,6.1", 1, "3.4"},
                          {"1.2,3.4,6.1", 2, "6.1"}, {"1.2,3.4,6.1", 3, "6.1"},
                          {"1.5", 2, "1.5"},         {"a,b", 5, "b"},
                          {"a,,c", 1, ""},           {"", 1, ""},
                          {"PASS,pass", 1, "pass"}};
    for (const Case& c : cases) EXPECT_EQ(views::CommaField(c.text, c.k), c.field) << c.text << " " << c.k;
}

// Values are scaled by ten to the power of decimals. Missing digits are padded ("12" gives 120)
// and extra ones are cut toward zero ("-2.05" is -20.5, cut to -20).
TEST(CableAnalysis, ScaledFieldCutsOrPadsTheDecimals) {
    struct Case {
        const char* text;
        int decimals;
        int value;
    };
    // Results clamp to the 16-bit range: 99999 gives 32767, and "-4000" at one decimal (-40000)
    // gives -32768. Empty text gives 0.
    const Case cases[] = {{"12.34", 1, 123}, {"12", 1, 120},   {"-2.1", 1, -21},    {"-2.05", 1, -20},
                          {"2.", 1, 20},     {"-0.5", 1, -5},  {"", 1, 0},          {"152", 0, 152},
                          {"152.9", 0, 152}, {"1.25", 2, 125}, {"99999", 0, 32767}, {"-4000", 1, -32768}};
    for (const Case& c : cases) EXPECT_EQ(views::ScaledField(c.text, c.decimals), c.value) << c.text;
}

// Builds a table with the given headers, one Level column and one row, then asks for the verdict
// over as many bands as the headers declare. The read must return 0 for the verdict to mean
// anything.
std::string Verdict(const std::vector<std::pair<std::string, std::string>>& headers) {
    table::TblFile t;
    EXPECT_EQ(t.ReadTableText(viewtest::TableText(headers, {{"BAND1", "Level", 2, 1}}, {{"-10.0"}})), 0);
    return views::CableVerdict(t, views::CableBandCount(t));
}

// MaxHump is compared in tenths, so 2.09 scales to 20 like 2.0 and gives no verdict. A Length2 of
// 0 gives no slope.
TEST(CableAnalysis, VerdictOfTheFirstBandThatHasOne) {
    const std::string slope = "Slope = possible device or impairment.";
    const std::string hump = "Hump/dip = possible faulty cable.";
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        std::string verdict;
    };
    const Case cases[] = {
        // 3000 / 190 = 15 is no slope; 3000 / 180 = 16 is.
        {{{"Length", "300"}, {"Length2", "190"}}, ""},
        {{{"Length", "300"}, {"Length2", "180"}}, slope},
        {{{"Length", "300"}, {"Length2", "0"}}, ""},
        {{{"MaxHump", "2.0"}}, ""},
        {{{"MaxHump", "2.1"}}, hump},
        {{{"MaxHump", "2.09"}}, ""},
        {{{"MaxDip", "-2.0"}}, ""},
        {{{"MaxDip", "-2.1"}}, hump},
        // Slope is looked at first within a band.
        {{{"Length", "300"}, {"Length2", "180"}, {"MaxHump", "2.1"}}, slope},
        // Band 0 wins over band 1.
        {{{"Band2Used", "1"}, {"Length", "300,300"}, {"Length2", "0,180"}, {"MaxHump", "2.5,0"}}, hump},
        {{{"Band2Used", "1"}, {"Length", "300,300"}, {"Length2", "180,0"}, {"MaxHump", "0,2.5"}}, slope},
        // With one band in use, band 1 is never looked at.
        {{{"MaxHump", "0,2.5"}}, ""},
        {{{"Band2Used", "1"}, {"MaxHump", "0,2.5"}}, hump},
        // "Band3Used" alone makes three bands; a short field repeats its last value.
        {{{"Band3Used", "x"}, {"MaxDip", "0,0,-3.0"}}, hump},
        {{{"Band2Used", "1"}, {"MaxDip", "0,0,-3.0"}}, ""},
        {{{"Band2Used", "1"}, {"MaxDip", "0,-3.0"}}, hump},
    };
    for (const Case& c : cases) {
        std::string label;
        // Joins every header as key=value so a failing case prints its inputs.
        for (const auto& h : c.headers) label += h.first + "=" + h.second + " ";
        EXPECT_EQ(Verdict(c.headers), c.verdict) << label;
    }
}

// Index 1 reads the second comma field of each header. Losses, spikes, dips and humps keep one
// decimal (3.4 gives 34), the lengths keep none, and MaxDip's -1.25 is cut to -12.
TEST(CableAnalysis, AnalysisRecordScalesEveryField) {
    table::TblFile t;
    ASSERT_EQ(t.ReadTableText(viewtest::TableText({{"MinLoss", "1.2,3.4"},
                                                   {"MaxLoss", "2.0,5.8"},
                                                   {"RefLoss", "1.5,4.6"},
                                                   {"NegSpike", "0.3,-0.6"},
                                                   {"PosSpike", "0.2,0.4"},
                                                   {"MaxDip", "-0.5,-1.25"},
                                                   {"MaxHump", "0.4,0.8"},
                                                   {"Length", "152,98"},
                                                   {"Length2", "0,61"}},
                                                  {{"BAND1", "Level", 2, 1}}, {{"-10.0"}})),
              0);
    const views::CableAnalysis a = views::AnalysisOfBand(t, 1);
    EXPECT_EQ((std::vector<int>{a.minLoss, a.maxLoss, a.refLoss, a.length, a.negSpike, a.posSpike, a.maxDip,
                                a.maxHump, a.length2}),
              (std::vector<int>{34, 58, 46, 98, -6, 4, -12, 8, 61}));
}

// Evenly spaced points at x = x0 + dx * i, so Ys({1, 3, 5}) lies at x 0, 1 and 2.
Curve Ys(const std::vector<double>& ys, double x0 = 0, double dx = 1) {
    Curve c;
    for (size_t i = 0; i < ys.size(); ++i) c.push_back({x0 + dx * static_cast<double>(i), ys[i]});
    return c;
}

std::vector<double> YsOf(const Curve& c) {
    std::vector<double> out;
    for (const auto& p : c) out.push_back(p.y);
    return out;
}

// Each y is a.y - b.y at the same index, whatever b's x is: -10 - (-8) = -2 at a's x of 54.
TEST(CableSeries, DifferenceKeepsTheFirstCurvesX) {
    Curve a = Ys({-10, -11, -12}, 54, 2.5), b = Ys({-8, -8.5, -9}, 0, 1);
    EXPECT_EQ(views::Difference(a, b), (Curve{{54, -2}, {56.5, -2.5}, {59, -3}}));
    // Only the points both curves have.
    EXPECT_EQ(views::Difference(a, Ys({1})), (Curve{{54, -11}}));
}

// With 10 points, i = 5 averages indexes 1..8 (values 2..9, giving 5.5). The window for i = 7
// would run past the end, so it is moved back to indexes 2..9 and gives 6.5, the same as i = 6.
TEST(CableSeries, MovingAverageWindowStaysInsideTheCurve) {
    // Window of 8 from 4 before the point, held at the start and moved back from the end.
    EXPECT_EQ(YsOf(views::MovingAverage(Ys({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 8)),
              (std::vector<double>{4.5, 4.5, 4.5, 4.5, 4.5, 5.5, 6.5, 6.5, 6.5, 6.5}));
    // Exactly 8 points: every window is the whole curve.
    EXPECT_EQ(YsOf(views::MovingAverage(Ys({0, 0, 0, 0, 0, 0, 0, 8}), 8)), std::vector<double>(8, 1.0));
    // Fewer points than the window: the mean of all of them.
    EXPECT_EQ(YsOf(views::MovingAverage(Ys({1, 2, 3, 4, 10}), 8)), std::vector<double>(5, 4.0));
    // A single point averages to itself and keeps its x of 42.
    EXPECT_EQ(views::MovingAverage(Ys({7}, 42), 8), (Curve{{42, 7}}));
    EXPECT_TRUE(views::MovingAverage({}, 8).empty());
    // The x values stay those of the points.
    EXPECT_EQ(views::MovingAverage(Ys({2, 4}, 100, 10), 8), (Curve{{100, 3}, {110, 3}}));
}

// Second case: x runs 10..40 with a mean of 25, and y has a mean of 6. The slope is 40 / 500 =
// 0.08, and the intercept is 6 - 0.08 * 25 = 4. An empty curve gives 0 and 0.
TEST(CableSeries, TrendIsTheLeastSquaresLine) {
    struct Case {
        Curve curve;
        float slope, intercept;
    };
    const Case cases[] = {
        {Ys({1, 3, 5}), 2.0f, 1.0f},
        {Ys({5, 5, 7, 7}, 10, 10), 0.08f, 4.0f},
        {Ys({-3.5}, 50), 0.0f, -3.5f},          // one row: flat at its value
        {Curve{{20, 1}, {20, 3}}, 0.0f, 2.0f},  // all x equal: flat at the mean
        {Curve{}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const views::Trend t = views::TrendOf(c.curve);
        EXPECT_FLOAT_EQ(t.slope, c.slope) << c.curve.size();
        EXPECT_FLOAT_EQ(t.intercept, c.intercept) << c.curve.size();
    }
}

}  // namespace
