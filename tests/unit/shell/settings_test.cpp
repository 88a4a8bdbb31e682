/*
 * Tests viewer settings read from a `platform::Profile`, the recent-file list, and the first-run
 * copy of shipped program files. `ViewerSettings::Load` takes the profile and the program folder:
 * the folder supplies the data-folder default when the file names none. `RecentFileList` keeps its
 * order in memory and writes it as numbered keys, which a fresh list reads back.
 * `InstallProgramFiles` fills a home folder from a list of source folders without replacing
 * anything the user already has.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/profile.h"
#include "test_util.h"
#include "viewer/shell/viewer_settings.h"

namespace {

// With no settings file, each value takes its default: summary printing and adjacent channel on,
// the rest off.
TEST(ViewerSettings, DefaultsWithoutSettingsFile) {
    testutil::TempDir dir;
    platform::Profile p(dir.File("Lumatrace.ini"));
    auto s = shell::ViewerSettings::Load(p, dir.Path());
    EXPECT_EQ(s.allFields, 0);
    EXPECT_EQ(s.printSummary, 1);
    EXPECT_EQ(s.adjChannel, 1);
    EXPECT_EQ(s.sortByFreq, 0);
    EXPECT_EQ(s.previewPages, 0);
    // Without a `[Paths]` `Data` entry, the data folder is the program folder given to `Load` plus
    // `data/`.
    EXPECT_EQ(s.dataFolder, dir.Path() + "data/");
}

TEST(ViewerSettings, ValuesAndDataFolderFromFile) {
    testutil::TempDir dir;
    // The `Data` path uses backslashes, as written on another system.
    testutil::WriteFile(
        dir.File("Lumatrace.ini"),
        "[Properties]\r\nAllFields=1\r\nSortByFreq=1\r\n[Paths]\r\nData=D:\\meter\\files\\\r\n");
    platform::Profile p(dir.File("Lumatrace.ini"));
    auto s = shell::ViewerSettings::Load(p, dir.Path());
    EXPECT_EQ(s.allFields, 1);
    EXPECT_EQ(s.sortByFreq, 1);
    EXPECT_EQ(s.printSummary, 1);
    // `Load` turns the backslashes into forward slashes for use here.
    EXPECT_EQ(s.dataFolder, "D:/meter/files/");

    s.printSummary = 0;
    // `SaveProperties` writes the changed summary flag; the `Data` entry is still in its original
    // backslash form afterwards.
    ASSERT_TRUE(s.SaveProperties(p));
    EXPECT_EQ(p.GetInt("Properties", "PrintSummary", 1), 0);
    EXPECT_EQ(p.GetString("Paths", "Data", ""), "D:\\meter\\files\\");
}

TEST(RecentFileList, NewestFirstFourKeptAndStored) {
    testutil::TempDir dir;
    platform::Profile p(dir.File("Lumatrace.ini"));
    shell::RecentFileList r;
    // Trace: `/a.csv` to `/e.csv` each go to the front, and the fourth limit drops `/a.csv`;
    // adding `/c.csv` again moves it to the front rather than duplicating it.
    for (const char* f : {"/a.csv", "/b.csv", "/c.csv", "/d.csv", "/e.csv", "/c.csv"}) r.Add(f);
    EXPECT_EQ(r.Entries(), (std::vector<std::string>{"/c.csv", "/e.csv", "/d.csv", "/b.csv"}));
    ASSERT_TRUE(r.Save(p));
    // Entries are stored as `File1`, `File2` and so on, newest first.
    EXPECT_EQ(p.GetString("Recent File List", "File1", ""), "/c.csv");
    EXPECT_EQ(p.GetString("Recent File List", "File4", ""), "/b.csv");

    r.Remove(0);
    // An index past the end is ignored rather than treated as an error.
    r.Remove(7);  // out of range: nothing
    ASSERT_TRUE(r.Save(p));
    // After one removal the save leaves only three keys; the old `File4` is deleted, not left
    // stale.
    EXPECT_EQ(p.Keys("Recent File List"), (std::vector<std::string>{"File1", "File2", "File3"}));

    shell::RecentFileList again;
    again.Load(p);
    EXPECT_EQ(again.Entries(), (std::vector<std::string>{"/e.csv", "/d.csv", "/b.csv"}));
}

TEST(InstallProgramFiles, CopiesWhatIsMissingAndKeepsWhatIsThere) {
    testutil::TempDir shipped, home;
    std::filesystem::create_directories(shipped.Path() + "Formats");
    testutil::WriteFile(shipped.File("Formats/MonitorSatData.fmt"), "shipped");
    testutil::WriteFile(shipped.File("Formats/MonitorCblData.fmt"), "shipped");
    testutil::WriteFile(shipped.File("Lumatrace.ini.default"), "[Formats]\n.csv=MonitorSatData.fmt\n");
    std::filesystem::create_directories(home.Path() + "Formats");
    testutil::WriteFile(home.File("Formats/MonitorCblData.fmt"), "edited by the user");

    // The first source folder is empty; the shipped files are found in the second.
    ASSERT_TRUE(shell::InstallProgramFiles(home.Path(), {"", shipped.Path()}));
    EXPECT_EQ(testutil::ReadFile(home.File("Formats/MonitorSatData.fmt")), "shipped");
    // A format file the user already has is kept as edited, while the missing one is copied.
    EXPECT_EQ(testutil::ReadFile(home.File("Formats/MonitorCblData.fmt")), "edited by the user");
    platform::Profile p(home.File("Lumatrace.ini"));
    // The settings file is created from `Lumatrace.ini.default`; the `.CSV` lookup finding the
    // `.csv` key shows that key matching ignores case.
    EXPECT_EQ(p.GetString("Formats", ".CSV", ""), "MonitorSatData.fmt");

    // A settings file of the user's is never replaced.
    testutil::WriteFile(home.File("Lumatrace.ini"), "[Formats]\n");
    // An existing settings file is left exactly as it is.
    ASSERT_TRUE(shell::InstallProgramFiles(home.Path(), {shipped.Path()}));
    EXPECT_EQ(testutil::ReadFile(home.File("Lumatrace.ini")), "[Formats]\n");
}

}  // namespace
