/*
 * Checks the property dialogs' logic with no window: the spectrum dialog converts its level limits
 * when the unit changes, rounding to tenths, and clamps its choices. Limits are converted through
 * ConvertLimitTenths, so the table cases also cover what OnUnitChange does. The sweep dialog's
 * view buttons set its graph and view choice together.
 */
#include <gtest/gtest.h>

#include "viewer/views/spc_prop_dlg.h"
#include "viewer/views/sweep_prop_dlg.h"

namespace {

using views::SpcPropDlg;

TEST(SpcPropDlg, UnitChangeConvertsTheLimitsInTenths) {
    // From unit 0 to 1, -10 becomes 38.8 and -80 becomes -31.2; switching back restores -10 and
    // -80.
    SpcPropDlg d(1, 1, 1, 1, -80.0f, -10.0f, 0);
    d.OnUnitChange(1);
    EXPECT_FLOAT_EQ(d.maxLevel, 38.8f);
    EXPECT_FLOAT_EQ(d.minLevel, -31.2f);
    EXPECT_EQ(d.units, 1);
    d.OnUnitChange(0);
    EXPECT_FLOAT_EQ(d.maxLevel, -10.0f);
    EXPECT_FLOAT_EQ(d.minLevel, -80.0f);
    // dBuV and back: as before, up to the rounding to tenths.
    SpcPropDlg e(1, 1, 1, 1, -47.26f, 12.34f, 0);
    e.OnUnitChange(2);
    EXPECT_FLOAT_EQ(e.minLevel, 61.5f);
    EXPECT_FLOAT_EQ(e.maxLevel, 121.1f);
    e.OnUnitChange(0);
    EXPECT_FLOAT_EQ(e.minLevel, -47.3f);
    EXPECT_FLOAT_EQ(e.maxLevel, 12.3f);
}

TEST(SpcPropDlg, LimitConversionTable) {
    struct Case {
        float limit;
        int from, to;
        float want;
    };
    // Even a conversion to the same unit rounds to tenths, with halves going away from zero;
    // results stay within ±3276.7, so 1e9 comes out as 3276.7.
    const Case cases[] = {
        {-10.0f, 0, 1, 38.8f}, {38.8f, 1, 0, -10.0f},    {0.0f, 1, 2, 60.0f},        {-0.05f, 0, 0, -0.1f},
        {0.05f, 0, 0, 0.1f},   {3276.7f, 0, 2, 3276.7f}, {-3276.7f, 2, 0, -3276.7f}, {1e9f, 0, 1, 3276.7f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(views::ConvertLimitTenths(c.limit, c.from, c.to), c.want) << c.limit << " " << c.from;
}

TEST(SpcPropDlg, ChoicesOutsideTheirRangeAndLayouts) {
    // A view choice of 5 and a unit of 7 are out of range and both fall back to 0.
    SpcPropDlg d(5, 0, 1, 0, 0, 0, 7);
    EXPECT_EQ(d.viewChoice, 0);
    EXPECT_EQ(d.units, 0);
    EXPECT_FALSE(d.ReferenceChoicesEnabled());
    EXPECT_STREQ(d.Caption(), "Spectrum Properties");
    EXPECT_EQ(d.ViewChoiceCount(), 4);
    EXPECT_STREQ(d.ViewChoiceText(3), "Normalized to reference line");
    // The cable-test layout has its own caption, and its view choice 2 has no text.
    SpcPropDlg c(3, 1, 0, 1, 0, 0, 2, views::kIddCblTestProp);
    EXPECT_EQ(c.viewChoice, 0);
    EXPECT_EQ(c.units, 2);
    EXPECT_STREQ(c.Caption(), "Cable Test Options");
    EXPECT_STREQ(c.ViewChoiceText(1), "Raw data");
    EXPECT_STREQ(c.ViewChoiceText(2), "");
}

TEST(SweepPropDlg, ViewButtonsSetTheGraphByte) {
    views::SweepPropDlg d;
    EXPECT_EQ(d.graph, 0);
    d.units = 2;
    // The view button sets graph and viewChoice to the same value and leaves units alone.
    d.OnViewButton(1);
    EXPECT_EQ(d.graph, 1);
    EXPECT_EQ(d.viewChoice, 1);
    EXPECT_EQ(d.units, 2);
    d.OnViewButton(0);
    EXPECT_EQ(d.graph, 0);
}

}  // namespace
