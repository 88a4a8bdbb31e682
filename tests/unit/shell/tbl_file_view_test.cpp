#include "viewer/shell/tbl_file_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/recording_canvas.h"
#include "test_util.h"

namespace {

using platform::HAlign;
using platform::RecordingCanvas;

// Metrics of font 0 on the recording canvas at 96 dpi.
constexpr int kLh = 15;
constexpr int kCw = 7;
constexpr int kLeft = 10 * kCw;

// Columns: A (left-most, right-justified), a field the tables do not have, B (left), C (centred),
// E (an enumeration, right).
const char* kFormat =
    "0\r\n1\r\n-1\t1\t2\t1\tTITLE\r\n5\r\n0\r\nX\tY\tField\tLabel\r\n8\r\n5\r\n"
    "X\tLabel1\tLabel2\tField\tJustify\tWidth\r\n"
    "5\tA\taa\tA\t2\t4\r\n9\tGone\tgone\tMissing\t2\t8\r\n10\tB\tbb\tB\t0\t0\r\n8\tC\t[Units]\tC\t1\t4\r\n"
    "6\tE\tee\tE\t2\t5\r\n";

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_.Path() + "Formats");
        testutil::WriteFile(dir_.File("Formats/test.fmt"), kFormat);
        testutil::WriteFile(dir_.File("Lumatrace.ini"), "[Formats]\n.tbl=test.fmt\n");
        settings_ = platform::Profile(dir_.File("Lumatrace.ini"));
    }

    // A table of `headers` headers and `rows` rows; A holds rows - r so sorting reverses it.
    std::string MakeTable(int headers, int rows, const std::string& name = "t.tbl") {
        std::string text = "Table\t3\r\nUnits\tdBmV\r\n";
        for (int h = 1; h < headers; ++h) text += "H" + std::to_string(h) + "\tv\r\n";
        text +=
            "Column\tType\tLength\tPlaces\r\nA\tInt\t2\t0\r\nB\tChar\t8\t0\r\nC\tLevel\t2\t1\r\n"
            "E\tEnum\t1\t2\t0=No,1=Yes,\r\n\r\nA\tB\tC\tE\r\n";
        for (int r = 0; r < rows; ++r)
            text += std::to_string(rows - r) + "\tb" + std::to_string(r) + "\t-1" + std::to_string(r % 10) +
                    ".5\t" + (r % 2 ? "Yes" : "No") + "\r\n";
        testutil::WriteFile(dir_.File(name), text);
        return dir_.File(name);
    }

    std::unique_ptr<shell::TblFileView> Open(const std::string& path) {
        doc_ = std::make_unique<table::TblFileDoc>(&prompter_);
        doc_->OnOpenDocument(path);
        auto v = std::make_unique<shell::TblFileView>(
            *doc_, shell::ViewContext{&prompter_, &settings_, dir_.Path()});
        v->OnInitialUpdate();
        return v;
    }

    // Cell texts of column B ("b<row>") drawn on a canvas, in order.
    static std::vector<int> RowsDrawn(const RecordingCanvas& dc) {
        std::vector<int> rows;
        for (const auto& c : dc.Texts())
            if (c.text.size() > 1 && c.text[0] == 'b' && c.text != "bb")
                rows.push_back(std::stoi(c.text.substr(1)));
        return rows;
    }

    testutil::TempDir dir_;
    platform::Profile settings_;
    platform::ScriptedPrompter prompter_;
    std::unique_ptr<table::TblFileDoc> doc_;
};

TEST_F(TableViewTest, ColumnsFollowTheFormatAndSkipMissingFields) {
    auto view = Open(MakeTable(1, 3));
    RecordingCanvas dc;
    view->OnDraw(dc);
    EXPECT_TRUE(prompter_.Shown().empty());
    EXPECT_EQ(dc.FindText("Gone"), nullptr);
    EXPECT_EQ(dc.FindText("gone"), nullptr);

    struct Expect {
        const char* heading;
        int x;
        HAlign align;
    };
    // Running position: 70, +5 (A), +10 (B; Missing takes no room), +8 (C).
    const Expect cols[] = {{"aa", kLeft + 4 * kCw, HAlign::Right},
                           {"bb", kLeft + 5 * kCw, HAlign::Left},
                           {"dBmV", kLeft + 15 * kCw + 4 * kCw, HAlign::Center},  // "[Units]" names a header
                           {"ee", kLeft + 23 * kCw + 5 * kCw, HAlign::Right}};
    const int heading1 = 8 * kLh;
    for (const Expect& e : cols) {
        const auto* c = dc.FindText(e.heading);
        ASSERT_NE(c, nullptr) << e.heading;
        EXPECT_EQ(c->args, (std::vector<int>{e.x, heading1 + kLh})) << e.heading;
        EXPECT_EQ(c->hAlign, e.align) << e.heading;
    }
    // Row r at 3 line heights under the first heading line, with the heading's alignment.
    const auto* a0 = dc.FindText("3");
    const auto* e1 = dc.FindText("Yes");
    ASSERT_TRUE(a0 && e1);
    EXPECT_EQ(a0->args, (std::vector<int>{kLeft + 4 * kCw, heading1 + 3 * kLh}));
    EXPECT_EQ(a0->hAlign, HAlign::Right);
    EXPECT_EQ(e1->args, (std::vector<int>{kLeft + 28 * kCw, heading1 + 4 * kLh}));

    // The rule under the headings spans the page: at least 120 character widths.
    bool rule = false;
    for (const auto& l : dc.HorizontalLines())
        rule = rule || (l.y == heading1 + kLh * 5 / 2 && l.x0 == kLeft && l.x1 == kLeft + 120 * kCw);
    EXPECT_TRUE(rule);
    EXPECT_EQ(dc.FindText("TITLE")->args, (std::vector<int>{kLeft + 60 * kCw, kLh}));
}

TEST(TablePageCount, HeadersAndRowsMakePages) {
    struct Case {
        int headers, rows, pages;
    };
    const Case cases[] = {{0, 50, 1}, {0, 51, 2}, {7, 120, 3}, {55, 2, 2}, {0, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(shell::TablePageCount(c.headers, c.rows), c.pages) << c.headers << "/" << c.rows;
}

TEST_F(TableViewTest, PagesContinueWhereThePreviousStoppedAndKeepEveryRow) {
    auto view = Open(MakeTable(1, 100));
    ASSERT_EQ(view->OnPreparePrinting(), 2);
    const int bottom = 60 * kLh;
    RecordingCanvas p1(96, {0, 0, 1000, bottom}, true), p2(96, {0, 0, 1000, bottom}, true),
        p3(96, {0, 0, 1000, bottom}, true);
    view->OnPrint(p1, 1, bottom);
    EXPECT_TRUE(view->PrintPending());
    view->OnPrint(p2, 2, bottom);

    // Page 1: header and rows until the position passes bottom - 6 lines.
    EXPECT_NE(p1.FindText("TITLE"), nullptr);
    auto rows1 = RowsDrawn(p1);
    ASSERT_EQ(rows1.size(), 44u);
    EXPECT_EQ(rows1.front(), 0);
    // Page 2: the title and the headings where page 1 has them, then the next rows.
    EXPECT_EQ(p2.FindText("TITLE")->args, (std::vector<int>{kLeft + 60 * kCw, kLh}));
    EXPECT_EQ(p2.FindText("bb")->args[1], 9 * kLh);
    auto rows2 = RowsDrawn(p2);
    ASSERT_EQ(rows2.size(), 44u);
    EXPECT_EQ(rows2.front(), 44);
    EXPECT_EQ(p2.FindText("b44")->args[1], 11 * kLh);
    // The computed two pages hold 88 rows; the rest come on a further page, none is dropped.
    EXPECT_TRUE(view->PrintPending());
    view->OnPrint(p3, 3, bottom);
    auto rows3 = RowsDrawn(p3);
    ASSERT_EQ(rows3.size(), 12u);
    EXPECT_EQ(rows3.front(), 88);
    EXPECT_EQ(rows3.back(), 99);
    EXPECT_FALSE(view->PrintPending());
}

// A table wider than 120 characters asks for a page as wide as its rule and its columns, so the
// printout is scaled down rather than cut off.
TEST_F(TableViewTest, PrintWidthCoversEveryColumn) {
    auto view = Open(MakeTable(1, 3));
    RecordingCanvas dc(96, {0, 0, 1000, 900}, true);
    // The format is 0 characters wide: the 120-character minimum and the margins on both sides.
    EXPECT_EQ(view->PrintWidth(dc), kLeft + 120 * kCw + kLeft);

    // 19 columns of 12 characters each reach past the 120-character page.
    std::string fmt =
        "0\r\n1\r\n-1\t1\t2\t1\tWIDE\r\n5\r\n0\r\nX\tY\tField\tLabel\r\n8\r\n19\r\n"
        "X\tLabel1\tLabel2\tField\tJustify\tWidth\r\n";
    std::string table = "Table\t3\r\nColumn\tType\tLength\tPlaces\r\n";
    std::string names, cells;
    for (int c = 0; c < 19; ++c) {
        std::string n = "C" + std::to_string(c);
        fmt += "12\t\t" + n + "\t" + n + "\t2\t11\r\n";
        table += n + "\tInt\t2\t0\r\n";
        names += (c ? "\t" : "") + n;
        cells += (c ? "\t" : "") + std::to_string(c);
    }
    testutil::WriteFile(dir_.File("Formats/wide.fmt"), fmt);
    settings_.WriteString("Formats", ".slf", "wide.fmt");
    testutil::WriteFile(dir_.File("wide.slf"), table + "\r\n" + names + "\r\n" + cells + "\r\n");
    auto wide = Open(dir_.File("wide.slf"));
    const int width = wide->PrintWidth(dc);
    EXPECT_EQ(width, kLeft + 19 * 12 * kCw + kLeft);
    // Laid out in an area that wide, the last column lands inside it.
    ASSERT_EQ(wide->OnPreparePrinting(), 1);
    RecordingCanvas page(96, {0, 0, width, 900}, true);
    wide->OnPrint(page, 1, 900);
    ASSERT_NE(page.FindText("18"), nullptr);
    EXPECT_EQ(page.FindText("18")->args[0], kLeft + 18 * 12 * kCw + 11 * kCw);
    EXPECT_LE(page.FindText("18")->args[0], width);
}

TEST_F(TableViewTest, AComputedPageWithoutRowsShowsOnlyHeadings) {
    auto view = Open(MakeTable(55, 2));
    ASSERT_EQ(view->OnPreparePrinting(), 2);
    RecordingCanvas p1(96, {0, 0, 1000, 1500}, true), p2(96, {0, 0, 1000, 1500}, true);
    view->OnPrint(p1, 1, 1500);
    view->OnPrint(p2, 2, 1500);
    EXPECT_EQ(RowsDrawn(p1), (std::vector<int>{0, 1}));
    EXPECT_TRUE(RowsDrawn(p2).empty());
    EXPECT_NE(p2.FindText("bb"), nullptr);
}

TEST_F(TableViewTest, MinimumAndMaximumOnScreenAndOnTheLastPageOnly) {
    auto view = Open(MakeTable(1, 100));
    view->SetShowMinMax(true);
    RecordingCanvas screen;
    view->OnDraw(screen);
    const auto* min = screen.FindText("Min");
    const auto* max = screen.FindText("Max");
    ASSERT_TRUE(min && max);
    int lastRowY = 11 * kLh + 99 * kLh;
    EXPECT_EQ(min->args, (std::vector<int>{kLeft, lastRowY + kLh + kLh / 2 + kLh}));
    EXPECT_EQ(max->args[1], min->args[1] + kLh);
    // The first format column is skipped; C shows its extremes in display units (dBmV); the
    // enumeration shows nothing.
    std::vector<platform::DrawCall> minLine, maxLine;
    for (const auto& t : screen.Texts()) {
        if (t.text.empty()) continue;
        if (t.args[1] == min->args[1]) minLine.push_back(t);
        if (t.args[1] == max->args[1]) maxLine.push_back(t);
    }
    ASSERT_EQ(minLine.size(), 2u);  // "Min" and C
    EXPECT_EQ(minLine[1].text, "-19.5");
    EXPECT_EQ(minLine[1].args[0], kLeft + 19 * kCw);
    EXPECT_EQ(minLine[1].hAlign, HAlign::Center);
    ASSERT_EQ(maxLine.size(), 2u);
    EXPECT_EQ(maxLine[1].text, "-10.5");

    // 44 rows fit a page: the computed two pages end before the last row, so the extremes wait
    // for the third page, which ends the table.
    ASSERT_EQ(view->OnPreparePrinting(), 2);
    RecordingCanvas p1(96, {0, 0, 1000, 900}, true), p2(96, {0, 0, 1000, 900}, true),
        p3(96, {0, 0, 1000, 900}, true);
    view->OnPrint(p1, 1, 900);
    view->OnPrint(p2, 2, 900);
    view->OnPrint(p3, 3, 900);
    EXPECT_EQ(p1.FindText("Min"), nullptr);
    EXPECT_EQ(p2.FindText("Min"), nullptr);
    EXPECT_NE(p3.FindText("Min"), nullptr);
    EXPECT_NE(p3.FindText("Max"), nullptr);
}

TEST_F(TableViewTest, SortColumnSortsOnceThenClears) {
    auto view = Open(MakeTable(1, 5));
    view->SetSortColumn(0);  // A holds 5..1
    RecordingCanvas dc;
    view->OnDraw(dc);
    EXPECT_EQ(RowsDrawn(dc), (std::vector<int>{4, 3, 2, 1, 0}));
}

TEST_F(TableViewTest, MessagesForNoColumnsAndNoRowsOncePerDrawing) {
    testutil::WriteFile(dir_.File("Formats/test.fmt"), "0\n0\n5\n0\nX\n8\n0\nX\n");
    auto view = Open(MakeTable(1, 3));
    RecordingCanvas dc;
    view->OnDraw(dc);
    view->OnDraw(dc);
    EXPECT_EQ(prompter_.Texts(), (std::vector<std::string>{"No format columns.", "No format columns."}));
    EXPECT_EQ(prompter_.Shown()[0].title, "Error");

    testutil::WriteFile(dir_.File("Formats/test.fmt"), kFormat);
    testutil::WriteFile(dir_.File("Lumatrace.ini"), "[Formats]\n.tbl=other.fmt\n");
    testutil::WriteFile(dir_.File("Formats/other.fmt"), kFormat);
    prompter_.Clear();
    auto empty = Open(MakeTable(1, 0, "e.tbl"));  // the document refuses it but keeps the table
    prompter_.Clear();
    RecordingCanvas dc2;
    empty->OnDraw(dc2);
    EXPECT_EQ(prompter_.Texts(), (std::vector<std::string>{"No table rows."}));
    EXPECT_NE(dc2.FindText("bb"), nullptr);
}

TEST_F(TableViewTest, MonitorFormatFollowsTheQualityHeader) {
    testutil::WriteFile(dir_.File("Formats/MonitorSatData.fmt"),
                        std::string(kFormat).replace(std::string(kFormat).find("TITLE"), 5, "SATEL"));
    testutil::WriteFile(dir_.File("Formats/MonitorCblData.fmt"),
                        std::string(kFormat).replace(std::string(kFormat).find("TITLE"), 5, "CABLE"));
    testutil::WriteFile(dir_.File("Lumatrace.ini"), "[Formats]\n.csv=MonitorSatData.fmt\n");

    auto cable = Open(MakeTable(2, 3, "c.csv"));
    RecordingCanvas dc;
    cable->OnDraw(dc);
    EXPECT_NE(dc.FindText("CABLE"), nullptr);
    EXPECT_EQ(cable->FormatName(), "MonitorSatData.fmt");

    std::string sat = MakeTable(2, 3, "s.csv");
    std::string text = testutil::ReadFile(sat);
    testutil::WriteFile(sat, text.replace(text.find("H1\tv"), 4, "Quality\tMER"));
    auto satView = Open(sat);
    RecordingCanvas dc2;
    satView->OnDraw(dc2);
    EXPECT_NE(dc2.FindText("SATEL"), nullptr);
}

TEST_F(TableViewTest, WithoutAFormatEntryTheDefaultFormatIsMadeAndKept) {
    auto view = Open(MakeTable(2, 3, "x.log"));
    RecordingCanvas dc;
    view->OnDraw(dc);
    EXPECT_EQ(view->FormatName(), "");
    EXPECT_TRUE(std::filesystem::exists(dir_.File("Temporary.fmt")));
    EXPECT_NE(dc.FindText("x.log"), nullptr);  // "$FILESHORT$"
    ASSERT_NE(view->Format(), nullptr);
    EXPECT_EQ(view->Format()->columnCount, 4);
    // A format that cannot be read leaves the view without columns.
    testutil::WriteFile(dir_.File("Lumatrace.ini"), "[Formats]\n.log=absent.fmt\n");
    view->OnDraw(dc);
    EXPECT_EQ(view->Format()->columnCount, 0);
    EXPECT_EQ(prompter_.Texts(), (std::vector<std::string>{"No format columns."}));
}

TEST_F(TableViewTest, ADocumentWithoutTableDrawsAndPrintsNothing) {
    table::TblFileDoc doc(&prompter_);
    shell::TblFileView view(doc, shell::ViewContext{&prompter_, &settings_, dir_.Path()});
    RecordingCanvas dc;
    view.OnDraw(dc);
    EXPECT_TRUE(dc.Calls().empty());
    EXPECT_EQ(view.OnPreparePrinting(), 0);
}

}  // namespace
