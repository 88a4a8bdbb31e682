#include "platform/profile.h"

#include <filesystem>

#include "sync_recorder.h"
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

// The file is read once however many keys are asked for; a replacement by another program (a new
// inode) or an edit in place is seen at the next read.
TEST(Profile, ReadsTheFileOnceUntilItChanges) {
    TempDir dir;
    const std::string path = dir.File("a.ini");
    WriteFile(path, "[S]\nA=1\nB=2\n");
    Profile p(path);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(p.GetInt("S", "A", 0), 1);
        EXPECT_EQ(p.GetString("S", "B", ""), "2");
    }
    EXPECT_EQ(p.FileReads(), 1);
    // Our own write does not cost a read.
    ASSERT_TRUE(p.WriteInt("S", "C", 3));
    EXPECT_EQ(p.GetInt("S", "C", 0), 3);
    EXPECT_EQ(p.FileReads(), 1);
    WriteFile(path + ".new", "[S]\nA=7\n");
    std::filesystem::rename(path + ".new", path);
    EXPECT_EQ(p.GetInt("S", "A", 0), 7);
    EXPECT_EQ(p.GetInt("S", "C", 0), 0);
    EXPECT_EQ(p.FileReads(), 2);
    WriteFile(path, "[S]\nA=12345\n");  // same inode, other size
    EXPECT_EQ(p.GetInt("S", "A", 0), 12345);
    EXPECT_EQ(p.FileReads(), 3);
    std::filesystem::remove(path);
    EXPECT_EQ(p.GetInt("S", "A", 5), 5);
}

// Many changes, one write: the file holds all of them or (when it cannot be written) none.
TEST(Profile, AnEditReachesTheFileInOneWrite) {
    TempDir dir;
    const std::string path = dir.File("a.ini");
    WriteFile(path, "[S]\nKeep=1\nGone=2\n");
    Profile p(path);
    Profile::Edit e;
    for (int i = 0; i < 40; ++i) e.Set("T", "K" + std::to_string(i), std::to_string(i));
    e.Delete("S", "gone");
    e.Set("S", "keep", "3");
    testutil::SyncRecorder rec;
    ASSERT_TRUE(p.Apply(e));
    EXPECT_EQ(rec.Events(),
              (std::vector<std::string>{"file TEMP", "rename TEMP -> a.ini",
                                        "folder " + dir.Path().substr(0, dir.Path().size() - 1)}));
    std::string want = "[S]\nKeep=3\n\n[T]\n";
    for (int i = 0; i < 40; ++i) want += "K" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    EXPECT_EQ(ReadFile(path), want);
    // Nothing to change: no write at all.
    rec.events.clear();
    ASSERT_TRUE(p.Apply(e));
    ASSERT_TRUE(p.WriteString("S", "Keep", "3"));
    ASSERT_TRUE(p.DeleteKey("Missing", "Key"));
    EXPECT_TRUE(rec.events.empty());
    // A folder that takes no new file: the write fails and the file stays as it was.
    Profile nowhere(dir.File("no/such/a.ini"));
    EXPECT_FALSE(nowhere.Apply(e));
    EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
}

// A number outside its range is refused, whatever its size: the default is used and the refusal
// names the key, the section, the file and the range.
TEST(Profile, NumbersOutsideTheirRangeAreRefusedNamingTheKey) {
    TempDir dir;
    const std::string path = dir.File("a.ini");
    WriteFile(path,
              "[Updates]\nLow=0\nHigh=60000\nBelow=-1\nAbove=60001\nHuge=18446744073709551616\n"
              "Neg=-99999999999999999999\nText=abc\nTail=500ms\n");
    Profile p(path);
    struct Case {
        const char* key;
        int want;
    } cases[] = {{"Low", 0},    {"High", 60000}, {"Below", 1000}, {"Above", 1000},  {"Huge", 1000},
                 {"Neg", 1000}, {"Text", 0},     {"Tail", 500},   {"Missing", 1000}};
    for (const auto& c : cases) EXPECT_EQ(p.GetIntInRange("Updates", c.key, 1000, 0, 60000), c.want) << c.key;
    EXPECT_EQ(p.Problems(),
              (std::vector<std::string>{
                  "\"Below\" in [Updates] of " + path + " is -1; it must be 0 to 60000.",
                  "\"Above\" in [Updates] of " + path + " is 60001; it must be 0 to 60000.",
                  "\"Huge\" in [Updates] of " + path + " is 18446744073709551616; it must be 0 to 60000.",
                  "\"Neg\" in [Updates] of " + path + " is -99999999999999999999; it must be 0 to 60000.",
              }));
    // Asked again, a refusal is not repeated.
    p.GetIntInRange("Updates", "Huge", 1000, 0, 60000);
    EXPECT_EQ(p.Problems().size(), 4u);
    p.ClearProblems();
    EXPECT_TRUE(p.Problems().empty());
}
