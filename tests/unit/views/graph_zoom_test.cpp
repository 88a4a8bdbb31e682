#include "viewer/views/graph_zoom.h"

#include <gtest/gtest.h>

#include "platform/recording_canvas.h"
#include "viewer/views/graph_axis.h"

namespace {

using views::GraphZoom;

// Eleven points 100..110 MHz, one apart; the narrowest range is therefore 4 MHz.
views::CGraphSeries Spectrum() {
    views::CGraphSeries s;
    const double levels[] = {-50, -40, -45, -30, -60, -55, -52.5, -20, -35, -1e20, -70};
    for (int i = 0; i < 11; ++i) s.AddPoint(100 + i, levels[i]);
    return s;
}

struct Range {
    double low, high;
};

void ExpectRange(const GraphZoom& z, Range r) {
    EXPECT_DOUBLE_EQ(z.Low(), r.low);
    EXPECT_DOUBLE_EQ(z.High(), r.high);
}

TEST(GraphZoom, ZoomAboutThePointerStaysWithinTheSpan) {
    views::CGraphSeries s = Spectrum();
    GraphZoom z;
    z.SetData(&s);
    ExpectRange(z, {100, 110});
    EXPECT_FALSE(z.Zoomed());
    EXPECT_DOUBLE_EQ(z.MinWidth(), 4);

    z.ZoomAbout(105, 0.5);  // the middle stays in the middle
    ExpectRange(z, {102.5, 107.5});
    EXPECT_TRUE(z.Zoomed());
    z.Reset();
    z.ZoomAbout(100, 0.5);  // the left end stays at the left edge
    ExpectRange(z, {100, 105});
    z.ZoomAbout(105, 0.01);  // never narrower than four steps, right edge kept
    ExpectRange(z, {101, 105});
    z.ZoomAbout(103, 100);  // zooming out ends at the whole span
    ExpectRange(z, {100, 110});
    EXPECT_FALSE(z.Zoomed());
}

TEST(GraphZoom, PanStopsAtBothEnds) {
    views::CGraphSeries s = Spectrum();
    GraphZoom z;
    z.SetData(&s);
    z.ZoomTo(103, 108);
    z.Pan(1.5);
    ExpectRange(z, {104.5, 109.5});
    z.Pan(100);
    ExpectRange(z, {105, 110});
    z.Pan(-100);
    ExpectRange(z, {100, 105});
    z.Reset();
    z.Pan(3);  // the whole span does not move
    ExpectRange(z, {100, 110});
}

TEST(GraphZoom, ZoomToRange) {
    views::CGraphSeries s = Spectrum();
    const struct {
        double a, b;
        Range want;
    } cases[] = {
        {108, 103, {103, 108}},          // dragged right to left
        {105, 105.5, {103.25, 107.25}},  // too narrow: four steps about its middle
        {109, 130, {106, 110}},          // past the end: cut to the span, then widened inward
        {50, 99, {100, 104}},            // wholly before the data
        {90, 200, {100, 110}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
        GraphZoom z;
        z.SetData(&s);
        z.ZoomTo(c.a, c.b);
        ExpectRange(z, c.want);
    }
}

TEST(GraphZoom, NearestMeasuredPoint) {
    views::CGraphSeries s = Spectrum();
    GraphZoom z;
    EXPECT_EQ(z.Nearest(100), -1);
    z.SetData(&s);
    const struct {
        double x;
        int index;
    } cases[] = {{-1000, 0}, {100, 0},   {100.49, 0},  {100.5, 0}, {100.51, 1}, {104.4, 4},
                 {104.6, 5}, {109.5, 9}, {109.51, 10}, {110, 10},  {1e9, 10}};
    for (const auto& c : cases) EXPECT_EQ(z.Nearest(c.x), c.index) << c.x;
}

TEST(GraphZoom, LevelsOfTheVisiblePointsLeaveOutMissingValues) {
    views::CGraphSeries s = Spectrum();
    GraphZoom z;
    z.SetData(&s);
    auto all = z.VisibleLevels();
    ASSERT_TRUE(all);
    EXPECT_DOUBLE_EQ(all->first, -70);
    EXPECT_DOUBLE_EQ(all->second, -20);
    z.ZoomTo(104, 108);
    auto part = z.VisibleLevels();
    ASSERT_TRUE(part);
    EXPECT_DOUBLE_EQ(part->first, -60);
    EXPECT_DOUBLE_EQ(part->second, -20);
    views::CGraphSeries empty;
    empty.AddPoint(1, -1e20);
    empty.AddPoint(2, -1e20);
    z.SetData(&empty);
    EXPECT_FALSE(z.VisibleLevels());
}

TEST(GraphZoom, MarkersSitOnPointsAndTellTheirDifferenceToMarkerOne) {
    views::CGraphSeries s = Spectrum();
    GraphZoom z;
    z.SetData(&s);
    EXPECT_EQ(z.AddMarker(103.2), 1);
    EXPECT_EQ(z.AddMarker(107.7), 2);
    auto rows = z.Markers();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].number, 1);
    EXPECT_DOUBLE_EQ(rows[0].x, 103);
    EXPECT_DOUBLE_EQ(rows[0].y, -30);
    EXPECT_FALSE(rows[0].hasDelta);
    EXPECT_EQ(rows[1].number, 2);
    EXPECT_DOUBLE_EQ(rows[1].x, 108);
    EXPECT_DOUBLE_EQ(rows[1].y, -35);
    EXPECT_TRUE(rows[1].hasDelta);
    EXPECT_DOUBLE_EQ(rows[1].dx, 5);
    EXPECT_DOUBLE_EQ(rows[1].dy, -5);

    // The newest is selected; it moves point by point and stops at the last point.
    EXPECT_EQ(z.Selected(), 2);
    EXPECT_TRUE(z.MoveSelected(-1));
    EXPECT_DOUBLE_EQ(z.Markers()[1].x, 107);
    EXPECT_DOUBLE_EQ(z.Markers()[1].dy, 10);
    EXPECT_TRUE(z.MoveSelected(100));
    EXPECT_DOUBLE_EQ(z.Markers()[1].x, 110);
    EXPECT_FALSE(z.MoveSelected(1));
    z.Select(1);
    EXPECT_TRUE(z.MoveSelected(-100));
    EXPECT_DOUBLE_EQ(z.Markers()[0].x, 100);

    // Deleting marker 1 leaves the others without a difference; its number is free again.
    EXPECT_TRUE(z.DeleteSelected());
    EXPECT_EQ(z.Selected(), 0);
    EXPECT_FALSE(z.DeleteSelected());
    rows = z.Markers();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].number, 2);
    EXPECT_FALSE(rows[0].hasDelta);
    EXPECT_EQ(z.AddMarker(101), 1);
    EXPECT_EQ(z.AddMarker(102), 3);
    EXPECT_EQ(z.AddMarker(104), 4);
    EXPECT_EQ(z.AddMarker(105), 0);
    EXPECT_EQ(z.Markers().size(), 4u);
}

TEST(GraphZoom, MarkersOutliveTheSeriesTheyWerePlacedOn) {
    GraphZoom z;
    {
        views::CGraphSeries s = Spectrum();
        z.SetData(&s);
        z.AddMarker(104);
        z.AddMarker(106.2);
    }
    // A rebuilt series (new units, say) with half the step: the markers keep their frequency.
    views::CGraphSeries finer;
    for (int i = 0; i <= 20; ++i) finer.AddPoint(100 + i * 0.5, i);
    z.SetData(&finer);
    auto rows = z.Markers();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].x, 104);
    EXPECT_DOUBLE_EQ(rows[0].y, 8);
    EXPECT_DOUBLE_EQ(rows[1].x, 106);
    EXPECT_DOUBLE_EQ(rows[1].dy, 4);
}

TEST(GraphZoom, MarkerTableTakesTheFirstCornerFreeOfMarkersAndHidesNone) {
    // Points 100..110 MHz, high at 101 and 109 and low elsewhere; plot 1000 x 500, levels -60..0.
    views::CGraphSeries s;
    for (int i = 0; i <= 10; ++i) s.AddPoint(100 + i, i == 1 ? -2 : i == 9 ? -1 : -55);
    const views::GraphAxis x(100, 110, 1, 2, "Frequency (MHz)", false),
        y(-60, 0, 10, 1, "Power (dBm)", false);
    const platform::Rect plot{0, 0, 1000, 500};
    struct Case {
        std::vector<double> at;
        int corner;  // 0 top right, 1 top left, 2 bottom right, 3 bottom left
    };
    const Case cases[] = {
        {{102}, 0},            // low on the left: the usual place is free
        {{109}, 1},            // high on the right
        {{109, 101}, 2},       // both top corners taken
        {{109, 101, 108}, 3},  // and the bottom right one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner);
        GraphZoom z;
        z.SetData(&s);
        for (double f : c.at) z.AddMarker(f);
        platform::RecordingCanvas dc;
        dc.SetFont(views::GraphFont(10, true));
        const platform::TextMetrics tm = dc.GetTextMetrics();
        const int LH = tm.height, width = 47 * tm.aveCharWidth;
        const int height = LH * (static_cast<int>(c.at.size()) + 1) + LH / 2;
        views::DrawZoomMarkers(dc, z, plot, x, y);
        const auto boxes = dc.Calls("Rectangle");
        ASSERT_EQ(boxes.size(), 1u);
        const int right = c.corner % 2 == 0 ? 1000 - tm.aveCharWidth : tm.aveCharWidth + width;
        const int top = c.corner < 2 ? LH / 2 : 500 - LH / 2 - height;
        EXPECT_EQ(boxes[0].args, (std::vector<int>{right - width, top, right, top + height}));
        // Every diamond comes after the table.
        const auto& calls = dc.Calls();
        size_t table = 0, firstDiamond = calls.size();
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].op == "Rectangle") table = i;
            if (calls[i].op == "Polygon" && firstDiamond == calls.size()) firstDiamond = i;
        }
        EXPECT_LT(table, firstDiamond);
        EXPECT_EQ(dc.Calls("Polygon").size(), c.at.size());
    }
}

// The graph is built anew when options change; the range the user zoomed to stays while it still
// lies within the new span, and is asked for once.
TEST(GraphZoom, KeptRangeSurvivesARebuildWithinTheSpan) {
    views::CGraphSeries s = Spectrum();
    struct Case {
        const char* what;
        double spanLow, spanHigh;
        Range want;
    };
    const Case cases[] = {
        {"same span", 100, 110, {101, 109}},
        {"wider span", 95, 115, {101, 109}},
        {"range at the new span's edges", 101, 109, {101, 109}},
        {"range beyond the new span", 104, 110, {104, 110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphZoom z;
        z.SetData(&s);
        z.ZoomTo(101, 109);
        z.KeepVisible();
        z.SetData(&s);
        z.SetSpan(c.spanLow, c.spanHigh);
        ExpectRange(z, c.want);
        // Only the rebuild that follows keeps it.
        z.SetData(&s);
        z.SetSpan(c.spanLow, c.spanHigh);
        ExpectRange(z, {c.spanLow, c.spanHigh});
    }
    // Nothing zoomed, nothing kept.
    GraphZoom z;
    z.SetData(&s);
    z.KeepVisible();
    z.SetData(&s);
    z.SetSpan(100, 110);
    ExpectRange(z, {100, 110});
}

}  // namespace
