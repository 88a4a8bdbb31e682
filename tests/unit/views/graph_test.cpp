#include "viewer/views/graph.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/recording_canvas.h"

namespace {

using platform::DrawCall;
using platform::RecordingCanvas;
using platform::Rgb;
using views::CGraph;
using views::CGraphSeries;
using views::GraphAxis;

// The recording canvas at 96 dpi measures 12 pt bold as 18 x 8, 10 pt as 15 x 7. A box of
// 1000 x 600 without a title gives the plot left 64, width 864, bottom 546, height 546.
constexpr int kCx = 1000, kCy = 600;
constexpr int kLeft = 64, kRight = 928, kTop = 0, kBottom = 546;

std::vector<std::string> TextsOf(const std::vector<DrawCall>& calls) {
    std::vector<std::string> out;
    for (const DrawCall& c : calls) out.push_back(c.text);
    return out;
}

// Calls from the first TextOut of `from` up to (not including) the first TextOut of `to`.
std::vector<DrawCall> TextsBetween(const RecordingCanvas& dc, const std::string& from,
                                   const std::string& to) {
    std::vector<DrawCall> out;
    bool in = false;
    for (const DrawCall& c : dc.Texts()) {
        if (c.text == from) in = true;
        if (in && c.text == to) break;
        if (in) out.push_back(c);
    }
    return out;
}

std::unique_ptr<CGraph> LevelGraph(double xmin = 0, double xmax = 100, double xstep = 10) {
    auto g = std::make_unique<CGraph>();
    g->SetXAxis(std::make_unique<GraphAxis>(xmin, xmax, xstep, 2, "Frequency (MHz)", true));
    g->SetYAxis(std::make_unique<GraphAxis>(-80, -10, 10, 1, "Power (dBm)", true));
    return g;
}

TEST(GraphLayout, BoxFromTheCharacterUnit) {
    RecordingCanvas dc;
    CGraph untitled;
    untitled.Draw(dc, kCx, kCy);
    const views::GraphLayout& l = untitled.Layout();
    EXPECT_EQ(l.chrHeight, 18);
    EXPECT_EQ(l.chrWidth, 8);
    EXPECT_EQ(l.plotLeft, kLeft);
    EXPECT_EQ(l.plotWidth, kRight - kLeft);
    EXPECT_EQ(l.plotBottom, kBottom);
    EXPECT_EQ(l.plotHeight, kBottom - kTop);
    // Without axes the box outline is still drawn, clockwise from the top left corner.
    std::vector<std::vector<int>> outline;
    for (const DrawCall& c : dc.Calls())
        if (c.op == "MoveTo" || c.op == "LineTo") outline.push_back(c.args);
    EXPECT_EQ(outline, (std::vector<std::vector<int>>{{64, 0}, {928, 0}, {928, 546}, {64, 546}, {64, 0}}));

    RecordingCanvas dc2;
    CGraph titled("Spectrum");
    titled.Draw(dc2, kCx, kCy);
    EXPECT_EQ(titled.Layout().plotHeight, 546 - 36);  // two lines less for the title
    const DrawCall* t = dc2.FindText("Spectrum");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->args, (std::vector<int>{496, 9}));
    EXPECT_EQ(t->font.pointTenths, 160);
    EXPECT_EQ(t->hAlign, platform::HAlign::Center);
}

TEST(GraphAxisDraw, XTicksStartAfterTheMinimum) {
    struct Case {
        double min, max, step;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {0, 100, 10, {"10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}},
        // -15 truncates to -1 step, so the first tick is 0 and none is drawn at -10.
        {-15, 85, 10, {"0", "10", "20", "30", "40", "50", "60", "70", "80"}},
        {0, 2, 0.5, {"0.5", "1.0", "1.5", "2.0"}},
        // Step 2.5 from a first tick of 5: decimals come out 0, so the labels take two.
        {2.5, 10, 2.5, {"5.00", "7.50", "10.00"}},
        {0.05, 0.2, 0.05, {"0.10", "0.15", "0.20"}},
    };
    for (const Case& c : cases) {
        RecordingCanvas dc;
        GraphAxis axis(c.min, c.max, c.step, 2, "Frequency (MHz)", false);
        axis.DrawXAxis(dc, kLeft, kTop, kRight, kBottom);
        std::vector<DrawCall> labels = TextsBetween(dc, c.labels.front(), "\x01");
        EXPECT_EQ(TextsOf(labels), c.labels) << c.min << ".." << c.max;
    }
}

TEST(GraphAxisDraw, XAxisPositionsTitleAndGrid) {
    RecordingCanvas dc;
    GraphAxis axis(0, 100, 10, 2, "Frequency (MHz)", true);
    axis.DrawXAxis(dc, kLeft, kTop, kRight, kBottom);
    const DrawCall* title = dc.FindText("Frequency (MHz)");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->args, (std::vector<int>{496, 546 + 18 + 4}));
    EXPECT_EQ(title->font.weight, platform::kFontBold);
    std::vector<int> xs;
    for (const DrawCall& c : TextsBetween(dc, "10", "\x01")) {
        xs.push_back(c.args[0]);
        EXPECT_EQ(c.args[1], 555);
        EXPECT_EQ(c.font.pointTenths, 100);
    }
    EXPECT_EQ(xs, (std::vector<int>{150, 236, 323, 409, 496, 582, 668, 755, 841, 928}));
    // Ticks reach a third of a line either side of the bottom, the grid goes on to the top.
    std::vector<std::vector<int>> verticals;
    const auto& calls = dc.Calls();
    for (size_t i = 0; i + 1 < calls.size(); ++i)
        if (calls[i].op == "MoveTo" && calls[i + 1].op == "LineTo" && calls[i].args[0] == 150 &&
            calls[i + 1].args[0] == 150)
            verticals.push_back({calls[i].args[1], calls[i + 1].args[1]});
    EXPECT_EQ(verticals, (std::vector<std::vector<int>>{{552, 540}, {540, 0}}));
}

TEST(GraphAxisDraw, YLabelsIntegersOrTheAxisDecimals) {
    struct Case {
        double min, max, step;
        int decimals;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {-80, -10, 10, 1, {"-80", "-70", "-60", "-50", "-40", "-30", "-20", "-10"}},
        {0.5, 2.5, 0.5, 1, {"0.5", "1.0", "1.5", "2.0", "2.5"}},
        {0.5, 1.5, 0.5, 2, {"0.50", "1.00", "1.50"}},
        {0.5, 1.5, 0.5, 0, {"0", "1", "2"}},
        {0.25, 0.75, 0.25, 3, {"0.250", "0.500", "0.750"}},
    };
    for (const Case& c : cases) {
        RecordingCanvas dc;
        GraphAxis axis(c.min, c.max, c.step, c.decimals, "Power (dBm)", true);
        axis.DrawYAxis(dc, kLeft, kTop, kRight, kBottom, true);
        std::vector<DrawCall> texts = dc.Texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].text, "Power (dBm)");
        EXPECT_EQ(texts[0].font.escapement, 900);
        texts.erase(texts.begin());
        EXPECT_EQ(TextsOf(texts), c.labels) << c.min;
        EXPECT_EQ(texts.front().args, (std::vector<int>{56, 546 - 9}));
        EXPECT_EQ(texts.back().args, (std::vector<int>{56, 0 - 9}));
        EXPECT_EQ(texts.back().hAlign, platform::HAlign::Right);
    }
}

// Level ticks sit on multiples of the step, and a step too fine for a short box grows along 1, 2, 5
// times a power of ten until the labels (15 high) stand one and a half heights apart.
TEST(GraphAxisTicks, YTicksOnMultiplesAndWideEnoughForTheirLabels) {
    struct Case {
        double min, max, step;
        int height;
        double first, chosen;
        int further;
    };
    const Case cases[] = {
        {-2.0, -1.2, 0.2, 126, -2.0, 0.2, 4},  // a cable test band: -2.0 to -1.2 every 0.2
        {-2.0, -1.2, 0.2, 60, -2.0, 0.5, 1},   // the same band in a short box: -2.0, -1.5
        {-2.0, -1.2, 0.2, 20, -2.0, 1, 0},     // shorter still: -2 alone
        {28.8, 98.8, 10, 546, 30, 10, 6},      // -80..-10 dBm as dBuV: 30 to 90, not 28.8, 38.8
        {-31.2, 38.8, 10, 546, -30, 10, 6},    // as dBmV: -30 to 30
        {0, 100, 5, 200, 0, 20, 5},            // 5 grows to 10, then to 20
        {-10, 12, 2, 300, -10, 2, 11},         // a channel scan: both ends are ticks
        {1.3, 2.7, 0.5, 300, 1.5, 0.5, 2},     // neither end on a multiple: 1.5 to 2.5
        {10, 0, 1, 300, 0, 0, -1},             // reversed: no ticks
    };
    for (const Case& c : cases) {
        GraphAxis axis(c.min, c.max, c.step, 1, "Power (dB)", true);
        const GraphAxis::YTicks t = axis.ComputeYTicks(c.height, 15);
        EXPECT_EQ(t.further, c.further) << c.min << ".." << c.max << " in " << c.height;
        if (c.further < 0) continue;
        EXPECT_NEAR(t.first, c.first, 1e-9) << c.min << ".." << c.max << " in " << c.height;
        EXPECT_NEAR(t.step, c.chosen, 1e-9) << c.min << ".." << c.max << " in " << c.height;
    }
}

TEST(GraphAxisDraw, YGridOnlyBetweenTheEndsAndNothingForZeroLimits) {
    RecordingCanvas dc;
    GraphAxis axis(-80, -10, 10, 1, "Power (dBm)", true);
    axis.DrawYAxis(dc, kLeft, kTop, kRight, kBottom, true);
    int grid = 0;
    for (const auto& h : dc.HorizontalLines())
        if (h.x0 == kLeft + 8 && h.x1 == kRight - 4) ++grid;
    EXPECT_EQ(grid, 6);
    const DrawCall* title = dc.FindText("Power (dBm)");
    EXPECT_EQ(title->args, (std::vector<int>{kLeft - 56, 273}));

    RecordingCanvas none;
    GraphAxis zero(0, 0, 0, 1, "Power", true);
    zero.DrawYAxis(none, kLeft, kTop, kRight, kBottom, true);
    EXPECT_TRUE(none.Calls().empty());
}

TEST(GraphSeriesDraw, CirclesBelowOneHundredPointsInAll) {
    for (int extra : {0, 1}) {
        CGraphSeries a("a"), b("b");
        for (int i = 0; i < 99; ++i) a.AddPoint(i, -50);
        for (int i = 0; i < extra; ++i) b.AddPoint(i, -40);
        auto g = LevelGraph();
        g->AddSeries(&a);
        g->AddSeries(&b);
        RecordingCanvas dc;
        g->Draw(dc, kCx, kCy);
        EXPECT_EQ(dc.Calls("Ellipse").size(), extra == 0 ? 99u : 0u) << extra;
    }
    CGraphSeries one;
    one.AddPoint(50, -45);
    auto g = LevelGraph();
    g->AddSeries(&one);
    RecordingCanvas dc;
    g->Draw(dc, kCx, kCy);
    // Radius W / 3 = 2 around (496, 273).
    EXPECT_EQ(dc.Calls("Ellipse").at(0).args, (std::vector<int>{494, 271, 498, 275}));
}

TEST(GraphSeriesDraw, ClipBelowTheMinimumOnTheBottomAboveTheMaximumCut) {
    CGraphSeries s;
    s.AddPoint(0, -100);    // below the axis: on the bottom line
    s.AddPoint(50, -1e20);  // no value: also on the bottom line
    s.AddPoint(100, 0);     // above: mapped past the top, left to the clip
    s.SetFilled();
    auto g = LevelGraph();
    g->AddSeries(&s);
    RecordingCanvas dc;
    g->Draw(dc, kCx, kCy);
    EXPECT_EQ(dc.Calls("ClipRect").at(0).args, (std::vector<int>{kLeft, kTop, kRight, kBottom}));
    // The fill reaches down to the plot bottom and no higher than its top: nothing for the
    // part on the bottom line, then a column each from 497 up to the top at 928.
    std::vector<DrawCall> fills = dc.Calls("FillRect");
    ASSERT_EQ(fills.size(), 432u);
    EXPECT_EQ(fills.front().args, (std::vector<int>{497, 545, 498, 546}));
    EXPECT_EQ(fills[215].args, (std::vector<int>{712, 234, 713, 546}));
    EXPECT_EQ(fills.back().args, (std::vector<int>{928, 0, 929, 546}));
    EXPECT_EQ(fills[0].color, Rgb(100, 205, 100));  // fill of palette entry 0
    EXPECT_EQ(s.LowestY(), -100);
    EXPECT_EQ(s.HighestY(), 0);
}

TEST(GraphSeriesDraw, PaletteColoursWrapAfterSixteen) {
    std::vector<std::unique_ptr<CGraphSeries>> series;
    CGraph g;
    for (int i = 0; i < 22; ++i) {
        series.push_back(std::make_unique<CGraphSeries>());
        g.AddSeries(series.back().get());
    }
    EXPECT_EQ(g.SeriesCount(), 20);  // the 21st and 22nd are ignored
    EXPECT_EQ(g.SeriesLineColour(0), Rgb(50, 155, 50));
    EXPECT_EQ(g.SeriesFillColour(1), Rgb(100, 100, 255));
    EXPECT_EQ(g.SeriesLineColour(13), Rgb(0, 0, 0));
    EXPECT_EQ(g.SeriesFillColour(13), Rgb(170, 170, 170));
    EXPECT_EQ(g.SeriesLineColour(16), Rgb(50, 155, 50));
    EXPECT_EQ(g.SeriesLineColour(17), Rgb(0, 0, 255));
    series[2]->SetColours(Rgb(1, 2, 3), Rgb(4, 5, 6));
    EXPECT_EQ(g.SeriesLineColour(2), Rgb(1, 2, 3));
    EXPECT_EQ(g.SeriesFillColour(2), Rgb(4, 5, 6));
    g.SetPaletteEntry(3, Rgb(7, 7, 7), Rgb(8, 8, 8));
    EXPECT_EQ(g.SeriesLineColour(3), Rgb(7, 7, 7));
    g.SetPaletteEntry(16, Rgb(9, 9, 9), Rgb(9, 9, 9));  // outside the palette: ignored
    EXPECT_EQ(g.SeriesLineColour(16), Rgb(50, 155, 50));
}

TEST(GraphDecorations, SegmentsAndMarkersClampedIntoTheBox) {
    auto g = LevelGraph();
    g->AddLine(-50, -5, 150, -100);
    for (int i = 0; i < 20; ++i) g->AddLine(0, -50, 100, -50);  // the 21st segment is ignored
    g->SetMarker1(50, -45, true);
    g->SetMarker2(200, -45, false);
    RecordingCanvas dc;
    g->Draw(dc, kCx, kCy);
    std::vector<std::vector<int>> blue, purple, orange;
    const auto& calls = dc.Calls();
    for (size_t i = 0; i < calls.size(); ++i) {
        const DrawCall& c = calls[i];
        if (c.op != "MoveTo" && c.op != "LineTo") continue;
        std::vector<int> p = c.args;
        if (c.color == Rgb(0, 0, 255)) blue.push_back(p);
        if (c.color == Rgb(153, 0, 204)) purple.push_back(p);
        if (c.color == Rgb(255, 128, 0)) orange.push_back(p);
    }
    ASSERT_EQ(blue.size(), 2u * 20);
    EXPECT_EQ(blue[0], (std::vector<int>{64, 0}));
    EXPECT_EQ(blue[1], (std::vector<int>{928, 546}));
    EXPECT_EQ(blue[2], (std::vector<int>{64, 312}));
    EXPECT_EQ(purple, (std::vector<std::vector<int>>{
                          {496, 546}, {496, 0}, {496, 273}, {488, 255}, {504, 255}, {496, 273}}));
    EXPECT_EQ(orange, (std::vector<std::vector<int>>{{928, 546}, {928, 0}}));
}

TEST(GraphDecorations, MissingAxisLeavesSeriesOutButDrawsTheBox) {
    CGraphSeries s;
    s.AddPoint(10, -50);
    s.AddPoint(20, -40);
    CGraph g;
    g.SetXAxis(std::make_unique<GraphAxis>(0, 100, 10, 2, "Frequency (MHz)", true));
    g.AddSeries(&s);
    g.SetMarker1(50, -50, true);
    RecordingCanvas dc;
    g.Draw(dc, kCx, kCy);
    EXPECT_TRUE(dc.Calls("Ellipse").empty());
    EXPECT_TRUE(dc.Calls("ClipRect").empty());
    EXPECT_NE(dc.FindText("Frequency (MHz)"), nullptr);
    int boxEdges = 0;
    for (const auto& h : dc.HorizontalLines())
        if (h.x0 == kLeft && h.x1 == kRight && (h.y == kTop || h.y == kBottom)) ++boxEdges;
    EXPECT_GE(boxEdges, 1);
}

TEST(GraphDecorations, LegendNamesAndSwatches) {
    CGraphSeries level("Level"), ref("Reference"), peak("Peak");
    level.AddPoint(10, -50);
    auto g = LevelGraph();
    g->AddSeries(&level);
    g->AddSeries(&ref);
    g->AddSeries(&peak);
    g->SetPaletteEntry(0, Rgb(0, 0, 255), Rgb(100, 100, 255));
    ref.SetColours(Rgb(1, 2, 3), Rgb(4, 5, 6));
    RecordingCanvas dc;
    g->Draw(dc, kCx, kCy);
    // Longest name 9 characters: (9 + 9) * 7 wide, right end 3 W inside W1.
    std::vector<DrawCall> rects = dc.Calls("Rectangle");
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].args, (std::vector<int>{842, 594, 968, 646}));
    std::vector<DrawCall> names = TextsBetween(dc, "Level", "\x01");
    EXPECT_EQ(TextsOf(names), (std::vector<std::string>{"Level", "Reference", "Peak"}));
    EXPECT_EQ(names[1].args, (std::vector<int>{845, 612}));
    std::vector<DrawCall> swatches = dc.Calls("FillRect");
    ASSERT_EQ(swatches.size(), 3u);
    EXPECT_EQ(swatches[0].args, (std::vector<int>{929, 597, 965, 612}));
    EXPECT_EQ(swatches[0].color, Rgb(0, 0, 255));
    EXPECT_EQ(swatches[1].color, Rgb(1, 2, 3));  // the series' own colour, as its curve
    EXPECT_EQ(swatches[2].color, Rgb(255, 0, 0));

    RecordingCanvas unnamed;
    CGraphSeries anon;
    auto g2 = LevelGraph();
    g2->AddSeries(&anon);
    g2->Draw(unnamed, kCx, kCy);
    EXPECT_TRUE(unnamed.Calls("Rectangle").empty());
}

}  // namespace
