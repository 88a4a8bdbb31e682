#include "viewer/views/plan_view.h"

#include <gtest/gtest.h>

#include "table/tbl_file.h"
#include "views_test_util.h"

namespace {

using platform::HAlign;
using platform::RecordingCanvas;
using viewtest::kCw;
using viewtest::kLh;

constexpr int kLeft = 10 * kCw;

const std::vector<viewtest::Column> kPlanColumns{
    {"Chan", "Int", 2, 0},   {"Type", "Int", 2, 0},    {"Subtype", "Int", 2, 0},
    {"SyRate", "Int", 2, 0}, {"Bwidth", "Int", 2, 0},  {"Audio1", "Int", 2, 0},
    {"Audio2", "Int", 2, 0}, {"Options", "Int", 2, 0}, {"type", "Int", 2, 0}};

// Table line 4; a "Freq" column the plans below do not have sits between "Chan" and "Type".
const char* kPlanFormat =
    "0\r\n1\r\n-1\t1\t2\t1\tPLAN\r\n2\r\n0\r\nX\tY\tField\tLabel\r\n4\r\n11\r\n"
    "X\tLabel1\tLabel2\tField\tJustify\tWidth\r\n"
    "6\tCh\tNo\tChan\t2\t4\r\n9\tFreq\tMHz\tFreq\t2\t8\r\n8\tType\t-\tType\t0\t0\r\n"
    "8\tSub\ttype\tSubtype\t0\t0\r\n7\tSym\trate\tSyRate\t0\t0\r\n7\tBW\tMHz\tBwidth\t0\t0\r\n"
    "7\tAud\t1\tAudio1\t1\t3\r\n7\tAud\t2\tAudio2\t1\t3\r\n14\tOpt\tions\tOptions\t0\t0\r\n"
    "6\tlow\tcase\ttype\t2\t4\r\n6\tUn\tits\tUnits\t2\t4\r\n";

std::vector<std::string> PlanRow(int chan, const std::vector<std::string>& cells) {
    std::vector<std::string> r{std::to_string(chan)};
    r.insert(r.end(), cells.begin(), cells.end());
    r.push_back(cells.empty() ? "0" : cells[0]);  // "type": not a plan column, shown as a number
    return r;
}

TEST(PlanCellText, WordsOfThePlanColumns) {
    struct Case {
        std::vector<std::string> cells;  // Type Subtype SyRate Bwidth Audio1 Audio2 Options
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {{"0", "3", "0", "6", "1", "2", "0"}, {"QAM", "Q256", "Auto", "6", "..", "..", ""}},
        {{"1", "2", "1", "6", "0", "0", "2"}, {"8-VSB", "Q64", "n/a", "6", "..", "..", "Fav"}},
        {{"2", "1", "5", "8", "0", "0", "4"}, {"Digital", "Auto", "5", "8", "..", "..", "Tilt"}},
        {{"3", "6", "5", "6", "45", "55", "6"}, {"Analog", "2-Aud", "..", "..", "45", "55", "Fav/Tilt"}},
        {{"3", "4", "0", "6", "45", "55", "8"}, {"Analog", "1-Aud", "Auto", "..", "45", "..", "Scramble"}},
        {{"3", "5", "1", "6", "45", "55", "10"}, {"Analog", "0-Aud", "n/a", "..", "..", "..", "Fav/Scr"}},
        {{"7", "11", "2", "6", "45", "55", "12"}, {"Err", "PAL_I", "..", "..", "45", "..", "Tilt/Scr"}},
        {{"-1", "-1", "0", "6", "1", "1", "14"}, {"Err", "PAL_I", "Auto", "6", "..", "..", "Fav/Tilt/Scr"}},
        {{"4", "12", "3", "6", "1", "1", "3"}, {"Err", "PAL_I", "..", "..", "1", "..", "Hide"}},
        {{"3", "7", "0", "6", "1", "2", "16"}, {"Analog", "PAL_B", "Auto", "..", "1", "..", ""}},
        {{"3", "8", "0", "6", "1", "2", "1"}, {"Analog", "PAL_D", "Auto", "..", "1", "..", "Hide"}},
        {{"3", "9", "0", "6", "1", "2", "15"}, {"Analog", "PAL_G", "Auto", "..", "1", "..", "Hide"}},
        {{"3", "10", "0", "6", "1", "2", "-2"}, {"Analog", "PAL_H", "Auto", "..", "1", "..", ""}},
        {{"0", "0", "9", "6", "1", "2", "5"}, {"QAM", "None", "9", "6", "..", "..", "Hide"}},
    };
    std::vector<std::vector<std::string>> rows;
    int chan = 2;
    for (const Case& c : cases) rows.push_back(PlanRow(chan++, c.cells));
    table::TblFile t;
    ASSERT_EQ(t.ReadTableText(viewtest::TableText({{"Plan", "STD"}}, kPlanColumns, rows)), 0);
    for (size_t r = 0; r < std::size(cases); ++r) {
        std::vector<std::string> words;
        for (int c = 1; c <= 7; ++c) words.push_back(views::PlanCellText(t, static_cast<int>(r), c));
        EXPECT_EQ(words, cases[r].words) << "row " << r;
        // Other columns, and names that differ in case, show their own text.
        EXPECT_EQ(views::PlanCellText(t, static_cast<int>(r), 0), std::to_string(2 + r));
        EXPECT_EQ(views::PlanCellText(t, static_cast<int>(r), 8), cases[r].cells[0]);
    }
}

TEST(PlanView, FormatColumnsMissingFromTheFileTakeNoRoom) {
    viewtest::Opened<views::PlanView> o(
        "p.pln",
        viewtest::TableText({{"Units", "dBmV"}}, kPlanColumns,
                            {PlanRow(12, {"3", "6", "0", "6", "45", "55", "2"})}),
        kPlanFormat);
    RecordingCanvas dc;
    o.View().OnDraw(dc);
    EXPECT_EQ(dc.FindText("Freq"), nullptr);
    EXPECT_EQ(dc.FindText("MHz")->args[0], kLeft + (6 + 8 + 8 + 7) * kCw);  // "BW"'s second label
    EXPECT_EQ(dc.FindText("Un"), nullptr);                                  // a header, not a column

    // Headings at the table line (4) and one line lower; the rule 1.5 lines under the second;
    // the row one line under the rule.
    const int y = 4 * kLh, rule = y + kLh + kLh * 3 / 2, row = rule + kLh;
    struct Expect {
        const char* heading;
        const char* second;
        const char* cell;
        int x;
        HAlign align;
    };
    const Expect cols[] = {
        {"Ch", "No", "12", kLeft + 4 * kCw, HAlign::Right},
        {"Type", "-", "Analog", kLeft + 6 * kCw, HAlign::Left},
        {"Sub", "type", "2-Aud", kLeft + 14 * kCw, HAlign::Left},
        {"Sym", "rate", "Auto", kLeft + 22 * kCw, HAlign::Left},
        {"BW", "MHz", "..", kLeft + 29 * kCw, HAlign::Left},
        {"Opt", "ions", "Fav", kLeft + 50 * kCw, HAlign::Left},
        {"low", "case", "3", kLeft + 68 * kCw, HAlign::Right},
    };
    for (const Expect& e : cols) {
        const auto* h1 = dc.FindText(e.heading);
        const auto* h2 = dc.FindText(e.second);
        const auto* cell = dc.FindText(e.cell);
        ASSERT_TRUE(h1 && h2 && cell) << e.heading;
        EXPECT_EQ(h1->args, (std::vector<int>{e.x, y})) << e.heading;
        EXPECT_EQ(h2->args, (std::vector<int>{e.x, y + kLh})) << e.heading;
        EXPECT_EQ(cell->args, (std::vector<int>{e.x, row})) << e.heading;
        EXPECT_EQ(cell->hAlign, e.align) << e.heading;
    }
    // The audio columns are centred at their anchors.
    std::vector<std::vector<int>> audio;
    for (const auto& c : dc.Texts())
        if ((c.text == "45" || c.text == "55") && c.hAlign == HAlign::Center) audio.push_back(c.args);
    EXPECT_EQ(audio, (std::vector<std::vector<int>>{{kLeft + 39 * kCw, row}, {kLeft + 46 * kCw, row}}));
    bool ruled = false;
    for (const auto& l : dc.HorizontalLines())
        ruled = ruled || (l.y == rule && l.x0 == kLeft && l.x1 == kLeft + 120 * kCw);
    EXPECT_TRUE(ruled);
    EXPECT_TRUE(o.Prompter().Shown().empty());
}

// Channel numbers drawn on a canvas, in order.
std::vector<int> ChannelsDrawn(const RecordingCanvas& dc) {
    std::vector<int> out;
    for (const auto& c : dc.Texts())
        if (c.hAlign == HAlign::Right && c.args[0] == kLeft + 4 * kCw && c.text != "Ch" && c.text != "No")
            out.push_back(std::stoi(c.text));
    return out;
}

TEST(PlanView, PrintsPageByPageWithSixLinesAtTheBottom) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 150; ++i) rows.push_back(PlanRow(i, {"0", "3", "0", "6", "0", "0", "0"}));
    viewtest::Opened<views::PlanView> o("p.pln", viewtest::TableText({{"Units", "dBmV"}}, kPlanColumns, rows),
                                        kPlanFormat);
    // One page to begin with (a plan page holds more rows than the table view's 60-line count
    // assumes); the job goes on while rows are left.
    const int pages = o.View().OnPreparePrinting();
    ASSERT_EQ(pages, 1);
    const int bottom = 60 * kLh;
    std::vector<int> printed;
    std::vector<std::vector<int>> perPage;
    for (int p = 1; p <= pages || o.View().PrintPending(); ++p) {
        ASSERT_LE(p, 10);
        RecordingCanvas dc(96, {0, 0, 1000, bottom}, true);
        o.View().OnPrint(dc, p, bottom);
        auto ch = ChannelsDrawn(dc);
        perPage.push_back({static_cast<int>(ch.size()), ch.empty() ? -1 : ch.front()});
        printed.insert(printed.end(), ch.begin(), ch.end());
        // Every page has the page header and its headings at the table line.
        EXPECT_NE(dc.FindText("PLAN"), nullptr) << p;
        EXPECT_EQ(dc.FindText("Ch")->args[1], 4 * kLh) << p;
    }
    // Rows from line 7.5 while the next line stays within 6 lines of the bottom (54).
    EXPECT_EQ(perPage, (std::vector<std::vector<int>>{{47, 0}, {47, 47}, {47, 94}, {9, 141}}));
    std::vector<int> all(150);
    for (int i = 0; i < 150; ++i) all[i] = i;
    EXPECT_EQ(printed, all);
}

// An 80-row plan fits one page of a paper 100 lines high: no second page with only the title
// and the headings (the table view's count, (1 + 80 + 9) / 60 + 1 = 2, would ask for one).
TEST(PlanView, APlanThatFitsOnePagePrintsOnePage) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 80; ++i) rows.push_back(PlanRow(i, {"0", "3", "0", "6", "0", "0", "0"}));
    viewtest::Opened<views::PlanView> o("p.pln", viewtest::TableText({{"Units", "dBmV"}}, kPlanColumns, rows),
                                        kPlanFormat);
    const int bottom = 100 * kLh;
    int printedPages = 0;
    std::vector<int> printed;
    for (int p = 1; p <= o.View().OnPreparePrinting() || o.View().PrintPending(); ++p) {
        ASSERT_LE(p, 10);
        RecordingCanvas dc(96, {0, 0, 1000, bottom}, true);
        o.View().OnPrint(dc, p, bottom);
        auto ch = ChannelsDrawn(dc);
        printed.insert(printed.end(), ch.begin(), ch.end());
        ++printedPages;
    }
    EXPECT_EQ(printedPages, 1);
    EXPECT_EQ(printed.size(), 80u);
}

}  // namespace
