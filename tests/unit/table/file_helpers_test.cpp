/*
 * Tests the table file helpers: splitting paths, checking that a file exists, setting and reading
 * file times, locale date text and weekday computation. A final test checks that saving a table
 * never truncates the user's file when a write fails partway. `SetFileTimes` clamps each field of
 * the date text it is given, and `FileDateText` and `FileTimeText` read the result back.
 * `LocaleDate` uses the user's locale and must give what `LocaleDateIn` gives for an empty locale
 * name, on every call.
 */
#include "table/file_helpers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "table/tbl_file.h"
#include "table/txt_table.h"
#include "test_util.h"

namespace {

using table::PathParts;

// The split happens at the last slash or backslash, with the separator kept in the folder part.
// The extension starts at the last dot of the name part only, so a dot in a folder name such as
// `x.y` is not taken as one.
TEST(SplitPath, FolderNameAndExtension) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"C:\\data\\file.txt", "C:\\data\\", "file", ".txt"},
        {"archive.tar.gz", "", "archive.tar", ".gz"},
        {"a/b", "a/", "b", ""},
        {"/home/u/x.y/noext", "/home/u/x.y/", "noext", ""},
        {"mixed/dir\\f.a", "mixed/dir\\", "f", ".a"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        PathParts p = table::SplitPath(c.path);
        EXPECT_EQ(p.folder, c.folder) << c.path;
        EXPECT_EQ(p.name, c.name) << c.path;
        EXPECT_EQ(p.extension, c.ext) << c.path;
    }
}

// A 600-character name comes back cut to 511 characters.
TEST(SplitPath, LongPathIsCutTo511) {
    std::string path(600, 'x');
    PathParts p = table::SplitPath(path);
    EXPECT_EQ(p.name.size(), 511u);
}

// A directory is not counted as an existing file, even though the path exists.
TEST(FileHelpers, FileExistsOnlyForReadableFiles) {
    testutil::TempDir dir;
    testutil::WriteFile(dir.File("a.tbl"), "x");
    EXPECT_TRUE(table::FileExists(dir.File("a.tbl")));
    EXPECT_FALSE(table::FileExists(dir.File("missing.tbl")));
    EXPECT_FALSE(table::FileExists(dir.Path()));
}

// Each field is clamped to its range. Month 13 becomes 12, day 32 becomes 31, hour 25 becomes 23,
// and minutes and seconds of 61 become 59. A year below the accepted range moves up to its lowest
// year. Empty or unreadable text gives the lowest value in every field.
TEST(FileHelpers, SetFileTimesClampsEveryField) {
    testutil::TempDir dir;
    std::string f = dir.File("t.tbl");
    testutil::WriteFile(f, "x");
    struct Case {
        const char* text;
        const char* date;
    };
    const Case cases[] = {
        {"13/32/1999 25:61:61", "12/31/2000 23:59:59"},
        {"", "01/01/2000 00:00:00"},
        {"05/07/2023 14:32:10", "05/07/2023 14:32:10"},
        {"05/07/1999 12:00:00", "05/07/2000 12:00:00"},
        {"garbage", "01/01/2000 00:00:00"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(table::SetFileTimes(f, c.text)) << c.text;
        EXPECT_EQ(table::FileDateText(f), c.date) << c.text;
        // The time text is the date text from character 11 on.
        EXPECT_EQ(table::FileTimeText(f), std::string(c.date).substr(11)) << c.text;
    }
    EXPECT_FALSE(table::SetFileTimes(dir.File("missing"), "05/07/2023 14:32:10"));
}

// A missing file reports time zero in local time, so the expected text is built with `localtime_r`
// in the same format.
TEST(FileHelpers, FileDateOfMissingFileIsTheEpochInLocalTime) {
    time_t zero = 0;
    std::tm tm{};
    localtime_r(&zero, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    EXPECT_EQ(table::FileDateText("/nonexistent/file"), buf);
}

TEST(LocaleDate, BothDateFormsAndTheRest) {
    // The C locale's short date is month/day/two-digit year.
    EXPECT_EQ(table::LocaleDateIn("2023-05-07", "C"), "05/07/23");
    // Both ISO and month/day/year input give the locale's short date.
    EXPECT_EQ(table::LocaleDateIn("05/07/2023", "C"), "05/07/23");
    EXPECT_EQ(table::LocaleDateIn("05/07/1999", "C"), "05/07/00");
    EXPECT_EQ(table::LocaleDateIn("05/07/2023 14:32:10", "C"), "05/07/23 14:32:10");
    // A date that cannot be a day is kept as it stands rather than invented.
    EXPECT_EQ(table::LocaleDateIn("13/45/2023 01:02:03", "C"), "13/45/2023 01:02:03");
    // An empty text stays empty, and an unknown locale name falls back to the C locale's form.
    EXPECT_EQ(table::LocaleDateIn("", "C"), "");
    EXPECT_EQ(table::LocaleDateIn("05/07/2023", "no_such_locale"), "05/07/23");
}

// The user's locale keeps each date it formatted: a second call gives what the first did, and
// texts whose reading runs past the tenth character are read whole, as before.
TEST(LocaleDate, KeptDatesGiveTheSameTexts) {
    // An empty locale name means the user's locale. Calling `LocaleDate` twice checks that its
    // kept results match a fresh `LocaleDateIn`, including for texts with odd lengths or trailing
    // characters.
    for (const char* text :
         {"05/07/2023 14:32:10", "05/07/2023", "2023-05-07 x", "05/07/20231234", "5/7/2023 10:00",
          "05/07/1999 01", "13/45/2023 01", "05/07/2023 ", "2023-05-071"}) {
        const std::string want = table::LocaleDateIn(text, "");
        EXPECT_EQ(table::LocaleDate(text), want) << text;
        EXPECT_EQ(table::LocaleDate(text), want) << text;
    }
    // Extra digits after the year make the text unreadable as a date, so it is kept whole.
    EXPECT_EQ(table::LocaleDateIn("05/07/20231234", "C"), "05/07/20231234");
}

TEST(LocaleDate, DayOfWeekFromTheCalendar) {
    // Both ends of the years a date may carry, leap days and the century rules.
    const struct {
        int year, month, day, weekDay;
    } cases[] = {
        {2000, 1, 1, 6},   {2000, 2, 29, 2}, {2000, 3, 1, 3}, {2023, 5, 7, 0},   {2024, 2, 29, 4},
        {2024, 12, 31, 2}, {2100, 2, 28, 0}, {2100, 3, 1, 1}, {9999, 12, 31, 5}, {1970, 1, 1, 4},
    };
    // Weekday numbers count from 0 for Sunday, matching `tm_wday`.
    for (const auto& c : cases)
        EXPECT_EQ(table::DayOfWeek(c.year, c.month, c.day), c.weekDay)
            << c.year << "-" << c.month << "-" << c.day;
    // Every day of 2000 to 2400 against the C library's own calendar (UTC, so no zone is read).
    for (time_t t = 946728000; t < 13569465600; t += 86400) {
        // Each day's expected weekday comes from `gmtime_r`; UTC keeps the time zone out of the
        // comparison.
        std::tm tm{};
        gmtime_r(&t, &tm);
        ASSERT_EQ(table::DayOfWeek(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), tm.tm_wday) << t;
    }
}

}  // namespace

// Saving a table never truncates the user's file first: when the disk fills up halfway (here a
// file size limit), the old file stays whole and no temporary file is left beside it.
TEST(SaveTable, FullDiskKeepsTheUsersFile) {
    testutil::TempDir dir;
    const struct {
        const char* target;
        std::function<int(const std::string&)> save;
    } cases[] = {
        {"A.slf",
         [](const std::string& path) {
             auto t = std::make_unique<table::TblFile>();
             // Twenty headers of 40 characters each push the written file well past the 32-byte
             // limit set below.
             for (int h = 0; h < 20; ++h) t->AddHeader("Header" + std::to_string(h), std::string(40, 'v'));
             return t->SaveTable(path);
         }},
        {"B.csv",
         [](const std::string& path) {
             table::TxtTable t(table::TxtForm::Viewer, nullptr);
             // One 4000-character value does the same for the text table.
             t.AddPair("Name", std::string(4000, 'n'));
             return t.SaveTable(path);
         }},
    };
    for (const auto& c : cases) {
        const std::string target = dir.File(c.target);
        testutil::WriteFile(target, "the user's file\n");
        // The file-size limit is set in a forked child, so it never applies to the test process
        // itself.
        pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            // Because `SIGXFSZ` is ignored, a write past 32 bytes fails with an error instead of
            // killing the child, so `SaveTable` can report -1.
            rlimit small{32, 32};
            ::setrlimit(RLIMIT_FSIZE, &small);
            ::_exit(c.save(target) == -1 ? 0 : 1);
        }
        int status = 0;
        // The child exits with 0 only when the save returned -1; any other exit status fails the
        // case.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.target;
        // The target keeps its old content despite the failed save.
        EXPECT_EQ(testutil::ReadFile(target), "the user's file\n") << c.target;
    }
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        names.insert(e.path().filename().string());
    // Only the two targets remain, so no temporary file was left by either failed save.
    EXPECT_EQ(names, (std::set<std::string>{"A.slf", "B.csv"}));
}
