/*
 * Tests PrintFormat, the layout that places titles, header fields and table columns on a printed
 * page. The text form is read and written in sections: page width, a counted list of titles, a
 * rule line with counted fields, and a table line with counted columns, where each field and
 * column list is preceded by a heading line. The tests cover exact round trips, limits on counts
 * and lengths, a default format built from a table, the settings lookup by extension, $ token
 * expansion, and the positions DrawPageHeader records on a canvas.
 */
#include "viewer/shell/print_format.h"

#include <gtest/gtest.h>

#include "platform/profile.h"
#include "platform/recording_canvas.h"
#include "table/file_helpers.h"
#include "table/tbl_file.h"
#include "test_util.h"

namespace {

using shell::PrintFormat;

// Lines end with CR LF and values are tab-separated; a title or field at x -1 is centered, as the
// header drawing test shows.
const char* kFormat =
    "96\r\n2\r\n-1\t1\t2\t1\tTitle\r\n4\t3\t1\t0\t$FILESHORT$\r\n6\r\n2\r\nX\tY\tField\tLabel\r\n"
    "-1\t7\tModel\tMeter : \r\n10\t8\tDate\tDate : "
    "\r\n12\r\n3\r\nX\tLabel1\tLabel2\tField\tJustify\tWidth\r\n"
    "12\t\tDate\tDate\t0\t0\r\n10\tLevel\t[Units]\tLevel\t2\t8\r\n7\tLock\t\tLock\t1\t3\r\n";

TEST(PrintFormat, ReadsEverySectionAndWritesItBackUnchanged) {
    PrintFormat f;
    ASSERT_EQ(f.ReadFormatText(kFormat), 0);
    EXPECT_EQ(f.width, 96);
    ASSERT_EQ(f.titleCount, 2);
    EXPECT_EQ(f.titles[0].x, -1);
    EXPECT_EQ(f.titles[0].font, 2);
    EXPECT_EQ(f.titles[1].text, "$FILESHORT$");
    EXPECT_EQ(f.ruleLine, 6);
    ASSERT_EQ(f.fieldCount, 2);
    EXPECT_EQ(f.fields[0].label, "Meter : ");  // trailing blank kept
    EXPECT_EQ(f.fields[1].x, 10);
    EXPECT_EQ(f.tableLine, 12);
    ASSERT_EQ(f.columnCount, 3);
    EXPECT_EQ(f.columns[1].label2, "[Units]");
    EXPECT_EQ(f.columns[1].justify, 2);
    EXPECT_EQ(f.columns[2].width, 3);
    EXPECT_EQ(f.columns[0].label1, "");
    // Writing must reproduce the text that was read, including its CR LF endings.
    EXPECT_EQ(f.WriteFormatText(), kFormat);

    testutil::TempDir dir;
    ASSERT_EQ(f.WriteFormat(dir.File("x.fmt")), 0);
    PrintFormat g;
    ASSERT_EQ(g.ReadFormat(dir.File("x.fmt")), 0);
    EXPECT_EQ(g.WriteFormatText(), kFormat);
}

TEST(PrintFormat, LimitsMissingFieldsAndMissingFiles) {
    std::string text = "50\n12\n";
    // Twelve titles are declared but only ten are kept; the extra two lines are still skipped,
    // which is why 5 is then read as the rule line.
    for (int i = 0; i < 12; ++i) text += "0\t" + std::to_string(i) + "\t0\t0\tT" + std::to_string(i) + "\n";
    text += "5\n1\nX\tY\tField\tLabel\n3\n";  // a field line with only its x
    // The column heading line may say anything; an 80-character label is cut to 63, and a missing
    // justify reads as 0.
    text += "9\n1\nheading\n4\t" + std::string(80, 'L') + "\n";
    PrintFormat f;
    ASSERT_EQ(f.ReadFormatText(text), 0);
    EXPECT_EQ(f.titleCount, 10);
    EXPECT_EQ(f.titles[9].text, "T9");
    EXPECT_EQ(f.ruleLine, 5);
    ASSERT_EQ(f.fieldCount, 1);
    EXPECT_EQ(f.fields[0].x, 3);
    EXPECT_EQ(f.fields[0].y, 0);
    EXPECT_EQ(f.fields[0].field, "");
    ASSERT_EQ(f.columnCount, 1);
    EXPECT_EQ(f.columns[0].label1.size(), 63u);
    EXPECT_EQ(f.columns[0].justify, 0);

    // A failed read returns -1 and leaves the format as it was.
    EXPECT_EQ(f.ReadFormat("/nonexistent/x.fmt"), -1);
    EXPECT_EQ(f.titleCount, 10);  // unchanged
    EXPECT_EQ(f.WriteFormat("/nonexistent/x.fmt"), -1);

    PrintFormat empty;
    EXPECT_EQ(empty.ReadFormatText(""), 0);
    EXPECT_EQ(empty.columnCount, 0);
}

TEST(PrintFormat, DefaultFormatFromTheTable) {
    table::TblFile t;
    t.AddHeader("Model", "KestrelS2");
    t.AddHeader("Units", "dBm");
    t.AddColumn("Freq", table::kFloat, 4, 1);
    t.AddColumn("Level", table::kLevel, 2, 1);
    testutil::TempDir dir;
    PrintFormat f;
    f.MakeDefaultFormat(t, dir.Path());
    ASSERT_EQ(f.columnCount, 2);
    // Each column advances one more than its width: 11 for a width of 10, and 9 for 8.
    EXPECT_EQ(f.columns[0].advance, 11);
    EXPECT_EQ(f.columns[0].width, 10);
    EXPECT_EQ(f.columns[1].advance, 9);
    EXPECT_EQ(f.columns[1].width, 8);
    EXPECT_EQ(f.columns[1].label2, "Level");
    EXPECT_EQ(f.columns[1].field, "Level");
    EXPECT_EQ(f.columns[1].justify, 2);
    EXPECT_EQ(f.width, 22);
    ASSERT_EQ(f.titleCount, 2);
    EXPECT_EQ(f.titles[0].text, "$FILESHORT$");
    EXPECT_EQ(f.titles[1].text, "$FILEDATE$");
    EXPECT_EQ(f.ruleLine, 5);
    ASSERT_EQ(f.fieldCount, 2);
    EXPECT_EQ(f.fields[1].y, 6);
    EXPECT_EQ(f.fields[1].label, "Units : ");
    EXPECT_EQ(f.tableLine, 8);

    PrintFormat back;
    // MakeDefaultFormat also saved itself as Temporary.fmt in the given folder, and reading that
    // file back gives the same text.
    ASSERT_EQ(back.ReadFormat(dir.File("Temporary.fmt")), 0);
    EXPECT_EQ(back.WriteFormatText(), f.WriteFormatText());
}

TEST(PrintFormat, FormatNameComesFromTheSettingsByExtension) {
    testutil::TempDir dir;
    testutil::WriteFile(dir.File("L.ini"), "[Formats]\n.csv=MonitorSatData.fmt\n");
    platform::Profile p(dir.File("L.ini"));
    // Format names sit in the [Formats] section, keyed by the extension with its dot; no entry or
    // an empty extension gives an empty name.
    EXPECT_EQ(PrintFormat::FindFormatName(p, ".csv"), "MonitorSatData.fmt");
    EXPECT_EQ(PrintFormat::FindFormatName(p, ".log"), "");
    EXPECT_EQ(PrintFormat::FindFormatName(p, ""), "");
}

TEST(PrintFormat, TokensExpandFromTheTable) {
    testutil::TempDir dir;
    testutil::WriteFile(dir.File("scan.tbl"),
                        "Table\t3\nDate\t05/07/2023\nTime\t14:03:00\nColumn\tType\tLength\tPlaces\n"
                        "A\tInt\t2\t0\n\nA\n1\n");
    table::TblFile t;
    ASSERT_EQ(t.OpenTable(dir.File("scan.tbl")), 0);
    // $FILESHORT$ is the file name with its extension and $FILENAME$ is the name without it;
    // $FILEDATE$ is the Date header in locale form plus the Time header; a token is only expanded
    // when it is the whole text.
    EXPECT_EQ(PrintFormat::ExpandToken("$FILESHORT$", t), "scan.tbl");
    EXPECT_EQ(PrintFormat::ExpandToken("$FILENAME$", t), "scan");
    EXPECT_EQ(PrintFormat::ExpandToken("$FILEDATE$", t), table::LocaleDate("05/07/2023") + " 14:03:00");
    EXPECT_EQ(PrintFormat::ExpandToken("x $FILENAME$", t), "x $FILENAME$");

    // Without both headers the file's own date is shown.
    table::TblFile plain;
    testutil::WriteFile(dir.File("p.tbl"), "Table\t3\nColumn\tType\tLength\tPlaces\nA\tInt\t2\t0\n\nA\n1\n");
    ASSERT_EQ(plain.OpenTable(dir.File("p.tbl")), 0);
    EXPECT_EQ(PrintFormat::ExpandToken("$FILEDATE$", plain), table::LocaleDate(plain.FileDate()));
}

TEST(PrintFormat, PageHeaderPlacesTitlesRulesAndFields) {
    testutil::TempDir dir;
    testutil::WriteFile(dir.File("m.csv"),
                        "Table\t3\nModel\tLNM-4QB\nDate\t05/07/2023\nColumn\tType\tLength\tPlaces\n"
                        "A\tInt\t2\t0\n\nA\n1\n");
    table::TblFile t;
    ASSERT_EQ(t.OpenTable(dir.File("m.csv")), 0);
    PrintFormat f;
    ASSERT_EQ(f.ReadFormatText(kFormat), 0);
    platform::RecordingCanvas dc;
    // Worked numbers: the title at x -1 is centered on 490, and its y of 1 becomes 1 * 16; the
    // file name at x 4, y 3 lands at 4 * 7 = 28 and 3 * 16 = 48; the field label at x -1, y 7 ends
    // at 490, right-aligned, at 7 * 16 = 112, and its value starts there.
    shell::PageMetrics m{70, 910, 490, 16, 7};
    f.DrawPageHeader(dc, m, shell::MakeViewFonts(), t);

    const auto* title = dc.FindText("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->args, (std::vector<int>{490, 16}));
    EXPECT_EQ(title->hAlign, platform::HAlign::Center);
    // Font 2 in the format is drawn at 16 points.
    EXPECT_EQ(title->font.pointTenths, 160);
    const auto* file = dc.FindText("m.csv");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->args, (std::vector<int>{28, 48}));  // x counts character widths from 0
    EXPECT_EQ(file->hAlign, platform::HAlign::Left);

    auto lines = dc.HorizontalLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].y, 0);
    EXPECT_EQ(lines[1].y, 6 * 16 - 8);
    EXPECT_EQ(lines[1].x0, 70);
    EXPECT_EQ(lines[1].x1, 910);

    const auto* label = dc.FindText("Meter : ");
    const auto* value = dc.FindText("LNM-4QB");
    ASSERT_TRUE(label && value);
    EXPECT_EQ(label->args, (std::vector<int>{490, 112}));
    EXPECT_EQ(label->hAlign, platform::HAlign::Right);
    EXPECT_EQ(value->args, label->args);
    EXPECT_EQ(value->hAlign, platform::HAlign::Left);
    EXPECT_EQ(value->font.pointTenths, 100);
    ASSERT_NE(dc.FindText(table::LocaleDate("05/07/2023")), nullptr);  // "Date" shows the short date
}

}  // namespace
