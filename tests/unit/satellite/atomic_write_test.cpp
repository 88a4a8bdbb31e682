// Files that matter are written whole or not at all: each writer below is made to fail in the
// middle of its output (no file may grow beyond a few bytes), and the file it was replacing must
// keep its old content, with nothing half-written left beside it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/profile.h"
#include "platform/prompter.h"
#include "table/tbl_file.h"
#include "table/txt_table.h"
#include "test_util.h"
#include "viewer/satellite/sat_data.h"

namespace {

const std::string kData = std::string(LUMA_TEST_DATA) + "/";
const std::string kOld = "old content, kept when the new one cannot be written whole\n";

struct Writer {
    const char* name;      // test name
    const char* fileName;  // the file replaced
    // Loads what is written (outside the size limit) and returns the write to run under it.
    std::function<std::function<bool(const std::string& path)>(const std::string& folder)> prepare;
    bool pending;  // not written atomically yet on this branch
};

std::string WriterName(const ::testing::TestParamInfo<Writer>& info) {
    return info.param.name;
}

class AtomicWrite : public ::testing::TestWithParam<Writer> {};

TEST_P(AtomicWrite, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    const Writer& w = GetParam();
    if (w.pending) GTEST_SKIP() << w.name << " still writes in place; made atomic by the output-writer fixes";
    testutil::TempDir dir;
    const std::string target = dir.File(w.fileName);
    testutil::WriteFile(target, kOld);
    auto write = w.prepare(dir.Path());
    bool ok = true;
    {
        testutil::FileSizeLimit limit(16);
        ok = write(target);
    }
    EXPECT_FALSE(ok) << "a write cut off after 16 bytes must report failure";
    EXPECT_EQ(testutil::ReadFile(target), kOld);
    EXPECT_EQ(testutil::FolderNames(dir.Path()), std::set<std::string>{w.fileName});

    // Without the limit the same write succeeds and replaces the file.
    EXPECT_TRUE(write(target));
    EXPECT_NE(testutil::ReadFile(target), kOld);
    EXPECT_EQ(testutil::FolderNames(dir.Path()), std::set<std::string>{w.fileName});
}

std::function<bool(const std::string&)> SaveTyped(const std::string& source) {
    auto t = std::make_shared<table::TblFile>();
    EXPECT_EQ(t->OpenTable(source), 0) << source;
    return [t](const std::string& path) { return t->SaveTable(path) == 0; };
}

const Writer kWriters[] = {
    {"SettingsFile", "Lumatrace.ini",
     [](const std::string&) {
         return [](const std::string& path) {
             platform::Profile p(path);
             return p.WriteString("Communication", "Port", "12345678901234567890");
         };
     },
     false},
    {"TypedTable", "table.csv", [](const std::string&) { return SaveTyped(kData + "table/sample.csv"); },
     false},
    {"TypedTableFromOlderLayout", "table.tbl",
     [](const std::string&) { return SaveTyped(kData + "table/old_layout.txt"); }, false},
    {"TextTable", "monitor.csv",
     [](const std::string&) {
         auto t = std::make_shared<table::TxtTable>();
         EXPECT_EQ(t->OpenTable(kData + "shell/MonitorCbl.csv"), 0);
         return [t](const std::string& path) { return t->SaveTable(path) == 0; };
     },
     false},
    {"SatelliteExport", "scan.pop",
     [](const std::string&) {
         auto p = std::make_shared<platform::ScriptedPrompter>();
         auto d = std::make_shared<satellite::CSatData>(p.get());
         EXPECT_TRUE(d->Open(kData + "satellite/scan.pop"));
         return [p, d](const std::string& path) { return d->Save(path); };
     },
     false},
    {"SatelliteTypedTable", "scan.slmp",
     [](const std::string& folder) {
         auto p = std::make_shared<platform::ScriptedPrompter>();
         auto d = std::make_shared<satellite::CSatData>(p.get());
         d->SetDataFolder(folder + "converted");  // the conversion's own copy goes elsewhere
         EXPECT_TRUE(d->Open(kData + "satellite/scan.json"));
         return [p, d](const std::string& path) { return d->Save(path); };
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Writers, AtomicWrite, ::testing::ValuesIn(kWriters), WriterName);

}  // namespace
