// Satellite reports as drawn: rows, columns, headings, summaries and page layout.
#include "report_test_util.h"

namespace {

using namespace reporttest;

// ---- Rows and numbering -----------------------------------------------------------------------

TEST(ReportRows, ExpectedRowsAndIrregularNumbering) {
    struct Case {
        std::vector<int> numbers;
        bool limit;
        int rows;
        bool irregular;
    } cases[] = {
        {{1, 2, 4}, false, 4, false},                                              // row 3 stays empty
        {{1, 2, 3, 4, 5, 6, 8}, false, 8, false},                                  // 7 of 8
        {{1, 8}, false, 2, true},                                                  // too many gaps
        {{1, 1, 2}, false, 3, true},                                               // a repeat
        {{0, 1}, false, 2, true},                                                  // a number 0
        {{1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 33}, false, 15, true},  // above 32
        {{29, 30, 31, 32}, false, 4, true},                                        // 4 of 32
        {{1, 2, 4}, true, 3, false},                                               // limit scans count
    };
    for (const Case& c : cases) {
        CSatData doc;
        Load(doc, 0, "2.4", {}, Numbers(19.2, c.numbers));
        bool irregular = !c.irregular;
        EXPECT_EQ(ExpectedRows(doc, 192, 0, c.limit, &irregular), c.rows) << c.numbers.size();
        EXPECT_EQ(irregular, c.irregular) << c.numbers.size();
        EXPECT_EQ(GroupCount(doc, 192, 0), static_cast<int>(c.numbers.size()));
    }
}

TEST(ReportRows, AbsentNumberKeepsAnEmptyRowAndIrregularTablesListOnePerRow) {
    // Model 0: no columns, the table is centred on 65W and the names stand at 65W + 5W.
    CSatData doc;
    Load(doc, 0, "2.4", {}, Numbers(19.2, {1, 2, 4}));
    Drawn d;
    Draw(d, doc);
    auto rows = RowNames(d.dc, 70 * W);
    ASSERT_EQ(rows.size(), 3u);
    int y0 = rows[0].second;
    EXPECT_EQ(rows[1], (std::pair<std::string, int>{"2", y0 + G}));
    EXPECT_EQ(rows[2], (std::pair<std::string, int>{"4", y0 + 3 * G}));

    CSatData odd;
    Load(odd, 0, "2.4", {}, Numbers(19.2, {1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 33}));
    Drawn e;
    Draw(e, odd);
    rows = RowNames(e.dc, 70 * W);
    ASSERT_EQ(rows.size(), 15u);
    const char* names[] = {"1", "2", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "33"};
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(rows[static_cast<size_t>(i)].first, names[i]);
        // One row each, a third of a line more after every fourth.
        EXPECT_EQ(rows[static_cast<size_t>(i)].second, rows[0].second + i * G + (i / 4) * (G / 3));
    }
    // Sixteen rows: the table ends with one empty row and its fourth group rule.
    EXPECT_EQ(e.state.reportHeight, rows[0].second + 16 * G + 4 * (G / 3));
}

TEST(ReportRows, SortByFrequencyAndDotsForMissingValues) {
    CSatData doc;
    std::vector<Tp> rows = {{19.2, "1", 12500}, {19.2, "2", 11000}, {19.2, "3", 11700}, {19.2, "4", 11000}};
    rows[1].ird = 999;
    Load(doc, 0, "2.4", {"Meter\tKestrelS2"}, rows);
    Drawn d;
    Draw(d, doc, ReportSettings{1, 0, 0, 1});
    // Frequency order, ties in list order, one row each: no transponder is lost to its number.
    auto names = RowNames(d.dc, 65 * W - 39 * W / 2 + 5 * W);  // Tran Freq Level IRD C/N Lock: 39
    ASSERT_EQ(names.size(), 4u);
    int y0 = names[0].second;
    EXPECT_EQ(names, (std::vector<std::pair<std::string, int>>{
                         {"2", y0}, {"4", y0 + G}, {"3", y0 + 2 * G}, {"1", y0 + 3 * G}}));
    std::vector<std::string> small = TextsIn(d.dc, 80, platform::kFontNormal);
    EXPECT_NE(std::find(small.begin(), small.end(), "."), small.end());  // IRD 999 shows as "."
    EXPECT_EQ(std::find(small.begin(), small.end(), "999"), small.end());
}

// ---- Columns ------------------------------------------------------------------------------------

TEST(ReportColumns, ShownColumnsByModelFormatAndFieldChoice) {
    struct Case {
        const char* meter;
        const char* version;
        int kind;
        int allFields;
        const char* heading2;  // the second heading line of every shown column
    } cases[] = {
        {"VM-9", "2.3", 0, 1, "Tran|MHz|MHz|dbm|SiqQ|db |Status|Volts|mA"},
        {"VM-9", "2.3", 0, 0,
         "Tran||MHz |MHz|MHz|Pol|Type|Rate|Rate |dbm|SiqQ|db |dB  |dB  |dB  |Status|Volts|mA"},
        {"KestrelS2", "2.4", 0, 0, "Tran|MHz|Pol|dbm|SiqQ|db |dB  |dB  |dB  |Status"},
        {"KestrelS2", "2.4", 1, 1, "Tran|MHz|dbm|SiqQ|db |Status|SigQ|SigQ|"},
        {"TSAT3260", "2.2", 2, 0,
         "Tran||MHz |MHz|MHz|Pol|Type|Rate|Rate |dbm|SiqQ|db |dB  |dB  |dB  |Status|SigQ|SigQ|"},
        {"", "2.4", 0, 0, ""},  // model 0: no headings at all
    };
    for (const Case& c : cases) {
        CSatData doc;
        std::vector<std::string> pairs;
        if (*c.meter) pairs.push_back(std::string("Meter\t") + c.meter);
        Load(doc, c.kind, c.version, pairs, Numbers(19.2, {1}));
        Drawn d;
        Draw(d, doc, ReportSettings{c.allFields, 0, 0, 0});
        std::vector<std::string> headings = TextsIn(d.dc, 80, platform::kFontBold);
        std::vector<std::string> second;
        for (size_t i = 1; i < headings.size(); i += 2) second.push_back(headings[i]);
        EXPECT_EQ(Join(second), c.heading2) << c.meter << " " << c.version << " " << c.allFields;
        // The row's name is there whatever the columns.
        bool named = false;
        for (const DrawCall& t : d.dc.Texts()) named = named || (t.text == "1" && t.font.pointTenths == 80);
        EXPECT_TRUE(named) << c.meter;
    }
}

TEST(ReportColumns, WidestTableStartsAtTheEdgeAndMovesTheCentre) {
    // Every column of a limit-scan kind: 133 characters.
    CSatData doc;
    std::vector<Tp> rows = Numbers(19.2, {1});
    std::vector<Tp> more = Numbers(28.2, {1});
    rows.insert(rows.end(), more.begin(), more.end());
    Load(doc, 1, "2.4", {"Meter\tVM-9"}, rows);
    Drawn d;
    Draw(d, doc);
    const DrawCall* tran = d.dc.FindText("Tran");
    ASSERT_NE(tran, nullptr);
    EXPECT_EQ(tran->args[0], 5 * W);  // left edge 0 plus the first column's 5 characters
    const DrawCall* second = d.dc.FindText("Satellite: 28.2  East");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->args[0], 133 * W / 2);
    const DrawCall* first = d.dc.FindText("Satellite: 19.2  East");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->args[0], 65 * W);
    const DrawCall* title = d.dc.FindText("Proof of Performance");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->args[0], 65 * W);
}

TEST(ReportHeadings, SatelliteNamesAndLevelUnits) {
    struct Case {
        double orbit;
        std::vector<std::string> pairs;
        const char* heading;
        const char* levelHeading;
    } cases[] = {
        {101.0,
         {"Satellite1\t101.0 Astra 2", "Satellite2\t19.2 Other", "Satellite4\t101.0 Never", "Level\tdBuV"},
         "Satellite: 101.0  East / Astra 2",
         "dbuV"},
        {101.0,
         {"Satellite1\t101.0 A", "Satellite2\t101.0 B", "Level\tdBmV"},
         "Satellite: 101.0  East / A / B",
         "dbmV"},
        {-30.0, {"Satellite1\t-30.0,Hispa", "Level\tdBm"}, "Satellite: 30.0  West / Hispa", "dbm"},
        {19.2, {"Satellite1\t19.2", "Level\tvolts"}, "Satellite: 19.2  East / ", "dbm"},
        {0.0, {}, "Satellite: 0.0  East", "dbm"},
    };
    for (const Case& c : cases) {
        CSatData doc;
        std::vector<std::string> pairs = c.pairs;
        pairs.push_back("Meter\tVM-9");
        Load(doc, 0, "2.4", pairs, Numbers(c.orbit, {1}));
        Drawn d;
        Draw(d, doc, ReportSettings{0, 0, 0, 0});
        const DrawCall* h = d.dc.FindText(c.heading);
        ASSERT_NE(h, nullptr) << c.heading;
        EXPECT_EQ(h->font.pointTenths, 160);
        EXPECT_EQ(h->hAlign, platform::HAlign::Center);
        std::vector<std::string> headings = TextsIn(d.dc, 80, platform::kFontBold);
        auto level = std::find(headings.begin(), headings.end(), "Level");
        ASSERT_NE(level, headings.end());
        EXPECT_EQ(*(level + 1), c.levelHeading) << c.heading;
    }
}

// ---- Title and file header ----------------------------------------------------------------------

TEST(ReportHeader, TitleAndFileHeaderOfTheSampleScan) {
    CSatData doc;
    ASSERT_TRUE(doc.Open(kData + "satellite/scan.pop"));
    Drawn d;
    Draw(d, doc);
    std::vector<std::string> body = TextsIn(d.dc, 100, platform::kFontNormal);
    // Labels and values of the pairs the file has, left column first; "Meter" is not a header name.
    ASSERT_GE(body.size(), 4u);
    EXPECT_EQ(Join({body.begin(), body.begin() + 4}), "  Filename :|scan|Technician:|Jo Smith");
    // W 7, G 15, title font 24 high. Rule at 0; the title one line down, centred on 65W; the second
    // rule under it at 15 + 24 + 15; the header two lines further, at 84: labels end at 65W - 22W
    // (left) and 65W + 22W (right), values start one character on; "Technician" is the right
    // column's second line.
    struct At {
        const char* text;
        int x, y;
    } at[] = {{"Proof of Performance", 455, 15},
              {"  Filename :", 301, 84},
              {"scan", 308, 84},
              {"Technician:", 609, 99},
              {"Jo Smith", 616, 99}};
    for (const At& a : at) {
        const DrawCall* c = d.dc.FindText(a.text);
        ASSERT_NE(c, nullptr) << a.text;
        EXPECT_EQ(c->args, (std::vector<int>{a.x, a.y})) << a.text;
    }
    auto rules = d.dc.HorizontalLines();
    ASSERT_GE(rules.size(), 3u);
    EXPECT_EQ((std::vector<int>{rules[0].x0, rules[0].x1, rules[0].y}), (std::vector<int>{70, 840, 0}));
    EXPECT_EQ(rules[1].y, 54);
    // The right column's 13 lines from 84, one line more, then the rule under the header.
    EXPECT_EQ((std::vector<int>{rules[2].x0, rules[2].x1, rules[2].y}), (std::vector<int>{70, 840, 294}));
}

// ---- Summary blocks -----------------------------------------------------------------------------

TEST(ReportSummary, StatisticsAndAdjacentChannelOfTheSampleScan) {
    CSatData doc;
    ASSERT_TRUE(doc.Open(kData + "satellite/scan.pop"));
    Drawn d;
    Draw(d, doc);
    std::vector<std::string> texts;
    for (const DrawCall& c : d.dc.Texts()) texts.push_back(c.text);
    auto from = std::find(texts.begin(), texts.end(), "TRANSPONDERS FOUND");
    ASSERT_NE(from, texts.end());
    EXPECT_EQ(Join({from, texts.end()}),
              "TRANSPONDERS FOUND| 1| 2| 4|STATISTICAL SUMMARY|"
              "Left Hand / Even / Horizontal|Right Hand / Odd / Vertical|Minimum|Minimum|Maximum|Maximum|"
              "Trans# | Value |Trans# | Value |Trans# | Value |Trans# | Value |"
              "  Level|    IRD|    C/N|  Eb/No|  Es/No|"
              " 1 |-45.6 | 1 |-45.6 | 2 |-46.0 | 4 |-40.0 |"
              " 1 |1.0 | 1 |1.0 | 2 |1.0 | 2 |1.0 |"
              " 1 |12.1 | 1 |12.1 | 4 |10.0 | 2 |11.0 |"
              " 1 |8.0 | 1 |8.0 | 4 |7.0 | 2 |7.5 |"
              " 1 |9.1 | 1 |9.1 | 4 |7.5 | 2 |8.0 |"
              "Adjacent Channel Power Difference|Trans#|Trans#|  dB  |"
              "Left/Horizontal Co-Polar|Right/Vertical Co-Polar| 2 | 4 |6.0 |   Cross Polar| 1 | 4 |5.6 ");
    // "TRANSPONDERS FOUND" in the heading font, centred.
    const DrawCall* found = d.dc.FindText("TRANSPONDERS FOUND");
    EXPECT_EQ(found->font.pointTenths, 120);
    EXPECT_EQ(found->font.weight, platform::kFontBold);
    EXPECT_EQ(found->hAlign, platform::HAlign::Center);
}

// Only vertical transponders: the horizontal half of the summary stays empty, and of the adjacent
// channel rows only the right co-polar one has a pair (1 to 2, 5 dB); the others keep their labels.
TEST(ReportSummary, OnePolarisationOnlyLeavesItsSideAndRowsEmpty) {
    CSatData doc;
    std::vector<Tp> rows = Numbers(19.2, {1, 2, 3});
    const double levels[] = {-40, -45, -41};
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].polar = "V";
        rows[i].level = levels[i];
    }
    Load(doc, 0, "2.4", {}, rows);
    Drawn d;
    Draw(d, doc);
    std::vector<std::string> texts;
    for (const DrawCall& c : d.dc.Texts()) texts.push_back(c.text);
    auto from = std::find(texts.begin(), texts.end(), "TRANSPONDERS FOUND");
    ASSERT_NE(from, texts.end());
    EXPECT_EQ(Join({from, texts.end()}),
              "TRANSPONDERS FOUND| 1| 2| 3|STATISTICAL SUMMARY|"
              "Left Hand / Even / Horizontal|Right Hand / Odd / Vertical|Minimum|Minimum|Maximum|Maximum|"
              "Trans# | Value |Trans# | Value |Trans# | Value |Trans# | Value |"
              "  Level|    IRD|    C/N|  Eb/No|  Es/No|"
              " 2 |-45.0 | 1 |-40.0 |"
              " 1 |70.0 | 1 |70.0 |"
              " 1 |10.0 | 1 |10.0 |"
              " 1 |8.0 | 1 |8.0 |"
              " 1 |9.0 | 1 |9.0 |"
              "Adjacent Channel Power Difference|Trans#|Trans#|  dB  |"
              "Left/Horizontal Co-Polar|Right/Vertical Co-Polar| 1 | 2 |5.0 |   Cross Polar");
    // The values stand in the right half: X0 = 455 - 280, columns ending at X0 + 50, 60, 70 and 80
    // characters less one.
    std::vector<int> xs;
    for (const DrawCall& c : d.dc.Texts())
        if (c.text == " 2 " || c.text == "-45.0 " || c.text == " 1 " || c.text == "-40.0 ")
            xs.push_back(c.args[0]);
    ASSERT_GE(xs.size(), 4u);
    EXPECT_EQ((std::vector<int>(xs.begin(), xs.begin() + 4)), (std::vector<int>{518, 588, 658, 728}));
}

TEST(ReportSummary, BlocksPresentOnlyWhereTheyBelong) {
    struct Case {
        int kind;
        std::vector<std::string> pairs;
        const char* name;  // a transponder name that is not a pure number clears the numbering flag
        ReportSettings settings;
        bool copy;
        const char* types;   // block types
        bool summaryDrawn;   // "STATISTICAL SUMMARY"
        bool adjacentDrawn;  // "Adjacent Channel Power Difference"
    } cases[] = {
        {0, {}, "1", {0, 1, 1, 0}, false, "0 1 2 3", true, true},
        {0, {}, "1", {0, 0, 1, 0}, false, "0 1 3", false, true},
        {0, {}, "1", {0, 1, 0, 0}, false, "0 1 2", true, false},
        {0, {}, "1", {0, 1, 1, 0}, true, "0 1 2 3", false, false},  // the clipboard picture
        {0, {}, "A1", {0, 1, 1, 0}, false, "0 1", false, false},    // numbering flag clear
        {1, {}, "1", {0, 1, 1, 0}, false, "0 1 2 3", true, false},  // .lmp has no adjacent block
        {2, {"LevelLimit\t-50.0"}, "1", {0, 1, 1, 0}, false, "0 1", false, false},  // limit scan
    };
    for (const Case& c : cases) {
        CSatData doc;
        std::vector<Tp> rows = {{19.2, c.name}, {19.2, "2"}};
        rows[1].polar = "V";
        Load(doc, c.kind, "2.4", c.pairs, rows);
        Drawn d;
        d.state.copy = c.copy;
        Draw(d, doc, c.settings);
        std::string types;
        for (const ReportBlock& b : d.state.blocks)
            types += (types.empty() ? "" : " ") + std::to_string(b.type);
        EXPECT_EQ(types, c.types) << c.types;
        EXPECT_EQ(d.dc.FindText("STATISTICAL SUMMARY") != nullptr, c.summaryDrawn) << c.types;
        EXPECT_EQ(d.dc.FindText("Adjacent Channel Power Difference") != nullptr, c.adjacentDrawn) << c.types;
    }
}

// ---- Blocks and pages ---------------------------------------------------------------------------

TEST(ReportLayout, BlocksAndPagesOfAMultiSatelliteDocument) {
    CSatData doc;
    std::vector<Tp> rows;
    auto add = [&](double orbit, std::vector<int> numbers, double freq) {
        for (const Tp& t : Numbers(orbit, numbers, freq)) rows.push_back(t);
    };
    std::vector<int> full;
    for (int n = 1; n <= 32; ++n) full.push_back(n);
    add(19.2, full, 12000);                           // 32 rows
    add(-30.0, {1, 2, 4, 5, 6, 7, 8, 9, 10}, 12000);  // one absent number
    add(13.0, {1, 2, 3}, 800);                        // band 1
    Load(doc, 0, "2.4", {}, rows);
    std::vector<ReportBlock> blocks = BuildReportBlocks(doc, ReportSettings{0, 1, 1, 0}, false);
    // Sorted by band, then orbit: -30.0, 19.2 in band 0, then 13.0 in band 1.
    std::vector<ReportBlock> expected = {
        {0, 0, 0, 0, 0, 14, 0, 0, 0, 0},          {1, -300, 0, 0, 8, 5 + 9 + 1, 9, 1, 10, 0},
        {1, 192, 0, 9, 40, 5 + 32, 32, 1, 32, 0}, {1, 130, 1, 41, 43, 5 + 3, 3, 1, 3, 0},
        {2, 0, 0, 0, 0, 22, 0, 0, 0, 0},          {3, 0, 0, 0, 0, 20, 0, 0, 0, 0},
    };
    // The 44 found transponders take 6 lines: 2 more than the statistics block has room for.
    EXPECT_EQ(blocks, expected);
    // 5 + 14 + 15 = 34; +37 > 60 opens page 2: 5 + 37 + 8 = 50; +22 > 60 opens page 3: 5 + 22 + 20.
    std::vector<ReportPage> pages = PaginateReport(blocks);
    EXPECT_EQ(pages, (std::vector<ReportPage>{{0, 1}, {2, 3}, {4, 5}}));
    // A block of exactly the rest of a page stays on it.
    EXPECT_EQ(PaginateReport({{0, 0, 0, 0, 0, 55}, {1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}}),
              (std::vector<ReportPage>{{0, 0}, {1, 2}}));
    EXPECT_TRUE(PaginateReport({}).empty());
}

TEST(ReportLayout, TooManyGapsStopAddingRowsAndLargeDocumentsKeepEveryBlockAndPage) {
    CSatData doc;
    Load(doc, 0, "2.4", {}, Numbers(19.2, {1, 9}));  // 7 absent numbers for 2 transponders
    bool irregular = false;
    std::vector<ReportBlock> blocks = BuildReportBlocks(doc, ReportSettings{0, 0, 0, 0}, false, &irregular);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].lines, 7);
    EXPECT_TRUE(irregular);

    // 30 satellites of 20 transponders: 31 blocks, one table per page from the second on.
    CSatData big;
    std::vector<Tp> rows;
    std::vector<int> twenty;
    for (int n = 1; n <= 20; ++n) twenty.push_back(n);
    for (int s = 0; s < 30; ++s)
        for (const Tp& t : Numbers(1.0 + s, twenty)) rows.push_back(t);
    Load(big, 0, "2.4", {}, rows);
    blocks = BuildReportBlocks(big, ReportSettings{0, 0, 0, 0}, false);
    EXPECT_EQ(blocks.size(), 31u);
    std::vector<ReportPage> pages = PaginateReport(blocks);
    ASSERT_EQ(pages.size(), 16u);  // 5 + 14 + 25 = 44, then two tables of 25 per page
    EXPECT_EQ(pages.back(), (ReportPage{30, 30}));
    EXPECT_EQ(blocks.back().orbit, 300);
}

TEST(ReportLayout, BlocksLongerThanAPageGoOnOverFurtherPages) {
    const ReportBlock header{0, 0, 0, 0, 0, 14};
    auto table = [](int lines) { return ReportBlock{1, 192, 0, 0, 0, lines}; };
    auto stats = [](int lines) { return ReportBlock{2, 0, 0, 0, 0, lines}; };
    struct Case {
        const char* name;
        std::vector<ReportBlock> blocks;
        std::vector<ReportPage> pages;
    } cases[] = {
        // 50 rows and their 5 heading lines fill a page of their own: not split.
        {"table of a page", {header, table(55)}, {{0, 0}, {1, 1}}},
        // One row more: 48 rows (whole groups of four) under the title and headings, then the rest.
        {"table of a page and a row", {header, table(56)}, {{0, 0}, {1, 1, 0, 48}, {1, 1, 48, -1}}},
        // 200 rows: four pages of 48 and 8 rows on the fifth, where the next block still fits.
        {"200 rows",
         {header, table(205), stats(20)},
         {{0, 0}, {1, 1, 0, 48}, {1, 1, 48, 96}, {1, 1, 96, 144}, {1, 1, 144, 192}, {1, 2, 192, -1}}},
        // 63 lines of found transponders: 52 under the title and the heading, the rest with the box.
        {"long list", {header, stats(3 + 63 + 13)}, {{0, 0}, {1, 1, 0, 52}, {1, 1, 52, -1}}},
        // 45 lines fit, but not with the box: 44 of them, then the last one with the box.
        {"list without room for the box",
         {header, stats(3 + 45 + 13)},
         {{0, 0}, {1, 1, 0, 44}, {1, 1, 44, -1}}},
        // A table that does not fit the rest of a page (5 + 14 + 42) but fits a page begins the next
        // one whole.
        {"never split when it fits a page", {header, table(42)}, {{0, 0}, {1, 1}}},
    };
    for (const Case& c : cases) EXPECT_EQ(PaginateReport(c.blocks), c.pages) << c.name;

    // The statistics block has room for four lines of found transponders, more when they need it.
    for (auto [count, lines] : {std::pair{32, 20}, std::pair{33, 21}, std::pair{500, 79}}) {
        CSatData doc;
        std::vector<int> numbers;
        for (int n = 1; n <= count; ++n) numbers.push_back(n);
        Load(doc, 0, "2.4", {}, Numbers(19.2, numbers));
        std::vector<ReportBlock> blocks = BuildReportBlocks(doc, ReportSettings{0, 1, 0, 0}, false);
        ASSERT_EQ(blocks.size(), 3u);
        EXPECT_EQ(blocks[2].lines, lines) << count;
    }
}

// 500 transponders of one satellite, all locked, printed page by page: every row and every found
// transponder once, in order; each page under its title and, continued, under its headings again
// (the table of 117 characters starts at 455 - 409, its names 5 characters further);
// nothing below 80 lines, the height the printing keeps for a page.
TEST(ReportLayout, PrintedPagesHoldEveryRowOfALongTable) {
    CSatData doc;
    std::vector<int> numbers;
    for (int n = 1; n <= 500; ++n) numbers.push_back(n);
    Load(doc, 0, "2.4", {"Meter\tVM-9"}, Numbers(19.2, numbers));
    ReportSettings settings{0, 1, 0, 0};
    platform::ScriptedPrompter prompter;
    shell::ViewContext ctx{&prompter, nullptr, ""};
    CBrenmoorView view(doc, settings, ctx);
    // Header; 10 pages of 48 rows and the last 20 rows; 63 lines of found transponders from a page
    // of their own: 52, then 11 with the box.
    const int pages = view.OnPreparePrinting();
    ASSERT_EQ(pages, 14);
    std::vector<std::string> rows, found;
    for (int page = 1; page <= pages; ++page) {
        RecordingCanvas dc(96, {0, 0, 1200, 1600}, true);
        view.OnPrint(dc, page, 1600);
        EXPECT_EQ(dc.FindText("Proof of Performance")->args, (std::vector<int>{455, 15})) << page;
        const bool table = page >= 2 && page <= 12;
        EXPECT_EQ(dc.FindText("Tran") != nullptr, table) << page;
        EXPECT_EQ(dc.FindText("Satellite: 19.2  East") != nullptr, page == 2) << page;
        EXPECT_EQ(dc.FindText("Satellite: 19.2  East (continued)") != nullptr, page > 2 && table) << page;
        EXPECT_EQ(dc.FindText("TRANSPONDERS FOUND") != nullptr, page == 13) << page;
        EXPECT_EQ(dc.FindText("TRANSPONDERS FOUND (continued)") != nullptr, page == 14) << page;
        EXPECT_EQ(dc.FindText("STATISTICAL SUMMARY") != nullptr, page == 14) << page;
        for (const DrawCall& c : dc.Texts()) {
            EXPECT_LT(c.args[1], 80 * G) << page << " " << c.text;
            if (c.font.pointTenths == 80 && c.font.weight == platform::kFontNormal && c.args[0] == 81)
                rows.push_back(c.text);
            // The found transponders: "%2d", where the summary box writes "%2d ".
            if (c.font.pointTenths == 100 && !c.text.empty() && c.text.back() != ' ' &&
                c.text.find_first_not_of(" 0123456789") == std::string::npos)
                found.push_back(c.text);
        }
    }
    ASSERT_EQ(rows.size(), 500u);
    ASSERT_EQ(found.size(), 500u);
    for (int n = 1; n <= 500; ++n) {
        EXPECT_EQ(rows[static_cast<size_t>(n - 1)], std::to_string(n));
        char buf[8];
        std::snprintf(buf, sizeof buf, "%2d", n);
        EXPECT_EQ(found[static_cast<size_t>(n - 1)], buf);
    }
}

// The width a printed page asks for: 130 characters (10 of margin on each side of the page's 110)
// or as far as a wider table reaches plus its own left margin; on paper lower than 80 lines for
// that width, wider still so that the scaled page keeps 80 lines.
TEST(ReportLayout, PrintWidthCentresThePageAndKeepsItsLines) {
    struct Case {
        const char* name;
        int kind;
        int allFields;
        platform::Rect paper;
        int width;
    } cases[] = {
        // Results only: 58 characters between 65W -/+ 29W.
        {"portrait", 0, 1, {0, 0, 1200, 1600}, 910},
        // 1200 x 1200 / 910 lines to the pixel: 1583 high keeps 80 lines, one pixel less asks 911.
        {"portrait, just 80 lines", 0, 1, {0, 0, 1200, 1583}, 910},
        {"portrait, a pixel short of 80 lines", 0, 1, {0, 0, 1200, 1582}, 911},
        {"landscape", 0, 1, {0, 0, 1600, 1200}, 1600},  // 1200 high: 80 lines at scale 1
        // Every column of a proof of performance, 117 characters from 455 - 409 = 46 to 865.
        {"every column", 0, 0, {0, 0, 1200, 1600}, 865 + 46},
        // Every column of a limit-scan kind, 133 characters from the left edge.
        {"widest table", 1, 0, {0, 0, 1200, 1600}, 133 * W},
    };
    for (const Case& c : cases) {
        CSatData doc;
        Load(doc, c.kind, "2.4", {"Meter\tVM-9"}, Numbers(19.2, {1}));
        ReportSettings settings{c.allFields, 0, 0, 0};
        platform::ScriptedPrompter prompter;
        CBrenmoorView view(doc, settings, shell::ViewContext{&prompter, nullptr, ""});
        RecordingCanvas dc(96, c.paper, true);
        EXPECT_EQ(view.PrintWidth(dc), c.width) << c.name;
    }
}

// ---- Limit scans --------------------------------------------------------------------------------

}  // namespace
