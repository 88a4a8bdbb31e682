// Satellite reports as drawn: the limit graph, and the report in its window (properties, printed
// pages, what a window draws).
#include "report_test_util.h"

namespace {

using namespace reporttest;

struct Bar {
    platform::Color colour;
    int left, top, right, bottom;
};

// Filled rectangles in drawing order with the brush in force.
std::vector<Bar> Bars(const RecordingCanvas& dc) {
    std::vector<Bar> out;
    platform::Color brush = 0;
    for (const DrawCall& c : dc.Calls()) {
        if (c.op == "SetBrush") brush = c.color;
        if (c.op == "Rectangle") out.push_back({brush, c.args[0], c.args[1], c.args[2], c.args[3]});
    }
    return out;
}

TEST(ReportLimitGraph, BarColoursSlotsAndOrbitLabels) {
    CSatData doc;
    std::vector<Tp> rows = {
        {19.2, "1", 12000, 80, 50, 60, 0},   // passes: green
        {19.2, "2", 12000, 55, 50, 60, 1},   // between the limits: yellow
        {19.2, "3", 12000, 45, 50, 60, 2},   // fails: red
        {19.2, "4", 12000, 30, 50, 60, 3},   // below the scale: no bar, only the limit strip
        {19.2, "5", 12000, 70, 50, 60, 16},  // outside the 16 slots: not drawn
    };
    Load(doc, 1, "2.4", {"LevelLimit\t-50.0", "Level\tdBm", "FreqLimit\t500"}, rows);
    ASSERT_EQ(doc.LnbCount(), 1);
    Drawn d;
    d.state.graph = true;
    Draw(d, doc);
    ASSERT_EQ(d.state.blocks.size(), 3u);
    EXPECT_EQ(d.state.blocks[1].type, kBlockLimitGraph);
    EXPECT_EQ(d.state.blocks[1].pageBreak, 0);

    // Worked out by hand with W 7 and G 15: the graph starts under the file header at y0 = 324;
    // labels at g = 341, plot from P = 363 to Q = 513 (50 per 10 dB from 40 at Q). X0 = 455 - 280 =
    // 175, slots of 35 from 178, each 28 wide; the strips 6 wide around the slot's middle. Limits 50
    // and 60 lie at 483 and 453; IRD 80 at 393, 55 at 468, 45 at 498; 30 stays below the scale.
    const platform::Color red = platform::Rgb(255, 0, 0), yellow = platform::Rgb(255, 255, 0),
                          green = platform::Rgb(100, 205, 100), dark = platform::Rgb(50, 155, 50);
    auto strips = [&](int left) {
        return std::vector<Bar>{{red, left, 483, left + 6, 513},
                                {yellow, left, 453, left + 6, 483},
                                {dark, left, 363, left + 6, 453}};
    };
    std::vector<Bar> expected;
    auto add = [&](const std::vector<Bar>& v) { expected.insert(expected.end(), v.begin(), v.end()); };
    add({{green, 178, 393, 206, 513}});
    add(strips(189));
    add({{yellow, 213, 468, 241, 513}});
    add(strips(224));
    add({{red, 248, 498, 276, 513}});
    add(strips(259));
    add(strips(294));
    std::vector<Bar> bars = Bars(d.dc);
    ASSERT_EQ(bars.size(), expected.size());
    for (size_t i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i].colour, expected[i].colour) << i;
        EXPECT_EQ(
            (std::vector<int>{bars[i].left, bars[i].top, bars[i].right, bars[i].bottom}),
            (std::vector<int>{expected[i].left, expected[i].top, expected[i].right, expected[i].bottom}))
            << i;
    }
    struct At {
        const char* text;
        int x, y;
    } at[] = {{" 19.2 E", 245, 344}, {"-50.0 dBm", 196, 324}, {"500 kHz", 735, 324}};
    for (const At& a : at) {
        const DrawCall* c = d.dc.FindText(a.text);
        ASSERT_NE(c, nullptr) << a.text;
        EXPECT_EQ(c->args, (std::vector<int>{a.x, a.y})) << a.text;
    }
    for (const char* scale : {"90", "80", "70", "60", "50", "40"}) EXPECT_NE(d.dc.FindText(scale), nullptr);
}

// Readings and limits the file does not hold draw nothing: no bar without a quality (nor for the
// meter's 999), no strip for a missing limit, and a bar that cannot be judged against both
// limits is grey instead of a colour it may not deserve.
TEST(ReportLimitGraph, NoReadingDrawsNoBarAndNoLimit) {
    const double none = std::nan("");
    CSatData doc;
    std::vector<Tp> rows = {
        {19.2, "1", 12000, none, 50, 60, 0},  // no quality: only the strips
        {19.2, "2", 12000, 80, none, 60, 1},  // no lower limit: grey bar, the green strip alone
        {19.2, "3", 12000, 55, 50, none, 2},  // no average limit: grey bar, the red strip alone
        {19.2, "4", 12000, 999, 50, 60, 3},   // the meter's "no reading": only the strips
    };
    Load(doc, 1, "2.4", {"LevelLimit\t-50.0", "Level\tdBm", "FreqLimit\t500"}, rows);
    Drawn d;
    d.state.graph = true;
    Draw(d, doc);
    // The geometry of BarColoursSlotsAndOrbitLabels: slots of 35 from 178, 28 wide, strips 6 wide
    // at 11 into the slot; limits 50 and 60 at 483 and 453, IRD 80 at 393 and 55 at 468.
    const platform::Color red = platform::Rgb(255, 0, 0), yellow = platform::Rgb(255, 255, 0),
                          dark = platform::Rgb(50, 155, 50), grey = platform::Rgb(160, 160, 160);
    const std::vector<Bar> expected = {
        {red, 189, 483, 195, 513},  {yellow, 189, 453, 195, 483}, {dark, 189, 363, 195, 453},
        {grey, 213, 393, 241, 513}, {dark, 224, 363, 230, 453},   {grey, 248, 468, 276, 513},
        {red, 259, 483, 265, 513},  {red, 294, 483, 300, 513},    {yellow, 294, 453, 300, 483},
        {dark, 294, 363, 300, 453},
    };
    std::vector<Bar> bars = Bars(d.dc);
    ASSERT_EQ(bars.size(), expected.size());
    for (size_t i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i].colour, expected[i].colour) << i;
        EXPECT_EQ(
            (std::vector<int>{bars[i].left, bars[i].top, bars[i].right, bars[i].bottom}),
            (std::vector<int>{expected[i].left, expected[i].top, expected[i].right, expected[i].bottom}))
            << i;
    }
}

// A typed-table limit scan of two satellites in one band, two transponders each, in slots 0, 1 and 8,
// 9. The graph takes expected rows times LNBs from its first transponder on: with two LNBs the bars
// of both satellites, each labelled in its quarter; with one only the first satellite's.
TEST(ReportLimitGraph, BarsPerLnbReachIntoTheNextSatellite) {
    for (int lnbs : {1, 2}) {
        std::string text =
            "Table\t3\r\nVersion\t9\r\nLevelLimit\t-50.0\r\nnBands\t1\r\nnLnbs\t" + std::to_string(lnbs) +
            "\r\nColumn\tType\tLength\tPlaces\r\nOrbit\tInt\t2\t1\r\nTran\tChar\t8\t0\r\nIRD\tInt\t2\t0\r\n"
            "MinLim\tInt\t2\t1\r\nAvgLim\tInt\t2\t1\r\nBand\tUint\t1\t0\r\nColumn\tInt\t2\t0\r\n\r\n"
            "Orbit\tTran\tIRD\tMinLim\tAvgLim\tBand\tColumn\r\n"
            "13.0\tTr 1\t80\t50.0\t60.0\t0\t0\r\n13.0\tTr 2\t80\t50.0\t60.0\t0\t1\r\n"
            "19.2\tTr 1\t80\t50.0\t60.0\t0\t8\r\n19.2\tTr 2\t80\t50.0\t60.0\t0\t9\r\n";
        testutil::TempDir dir;
        testutil::WriteFile(dir.File("two.slmp"), text);
        CSatData doc;
        ASSERT_TRUE(doc.Open(dir.File("two.slmp")));
        ASSERT_EQ(doc.LnbCount(), lnbs);
        Drawn d;
        d.state.graph = true;
        Draw(d, doc);
        // The red strip of each bar: 6 wide at 189 + 35 x slot.
        std::vector<int> strips;
        for (const Bar& b : Bars(d.dc))
            if (b.colour == platform::Rgb(255, 0, 0) && b.right - b.left == 6) strips.push_back(b.left);
        std::vector<int> expected =
            lnbs == 2 ? std::vector<int>{189, 224, 469, 504} : std::vector<int>{189, 224};
        EXPECT_EQ(strips, expected) << lnbs;
        // Labels at the middle of the quarters 0 (455 - 210) and 2 (455 + 70), on the label line 344.
        const DrawCall* first = d.dc.FindText(" 13.0 E");
        ASSERT_NE(first, nullptr) << lnbs;
        EXPECT_EQ(first->args, (std::vector<int>{245, 344}));
        const DrawCall* second = d.dc.FindText(" 19.2 E");
        if (lnbs == 1) {
            EXPECT_EQ(second, nullptr);
        } else {
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(second->args, (std::vector<int>{525, 344}));
        }
    }
}

TEST(ReportLimitGraph, TypedTableWithoutColumnGivesEachSatelliteItsQuarter) {
    CSatData doc;
    ASSERT_TRUE(doc.Open(kData + "transfer/content/satellite/A/LIM1.SLMP"));
    ASSERT_NE(doc.Table(), nullptr);
    ASSERT_LT(doc.Table()->FindColumn("Column"), 0);
    Drawn d;
    d.state.graph = true;
    Draw(d, doc);
    // Ten transponders of one satellite in slots 0 to 9: every bar has its red limit strip, 6 wide
    // at the slot's middle (slots of 35 from 178 under X0 = 455 - 280, bars 28 wide).
    std::vector<int> strips;
    for (const Bar& b : Bars(d.dc))
        if (b.colour == platform::Rgb(255, 0, 0) && b.right - b.left == 6) strips.push_back(b.left);
    EXPECT_EQ(strips, (std::vector<int>{189, 224, 259, 294, 329, 364, 399, 434, 469, 504}));
}

TEST(ReportLimitGraph, OrbitText) {
    struct Case {
        double orbit;
        const char* text;
    } cases[] = {{19.2, " 19.2 E"},  {-30.0, " 30.0 W"}, {0.0, "  0.0 E"},   {101.0, "101.0 E"},
                 {12.96, " 13.0 E"}, {-0.04, "  0.0 W"}, {-179.9, "179.9 W"}};
    for (const Case& c : cases) EXPECT_EQ(OrbitText(c.orbit), c.text) << c.orbit;
}

TEST(ReportLimitGraph, EveryGraphAfterTheFirstBeginsAPage) {
    CSatData doc;
    std::vector<Tp> rows = Numbers(19.2, {1, 2});
    for (const Tp& t : Numbers(19.2, {1, 2}, 800)) rows.push_back(t);  // band 1
    Load(doc, 1, "2.4", {"LevelLimit\t-50.0"}, rows);
    std::vector<ReportBlock> blocks = BuildReportBlocks(doc, ReportSettings{}, true);
    std::string layout;
    for (const ReportBlock& b : blocks) layout += std::to_string(b.type) + (b.pageBreak ? "* " : " ");
    EXPECT_EQ(layout, "0 4 1 4* 1 ");
    EXPECT_EQ(PaginateReport(blocks), (std::vector<ReportPage>{{0, 2}, {3, 4}}));
    EXPECT_EQ(BuildReportBlocks(doc, ReportSettings{}, false).size(), 3u);
}

// ---- The view -----------------------------------------------------------------------------------

class ScriptedDialogs : public ReportDialogHost {
public:
    std::function<void(RptProp&)> rpt;
    std::function<void(LimitPropDlg&)> limit;
    int rptShown = 0, limitShown = 0;
    void ShowRptProp(RptProp& dlg) override {
        ++rptShown;
        if (rpt) rpt(dlg);
    }
    void ShowLimitProp(LimitPropDlg& dlg) override {
        ++limitShown;
        if (limit) limit(dlg);
    }
};

struct ViewFixture : ::testing::Test {
    testutil::TempDir dir;
    platform::Profile profile{dir.File("Lumatrace.ini")};
    platform::ScriptedPrompter prompter;
    shell::ViewContext ctx{&prompter, &profile, dir.Path() + "/"};
    ScriptedDialogs host;
    void SetUp() override { SetReportDialogHost(&host); }
    void TearDown() override { SetReportDialogHost(nullptr); }
};

TEST_F(ViewFixture, ReportPropertiesWriteTheFourSettingsHoweverClosed) {
    CSatData doc;
    Load(doc, 0, "2.4", {}, Numbers(19.2, {1}));
    ReportSettings settings{1, 0, 1, 0};
    CBrenmoorView view(doc, settings, ctx);
    // Closed without a change: written as they were.
    ASSERT_TRUE(view.OnCommand(shell::kIdPropertiesReport));
    EXPECT_EQ(testutil::ReadFile(profile.Path()),
              "[Properties]\nAllFields=1\nPrintSummary=0\nAdjChannel=1\nSortByFreq=0\n");
    host.rpt = [](RptProp& dlg) {
        EXPECT_EQ(dlg.choice, 1);
        EXPECT_FALSE(dlg.summary);
        EXPECT_TRUE(dlg.adjacent);
        dlg.choice = 0;
        dlg.summary = true;
        dlg.adjacent = false;
        dlg.sortByFreq = true;
    };
    view.OnCommand(shell::kIdPropertiesReport);
    EXPECT_EQ(settings, (ReportSettings{0, 1, 0, 1}));
    EXPECT_EQ(ReportSettings::Load(profile), (ReportSettings{0, 1, 0, 1}));
    EXPECT_EQ(host.rptShown, 2);
}

TEST_F(ViewFixture, LimitPropertiesCloseOnARadioAndChangeAllFieldsInMemoryOnly) {
    profile.WriteInt("Properties", "AllFields", 1);
    CSatData doc;
    Load(doc, 1, "2.4", {"LevelLimit\t-50.0"}, Numbers(19.2, {1}));
    ReportSettings settings{1, 1, 1, 0};
    CBrenmoorView view(doc, settings, ctx);
    RecordingCanvas dc;
    view.OnDraw(dc);
    EXPECT_EQ(dc.FindText(" 19.2 E"), nullptr);  // no graph yet

    LimitPropDlg dlg;
    EXPECT_TRUE(dlg.OnCommand(LimitPropDlg::kIdGraph));
    EXPECT_TRUE(dlg.OnCommand(LimitPropDlg::kIdAllFields));
    EXPECT_FALSE(dlg.OnCommand(1));
    EXPECT_EQ((std::vector<int>{dlg.viewChoice, dlg.graph, dlg.formatChoice, dlg.allFields}),
              (std::vector<int>{1, 1, 0, 1}));

    // The right click on a limit scan opens the limit dialog; it starts from the view's state.
    host.limit = [](LimitPropDlg& d) {
        EXPECT_EQ((std::vector<int>{d.viewChoice, d.graph, d.formatChoice, d.allFields}),
                  (std::vector<int>{0, 0, 1, 0}));
        d.OnCommand(LimitPropDlg::kIdGraph);
        d.OnCommand(LimitPropDlg::kIdAllFields);
    };
    EXPECT_TRUE(view.OnRightButtonDown());
    EXPECT_EQ(host.limitShown, 1);
    EXPECT_EQ(host.rptShown, 0);
    EXPECT_TRUE(view.Graph());
    EXPECT_TRUE(view.OwnAllFields());
    EXPECT_EQ(settings.allFields, 0);
    EXPECT_EQ(profile.GetInt("Properties", "AllFields", -1), 1);  // the file is untouched
    dc.Clear();
    view.OnDraw(dc);
    EXPECT_NE(dc.FindText(" 19.2 E"), nullptr);

    host.limit = [](LimitPropDlg& d) {
        EXPECT_EQ((std::vector<int>{d.viewChoice, d.graph, d.formatChoice, d.allFields}),
                  (std::vector<int>{1, 1, 0, 1}));
    };
    view.OnCommand(shell::kIdPropertiesGraph);
    EXPECT_TRUE(view.Graph());

    // A proof-of-performance report opens the report properties instead.
    CSatData pop;
    Load(pop, 0, "2.4", {}, Numbers(19.2, {1}));
    CBrenmoorView popView(pop, settings, ctx);
    popView.OnDraw(dc);
    popView.OnRightButtonDown();
    EXPECT_EQ(host.rptShown, 1);
    EXPECT_EQ(host.limitShown, 2);
}

TEST_F(ViewFixture, PrintedPagesCarryTheTitleAndTheirBlocks) {
    CSatData doc;
    std::vector<Tp> rows;
    std::vector<int> full;
    for (int n = 1; n <= 32; ++n) full.push_back(n);
    for (double orbit : {19.2, 28.2})
        for (const Tp& t : Numbers(orbit, full)) rows.push_back(t);
    Load(doc, 0, "2.4", {"Meter\tVM-9"}, rows);
    ReportSettings settings{0, 1, 1, 0};
    CBrenmoorView view(doc, settings, ctx);
    // 5 + 14 + 37; 5 + 37 + 24 > 60 (64 found transponders: 8 lines); 5 + 24 + 20.
    ASSERT_EQ(view.OnPreparePrinting(), 3);
    struct Page {
        int page;
        const char* present;
        const char* absent;
    } pages[] = {{1, "Satellite: 19.2  East", "Satellite: 28.2  East"},
                 {2, "Satellite: 28.2  East", "  Filename :"},
                 {3, "STATISTICAL SUMMARY", "Satellite: 28.2  East"}};
    for (const Page& p : pages) {
        RecordingCanvas dc(600, {0, 0, 4800, 6600}, true);
        view.OnPrint(dc, p.page, 6600);
        EXPECT_NE(dc.FindText("Proof of Performance"), nullptr) << p.page;
        EXPECT_NE(dc.FindText(p.present), nullptr) << p.page;
        EXPECT_EQ(dc.FindText(p.absent), nullptr) << p.page;
    }
    EXPECT_EQ(view.State().page, 0);

    // The clipboard picture is as high as the tables reach, 120 characters wide.
    RecordingCanvas screen;
    view.OnDraw(screen);
    int full_height = view.ContentHeight();
    view.SetCopyMode(true);
    EXPECT_LT(view.ContentHeight(), full_height);
    EXPECT_EQ(view.ContentHeight(), view.State().reportHeight);
    view.SetCopyMode(false);
    // 18 columns of 117 characters centred on 65W reach beyond 120W; one character of margin.
    EXPECT_EQ(view.State().contentWidth, 65 * W + 117 * W / 2 + W);
    EXPECT_EQ(view.PictureWidth(screen), 65 * W + 117 * W / 2 + W);
    EXPECT_EQ(view.ScrollSize().x, 1000);
    RecordingCanvas other(192);  // twice the resolution: twice as wide
    EXPECT_EQ(view.PictureWidth(other), 65 * 2 * W + 117 * 2 * W / 2 + 2 * W);
    CSatData narrow;
    Load(narrow, 0, "2.4", {}, Numbers(19.2, {1}));
    CBrenmoorView narrowView(narrow, settings, ctx);
    EXPECT_EQ(narrowView.PictureWidth(screen), 120 * W);
}

TEST_F(ViewFixture, AWindowDrawsOnlyTheRowsItShows) {
    CSatData doc;
    std::vector<int> full;
    for (int n = 1; n <= 32; ++n) full.push_back(n);
    Load(doc, 0, "2.4", {}, Numbers(19.2, full));
    ReportSettings settings{0, 0, 0, 0};
    CBrenmoorView view(doc, settings, ctx);
    RecordingCanvas all(96, {0, 0, 1200, 20000});
    view.OnDraw(all);
    int height = view.ContentHeight();
    auto rows = RowNames(all, 70 * W);
    ASSERT_EQ(rows.size(), 32u);
    // A window showing rows 10 to 20 of the table.
    int top = rows[9].second, bottom = rows[19].second + 1;
    RecordingCanvas window(96, {0, top, 1200, bottom});
    view.OnDraw(window);
    EXPECT_EQ(view.ContentHeight(), height);
    auto seen = RowNames(window, 70 * W);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().first, "9");  // the row just above still reaches into the window
    EXPECT_EQ(seen.back().first, "20");
}

TEST_F(ViewFixture, KindsWithoutAReportNoteOncePerWindow) {
    CSatData doc;
    Load(doc, 0, "2.4", {}, Numbers(19.2, {1}));
    doc.SetKind(6);
    ReportSettings settings;
    CBrenmoorView view(doc, settings, ctx);
    RecordingCanvas dc;
    view.OnDraw(dc);
    view.OnDraw(dc);
    EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{"No report defined for selected file type."}));
    EXPECT_EQ(prompter.Shown()[0].title, "Note");
    EXPECT_TRUE(dc.Calls().empty());
    EXPECT_EQ(view.OnPreparePrinting(), 1);

    // An empty document draws nothing and prints one empty page.
    CSatData empty;
    empty.SetKind(0);
    CBrenmoorView emptyView(empty, settings, ctx);
    RecordingCanvas e;
    emptyView.OnDraw(e);
    EXPECT_TRUE(e.Texts().empty());
    EXPECT_EQ(emptyView.OnPreparePrinting(), 1);
}

}  // namespace
