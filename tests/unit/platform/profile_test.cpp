#include "platform/profile.h"

#include "test_util.h"

using platform::Profile;
using testutil::ReadFile;
using testutil::TempDir;
using testutil::WriteFile;

TEST(Profile, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
    TempDir dir;
    Profile p(dir.File("App.ini"));
    EXPECT_EQ(p.GetString("Paths", "Data", "dflt"), "dflt");
    EXPECT_EQ(p.GetInt("Communication", "Baud", 4), 4);
    ASSERT_TRUE(p.WriteInt("Communication", "Baud", 2));
    EXPECT_EQ(ReadFile(dir.File("App.ini")), "[Communication]\nBaud=2\n");
    EXPECT_EQ(p.GetInt("communication", "BAUD", 4), 2);
}

TEST(Profile, NamesIgnoreCaseAndValuesAreTrimmedAndUnquoted) {
    TempDir dir;
    WriteFile(dir.File("a.ini"), "[Formats]\r\n  .CSV =  table.fmt  \r\n.txt=\"quoted value\"\r\n");
    Profile p(dir.File("a.ini"));
    EXPECT_EQ(p.GetString("formats", ".csv", ""), "table.fmt");
    EXPECT_EQ(p.GetString("FORMATS", ".TXT", ""), "quoted value");
}

TEST(Profile, IntegerReadsTakeTheLeadingNumber) {
    TempDir dir;
    WriteFile(dir.File("a.ini"), "[S]\nA=12abc\nB=abc\nC=-7\nD=\nE= 40 \n");
    Profile p(dir.File("a.ini"));
    struct Case {
        const char* key;
        int want;
    } cases[] = {{"A", 12}, {"B", 0}, {"C", -7}, {"D", 0}, {"E", 40}, {"Missing", 99}};
    for (const auto& c : cases) EXPECT_EQ(p.GetInt("S", c.key, 99), c.want) << c.key;
}

TEST(Profile, WritesKeepEveryOtherLineAndTheLineEnds) {
    TempDir dir;
    const std::string original =
        "; settings\r\n[Paths]\r\nData=/old\r\n\r\n[Other]\r\n# comment\r\nKey=1\r\n";
    WriteFile(dir.File("a.ini"), original);
    Profile p(dir.File("a.ini"));
    ASSERT_TRUE(p.WriteString("paths", "DATA", "/new"));
    ASSERT_TRUE(p.WriteString("Paths", "Extra", "x"));
    ASSERT_TRUE(p.WriteString("New", "K", "v"));
    EXPECT_EQ(ReadFile(dir.File("a.ini")),
              "; settings\r\n[Paths]\r\nData=/new\r\nExtra=x\r\n\r\n[Other]\r\n# comment\r\nKey=1\r\n"
              "\r\n[New]\r\nK=v\r\n");
    EXPECT_EQ(p.Keys("Paths"), (std::vector<std::string>{"Data", "Extra"}));
    ASSERT_TRUE(p.DeleteKey("Paths", "extra"));
    EXPECT_EQ(p.GetString("Paths", "Extra", "gone"), "gone");
}

TEST(Profile, UnwritableFileReportsFailure) {
    Profile p("/nonexistent-folder/x/App.ini");
    EXPECT_FALSE(p.WriteString("A", "B", "C"));
}
