// The comparison's pages: which rows fall on which page, and that printing them draws every row
// once, for comparisons of 3, 500 and 5000 transponders.
#include "archive/compare_view.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "platform/recording_canvas.h"

namespace {

using archive::ComparePage;

// Each page is a half-open row range [begin, end) with the flag true only on the first page. Zero
// rows still give one empty first page. For 72 rows: rows 0–19 (19), then 19–71 (52), then 71–72
// (1).
TEST(CompareView, PagesHoldNineteenRowsAfterTheGraphsAndFiftyTwoOnLaterPages) {
    using P = std::vector<ComparePage>;
    EXPECT_EQ(archive::PaginateComparison(0), (P{{0, 0, true}}));
    EXPECT_EQ(archive::PaginateComparison(19), (P{{0, 19, true}}));
    EXPECT_EQ(archive::PaginateComparison(20), (P{{0, 19, true}, {19, 20, false}}));
    EXPECT_EQ(archive::PaginateComparison(71), (P{{0, 19, true}, {19, 71, false}}));
    EXPECT_EQ(archive::PaginateComparison(72), (P{{0, 19, true}, {19, 71, false}, {71, 72, false}}));
}

// Both sets share the keys T0 to T(rows−1), so every row pairs up. The second set's level drops by
// i % 3, and its lock clears wherever i % 97 == 5. For i = 5: level −45 in the first set, −47 and
// unlocked in the second.
archive::Comparison Made(int rows) {
    std::vector<archive::Measurement> a, b;
    for (int i = 0; i < rows; ++i) {
        archive::Measurement m;
        m.tran = "T" + std::to_string(i);
        m.key = m.tran;
        m.orbit = 19.2;
        m.freq = 950 + i;
        m.level = -40 - i % 7;
        m.cn = 10 + i % 5;
        m.lock = 1;
        a.push_back(m);
        m.level = *m.level - (i % 3);
        if (i % 97 == 5) m.lock = 0;
        b.push_back(m);
    }
    archive::Entry ea, eb;
    ea.id = 1;
    eb.id = 2;
    ea.measured = "2024-03-14 10:42:07";
    eb.measured = "2024-06-02 09:10:00";
    return archive::Compare(ea, a, eb, b);
}

TEST(CompareView, PrintingDrawsEveryRowOnceAtEverySize) {
    for (int rows : {3, 500, 5000}) {
        archive::CompareDocument doc(Made(rows));
        archive::CompareView view(doc);
        const int pages = view.OnPreparePrinting();
        // One page for up to 19 rows, otherwise one plus the ceiling of (rows − 19) / 52. For 500:
        // 1 + (481 + 51) / 52 = 11, since 19 + 9·52 = 487 falls short and 19 + 10·52 = 539 does
        // not.
        EXPECT_EQ(pages, rows <= 19 ? 1 : 1 + (rows - 19 + 51) / 52) << rows;
        std::map<std::string, int> seen;
        for (int p = 1; p <= pages; ++p) {
            // A fresh canvas per page means each page's texts are counted on their own.
            platform::RecordingCanvas dc;
            view.OnPrint(dc, p, 100000);
            // Only texts shaped like row names ("T" then a digit) are counted; any other drawn
            // text is ignored.
            for (const auto& t : dc.Texts())
                if (t.text.size() > 1 && t.text[0] == 'T' &&
                    std::isdigit(static_cast<unsigned char>(t.text[1])))
                    ++seen[t.text];
        }
        // Checking the number of distinct names and then each count catches both a row lost
        // between pages and a row drawn on two pages.
        ASSERT_EQ(seen.size(), static_cast<size_t>(rows)) << rows;
        for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
    }
}

}  // namespace
