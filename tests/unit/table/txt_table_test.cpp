/*
 * These tests cover TxtTable's tab-separated text tables: a header of name/value pairs, descriptor
 * lines that are skipped on reading, a blank line, a line of column names, then data rows. Each
 * form has its own pair, column and row limits. Only the Viewer form treats "@path" lines as
 * subfiles whose rows are spliced in place, while the Updater form keeps such lines as cells.
 * Messages go through the ScriptedPrompter, so tests compare its recorded texts and their count.
 * AddRecord turns a packed binary record into one row, using the column descriptors added
 * beforehand.
 */
#include "table/txt_table.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/prompter.h"
#include "test_util.h"

namespace {

using table::TxtForm;
using table::TxtTable;

// The prompter texts below are compared verbatim with what the table shows.
constexpr const char* kTooMany = "Too many rows in table file.";
constexpr const char* kNoRows = "No data rows or wrong format in file.";
constexpr const char* kIncompatible = "Incompatible subfile, check #of columns.";

// Each line's first cell is its number, so RowsText(2, 5) gives "5\tx\r\n6\tx\r\n". This lets a
// test see which row landed last.
std::string RowsText(int n, int from = 0) {
    std::string s;
    for (int i = from; i < from + n; ++i) s += std::to_string(i) + "\tx\r\n";
    return s;
}

// Names, values and cells lose leading spaces but keep trailing ones ("  Site " reads "Site ").
// The blank line between rows is skipped, and the fourth cell of the last row is dropped because
// there are only three columns. Cells outside the table read "Err", CellInt truncates -45.6 to
// -45, and FindPair matches case-sensitively.
TEST(TxtTable, ReadsPairsDescriptorsNamesAndRows) {
    platform::ScriptedPrompter p;
    TxtTable t(TxtForm::Viewer, &p);
    std::istringstream in(
        "Model\tVM-9\r\n  Site \t  North\r\nCol0\tName\tSTRING\t8\t0\r\n\r\n"
        "Tran\tLevel\tNote\r\nA\t-45.6\r\n\r\n  B \t\tlast\textra\r\n");
    t.ReadTable(in);
    EXPECT_EQ(t.Status(), 0);
    EXPECT_TRUE(p.Shown().empty());
    ASSERT_EQ(t.PairCount(), 2);
    EXPECT_EQ(t.PairName(1), "Site ");
    EXPECT_EQ(t.PairValue(1), "North");
    EXPECT_EQ(t.DescriptorCount(), 0);  // descriptor lines are skipped on reading
    ASSERT_EQ(t.ColumnCount(), 3);
    ASSERT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.CellText(0, 1), "-45.6");
    EXPECT_EQ(t.CellText(0, 2), "");  // short row gets empty cells
    EXPECT_EQ(t.CellText(1, 0), "B ");
    EXPECT_EQ(t.CellText(1, 1), "");  // empty cell between two TABs stays empty
    EXPECT_EQ(t.CellText(1, 2), "last");
    EXPECT_EQ(t.CellText(2, 0), "Err");
    EXPECT_EQ(t.CellText(0, 3), "Err");
    EXPECT_EQ(t.CellInt(0, 1), -45);
    EXPECT_EQ(t.FindPair("Model"), 0);
    EXPECT_EQ(t.FindPair("model"), -1);
}

TEST(TxtTable, HeaderSectionEdgeCases) {
    struct Case {
        const char* text;
        int pairs;
        const char* firstName;  // of the columns
        const char* firstCell;
    };
    const Case cases[] = {
        // A pair with an empty value is no pair: it ends the header, the next line gives names.
        {"A\t1\nNotes\t\nN1\tN2\nr1\tr2\n", 1, "N1", "r1"},
        // No empty line: a three-name line ends the header and is dropped.
        {"A\t1\nN1\tN2\tN3\nr1\tr2\tr3\nq1\n", 1, "r1", "q1"},
        // ... but a two-name line is taken as a pair.
        {"A\t1\nN1\tN2\n\nX\nr\n", 2, "X", "r"},
    };
    for (const auto& c : cases) {
        TxtTable t;
        std::istringstream in(c.text);
        t.ReadTable(in);
        EXPECT_EQ(t.PairCount(), c.pairs) << c.text;
        EXPECT_EQ(t.ColumnName(0), c.firstName) << c.text;
        EXPECT_EQ(t.CellText(0, 0), c.firstCell) << c.text;
    }
}

// With no input the table still has one unnamed column, returns status -2 and shows the no-rows
// message exactly once.
TEST(TxtTable, EmptyInputHasOneEmptyColumnAndNoRows) {
    platform::ScriptedPrompter p;
    TxtTable t(TxtForm::Viewer, &p);
    std::istringstream in("");
    t.ReadTable(in);
    EXPECT_EQ(t.ColumnCount(), 1);
    EXPECT_EQ(t.ColumnName(0), "");
    EXPECT_EQ(t.Status(), -2);
    EXPECT_EQ(p.Texts(), std::vector<std::string>{kNoRows});
}

// The Viewer form accepts 1000 rows. On 1001 it stops at row 999, sets status -1 and shows
// kTooMany.
TEST(TxtTable, RowMaximum) {
    platform::ScriptedPrompter p;
    TxtTable t(TxtForm::Viewer, &p);
    std::istringstream ok("\nN\tV\n" + RowsText(1000));
    t.ReadTable(ok);
    EXPECT_EQ(t.Status(), 0);
    EXPECT_EQ(t.RowCount(), 1000);
    std::istringstream over("\nN\tV\n" + RowsText(1001));
    t.ReadTable(over);
    EXPECT_EQ(t.Status(), -1);
    EXPECT_EQ(t.RowCount(), 1000);
    EXPECT_EQ(t.CellText(999, 0), "999");
    EXPECT_EQ(p.Texts(), std::vector<std::string>{kTooMany});

    // The updater's form stops without a word.
    TxtTable u(TxtForm::Updater, &p);
    std::istringstream again("\nN\tV\n" + RowsText(1001));
    u.ReadTable(again);
    // The Updater form stops at 1000 rows with status 0, so the prompter still holds only the
    // Viewer's single message.
    EXPECT_EQ(u.RowCount(), 1000);
    EXPECT_EQ(u.Status(), 0);
    EXPECT_EQ(p.Shown().size(), 1u);
}

// 70 pairs and 40 columns overflow both forms: the Viewer keeps 64 pairs, the Updater 32, and the
// Viewer keeps 32 columns. Once the table is full, AddPair and AddColumn return -1.
TEST(TxtTable, PairAndColumnLimitsPerForm) {
    std::string text;
    for (int i = 0; i < 70; ++i) text += "P" + std::to_string(i) + "\tv\n";
    text += "\n";
    for (int i = 0; i < 40; ++i) text += "C" + std::to_string(i) + "\t";
    text += "\n";
    for (int i = 0; i < 40; ++i) text += std::to_string(i) + "\t";
    text += "\n";
    TxtTable v(TxtForm::Viewer);
    TxtTable u(TxtForm::Updater);
    std::istringstream a(text), b(text);
    v.ReadTable(a);
    u.ReadTable(b);
    EXPECT_EQ(v.PairCount(), 64);
    EXPECT_EQ(u.PairCount(), 32);
    EXPECT_EQ(v.ColumnCount(), 32);
    EXPECT_EQ(v.CellText(0, 31), "31");
    EXPECT_EQ(v.AddPair("x", "y"), -1);
    EXPECT_EQ(v.AddColumn("x"), -1);
}

TEST(TxtTable, UpdaterHasNoColRuleAndNoSubfiles) {
    TxtTable u(TxtForm::Updater);
    std::istringstream in("Col0\tA\tINT8\t1\t0\nN\tV\nr1\tr2\n@sub.txt\n");
    u.ReadTable(in);
    // The descriptor line is not a pair, so it ends the header and is dropped.
    EXPECT_EQ(u.PairCount(), 0);
    EXPECT_EQ(u.ColumnName(0), "N");
    ASSERT_EQ(u.RowCount(), 2);
    // In the Updater form an "@" line is a plain one-cell row, not a subfile reference.
    EXPECT_EQ(u.CellText(1, 0), "@sub.txt");
}

// The Viewer writes one descriptor line per column, with the name cut to 12 characters ("A very
// long "), then the blank line, the full names and the rows. A short row is padded with an empty
// cell ("2\t"). The Updater writes no descriptors, and its rows end with a trailing tab.
TEST(TxtTable, WritersOfBothForms) {
    TxtTable v;
    v.AddPair("Model", "VM-9");
    v.AddColumn("Channel", table::kTxtInt8, 2, 0);
    v.AddColumn("A very long column name", table::kTxtString, 8, 0);
    v.AddRow({"1", "x"});
    v.AddRow({"2"});
    std::ostringstream out;
    v.WriteTable(out);
    EXPECT_EQ(out.str(),
              "Model\tVM-9\r\nCol0\tChannel\tINT16\t2\t0\r\nCol1\tA very long \tSTRING\t8\t0\r\n\r\n"
              "Channel\tA very long column name\r\n1\tx\r\n2\t\r\n");

    TxtTable u(TxtForm::Updater);
    u.AddPair("Model", "VM-9");
    u.AddColumn("A");
    u.AddColumn("B");
    u.AddRow({"1", "2"});
    std::ostringstream uo;
    u.WriteTable(uo);
    EXPECT_EQ(uo.str(), "Model\tVM-9\r\n\r\nA\tB\r\n1\t2\t\r\n");

    // Read back: same pairs, names and cells; descriptors are gone.
    for (TxtTable* t : {&v, &u}) {
        std::ostringstream o;
        t->WriteTable(o);
        TxtTable back(t->Form());
        std::istringstream in(o.str());
        back.ReadTable(in);
        EXPECT_EQ(back.PairValue(0), "VM-9");
        EXPECT_EQ(back.ColumnCount(), t->ColumnCount());
        EXPECT_EQ(back.RowCount(), t->RowCount());
        EXPECT_EQ(back.CellText(0, 1), t->CellText(0, 1));
        EXPECT_EQ(back.DescriptorCount(), 0);
    }
}

// Fields are packed back to back in descriptor order, little-endian. Offsets are s8 0, u8 1, lvl
// 2, u16 4, big 6, f32 10, name 14 and date 22, so the 22-byte record stops before the date.
// Places scale integers: -1234 with 2 places reads "-12.34" and 0x3039 = 12345 with 3 places reads
// "12.345". Without descriptors, or with type 9, the call returns -1.
TEST(TxtTable, AddRecordConvertsFields) {
    TxtTable t;
    EXPECT_EQ(t.AddRecord(nullptr, 0), -1);  // no descriptors
    t.AddColumn("s8", table::kTxtInt8, 1, 3);
    t.AddColumn("u8", table::kTxtUint8, 1, 0);
    t.AddColumn("lvl", table::kTxtInt16, 2, 2);
    t.AddColumn("u16", table::kTxtUint16, 2, 0);
    t.AddColumn("big", table::kTxtUint32, 4, 0);
    t.AddColumn("f32", table::kTxtInt32, 4, 3);
    t.AddColumn("name", table::kTxtString, 8, 0);
    t.AddColumn("d", table::kTxtDate, 4, 0);
    EXPECT_EQ(t.AddColumn("bad", 9, 1, 0), -1);
    const int16_t lvl = -1234;
    const uint8_t rec[] = {0xFE,
                           0xFE,
                           static_cast<uint8_t>(lvl & 0xFF),
                           static_cast<uint8_t>((lvl >> 8) & 0xFF),
                           0x34,
                           0x12,
                           0xFF,
                           0xFF,
                           0xFF,
                           0xFF,
                           0x39,
                           0x30,
                           0,
                           0,
                           'A',
                           'B',
                           'C',
                           0,
                           0,
                           0,
                           0,
                           0};
    ASSERT_EQ(t.AddRecord(rec, sizeof rec), 0);
    EXPECT_EQ(t.CellText(0, 0), "-2");  // places are ignored for bytes
    EXPECT_EQ(t.CellText(0, 1), "254");
    EXPECT_EQ(t.CellText(0, 2), "-12.34");
    EXPECT_EQ(t.CellText(0, 3), "4660");
    EXPECT_EQ(t.CellText(0, 4), "-1");
    EXPECT_EQ(t.CellText(0, 5), "12.345");
    EXPECT_EQ(t.CellText(0, 6), "ABC");
    EXPECT_EQ(t.CellText(0, 7), "todo");
    // A short record reads as zero beyond its end.
    ASSERT_EQ(t.AddRecord(rec, 3), 1);
    EXPECT_EQ(t.CellText(1, 2), "0.46");
    EXPECT_EQ(t.CellText(1, 6), "");
}

// The fixture owns a temporary folder, a prompter and a Viewer table bound to it. Open resolves
// names inside that folder.
class TxtSubfiles : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& text) {
        testutil::WriteFile(dir.File(name), text);
    }
    int Open(const std::string& name) { return t.OpenTable(dir.File(name)); }
    testutil::TempDir dir;
    platform::ScriptedPrompter p;
    TxtTable t{TxtForm::Viewer, &p};
};

// Each "@" line is replaced by the subfile's rows at that spot, and a backslash path reaches
// sub/part3.txt. "@no-txt-here" stays as an ordinary cell. The subfile's pairs are not added.
TEST_F(TxtSubfiles, RowsAreInsertedInPlace) {
    std::filesystem::create_directories(dir.File("sub"));
    Write("main.txt", "\nA\tB\n1\tx\n@part2.txt\n@sub\\part3.txt\n4\tw\n@no-txt-here\n");
    Write("part2.txt", "P\t1\n\nA\tB\n2\ty\n");
    Write("sub/part3.txt", "\nA\tB\n3\tz\n");
    EXPECT_EQ(Open("main.txt"), 0);
    ASSERT_EQ(t.RowCount(), 5);
    EXPECT_EQ(t.CellText(1, 0), "2");
    EXPECT_EQ(t.CellText(2, 0), "3");
    EXPECT_EQ(t.CellText(3, 0), "4");
    EXPECT_EQ(t.CellText(4, 0), "@no-txt-here");
    EXPECT_EQ(t.PairCount(), 0);  // the subfile's pairs are dropped
    EXPECT_TRUE(p.Shown().empty());
    EXPECT_EQ(t.FileDate().size(), 19u);
}

// Each refused reference is parent-relative, absolute, missing, three-column or "sub//x.txt". It
// makes Open return -2 and shows kIncompatible once. Reading then continues, so only the two main
// rows remain and nothing from secret.txt.
TEST_F(TxtSubfiles, RefusedMissingAndIncompatibleSubfiles) {
    std::filesystem::create_directories(dir.File("in"));
    Write("secret.txt", "\nA\tB\nleak\tleak\n");
    Write("in/three.txt", "\nA\tB\tC\n1\t2\t3\n");
    const char* lines[] = {"@../secret.txt", "@", "@missing.txt", "@three.txt", "@sub//x.txt"};
    for (const char* line : lines) {
        std::string l = line;
        if (l == "@") l = "@" + dir.File("secret.txt");  // absolute path
        Write("in/main.txt", "\nA\tB\n1\tx\n" + l + "\n2\ty\n");
        p.Clear();
        EXPECT_EQ(Open("in/main.txt"), -2) << l;
        EXPECT_EQ(t.RowCount(), 2) << l;  // the file is read on
        EXPECT_EQ(p.Texts(), std::vector<std::string>{kIncompatible}) << l;
    }
}

// self.txt keeps its own row and refuses both self-inclusions, returning -2. In the a/b cycle, b's
// inclusion of a is refused, yet Open returns 0.
TEST_F(TxtSubfiles, SelfInclusionEnds) {
    Write("self.txt", "\nA\n1\n@self.txt\n@self.txt\n");
    Write("a.txt", "\nA\na\n@b.txt\n");
    Write("b.txt", "\nA\nb\n@a.txt\n");
    EXPECT_EQ(Open("self.txt"), -2);
    EXPECT_EQ(t.RowCount(), 1);
    EXPECT_EQ(Open("a.txt"), 0);
    EXPECT_EQ(t.RowCount(), 2);  // a, b; b's inclusion of a is refused
}

// The twenty files form a chain. The row count shows the root plus kSubfileDepthMax nested levels
// are read.
TEST_F(TxtSubfiles, DeepChainsAreBounded) {
    // f0 includes f1 ... each file adds one row; the chain stops at the depth bound.
    for (int i = 0; i < 20; ++i)
        Write("f" + std::to_string(i) + ".txt",
              "\nA\n" + std::to_string(i) + "\n@f" + std::to_string(i + 1) + ".txt\n");
    Open("f0.txt");
    EXPECT_EQ(t.RowCount(), TxtTable::kSubfileDepthMax + 1);
}

TEST_F(TxtSubfiles, SubfileRowsStopAtTheMaximum) {
    Write("main.txt", "\nA\tB\n" + RowsText(990) + "@big.txt\n1\tafter\n");
    Write("big.txt", "\nA\tB\n" + RowsText(20, 5000));
    EXPECT_EQ(Open("main.txt"), -1);
    EXPECT_EQ(t.RowCount(), 1000);
    EXPECT_EQ(t.CellText(999, 0), "5009");
    EXPECT_EQ(p.Texts(), (std::vector<std::string>{kTooMany, kTooMany}));
}

// A failed open returns -1 and keeps the earlier rows and path, and a folder path fails the same
// way. Saving to a missing folder returns -1. A table with no pairs saves as a leading blank line,
// then names and rows, all ending in CR LF.
TEST_F(TxtSubfiles, UnopenableFileChangesNothing) {
    Write("ok.txt", "\nA\nr\n");
    ASSERT_EQ(Open("ok.txt"), 0);
    EXPECT_EQ(Open("nope.txt"), -1);
    EXPECT_EQ(t.RowCount(), 1);
    EXPECT_EQ(t.Path(), dir.File("ok.txt"));
    EXPECT_EQ(t.OpenTable(dir.Path()), -1);  // a folder is no file
    EXPECT_EQ(t.SaveTable(dir.File("no/such/folder.txt")), -1);
    EXPECT_EQ(t.SaveTable(dir.File("out.txt")), 0);
    EXPECT_EQ(testutil::ReadFile(dir.File("out.txt")), "\r\nA\r\nr\r\n");
}

}  // namespace
