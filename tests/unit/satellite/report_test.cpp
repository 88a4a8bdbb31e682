#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/recording_canvas.h"
#include "table/tbl_file.h"
#include "test_util.h"
#include "viewer/satellite/report_view.h"
#include "viewer/shell/commands.h"

namespace {

using namespace satellite;
using platform::DrawCall;
using platform::RecordingCanvas;

const std::string kData = std::string(LUMA_TEST_DATA) + "/";

// One transponder line of a text export.
struct Tp {
    double orbit;
    std::string tran;
    double freq = 12000;
    double ird = 70;
    double minLim = 50;
    double avgLim = 60;
    int column = 0;
    const char* lock = "LOCK";
    const char* polar = "H";
    double level = -40;
};

// A value as the export writes it; no value (NaN) as ".".
std::string Cell(const char* format, double v) {
    if (std::isnan(v)) return ".";
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string Row(const Tp& t) {
    char buf[400];
    std::snprintf(buf, sizeof buf,
                  "%.1f\t%s\t%.3f\t%.1f\t10.0\t%s\t8.0\t9.0\t%s\t%s\tID\t1474.000\t0.100\tDvbS2\t3/"
                  "4\t27500\t18.0\t250\t"
                  "%s\tGood\t0\t%s\t%s\t%d\t3.2\n",
                  t.orbit, t.tran.c_str(), t.freq, t.level, Cell("%.0f", t.ird).c_str(), t.lock, t.polar,
                  Cell("%.0f", t.minLim).c_str(), t.tran.c_str(), Cell("%.1f", t.avgLim).c_str(), t.column);
    return buf;
}

const char* kHeadings =
    "Orbit\tTran\tFrequency\tLevel\tC/N \tIRD\tEb/No\tEs/No\t Lock "
    "\tPolar\tId\tDnLink\tFreqError\tMod\tCode\tBaud\t"
    "LnbV\tLnbI\tReqLim\tGrade\tBand\tManual\tAvgLim\tColumn\tMargin\t\n";

// A document read from a text export of the given kind, format version and pairs.
void Load(CSatData& doc, int kind, const char* version, const std::vector<std::string>& pairs,
          const std::vector<Tp>& rows) {
    std::string text = std::string("Format\t") + version + "\n";
    for (const std::string& p : pairs) text += p + "\n";
    text += "\n";
    text += kHeadings;
    for (const Tp& t : rows) text += Row(t);
    doc.SetKind(kind);
    ASSERT_TRUE(doc.ReadExport(text));
}

std::vector<Tp> Numbers(double orbit, const std::vector<int>& numbers, double freq = 12000) {
    std::vector<Tp> out;
    for (int n : numbers) out.push_back({orbit, std::to_string(n), freq});
    return out;
}

// Measures of the recording canvas at 96 dpi: body 10 point is 15 high and 7 wide.
constexpr int W = 7;
constexpr int G = 15;

struct Drawn {
    RecordingCanvas dc;
    ReportDrawState state;
};

void Draw(Drawn& d, const CSatData& doc, const ReportSettings& s = {}) {
    DrawReport(d.dc, doc, s, d.state);
}

// The texts drawn in one font size, in order.
std::vector<std::string> TextsIn(const RecordingCanvas& dc, int pointTenths, int weight) {
    std::vector<std::string> out;
    for (const DrawCall& c : dc.Texts())
        if (c.font.pointTenths == pointTenths && c.font.weight == weight) out.push_back(c.text);
    return out;
}

std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "|" : "") + v[i];
    return s;
}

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

// The y of each drawn transponder name (the small-font texts right-aligned at left + 5W), by name.
std::vector<std::pair<std::string, int>> RowNames(const RecordingCanvas& dc, int x) {
    std::vector<std::pair<std::string, int>> out;
    for (const DrawCall& c : dc.Texts())
        if (c.font.pointTenths == 80 && c.font.weight == platform::kFontNormal && c.args[0] == x)
            out.push_back({c.text, c.args[1]});
    return out;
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
