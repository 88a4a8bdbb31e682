#include "viewer/views/graph_range.h"

#include <gtest/gtest.h>

namespace {

using views::NiceRange;

struct NiceCase {
    float min, max, margin;
    float newMin, newMax, step;
    int count;
};

TEST(NiceRange, RoundsOutwardToWholeSteps) {
    const NiceCase cases[] = {
        // The worked example: span 40.6 -> step 5, one step below, then one more step on top.
        {-62.3f, -21.7f, 0, -67, -17, 5, 10},
        // Sweep levels -30..10 dBmV with 10 %: -34..14 first, then -39..16 in 11 steps of 5.
        {-30, 10, 10, -39, 16, 5, 11},
        // A margin never carries a positive minimum below zero or a negative maximum above it
        // (2..8 widens to 0..11, not -1..11); rounding may still step below zero.
        {2, 8, 50, -2, 12, 2, 7},
        {-8, -2, 50, -13, 1, 2, 7},
        // No data at all.
        {-3300, -3201, 0, -100, 100, 20, 10},
        {99999, -99999, 10, -100, 100, 20, 10},
        // Small spans normalise upwards: 0.35 -> 3.5, step 0.05.
        {1.0f, 1.35f, 0, 0.95f, 1.35f, 0.05f, 8},
    };
    for (const NiceCase& c : cases) {
        float lo = c.min, hi = c.max;
        views::NiceSteps r = NiceRange(lo, hi, c.margin);
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " margin " << c.margin);
        EXPECT_FLOAT_EQ(lo, c.newMin);
        EXPECT_FLOAT_EQ(hi, c.newMax);
        EXPECT_FLOAT_EQ(r.step, c.step);
        EXPECT_EQ(r.count, c.count);
    }
}

TEST(NiceRange, FlatOrReversedSpanEndsWithOneUnitEitherSide) {
    const NiceCase cases[] = {
        {-50, -50, 20, -51, -49, 0.2f, 10},
        {0, 0, 0, -1, 1, 0.2f, 10},
        {7, 5, 0, 5, 7, 0.2f, 10},
    };
    for (const NiceCase& c : cases) {
        float lo = c.min, hi = c.max;
        views::NiceSteps r = NiceRange(lo, hi, c.margin);
        EXPECT_FLOAT_EQ(lo, c.newMin) << c.min;
        EXPECT_FLOAT_EQ(hi, c.newMax) << c.min;
        EXPECT_FLOAT_EQ(r.step, c.step) << c.min;
        EXPECT_EQ(r.count, c.count) << c.min;
    }
}

TEST(RangeSteps, AutoFrequencyAndLevelSteps) {
    struct Case {
        const char* what;
        double got, want;
    };
    const Case cases[] = {
        {"auto 1.05", views::AutoStep(1.05), 0.1},
        {"auto 2.9", views::AutoStep(2.9), 0.2},
        {"auto 5.4", views::AutoStep(5.4), 0.5},
        {"auto 70", views::AutoStep(70), 10},
        {"auto 0.03", views::AutoStep(0.03), 0.005},
        {"auto 0", views::AutoStep(0), 0.2},
        {"auto -5", views::AutoStep(-5), 0.2},
        {"freq 950..2150", views::FrequencyStep(950, 2150), 100},
        {"freq 54..860", views::FrequencyStep(54, 860), 100},
        {"freq 0..200", views::FrequencyStep(0, 200), 10},
        {"freq 0..1", views::FrequencyStep(0, 1), 0.1},
        {"freq 0..5", views::FrequencyStep(0, 5), 0.5},
        {"freq 0..10", views::FrequencyStep(0, 10), 1},
        {"freq 0..20", views::FrequencyStep(0, 20), 2},
        {"freq 0..50", views::FrequencyStep(0, 50), 5},
        {"freq reversed", views::FrequencyStep(860, 54), 1},
        {"level -80..-10", views::LevelStep(-80, -10), 10},
        {"level equal", views::LevelStep(-20, -20), 1},
        {"level 2.9", views::LevelStep(0, 2.9), 0.2},
        {"level 4.9", views::LevelStep(10, 5.1), 0.5},
        {"level 1.05 has no tenth step", views::LevelStep(0, 1.05), 0.2},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.got, c.want) << c.what;
}

TEST(RangeSteps, NonFiniteInputsEnd) {
    const double inf = 1.0 / 0.0;
    EXPECT_DOUBLE_EQ(views::AutoStep(inf), 0.2);
    EXPECT_DOUBLE_EQ(views::FrequencyStep(0, inf), 1.0);
    EXPECT_DOUBLE_EQ(views::LevelStep(0, inf), 1.0);
    float lo = 0, hi = static_cast<float>(inf);
    views::NiceSteps r = NiceRange(lo, hi, 0);
    EXPECT_EQ(r.count, 10);
    EXPECT_FLOAT_EQ(lo, -1);
}

}  // namespace
