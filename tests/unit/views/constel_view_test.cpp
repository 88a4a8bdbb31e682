#include "viewer/views/constel_view.h"

#include <gtest/gtest.h>

#include "views_test_util.h"

namespace {

using platform::RecordingCanvas;
using viewtest::kCw;
using viewtest::kLh;

// Box in logical units of the box mapping: left 3w, right 107w, bottom 40h.
constexpr int kBoxLeft = 3 * kCw;
constexpr int kBoxRight = 107 * kCw;
constexpr int kBoxBottom = 40 * kLh;

std::string Constellation(const std::string& format, const std::vector<std::vector<std::string>>& rows) {
    return viewtest::TableText({{"Format", format}}, {{"I", "Int", 2, 0}, {"Q", "Int", 2, 0}}, rows);
}

struct Grid {
    std::vector<int> xs;  // vertical lines
    std::vector<int> ys;  // horizontal lines
};

// Grid lines are drawn after the axis letters; each spans the box.
Grid GridOf(const RecordingCanvas& dc) {
    Grid g;
    // A segment that neither spans the box's height nor its width fails the test.
    for (const auto& s : viewtest::Segments(dc, viewtest::IndexOf(dc, "TextOut", "I"))) {
        if (s[0] == s[2] && s[1] == 0 && s[3] == kBoxBottom)
            g.xs.push_back(s[0]);
        else if (s[1] == s[3] && s[0] == kBoxLeft && s[2] == kBoxRight)
            g.ys.push_back(s[1]);
        else
            ADD_FAILURE() << "stray line " << s[0] << "," << s[1] << " " << s[2] << "," << s[3];
    }
    return g;
}

TEST(ConstelView, GridFollowsTheModulation) {
    // 8 columns of 728 / 8 = 91 units, QAM256 columns of 45.5 truncated; rows of 75 and 37.5.
    const std::vector<int> eighths{21, 112, 203, 294, 385, 476, 567, 658};
    const std::vector<int> sixteenths{21,  66,  112, 157, 203, 248, 294, 339,
                                      385, 430, 476, 521, 567, 612, 658, 703};
    const std::vector<int> rows8{0, 75, 150, 225, 300, 375, 450, 525};
    const std::vector<int> rows16{0, 37, 75, 112, 150, 187, 225, 262, 300, 337, 375, 412, 450, 487, 525, 562};
    struct Case {
        const char* format;
        std::vector<int> xs, ys;
    };
    // The numbers 1, 2 and 3 draw as 8VSB, QAM64 and QAM256; 8VSB has vertical lines only. 5, an
    // empty format and lowercase qam64 draw no grid, so names must match case.
    const Case cases[] = {
        {"8VSB", eighths, {}},
        {"QAM64", eighths, rows8},
        {"QAM256", sixteenths, rows16},
        {"1", eighths, {}},
        {"2", eighths, rows8},
        {"3", sixteenths, rows16},
        {"5", {}, {}},
        {"", {}, {}},
        {"qam64", {}, {}},
    };
    for (const Case& c : cases) {
        viewtest::Opened<views::ConstelView> o("c.ccon", Constellation(c.format, {}));
        RecordingCanvas dc;
        o.View().OnDraw(dc);
        Grid g = GridOf(dc);
        EXPECT_EQ(g.xs, c.xs) << c.format;
        EXPECT_EQ(g.ys, c.ys) << c.format;
    }
}

TEST(ConstelView, BoxMappingLettersAndOutline) {
    viewtest::Opened<views::ConstelView> o("c.ccon", Constellation("QAM64", {}));
    RecordingCanvas dc;
    o.View().OnDraw(dc);
    // One header: the default format starts the table at line 7.
    const size_t map = viewtest::IndexOf(dc, "SetMapMode");
    ASSERT_LT(map + 4, dc.Calls().size());
    const auto& calls = dc.Calls();
    EXPECT_EQ(calls[map + 1].op, "SetWindowOrg");
    EXPECT_EQ(calls[map + 2].args, (std::vector<int>{107 * kCw, 40 * kLh}));
    EXPECT_EQ(calls[map + 3].args, (std::vector<int>{10 * kCw, 7 * kLh}));
    EXPECT_EQ(calls[map + 4].args, (std::vector<int>{107 * kCw, 40 * kLh}));

    auto outline = viewtest::Segments(dc, map);
    ASSERT_GE(outline.size(), 4u);
    const std::vector<std::vector<int>> box{
        {21, 0, 749, 0}, {749, 0, 749, 600}, {749, 600, 21, 600}, {21, 600, 21, 0}};
    EXPECT_EQ(std::vector<std::vector<int>>(outline.begin(), outline.begin() + 4), box);
    const auto& pen = calls[map + 5];
    EXPECT_EQ(pen.op, "SetPen");
    EXPECT_EQ(pen.color, platform::Rgb(0, 0, 255));
    EXPECT_EQ(pen.args, (std::vector<int>{0, kCw / 5}));

    const auto* q = dc.FindText("Q");
    const auto* i = dc.FindText("I");
    ASSERT_TRUE(q && i);
    EXPECT_EQ(q->args, (std::vector<int>{-kCw, 20 * kLh}));
    EXPECT_EQ(i->args, (std::vector<int>{51 * kCw, 41 * kLh}));
    EXPECT_EQ(q->font.pointTenths, 160);
    // An empty table draws no symbols.
    EXPECT_TRUE(dc.Calls("FillRect").empty());
    // One page when printing.
    EXPECT_EQ(o.View().OnPreparePrinting(), 1);
}

TEST(ConstelView, SymbolsAreSquaresAndAreNotClipped) {
    // Squares of side 7 / 3 = 2 at the truncated mapping.
    viewtest::Opened<views::ConstelView> o(
        "c.ccon",
        Constellation(
            "QAM256",
            {{"-16383", "-16383"}, {"16383", "0"}, {"0", "16383"}, {"20000", "-20000"}, {"Under", "Under"}}));
    RecordingCanvas dc;
    o.View().OnDraw(dc);
    std::vector<std::vector<int>> squares;
    for (const auto& c : dc.Calls("FillRect")) {
        EXPECT_EQ(c.color, platform::colors::kBlack);
        squares.push_back(c.args);
    }
    const std::vector<std::vector<int>> expected{
        {21, 0, 23, 2},            // top left corner
        {748, 299, 750, 301},      // I maximum: on the right edge (749)
        {384, 599, 386, 601},      // Q maximum: on the bottom edge
        {829, -66, 831, -64},      // outside the range: outside the box
        {-343, -300, -341, -298},  // "Under" reads -32767
    };
    EXPECT_EQ(squares, expected);
    // The squares are drawn within the box mapping, which is undone afterwards.
    EXPECT_EQ(dc.Calls().back().op, "Restore");
}

// Four-byte values of plus and minus two billion still give one square, right of and above the
// box, with its left edge at or below 100000000.
TEST(ConstelView, SymbolsFarOutsideStayWithinIntegerRange) {
    const std::string text = viewtest::TableText(
        {{"Format", "QAM64"}}, {{"I", "Int", 4, 0}, {"Q", "Int", 4, 0}}, {{"2000000000", "-2000000000"}});
    viewtest::Opened<views::ConstelView> o("c.ccon", text);
    RecordingCanvas dc;
    o.View().OnDraw(dc);
    ASSERT_EQ(dc.Calls("FillRect").size(), 1u);
    const std::vector<int> r = dc.Calls("FillRect")[0].args;
    EXPECT_GT(r[0], kBoxRight);
    EXPECT_LT(r[1], 0);
    EXPECT_LE(r[0], 100000000);
}

// Unrecognised formats keep the QAM ranges with a step of 0; "7" keeps type 7 and "x" gives type
// 0.
TEST(ConstelView, ModulationTable) {
    struct Case {
        const char* format;
        int type, iMin, iMax, iSpan, step;
    };
    const Case cases[] = {{"QAM256", 3, -16383, 16383, 32768, 2048}, {"QAM64", 2, -16383, 16383, 32768, 4096},
                          {"8VSB", 1, -8191, 8191, 16384, 2048},     {"1", 1, -8191, 8191, 16384, 2048},
                          {"7", 7, -16383, 16383, 32768, 0},         {"x", 0, -16383, 16383, 32768, 0}};
    for (const Case& c : cases) {
        auto m = views::ModulationOf(c.format);
        EXPECT_EQ((std::vector<int>{m.type, m.iMin, m.iMax, m.iSpan, m.gridStep}),
                  (std::vector<int>{c.type, c.iMin, c.iMax, c.iSpan, c.step}))
            << c.format;
    }
}

}  // namespace
