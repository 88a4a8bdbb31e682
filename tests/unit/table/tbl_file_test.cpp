/*
 * Exercises TblFile, the table that reads tab-separated text into rows of packed bytes and writes
 * it back as text or as fixed-size instrument records. The text holds header name/value lines, a
 * column list (type, length, places, optional enumeration list) and data rows. Helpers Typed and
 * Read build new-layout text and parse it with an expected status, so most tests isolate one rule:
 * status codes, limits, cell texts per type in file and display form, level units, minimum and
 * maximum, sorting, and byte-exact records rebuilt through the Add*Record calls. A last group
 * checks the table::text helpers against printf or plain reference readers, mostly over exhaustive
 * short inputs.
 */
#include "table/tbl_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>

#include "platform/prompter.h"
#include "table/file_helpers.h"
#include "table/tbl_text.h"
#include "test_util.h"

namespace {

using table::TblFile;

// Same data-folder helper as the document test: the name is joined under the "table" folder of
// LUMA_TEST_DATA.
std::string DataFile(const std::string& name) {
    return std::string(LUMA_TEST_DATA) + "/table/" + name;
}

// A new-layout typed table text from header lines, column lines and rows (CR LF line ends).
std::string Typed(const std::vector<std::string>& headers, const std::vector<std::string>& columns,
                  const std::vector<std::string>& rows) {
    // Typed always writes table number 3 first. After the column lines, a blank line and a "names"
    // line come before the data rows.
    std::string s = "Table\t3\r\n";
    for (const auto& h : headers) s += h + "\r\n";
    s += "Column\tType\tLength\tPlaces\r\n";
    for (const auto& c : columns) s += c + "\r\n";
    s += "\r\nnames\r\n";
    for (const auto& r : rows) s += r + "\r\n";
    return s;
}

// The status is checked with EXPECT rather than ASSERT, so a wrong status is reported but the
// table is still returned for the checks that follow.
std::unique_ptr<TblFile> Read(const std::string& text, int expectStatus = 0) {
    auto t = std::make_unique<TblFile>();
    EXPECT_EQ(t->ReadTableText(text), expectStatus);
    return t;
}

TEST(TblFile, NewTableIsEmptyInDbmWithTableNumber3) {
    auto t = std::make_unique<TblFile>();
    // A fresh table counts only record 0, so TotalRecords is 1. An out-of-range cell reads as "",
    // and a missing column's type is -1.
    EXPECT_EQ(t->TableNumber(), 3);
    EXPECT_EQ(t->FileUnits(), table::LevelUnits::dBm);
    EXPECT_EQ(t->DisplayUnits(), table::LevelUnits::dBm);
    EXPECT_EQ(t->TotalRecords(), 1);
    EXPECT_EQ(t->CellText(0, 0), "");
    EXPECT_EQ(t->ColumnType(0), -1);
}

TEST(TblFile, SampleReadsAndWritesBackUnchanged) {
    auto t = std::make_unique<TblFile>();
    ASSERT_EQ(t->OpenTable(DataFile("sample.csv")), 0);
    EXPECT_EQ(t->Path(), DataFile("sample.csv"));
    // The file date is a 19-character text taken when the file is opened.
    EXPECT_EQ(t->FileDate().size(), 19u);
    EXPECT_EQ(t->HeaderCount(), 5);
    EXPECT_EQ(t->ColumnCount(), 5);
    EXPECT_EQ(t->RowCount(), 6);
    EXPECT_EQ(t->EnumCount(), 2);
    EXPECT_EQ(t->RecordLength(), 18);  // 8 + 4 + 2 + 2 + 1, raised to even
    // One info record, then one record per header, column, enumeration entry and row: 1 + 5 + 5 +
    // 2 + 6 = 19.
    EXPECT_EQ(t->TotalRecords(), 1 + 5 + 5 + 2 + 6);
    EXPECT_EQ(t->FileUnits(), table::LevelUnits::dBuV);
    EXPECT_EQ(t->DisplayUnits(), table::LevelUnits::dBuV);
    // The sample writes back byte for byte, so WriteTableText must reproduce its line ends, header
    // order and number formats exactly.
    EXPECT_EQ(t->WriteTableText(), testutil::ReadFile(DataFile("sample.csv")));

    testutil::TempDir dir;
    ASSERT_EQ(t->SaveTable(dir.File("out.csv")), 0);
    EXPECT_EQ(testutil::ReadFile(dir.File("out.csv")), testutil::ReadFile(DataFile("sample.csv")));
    // A missing folder makes SaveTable return -1, while opening a missing file returns the
    // kTableCannotOpen status.
    EXPECT_EQ(t->SaveTable(dir.File("no/such/folder/out.csv")), -1);
    EXPECT_EQ(t->OpenTable(dir.File("missing.csv")), table::kTableCannotOpen);
}

TEST(TblFile, MalformedFilesGetTheirStatus) {
    struct Case {
        const char* file;
        int status;
    };
    const Case cases[] = {
        {"bad_first_line.csv", table::kTableBadFirstLine},
        {"empty_header_line.csv", table::kTableEmptyHeaderLine},
        {"header_not_pair.csv", table::kTableBadHeaderLine},
        {"no_rows.csv", table::kTableNoData},
        {"spectrum.tbl", table::kTableOk},
        {"old_layout.txt", table::kTableOk},
    };
    // A fresh table per file, so a partly read file cannot affect the next file's status.
    for (const Case& c : cases) {
        auto t = std::make_unique<TblFile>();
        EXPECT_EQ(t->OpenTable(DataFile(c.file)), c.status) << c.file;
    }
    // This is the text the document test expects its prompter to show for no_rows.csv.
    EXPECT_STREQ(table::TableStatusMessage(table::kTableNoData), "No data rows or wrong format in file.");
}

TEST(TblFile, OlderLayoutBecomesTable3WhenWritten) {
    // An older-layout text has no "Table" line, and each column line has five fields starting with
    // a column label.
    auto t = Read(
        "StartFreq\t950\r\nOffset\t0\r\nCol0\tLEVEL\tInt\t2\t1\r\nCol1\tF\tUint\t2\t0\r\n\r\n"
        "LEVEL\tF\r\n-45.6\t950\r\n");
    EXPECT_EQ(t->TableNumber(), 0);
    // Table number 0 is reported as a "Table" header with value "0" at index 0, and the file's own
    // headers follow from index 1.
    EXPECT_EQ(t->HeaderName(0), "Table");
    EXPECT_EQ(t->HeaderValue(0), "0");
    EXPECT_EQ(t->HeaderName(1), "StartFreq");
    // The name comes from the second field of the column line: "Col0\tLEVEL\tInt\t2\t1" names the
    // column LEVEL.
    EXPECT_EQ(t->ColumnName(0), "LEVEL");
    EXPECT_EQ(t->ColumnType(0), table::kLevel);  // the first column named LEVEL is a level
    EXPECT_EQ(t->ColumnType(1), table::kUint16);
    EXPECT_EQ(t->CellText(0, 0), "-45.6");
    std::string out = t->WriteTableText();
    // rfind(..., 0) == 0 is a starts-with test. The written text opens with "Table\t3", then the
    // original headers in order, then the new-layout column heading.
    EXPECT_EQ(out.rfind("Table\t3\r\nStartFreq\t950\r\nOffset\t0\r\nColumn\tType", 0), 0u) << out;
}

TEST(TblFile, HeaderSectionRules) {
    // "Table" sets the number and is not stored; Units sets the file units and is stored.
    auto t = Read(Typed({"Units\tdBmV", "Name\t  spaced value  "}, {"A\tInt\t2\t0"}, {"1"}));
    EXPECT_EQ(t->FindHeader("Table"), -1);
    EXPECT_EQ(t->FileUnits(), table::LevelUnits::dBmV);
    // Header values lose their leading and trailing spaces when read.
    EXPECT_EQ(t->HeaderText("Name"), "spaced value");
    // Units in the header text always name the display units.
    t->SetDisplayUnits(table::LevelUnits::dBuV);
    // HeaderText accepts the name bare or in brackets and gives "" for a name that is not there.
    EXPECT_EQ(t->HeaderText("Units"), "dBuV");
    EXPECT_EQ(t->HeaderText("[Units]"), "dBuV");
    EXPECT_EQ(t->HeaderText("[Name]"), "spaced value");
    EXPECT_EQ(t->HeaderText("Missing"), "");

    std::vector<std::string> many;
    for (int i = 0; i < 65; ++i) many.push_back("H" + std::to_string(i) + "\tv");
    // 65 header lines exceed the limit. The read returns kTableTooManyHeaders and keeps the first
    // 64.
    auto full = Read(Typed(many, {"A\tInt\t2\t0"}, {"1"}), table::kTableTooManyHeaders);
    EXPECT_EQ(full->HeaderCount(), 64);
}

TEST(TblFile, HeaderOperations) {
    auto t = std::make_unique<TblFile>();
    // AddHeader cuts the name to 15 characters, and the stored value buffer keeps 31 of the 40
    // characters. HeaderValue returns at most 16 of them.
    EXPECT_EQ(t->AddHeader("ANameLongerThanFifteen", std::string(40, 'v')), 0);
    EXPECT_EQ(t->HeaderName(0), "ANameLongerThan");
    EXPECT_EQ(std::string(t->Header(0)->value.data()).size(), 31u);
    EXPECT_EQ(t->HeaderValue(0).size(), 16u);
    t->SetHeader("Freq", "1234.5");
    // SetHeader on an existing name replaces the value rather than adding a header, so only Freq
    // and the long name remain.
    t->SetHeader("Freq", "950.25");
    EXPECT_EQ(t->HeaderCount(), 2);
    // HeaderInt reads only the integer part, giving 950 for "950.25"; a name that is not there
    // reads as 0.
    EXPECT_EQ(t->HeaderInt("Freq"), 950);
    EXPECT_DOUBLE_EQ(t->HeaderFloat("[Freq]"), 950.25);
    EXPECT_EQ(t->HeaderInt("Nothing"), 0);
    // AddHeader returns the new index, so indexes 2 to 63 fill the table to 64. The 65th call
    // returns -1, and index 64 reads as "" just as index -1 gives nullptr.
    for (int i = 2; i < 64; ++i) EXPECT_EQ(t->AddHeader("H", "v"), i);
    EXPECT_EQ(t->AddHeader("H", "v"), -1);
    EXPECT_EQ(t->HeaderName(64), "");
    EXPECT_EQ(t->Header(-1), nullptr);
}

TEST(TblFile, TypeNamesAndLengths) {
    struct Case {
        const char* name;
        int length;
        int type;
    };
    // Short names are case-sensitive ("int" falls back to kString), but full upper-case names such
    // as "UINT16" and "FLOAT" are known too. For Int and Uint the length picks the width: 4 or
    // more gives 32-bit, 2 or 3 gives 16-bit, 1 or 0 gives 8-bit.
    const Case cases[] = {
        {"Int", 4, table::kInt32},    {"Int", 3, table::kInt16},     {"Int", 2, table::kInt16},
        {"Int", 1, table::kInt8},     {"Uint", 8, table::kUint32},   {"Uint", 2, table::kUint16},
        {"Uint", 0, table::kUint8},   {"Char", 4, table::kString},   {"Level", 2, table::kLevel},
        {"Enum", 1, table::kEnum},    {"UINT16", 1, table::kUint16}, {"FLOAT", 4, table::kFloat},
        {"Bogus", 2, table::kString}, {"int", 2, table::kString},
    };
    for (const Case& c : cases) EXPECT_EQ(table::TypeFromShortName(c.name, c.length), c.type) << c.name;
    // The numeric overload maps each type's instrument code back to the same type, given that
    // type's own width (1, 2 or else 4). An unknown code such as 200 gives kString.
    for (int t = 0; t < table::kTypeCount; ++t) {
        int code = table::InstrumentTypeCode(t);
        EXPECT_EQ(table::TypeFromShortName(code, t == table::kInt8 || t == table::kUint8     ? 1
                                                 : t == table::kInt16 || t == table::kUint16 ? 2
                                                                                             : 4),
                  t)
            << table::TypeName(t);
    }
    EXPECT_EQ(table::TypeFromShortName(200, 2), table::kString);
}

TEST(TblFile, LevelColumnConvertsToDisplayUnits) {
    // One measured level and the three special texts: Under, Over and "." for no value.
    auto t = Read(Typed({"Units\tdBm"}, {"Level\tLevel\t2\t1"}, {"-45.6", "Under", "Over", "."}));
    EXPECT_EQ(t->CellText(0, 0), "-45.6");
    EXPECT_EQ(t->CellDisplay(0, 0), "-45.6");
    // Levels are held in tenths of the file units. The display form adds 488 tenths for dBmV and
    // 1088 for dBuV, so -45.6 dBm shows as 63.2 dBuV.
    t->SetDisplayUnits(table::LevelUnits::dBmV);
    EXPECT_EQ(t->CellDisplay(0, 0), "3.2");  // -456 + 488 tenths
    // CellFloat follows the display units with the exact offset 48.75, while the display text uses
    // the tenths offset 488.
    EXPECT_NEAR(t->CellFloat(0, 0), -45.6 + 48.75, 1e-5);
    t->SetDisplayUnits(table::LevelUnits::dBuV);
    EXPECT_EQ(t->CellDisplay(0, 0), "63.2");
    EXPECT_EQ(t->CellDisplay(1, 0), "Under");
    EXPECT_EQ(t->CellDisplay(2, 0), "Over");
    EXPECT_EQ(t->CellDisplay(3, 0), "None");
    EXPECT_EQ(t->CellText(3, 0), ".");
    // Under reads as -1e20 as a float and -32767 as an integer. CellInt stays in file units and
    // truncates: -45.6 gives -45, although the display units are now dBuV.
    EXPECT_DOUBLE_EQ(t->CellFloat(1, 0), -1e20);
    EXPECT_EQ(t->CellInt(1, 0), -32767);
    EXPECT_FLOAT_EQ(static_cast<float>(t->CellFloat(2, 0)), 108.75f);  // "Over" counts as 0
    EXPECT_EQ(t->CellInt(0, 0), -45);
}

// A view's no-value texts written back into a file ("." of the file form, ".." and "None" of the
// display form) read as the no-value code of each 16- and 32-bit integer and level column, never
// as a measured 0; other texts keep their reading.
TEST(TblFile, NoValueTextsReadAsNoValue) {
    // Columns: 16-bit Int with 1 place, Level, Uint16, and 32-bit Int and Uint with 3 places. Row
    // 5 mixes texts that look like no-value but are not.
    auto t = Read(Typed(
        {}, {"I16\tInt\t2\t1", "L\tLevel\t2\t1", "U16\tUint\t2\t0", "I32\tInt\t4\t3", "U32\tUint\t4\t3"},
        {".\t.\t.\t.\t.", "..\t..\t..\t..\t..", "None\tNone\tNone\tNone\tNone", "7\t7\t7\t7\t7",
         "x\tx\tx\tx\tx", "...\t.5\tnone\t-.5\t0.001"}));
    // No value shows as ".." in integer columns and "None" in the level column. "x", "...", and
    // lower-case "none" are plain zeros; "-.5" at 0 places (Uint16) is also 0.
    const char* display[][5] = {
        {"..", "None", "..", "..", ".."},      {"..", "None", "..", "..", ".."},
        {"..", "None", "..", "..", ".."},      {"7.0", "7.0", "7", "7.000", "7.000"},
        {"0.0", "0.0", "0", "0.000", "0.000"}, {"0.0", "0.5", "0", "-0.500", "0.001"},
    };
    // File form of the no-value code: "." for Int16 and Level. Uint16 writes its raw code 65533,
    // and both 32-bit columns write their code at three places as 2147483.647.
    const char* file[] = {".", ".", "65533", "2147483.647", "2147483.647"};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(t->CellDisplay(r, c), display[r][c]) << r << "," << c;
    // Only row 1 is checked in file form; rows 0 and 2 show the same display texts.
    for (int c = 0; c < 5; ++c) EXPECT_EQ(t->CellText(1, c), file[c]) << c;
}

TEST(TblFile, UnitConversions) {
    using table::LevelUnits;
    // LevelToDbm and LevelFromDbm work in tenths: 0 dBmV is -488 dBm and 0 dBuV is -1088, and
    // converting dBm to dBm leaves the value as it is.
    EXPECT_EQ(table::LevelToDbm(0, LevelUnits::dBmV), -488);
    EXPECT_EQ(table::LevelToDbm(0, LevelUnits::dBuV), -1088);
    EXPECT_EQ(table::LevelFromDbm(-1088, LevelUnits::dBuV), 0);
    EXPECT_EQ(table::LevelFromDbm(-1088, LevelUnits::dBm), -1088);
    // ConvertLevel works on floats with 48.75 and 108.75 offsets: 60 dBuV - 108.75 = -48.75 dBm,
    // and 3275 + 48.75 = 3323.75 dBmV. The values 3276.7 and -1e20 pass through unchanged.
    EXPECT_FLOAT_EQ(table::ConvertLevel(60.0, LevelUnits::dBuV, LevelUnits::dBm), -48.75f);
    EXPECT_FLOAT_EQ(table::ConvertLevel(3275.0, LevelUnits::dBm, LevelUnits::dBmV), 3323.75f);
    EXPECT_FLOAT_EQ(table::ConvertLevel(3276.7, LevelUnits::dBm, LevelUnits::dBmV), 3276.7f);
    EXPECT_FLOAT_EQ(table::ConvertLevel(-1e20, LevelUnits::dBm, LevelUnits::dBuV), -1e20f);
    LevelUnits u;
    EXPECT_TRUE(table::LevelUnitsFromName("dBuV", &u));
    EXPECT_EQ(u, LevelUnits::dBuV);
    // Unit names must match case exactly.
    EXPECT_FALSE(table::LevelUnitsFromName("dbuv", &u));
}

TEST(TblFile, CellTextsByType) {
    auto t =
        Read(Typed({},
                   {"I16\tInt\t2\t0", "P2\tInt\t4\t2", "F0\tFloat\t4\t0", "F2\tFloat\t4\t2", "S\tChar\t4\t0",
                    "D\tDate\t4\t0", "T\tTime\t3\t0", "U8\tUint\t1\t0", "U16\tUint\t2\t1", "I8\tInt\t1\t2"},
                   {"Under\t12.345\t15\t15\tABCDEF\t05/07/2023\t14:32:10\t200\t6553.3\t-.05",
                    "UNDER\tabc\t-1.5\t-1.5\tAB\t1/2\t7\t-1\t6553.5\t1.2", "Over\t-0.05\tx\tnan\t\t\t\t\t\t",
                    "OVER\t+7\t1e40\t\t\t\t\t\t\t", ".\t.5\t\t\t\t\t\t\t\t"}));
    struct Case {
        int row, col;
        const char* file;
        const char* display;
    };
    // Each case pairs the file form (CellText) with the display form. A null display skips the
    // display check for dates, whose screen form goes through LocaleDate.
    const Case cases[] = {
        {0, 0, "Under", "Under"},
        {1, 0, "Under", "Under"},
        {2, 0, "Over", "Over"},
        {3, 0, "Over", "Over"},
        {4, 0, ".", ".."},
        {0, 1, "12.34", "12.34"},  // extra decimals are cut, not rounded
        {1, 1, "0.00", "0.00"},
        {2, 1, "-0.05", "-0.05"},
        {3, 1, "7.00", "7.00"},
        {4, 1, "0.50", "0.50"},
        {0, 2, "1.50E+01", "15"},
        {1, 2, "-1.50E+00", "-2"},
        {2, 2, "0.00E+00", "0"},
        {3, 2, "INF", "inf"},
        {0, 3, "15.00", "15.00"},
        {1, 3, "-1.50", "-1.50"},
        {0, 4, "ABCD", "ABCD"},
        {1, 4, "AB", "AB"},
        {0, 5, "05/07/2023", nullptr},
        {1, 5, "01/02/0000", nullptr},
        {2, 5, "00/00/0000", nullptr},
        {0, 6, "14:32:10", "14:32:10"},
        {1, 6, "07:00:00", "07:00:00"},
        {0, 7, "200", "200"},  // unsigned bytes read as unsigned
        {1, 7, "255", "255"},
        {0, 8, "6553.3", ".."},
        {1, 8, "6553.5", "Over"},
        {0, 9, "-0.05", "-0.05"},
        {1, 9, "1.20", "1.20"},
    };
    // Each failing check names its row and column.
    for (const Case& c : cases) {
        EXPECT_EQ(t->CellText(c.row, c.col), c.file) << c.row << "," << c.col;
        if (c.display) {
            EXPECT_EQ(t->CellDisplay(c.row, c.col), c.display) << c.row << "," << c.col;
        }
    }
    // Both ends of what a date's and a time's bytes hold, written as printf's "%02d" and "%04d".
    auto edges = Read(Typed({}, {"D\tDate\t4\t0", "T\tTime\t3\t0"},
                            {"99/99/9999\t99:99:99", "100/255/10000\t100:255:0", "0/0/-1\t0:0:0",
                             "255/1/-32768\t-1:1:1", "1/1/32767\t1:1:1"}));
    const char* edgeTexts[][2] = {{"99/99/9999", "99:99:99"},
                                  {"100/255/10000", "100:255:00"},
                                  {"00/00/-001", "00:00:00"},
                                  {"255/01/-32768", "255:01:01"},
                                  {"01/01/32767", "01:01:01"}};
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(edges->CellText(r, 0), edgeTexts[r][0]) << r;
        EXPECT_EQ(edges->CellText(r, 1), edgeTexts[r][1]) << r;
    }
    // A date that is no day keeps its raw text on screen; years below 2000 count as 2000.
    EXPECT_EQ(t->CellDisplay(2, 5), "00/00/0000");
    // LocaleDate gives the screen form of a valid date, so this check does not depend on the
    // machine's date format.
    EXPECT_EQ(t->CellDisplay(0, 5), table::LocaleDate("05/07/2023"));
}

TEST(TblFile, EnumColumns) {
    // Each Enum column line is followed by its entry count and a "value=name," list; the last
    // comma may be left out. Entries of all columns share one pool: Lock owns entries 0 and 1, and
    // Pol starts at 2.
    auto t = Read(Typed({}, {"Lock\tEnum\t1\t2\t0=Off,1=On,", "Pol\tEnum\t1\t2\t0=H,1=Vertical"},
                        {"On\tVertical", "5\tH", "Off\tX"}));
    EXPECT_EQ(t->EnumCount(), 4);
    EXPECT_EQ(t->Column(0)->firstEnum, 0);
    EXPECT_EQ(t->Column(1)->firstEnum, 2);
    // Cells are read by entry name and stored as the entry's value.
    EXPECT_EQ(t->CellText(0, 0), "1");
    EXPECT_EQ(t->CellDisplay(0, 0), "On");
    EXPECT_EQ(t->CellDisplay(0, 1), "Vertical");
    // A stored value with no entry (5) shows as "?" on screen, but its file form keeps the number.
    EXPECT_EQ(t->CellDisplay(1, 0), "?");
    EXPECT_EQ(t->CellText(1, 0), "5");
    EXPECT_EQ(t->CellText(2, 1), "0");  // a name that is no entry and no number gives 0
    EXPECT_EQ(t->ColumnWidth(1), 9);    // longest name 8, plus 1 for the entry count
    // When written, every entry list ends with a comma, even one read without it.
    EXPECT_NE(
        t->WriteTableText().find("Lock\tEnum\t1\t2\t0=Off,1=On,\r\nPol\tEnum\t1\t2\t0=H,1=Vertical,\r\n"),
        std::string::npos);

    auto e = std::make_unique<TblFile>();
    e->AddColumn("E", table::kEnum, 1, 0);
    // AddEnum returns 0 while the pool has room. The pool holds 50 entries, so the 51st returns 1
    // and the count stays 50.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(e->AddEnum(0, i, "n"), 0);
    EXPECT_EQ(e->AddEnum(0, 50, "n"), 1);
    EXPECT_EQ(e->EnumCount(), 50);
    EXPECT_EQ(e->Column(0)->firstEnum, 0);
}

TEST(TblFile, ColumnWidths) {
    auto t = Read(Typed(
        {},
        {"a\tInt\t1\t0", "b\tUint\t1\t0", "c\tInt\t2\t1", "d\tUint\t2\t0", "e\tInt\t4\t0", "f\tUint\t4\t0",
         "g\tChar\t12\t0", "h\tDate\t4\t0", "i\tTime\t3\t0", "j\tFloat\t4\t2", "k\tLevel\t2\t1"},
        {"0"}));
    // Widths follow type and places: Char takes its length, Date fits "mm/dd/yyyy" (10), Time fits
    // "hh:mm:ss" (8), and Int 4 takes 11 against 10 for Uint 4.
    const int widths[] = {4, 3, 7, 5, 11, 10, 12, 10, 8, 9, 7};
    for (int c = 0; c < 11; ++c) EXPECT_EQ(t->ColumnWidth(c), widths[c]) << c;
}

TEST(TblFile, AddColumnLimits) {
    auto t = std::make_unique<TblFile>();
    // AddColumn returns the new index and lays fields end to end. Column b starts at offset 2,
    // which makes the record 3 bytes.
    EXPECT_EQ(t->AddColumn("a", table::kInt16, 2, 1), 0);
    EXPECT_EQ(t->AddColumn("b", table::kInt8, 1, 0), 1);
    EXPECT_EQ(t->Column(1)->offset, 2);
    EXPECT_EQ(t->RecordLength(), 3);
    // A field over 250 bytes and the type codes 12 and -1 are refused with -1, and the column
    // count stays at 2.
    EXPECT_EQ(t->AddColumn("c", table::kString, 251, 0), -1);
    EXPECT_EQ(t->AddColumn("c", 12, 2, 0), -1);
    EXPECT_EQ(t->AddColumn("c", -1, 2, 0), -1);
    EXPECT_EQ(t->ColumnCount(), 2);
    // 200 columns are accepted although their fields run far past the record, which stays capped
    // at 250 bytes. The 201st column is refused.
    for (int i = 2; i < 200; ++i) ASSERT_EQ(t->AddColumn("x", table::kString, 250, 0), i);
    EXPECT_EQ(t->AddColumn("x", table::kInt8, 1, 0), -1);
    EXPECT_EQ(t->RecordLength(), 250);
    // Fields beyond the record hold nothing and take no writes.
    ASSERT_EQ(t->AddRecord({}), 0);
    t->SetCellFromText(0, 150, "abc");
    EXPECT_EQ(t->CellText(0, 150), "");
    t->SetCellFromText(0, 1, "-3");
    EXPECT_EQ(t->CellText(0, 1), "-3");
}

TEST(TblFile, MinimumAndMaximum) {
    auto t = Read(Typed({},
                        {"i8\tInt\t1\t0", "u8\tUint\t1\t0", "i16\tInt\t2\t1", "u16\tUint\t2\t0",
                         "i32\tInt\t4\t0", "f\tFloat\t4\t1", "s\tChar\t4\t0", "lv\tLevel\t2\t1"},
                        {"-5\t200\t-12.5\t65533\t7\t1.5\ta\t.", "3\t10\t.\t40000\t-9\t-2.25\tb\t-20.0",
                         "1\t0\t4.0\t3\t2147483647\t0\tc\t-30.0"}));
    struct Case {
        int col;
        const char* min;
        const char* max;
    };
    // Unsigned bytes compare as unsigned, so 200 is the maximum of column u8. -2.25 at one place
    // prints as "-2.2", and a Char column gives "" for both ends.
    const Case cases[] = {
        {0, "-5", "3"},      {1, "0", "200"},  // unsigned bytes compare unsigned
        {2, "-12.5", "4.0"},                   // the no-value code never wins the maximum
        {3, "3", "40000"},                     // nor does the UINT16 one
        {4, "-9", "7"},      {5, "-2.2", "1.5"}, {6, "", ""}, {7, "-30.0", "-20.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t->ColumnMinText(c.col), c.min) << c.col;
        EXPECT_EQ(t->ColumnMaxText(c.col), c.max) << c.col;
    }
    // With no rows the starting values show through: Uint16 gives "Over" and "0", Int16 gives
    // "Over" and "Under". A column that does not exist gives "".
    auto empty = std::make_unique<TblFile>();
    empty->AddColumn("u16", table::kUint16, 2, 0);
    empty->AddColumn("i16", table::kInt16, 2, 0);
    EXPECT_EQ(empty->ColumnMinText(0), "Over");
    EXPECT_EQ(empty->ColumnMaxText(0), "0");
    EXPECT_EQ(empty->ColumnMinText(1), "Over");
    EXPECT_EQ(empty->ColumnMaxText(1), "Under");
    EXPECT_EQ(empty->ColumnMaxText(5), "");
}

TEST(TblFile, SortIsStableAndAscending) {
    auto t = Read(Typed({}, {"k\tInt\t2\t1", "tag\tChar\t4\t0"},
                        {"3.0\ta", "1.0\tb", "Under\tc", "3.0\td", "1.0\te", "Over\tf"}));
    // Keys are compared as stored integers in tenths, with Under lowest.
    t->SortByColumn(0);
    std::string tags;
    // Tags are read in row order after the sort, so the string shows the new order of the original
    // rows a to f.
    for (int r = 0; r < t->RowCount(); ++r) tags += t->CellText(r, 1);
    EXPECT_EQ(tags, "cfbead");  // Under first, Over counts as 0; equal keys keep their order
    t->SortByColumn(7);         // no such column: nothing happens
    EXPECT_EQ(t->CellText(0, 1), "c");
}

TEST(TblFile, RecordZeroRaisesTheRecordLength) {
    // Fields of 2 + 1 + 2 = 5 bytes give a record length of 6 once raised to even.
    auto t = Read(Typed({"A\t1", "B\t2"}, {"a\tInt\t2\t0", "b\tInt\t1\t0", "c\tInt\t2\t0"}, {"1\t2\t3"}));
    EXPECT_EQ(t->RecordLength(), 6);
    EXPECT_EQ(t->InstrumentRecordSize(), 32);
    // Record 0 holds the header count 2, the column count 3, the record size 0x20, the table
    // number 3 and the enum count 0, then zeros up to 32 bytes. Building it raises RecordLength
    // from 6 to 32.
    EXPECT_EQ(t->RecordHex(0), "0203200300" + std::string(54, '0'));
    EXPECT_EQ(t->RecordLength(), 32);
    // Header record: the name field, then (record length - 16) bytes of the value.
    EXPECT_EQ(t->RecordHex(1), "41" + std::string(30, '0') + "31" + std::string(30, '0'));
    // Column record: instrument code, length, places, 16-byte name, first entry.
    EXPECT_EQ(t->RecordHex(3).substr(0, 40),
              "010200"
              "61" +
                  std::string(30, '0') + "FF");
    // Records 1–2 are headers and 3–5 columns, so record 6 is the row: 1 as little-endian 0100, 2
    // as one byte, 3 as 0300, then zeros. Index 7 and -1 give "".
    EXPECT_EQ(t->RecordHex(6).substr(0, 12), "010002030000");
    EXPECT_EQ(t->RecordHex(7), "");
    EXPECT_EQ(t->RecordHex(-1), "");
}

// Rebuilds a table from its own instrument records, as the upload does.
std::unique_ptr<TblFile> FromRecords(TblFile& src) {
    // Records are fed back in the order they were produced: headers, columns (which need the table
    // number), enumeration entries, then rows until the end. The counts come from record 0.
    auto dst = std::make_unique<TblFile>();
    auto info = table::ParseInfoRecord(src.RecordBytes(0));
    EXPECT_TRUE(info.Supported());
    int index = 1;
    for (int i = 0; i < info.headerCount; ++i) EXPECT_GE(dst->AddHeaderRecord(src.RecordBytes(index++)), 0);
    for (int i = 0; i < info.columnCount; ++i)
        EXPECT_GE(dst->AddColumnRecord(src.RecordBytes(index++), info.tableNumber), 0);
    for (int i = 0; i < info.enumCount; ++i) EXPECT_EQ(dst->AddEnumRecord(src.RecordBytes(index++)), 0);
    while (index < src.TotalRecords()) EXPECT_GE(dst->AddRowRecord(src.RecordBytes(index++)), 0);
    return dst;
}

// Every record of the rebuilt table equals the original's, byte for byte; the two enumeration
// columns make the second one's first entry (byte 19 of its column record) non-zero.
TEST(TblFile, InstrumentRecordsRebuildTheSameTable) {
    const std::string twoEnums = Typed({"Plan\tTEST"},
                                       {"Chan\tUint\t2\t0", "Type\tEnum\t1\t2\t0=Analog,1=Digital,",
                                        "Mode\tEnum\t1\t3\t0=Auto,1=Manual,2=Off,", "Freq\tUint\t4\t2"},
                                       {"2\t0\t0\t55.25", "3\t1\t1\t61.25", "4\t1\t2\t67.25"});
    auto fromText = Read(twoEnums);
    // Five entries: two for Type and three for Mode, so Mode's first entry is 2.
    ASSERT_EQ(fromText->EnumCount(), 5);
    struct Case {
        std::string name;
        std::unique_ptr<TblFile> table;
    };
    std::vector<Case> cases;
    cases.push_back({"two enumerations", std::move(fromText)});
    for (const char* name : {"sample.csv", "spectrum.tbl"}) {
        auto t = std::make_unique<TblFile>();
        EXPECT_EQ(t->OpenTable(DataFile(name)), 0) << name;
        cases.push_back({name, std::move(t)});
    }
    for (auto& [name, t] : cases) {
        std::string before = t->WriteTableText();
        auto copy = FromRecords(*t);
        // The test copies the file units over before comparing the written text.
        copy->SetFileUnits(t->FileUnits());
        EXPECT_EQ(copy->WriteTableText(), before) << name;
        ASSERT_EQ(copy->TotalRecords(), t->TotalRecords()) << name;
        for (int i = 0; i < t->TotalRecords(); ++i) {
            // Every record, whatever its kind, is InstrumentRecordSize bytes, two hex digits each.
            EXPECT_EQ(t->RecordHex(i).size(), static_cast<size_t>(2 * t->InstrumentRecordSize())) << name;
            EXPECT_EQ(copy->RecordHex(i), t->RecordHex(i)) << name << " record " << i;
        }
    }
}

TEST(TblFile, UnusedInstrumentRecordsAreSkipped) {
    auto t = std::make_unique<TblFile>();
    std::vector<uint8_t> unused(32, 0);
    unused[0] = 0xFF;
    // A column or enum record whose first byte is 0xFF is skipped and adds nothing.
    EXPECT_EQ(t->AddColumnRecord(unused, 3), table::kRecordSkipped);
    EXPECT_EQ(t->AddEnumRecord(unused), table::kRecordSkipped);
    EXPECT_EQ(t->ColumnCount(), 0);
    EXPECT_EQ(t->EnumCount(), 0);
    // Older tables carry 7-byte names and no first entry.
    std::vector<uint8_t> col = {1, 2, 1, 'L', 'o', 'n', 'g', 'N', 'a', 'm', 'e', 'X', 'Y'};
    EXPECT_EQ(t->AddColumnRecord(col, 0), 0);
    EXPECT_EQ(t->ColumnName(0), "LongNam");
    EXPECT_EQ(t->Column(0)->firstEnum, table::kNoEnum);
    // Short or hostile records never read past their end.
    EXPECT_EQ(t->AddHeaderRecord(std::vector<uint8_t>(3, 'h')), 0);
    EXPECT_EQ(t->HeaderName(0), "hhh");
    std::vector<uint8_t> big(40, 'z');
    EXPECT_EQ(t->AddHeaderRecord(big), 1);
    EXPECT_EQ(t->HeaderName(1), std::string(15, 'z'));
    EXPECT_EQ(std::string(t->Header(1)->value.data()), std::string(24, 'z'));
    // This info record reads as enumCount 0 and is not supported. An empty record gives a header
    // count of 0.
    auto info = table::ParseInfoRecord(std::vector<uint8_t>{70, 3, 20, 3, 0xFF});
    EXPECT_EQ(info.enumCount, 0);
    EXPECT_FALSE(info.Supported());
    EXPECT_EQ(table::ParseInfoRecord({}).headerCount, 0);
}

TEST(TblFile, TooManyRowsStopsAt2048WithTheMessage) {
    // 2049 rows, one over the limit. The read stops at 2048 with kTableTooManyRows and shows one
    // "Error" message through the prompter set by SetPrompter. The full table then refuses
    // AddRecord with -1.
    std::vector<std::string> rows(2049, "1");
    platform::ScriptedPrompter prompter;
    auto t = std::make_unique<TblFile>();
    t->SetPrompter(&prompter);
    EXPECT_EQ(t->ReadTableText(Typed({}, {"a\tInt\t2\t0"}, rows)), table::kTableTooManyRows);
    EXPECT_EQ(t->RowCount(), 2048);
    ASSERT_EQ(prompter.Shown().size(), 1u);
    EXPECT_EQ(prompter.Shown()[0].title, "Error");
    EXPECT_EQ(prompter.Shown()[0].text, "Too many rows in table file.");
    EXPECT_EQ(t->AddRecord({}), -1);

    // Exactly 2048 rows read with status 0, and the second read replaces the first table's rows.
    rows.pop_back();
    EXPECT_EQ(t->ReadTableText(Typed({}, {"a\tInt\t2\t0"}, rows)), 0);
    EXPECT_EQ(t->RowCount(), 2048);
}

TEST(TblFile, HostileInputStaysInsideTheTable) {
    auto t = std::make_unique<TblFile>();
    // 300 columns: the 201st gives status 5.
    std::vector<std::string> cols(300, "c\tChar\t250\t0");
    EXPECT_EQ(t->ReadTableText(Typed({}, cols, {"x"})), table::kTableTooManyColumns);
    // The first 200 columns are kept.
    EXPECT_EQ(t->ColumnCount(), 200);

    // Columns that overflow the record, very long lines and cells, huge numbers.
    std::vector<std::string> wide = {"a\tChar\t250\t0", "b\tInt\t4\t9", "c\tFloat\t4\t255", "d\tDate\t4\t0",
                                     "e\tEnum\t255\t200\t1=x"};
    std::string longCell(100000, '9');
    std::string row = longCell + "\t" + longCell + "\t" + longCell + "\t" + longCell + "\t" + longCell;
    // A 100000-character header value, 100000-digit cells and a negative year must all read with
    // status 0.
    EXPECT_EQ(t->ReadTableText(Typed({"H\t" + std::string(100000, 'v')}, wide, {row, "\t\t\t99/99/-5"})), 0);
    EXPECT_EQ(t->RecordLength(), 250);
    // The Char cell keeps only its 250 bytes.
    EXPECT_EQ(t->CellText(0, 0), std::string(250, '9'));
    EXPECT_EQ(t->CellText(0, 1), "0.000000000");  // the field lies beyond the record: no bytes
    // Every accessor runs on every cell to go through the out-of-record paths; the results are
    // ignored.
    for (int r = 0; r < t->RowCount(); ++r) {
        for (int c = 0; c < t->ColumnCount(); ++c) {
            (void)t->CellDisplay(r, c);
            (void)t->CellFloat(r, c);
            (void)t->CellInt(r, c);
        }
    }
    auto reread = std::make_unique<TblFile>();
    // The written text of this table must read back with status 0.
    EXPECT_EQ(reread->ReadTableText(t->WriteTableText()), 0);

    // Garbage cells of every type.
    auto g = Read(
        Typed({}, {"d\tDate\t4\t0", "t\tTime\t3\t0", "i\tInt\t4\t12", "f\tFloat\t4\t0", "l\tLevel\t2\t1"},
              {"garbage\t::\t99999999999999999999999\t1e999\t-99999999", "12/\t1:2\t-\t-\t+-1",
               "\t\t\t-1e-999\t"}));
    // Unreadable dates give zeros, "12/" keeps its day, and "1:2" fills the seconds with 0.
    EXPECT_EQ(g->CellText(0, 0), "00/00/0000");
    EXPECT_EQ(g->CellText(1, 0), "12/00/0000");
    EXPECT_EQ(g->CellText(1, 1), "01:02:00");
    EXPECT_EQ(g->CellDisplay(0, 0), "00/00/0000");
    // 1e999 overflows to INF, and CellInt saturates at long's maximum. "+-1" reads as 0.0, and
    // -1e-999 underflows to negative zero.
    EXPECT_EQ(g->CellText(0, 3), "INF");
    EXPECT_EQ(g->CellInt(0, 3), std::numeric_limits<long>::max());
    EXPECT_EQ(g->CellText(1, 4), "0.0");
    EXPECT_EQ(g->CellText(2, 3), "-0.00E+00");

    // Binary garbage, with and without line breaks.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        std::string junk(1 + rng() % 5000, '\0');
        for (char& ch : junk) ch = static_cast<char>(rng());
        if (round % 2) junk = "Table\t3\r\nColumn\tType\r\n" + junk;
        auto j = std::make_unique<TblFile>();
        int status = j->ReadTableText(junk);
        // Any status from -2 to 9 is allowed; the point is that reading and every later accessor
        // finish without reading outside the table.
        EXPECT_TRUE(status == -2 || status == 0 || (status >= 1 && status <= 9)) << status;
        for (int r = 0; r < std::min(j->RowCount(), 20); ++r)
            for (int c = 0; c < j->ColumnCount(); ++c) (void)j->CellDisplay(r, c);
        for (int i = 0; i < j->TotalRecords(); ++i) (void)j->RecordHex(i);
        (void)j->WriteTableText();
    }
}

TEST(TblFile, ControlCharactersNeverBreakTheWrittenFile) {
    auto t = std::make_unique<TblFile>();
    // Tabs and line ends in names, values, cells and entry names become spaces when written, so
    // the text reads back with the same fields: "\r\n" turns into two spaces.
    t->AddHeader("Bad\tName", "line\r\nbreak");
    t->AddColumn("s\tx", table::kString, 8, 0);
    t->AddColumn("e", table::kEnum, 1, 1);
    t->AddEnum(1, 1, "a,b");
    // Eight Char bytes, then the enum value 1, whose entry name "a,b" has its comma written as a
    // space.
    std::vector<uint8_t> rec = {'a', '\t', 'b', '\n', 0, 0, 0, 0, 1};
    t->AddRecord(rec);
    auto back = Read(t->WriteTableText());
    EXPECT_EQ(back->HeaderName(0), "Bad Name");
    EXPECT_EQ(back->HeaderText("Bad Name"), "line  break");
    EXPECT_EQ(back->CellText(0, 0), "a b ");
    EXPECT_EQ(back->CellDisplay(0, 1), "a b");
}

TEST(TblFile, SecondReadRestartsTheCounts) {
    // A second read clears the earlier headers, columns, enumeration entries and rows, and the
    // table number returns to 3.
    auto t = Read(Typed({"A\t1"}, {"a\tInt\t2\t0", "e\tEnum\t1\t1\t0=z,"}, {"1\tz", "2\tz"}));
    EXPECT_EQ(t->ReadTableText(Typed({}, {"b\tChar\t3\t0"}, {"xyz"})), 0);
    EXPECT_EQ(t->HeaderCount(), 0);
    EXPECT_EQ(t->ColumnCount(), 1);
    EXPECT_EQ(t->EnumCount(), 0);
    EXPECT_EQ(t->RowCount(), 1);
    EXPECT_EQ(t->TableNumber(), 3);
}

// Rows are stored at the record length: a column added to a table that already holds rows, and
// record 0 raising a short record to 32 bytes, must move every row without touching its cells.
TEST(TblFile, RowsKeepTheirCellsWhenTheRecordGrows) {
    auto t = Read(Typed({}, {"a\tInt\t2\t0", "s\tChar\t3\t0"}, {"1\tabc", "-2\tde", "300\tf"}));
    ASSERT_EQ(t->RecordLength(), 6);  // 2 + 3, raised to even
    // The new Uint16 takes offset 6, after the padding byte, which brings the record to 8 bytes.
    ASSERT_EQ(t->AddColumn("n", table::kUint16, 2, 1), 2);
    EXPECT_EQ(t->RecordLength(), 8);
    // Existing rows read 0.0 in the new column, because its bytes start at zero.
    const char* before[3][3] = {{"1", "abc", "0.0"}, {"-2", "de", "0.0"}, {"300", "f", "0.0"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(t->CellText(r, c), before[r][c]) << r << "," << c;
    t->SetCellFromText(1, 2, "12.5");
    EXPECT_EQ(t->CellText(1, 2), "12.5");
    EXPECT_EQ(t->CellText(0, 2), "0.0");
    EXPECT_EQ(t->CellText(2, 0), "300");
    // Whole rows after record 0 raised the length: the cells, then zeros up to 32 bytes.
    EXPECT_EQ(t->RecordHex(0).substr(0, 6), "000320");
    EXPECT_EQ(t->RecordHex(4),
              "0100"
              "616263"
              "00"
              "0000" +
                  std::string(48, '0'));
    // Row 1: -2 as FEFF, "de" and a zero third byte, the padding byte, then 12.5 at one place as
    // 125 (7D00).
    EXPECT_EQ(t->RecordHex(5),
              "FEFF"
              "6465"
              "0000"
              "7D00" +
                  std::string(48, '0'));
    EXPECT_EQ(t->RecordHex(6),
              "2C01"
              "66"
              "0000"
              "00"
              "0000" +
                  std::string(48, '0'));
    EXPECT_EQ(t->RowBytes(2).size(), 32u);
    // Sorting moves whole rows of the new length.
    t->SortByColumn(0);
    EXPECT_EQ(t->CellText(0, 1), "de");
    EXPECT_EQ(t->CellText(0, 2), "12.5");
    EXPECT_EQ(t->CellText(2, 1), "f");
}

// A file is read in pieces: lines that cross a piece and a line longer than a piece give the same
// table as the whole text, cell for cell; a last line without its line end is a row cut short
// in both, and is not taken (its missing or shortened cells would be values the file never held).
TEST(TblFile, FileReadInPiecesEqualsTheWholeText) {
    std::vector<std::string> rows;
    // 1500 rows. Row 700's string is 70000 characters long, longer than a piece, and every other
    // row's cells are derived from i.
    for (int i = 0; i < 1500; ++i)
        rows.push_back(std::to_string(i) + "\tname" + std::to_string(i * 7) + "\t" + std::to_string(i % 60) +
                       ".5\t01/" + std::to_string(i % 28 + 1) + "/2024");
    rows[700] = "700\t" + std::string(70000, 'x') + "\t1.5\t02/03/2024";
    std::string text = Typed({"Model\tKestrelS2"},
                             {"n\tUint\t2\t0", "s\tChar\t20\t0", "v\tInt\t2\t1", "d\tDate\t4\t0"}, rows);
    // The last row, 1501, has no line end.
    text += "1500\tlast\t9.5\t12/31/20";  // no line end: cut inside the row
    testutil::TempDir dir;
    testutil::WriteFile(dir.File("t.log"), text);
    auto whole = Read(text, table::kTableCutShort);
    auto file = std::make_unique<TblFile>();
    ASSERT_EQ(file->OpenTable(dir.File("t.log")), table::kTableCutShort);
    EXPECT_EQ(file->Problem(), "the file is cut short: it ends inside row 1501 (line 1510)");
    ASSERT_EQ(file->RowCount(), 1500);
    ASSERT_EQ(whole->RowCount(), 1500);
    for (int r = 0; r < 1500; ++r)
        for (int c = 0; c < 4; ++c) ASSERT_EQ(file->CellText(r, c), whole->CellText(r, c)) << r << "," << c;
    // The long cell is cut to the column's 20 bytes. Row 699 holds name 699 * 7 = 4893, and row
    // 1499 holds name 10493.
    EXPECT_EQ(file->CellText(700, 1), std::string(20, 'x'));
    EXPECT_EQ(file->CellText(699, 1), "name4893");
    EXPECT_EQ(file->CellText(1499, 1), "name10493");
    EXPECT_EQ(file->HeaderText("Model"), "KestrelS2");
}

}  // namespace

// Fixed-point texts are built by hand: every value from -2000 to 2000 and the ends of the 64-bit
// range, with 0 to 4 places, against printf's integer and remainder.
TEST(TblText, FixedPointAsPrintf) {
    std::vector<int64_t> values;
    for (int64_t v = -2000; v <= 2000; ++v) values.push_back(v);
    values.push_back(INT64_MAX);
    values.push_back(INT64_MIN);
    values.push_back(INT64_MIN + 1);
    for (int p = 0; p <= 4; ++p)
        for (int64_t v : values) {
            // The magnitude is taken in unsigned arithmetic so INT64_MIN negates without overflow.
            // The reference prints the whole part and the remainder separately, the remainder
            // zero-padded to p digits.
            uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            uint64_t scale = 1;
            for (int i = 0; i < p; ++i) scale *= 10;
            char want[64];
            if (p == 0)
                std::snprintf(want, sizeof want, "%s%llu", v < 0 ? "-" : "",
                              static_cast<unsigned long long>(a));
            else
                std::snprintf(want, sizeof want, "%s%llu.%0*llu", v < 0 ? "-" : "",
                              static_cast<unsigned long long>(a / scale), p,
                              static_cast<unsigned long long>(a % scale));
            ASSERT_EQ(table::text::FixedPoint(v, p), want) << v << " places " << p;
            std::string appended = "x";
            table::text::AppendFixedPoint(appended, v, p);
            ASSERT_EQ(appended, std::string("x") + want);
        }
    // A column may have up to 255 places.
    EXPECT_EQ(table::text::FixedPoint(5, 255), "0." + std::string(254, '0') + "5");
    // -123 at 41 places puts 38 zeros before "123" after the point.
    EXPECT_EQ(table::text::FixedPoint(-123, 41), "-0." + std::string(38, '0') + "123");
    // INT64_MIN at 19 places leaves all 19 digits after the point.
    EXPECT_EQ(table::text::FixedPoint(INT64_MIN, 19), "-0.9223372036854775808");
}

// Date and time cells are padded by hand now, as printf's "%02d" / "%04d" did: every value a cell
// byte or a signed 16-bit year can hold, against printf itself.
TEST(TblText, AppendPaddedAsPrintf) {
    for (int width : {2, 4})
        for (int v = -32768; v <= 32767; ++v) {
            char want[16];
            // Printf's "%0*d" counts the minus sign in the width, so -1 at width 4 is "-001".
            std::snprintf(want, sizeof want, "%0*d", width, v);
            std::string got;
            table::text::AppendPadded(got, v, width);
            ASSERT_EQ(got, want) << v << " width " << width;
        }
}

namespace {

// The readers' plain forms: the scaled text spelled out whole (the digits before ".", then exactly
// `places` characters after it, cut or padded with "0") and read as strtol would; three numbers
// read one after the other, each its own strtol-like run, stopping at the first that is missing.
long PlainScaledInteger(std::string_view text, int places) {
    // Texts not starting with a digit, sign or "." read as 0, so a leading space gives 0 too. The
    // text is split at the first ".", and the part after it is cut or zero-padded to `places`
    // before the strtol-like read. For "3.1x" at 3 places that gives "31x0", read as 31.
    if (text.empty() || std::string_view("0123456789-+.").find(text[0]) == std::string_view::npos) return 0;
    const size_t dot = text.find('.');
    std::string whole(text.substr(0, dot));
    std::string after(dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1));
    after.resize(static_cast<size_t>(places), '0');
    long v = 0;
    return table::text::LeadingLong(whole + after, &v) ? v : 0;
}

void PlainThreeShorts(std::string_view text, char sep, int16_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    // Each number skips whitespace, takes an optional sign, then needs at least one digit.
    // Otherwise it and all later numbers stay 0.
    for (int i = 0; i < 3; ++i) {
        size_t k = 0;
        while (k < text.size() && (text[k] == ' ' || (text[k] >= '\t' && text[k] <= '\r'))) ++k;
        size_t digits = k + (k < text.size() && (text[k] == '-' || text[k] == '+') ? 1 : 0);
        size_t end = digits;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end == digits) return;
        // strtol's result is cast to int16_t, so the reference keeps the same 16-bit wrap that
        // ThreeShorts is compared against.
        out[i] = static_cast<int16_t>(std::strtol(std::string(text.substr(0, end)).c_str(), nullptr, 10));
        // The next number is read only when the separator follows directly.
        if (i == 2 || end >= text.size() || text[end] != sep) return;
        text.remove_prefix(end + 1);
    }
}

// Every text of up to five characters over the characters that matter, for 0 to 3 places.
template <typename F>
void ForEachShortText(std::string_view alphabet, F check) {
    std::string s;
    // Depth-first recursion visits the empty text first, then every text up to 5 characters. For a
    // 7-character alphabet that is 1 + 7 + 49 + 343 + 2401 + 16807 = 19608 texts.
    std::function<void()> grow = [&] {
        check(std::string_view(s));
        if (s.size() == 5) return;
        for (char c : alphabet) {
            s.push_back(c);
            grow();
            s.pop_back();
        }
    };
    grow();
}

}  // namespace

TEST(TblText, ScaledIntegerAsTheWholeTextRead) {
    // Each text is checked at 0 to 3 places against the reference, which gives the first failing
    // text and places.
    ForEachShortText("19.-+ x", [](std::string_view s) {
        for (int places = 0; places <= 3; ++places)
            ASSERT_EQ(table::text::ScaledInteger(s, places), PlainScaledInteger(s, places))
                << "'" << s << "' places " << places;
    });
    // Both ends of the range: the digits saturate instead of wrapping.
    struct Case {
        const char* text;
        int places;
        long want;
    } cases[] = {
        {"9223372036854775807", 0, INT64_MAX},
        {"9223372036854775808", 0, INT64_MAX},
        {"922337203685477580.7", 1, INT64_MAX},
        {"922337203685477580.8", 1, INT64_MAX},
        {"92233720368547758", 2, 9223372036854775800},
        {"-9223372036854775807", 0, -INT64_MAX},
        {"-99999999999999999999", 2, -INT64_MAX},
        {"12.345", 2, 1234},
        {"-0.5", 1, -5},
        {".5", 2, 50},
        {"7.", 2, 700},
        {"3.1x", 3, 31},
        {"12x", 2, 12},
        {"", 2, 0},
    };
    // Negative overflow stops at -INT64_MAX, not INT64_MIN. "12x" at 2 places is "12x00", read as
    // 12; "7." at 2 places is "700".
    for (const Case& c : cases) EXPECT_EQ(table::text::ScaledInteger(c.text, c.places), c.want) << c.text;
}

TEST(TblText, ThreeShortsAsReadOneByOne) {
    for (char sep : {'/', ':'}) {
        // The alphabet adds the separator, so every placement of separators, signs, spaces and
        // junk up to 5 characters is checked.
        ForEachShortText(std::string("1-+ 9x") + sep, [sep](std::string_view s) {
            int16_t got[3], want[3];
            table::text::ThreeShorts(s, sep, got);
            PlainThreeShorts(s, sep, want);
            for (int i = 0; i < 3; ++i) ASSERT_EQ(got[i], want[i]) << "'" << s << "' number " << i;
        });
    }
    int16_t v[3];
    table::text::ThreeShorts("12/31/2030", '/', v);
    EXPECT_EQ((std::vector<int>{v[0], v[1], v[2]}), (std::vector<int>{12, 31, 2030}));
    table::text::ThreeShorts("1/2/32767", '/', v);
    EXPECT_EQ(v[2], 32767);
    table::text::ThreeShorts("1/2/-32768", '/', v);
    EXPECT_EQ(v[2], -32768);
    // A leading space is skipped, and "5x" reads as 5.
    table::text::ThreeShorts(" 23:59:5x", ':', v);
    EXPECT_EQ((std::vector<int>{v[0], v[1], v[2]}), (std::vector<int>{23, 59, 5}));
}

// Float cells as printf's "%.*f" and "%.*E" write them: ties, signs, both ends of the whole-number
// range and values beyond it, infinities.
TEST(TblText, FloatAsPrintf) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  1.5,
                                  2.5,
                                  -0.5,
                                  -2.5,
                                  0.4999999999999999,
                                  -0.4,
                                  0.125,
                                  1e-300,
                                  4.9e-324,
                                  123.456,
                                  -987.654,
                                  1.25e-8,
                                  3.999999,
                                  1e15,
                                  -1e15,
                                  9007199254740991.0,
                                  9007199254740992.0,
                                  -9007199254740993.0,
                                  1e300,
                                  4503599627370495.5,
                                  -4503599627370496.5};
    std::mt19937_64 rng(11);
    for (int i = 0; i < 2000; ++i) {
        // The magnitude runs from 2^-10 to 2^59, times a random factor in [-1, 1] with six
        // decimals.
        const double mag = std::ldexp(1.0, static_cast<int>(rng() % 70) - 10);
        values.push_back((static_cast<double>(rng() % 2000001) / 1000000.0 - 1.0) * mag);
    }
    for (int places = 0; places <= 3; ++places)
        for (double v : values)
            for (bool exponent : {false, true}) {
                char want[512];
                // FormatFloat must equal printf exactly, in both "%.*f" and "%.*E", including ties
                // such as 2.5 and signed zero.
                std::snprintf(want, sizeof want, exponent ? "%.*E" : "%.*f", places, v);
                ASSERT_EQ(table::text::FormatFloat(v, places, exponent), want) << v << " places " << places;
            }
    // Infinities use printf's lower-case "inf" and "-inf".
    EXPECT_EQ(table::text::FormatFloat(HUGE_VAL, 0, false), "inf");
    EXPECT_EQ(table::text::FormatFloat(-HUGE_VAL, 0, false), "-inf");
}
