// The update history: both files created, appended and restarted.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_util.h"
#include "updater/app/update_history.h"

namespace {

// Record builds one HistoryRecord with fixed hardware "H5.00" and version "2.05a", four component
// rows and, when withTuner is set, a fifth tuner row. The expected lines below show how the cells
// are filled. The boot version comes first, then "2.05a" under SOFTWARE, then Guide 1.50 and Zip
// 3.00. The second "Postal codes" row ("Second" 9.99) never appears. Last come the tuner version
// and one more empty cell.
updater::HistoryRecord Record(const std::string& date, const std::string& serial, bool withTuner = true) {
    updater::HistoryRecord r;
    r.date = date;
    r.serial = serial;
    r.hardware = "H5.00";
    r.version = "2.05a";
    r.rows = {{"Boot Program", "VM-9Boot", "1.02"},
              {"Field guide", "Guide", "1.50"},
              {"Postal codes", "Zip", "3.00"},
              {"Postal codes", "Second", "9.99"}};
    if (withTuner) r.rows.push_back({"Tuner code", "Kestrel-S2", "1.10"});
    return r;
}

// The head both files start with: a title line, a blank line and the tab-separated column names,
// all ended by CRLF. The two literals simply join into "TUNER".
const char* const kHead =
    "HISTORY\tUPDATE\r\n\r\nDATE\tSERIAL\tHARDWARE\tBOOT\tSOFTWARE\tFIELDGUIDE\tVERSION\tPOSTAL\tVERSION\tTUN"
    "ER\r\n";

// With neither file present, one append writes the head plus one row to both files. Without a
// tuner row the TUNER cell is left empty.
TEST(HistoryTest, FirstUpdateCreatesBothFiles) {
    testutil::TempDir dir;
    ASSERT_TRUE(updater::AppendHistory(dir.Path(), Record("12/15/26", "123456", false)));
    const std::string expected =
        std::string(kHead) + "12/15/26\t123456\tH5.00\t1.02\t2.05a\tGuide\t1.50\tZip\t3.00\t\t\r\n";
    EXPECT_EQ(testutil::ReadFile(dir.File("log.txt")), expected);
    EXPECT_EQ(testutil::ReadFile(dir.File("UpdateHistory.xls")), expected);
    // A successful append leaves no "log.txt.tmp" behind in the folder.
    EXPECT_FALSE(std::filesystem::exists(dir.File("log.txt.tmp")));
}

// Each of the ten appends adds exactly one row under a single head, and both files stay identical.
TEST(HistoryTest, TenUpdatesThenLosingEitherFile) {
    testutil::TempDir dir;
    std::string rows;
    for (int i = 0; i < 10; ++i) {
        const std::string serial = "S" + std::to_string(i);
        ASSERT_TRUE(updater::AppendHistory(dir.Path(), Record("01/02/27", serial)));
        rows += "01/02/27\t" + serial + "\tH5.00\t1.02\t2.05a\tGuide\t1.50\tZip\t3.00\t1.10\t\r\n";
    }
    EXPECT_EQ(testutil::ReadFile(dir.File("log.txt")), kHead + rows);
    EXPECT_EQ(testutil::ReadFile(dir.File("UpdateHistory.xls")), kHead + rows);

    // The spreadsheet copy is rewritten from "log.txt": nothing is lost.
    std::filesystem::remove(dir.File("UpdateHistory.xls"));
    // With only "log.txt" left, the next append restores the spreadsheet with all eleven rows, so
    // its content comes from "log.txt" plus the new row.
    ASSERT_TRUE(updater::AppendHistory(dir.Path(), Record("01/03/27", "S10")));
    rows += "01/03/27\tS10\tH5.00\t1.02\t2.05a\tGuide\t1.50\tZip\t3.00\t1.10\t\r\n";
    EXPECT_EQ(testutil::ReadFile(dir.File("UpdateHistory.xls")), kHead + rows);

    // "log.txt" is the history: without it both files start again.
    std::filesystem::remove(dir.File("log.txt"));
    // The spreadsheet still holds eleven rows here, yet both files end with the head and the
    // single S11 row.
    ASSERT_TRUE(updater::AppendHistory(dir.Path(), Record("01/04/27", "S11")));
    const std::string fresh =
        std::string(kHead) + "01/04/27\tS11\tH5.00\t1.02\t2.05a\tGuide\t1.50\tZip\t3.00\t1.10\t\r\n";
    EXPECT_EQ(testutil::ReadFile(dir.File("log.txt")), fresh);
    EXPECT_EQ(testutil::ReadFile(dir.File("UpdateHistory.xls")), fresh);
}

TEST(HistoryTest, UnwritableFolderReportsFalse) {
    // A folder that does not exist makes AppendHistory report false.
    EXPECT_FALSE(updater::AppendHistory("/nonexistent-folder/sub/", Record("d", "s")));
}

}  // namespace
