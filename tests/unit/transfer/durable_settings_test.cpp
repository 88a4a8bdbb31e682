// What the transfer writes to the PC: every file is forced to disk before its name points at it,
// and the drive and type sections of the settings reach the file whole, in one write.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/prompter.h"
#include "sync_recorder.h"
#include "table/tbl_file.h"
#include "test_util.h"
#include "viewer/transfer/drive_sections.h"
#include "viewer/transfer/file_kind.h"
#include "viewer/transfer/upload_target.h"

using namespace transfer;

namespace {

std::vector<std::string> Synced(const testutil::TempDir& dir, const std::string& name) {
    const std::string folder = dir.Path().substr(0, dir.Path().size() - 1);
    return {"file TEMP", "rename TEMP -> " + name, "folder " + folder};
}

// Each kind of upload lands through its own writer (a stream for text, the table writers, the
// satellite export): each one syncs the file, renames, then syncs the folder.
TEST(DurableUploads, EveryKindIsForcedToDiskBeforeAndAfterTheRename) {
    testutil::TempDir dir;
    platform::ScriptedPrompter prompter;
    TransferHooks hooks;
    UploadTarget target(prompter, hooks);
    const std::string date = "03/14/2024", time = "09:26:53";
    const std::uint8_t line[] = {'l', 'i', 'n', 'e', '\n', 0};

    for (const char* name : {"MORNING.SCRP", "REMOTE1.JSON"}) {
        testutil::SyncRecorder rec;
        const int cls = KindClass(FileKindOf(name));
        ASSERT_EQ(target.Prepare(dir.Path(), name, date, time, cls), UploadTarget::Prepared::Ready) << name;
        target.WriteText(line);
        ASSERT_EQ(target.FinishText(), UploadTarget::Finished::Saved) << name;
        EXPECT_EQ(rec.Events(), Synced(dir, name)) << name;
    }
    struct Case {
        const char* name;
        const char* saved;
        bool textTable;
    } cases[] = {
        {"CUST1.SLF", "CUST1.SLF", false}, {"SCAN1", "SCAN1.pop", false}, {"OLD1.SPC", "OLD1.SPC", true}};
    for (const auto& c : cases) {
        testutil::SyncRecorder rec;
        const int kind = FileKindOf(c.name);
        ASSERT_EQ(target.Prepare(dir.Path(), c.name, date, time, KindClass(kind)),
                  UploadTarget::Prepared::Ready);
        auto doc = MakeUploadDocument(4, kind);
        if (c.textTable) doc->UseTextTable();
        if (table::TblFile* t = doc->Table()) {
            ASSERT_EQ(t->ReadTableText(
                          "Table\t3\r\nColumn\tType\tLength\tPlaces\r\nA\tInt\t2\t0\r\n\r\nA\r\n5\r\n"),
                      0);
        }
        doc->AddInfoPair("Version", "9");
        ASSERT_EQ(target.SaveDocument(*doc, doc->StorageClass(), false, true, nullptr),
                  UploadTarget::Finished::Saved)
            << c.name;
        EXPECT_EQ(rec.Events(), Synced(dir, c.saved)) << c.name;
    }
}

const std::string kShippedSatellite =
    "[SATELLITE]\nnDisks=2\nDisk0=A: Measurements\nWrite0=0\nDisk1=B: Plans and limits\nWrite1=1\n";

// A first run writes every set's sections in one forced write; a file an older version left half
// written (nDisks, nothing more) is completed the same way; a complete file is not written again.
TEST(DriveSections, WrittenWholeInOneWriteAndCompletedWhenHalfWritten) {
    testutil::TempDir dir;
    const std::string path = dir.File("Lumatrace.ini");
    {
        platform::Profile p(path);
        testutil::SyncRecorder rec;
        ASSERT_TRUE(EnsureDriveSections(p));
        EXPECT_EQ(rec.Events(), Synced(dir, "Lumatrace.ini"));
    }
    const std::string whole = testutil::ReadFile(path);
    EXPECT_EQ(whole.rfind(kShippedSatellite + "\n[SATELLITE Disk0]\nnTypes=8\nType0=All files\n", 0), 0u)
        << whole;
    for (const char* s : {"[CATV Disk1]", "[LNM-4QB Disk1]", "[LN4QB-PT Disk1]\nnTypes=5\n"})
        EXPECT_NE(whole.find(s), std::string::npos) << s;
    {
        platform::Profile p(path);
        testutil::SyncRecorder rec;
        ASSERT_TRUE(EnsureDriveSections(p));
        EXPECT_TRUE(rec.events.empty());
        EXPECT_EQ(p.FileReads(), 1);
    }
    // Interrupted after the first key of the first set: "nDisks" present counts for nothing more.
    testutil::WriteFile(path, "[Paths]\nData=/d\n\n[SATELLITE]\nnDisks=2\n");
    platform::Profile p(path);
    testutil::SyncRecorder rec;
    ASSERT_TRUE(EnsureDriveSections(p));
    EXPECT_EQ(rec.Events(), Synced(dir, "Lumatrace.ini"));
    EXPECT_EQ(testutil::ReadFile(path), "[Paths]\nData=/d\n\n" + whole);
    auto drives = LoadDrives(p, 0);
    ASSERT_EQ(drives.size(), 2u);
    ASSERT_EQ(drives[0].types.size(), 8u);
    EXPECT_EQ(drives[0].types[1].lower, ".spc");
    EXPECT_TRUE(drives[1].writable);
}

// The user's own keys are never changed, and a drive the user named is not filled with ours;
// what the user's counts leave out is not added.
TEST(DriveSections, CompletingKeepsWhatTheUserWrote) {
    testutil::TempDir dir;
    const std::string path = dir.File("Lumatrace.ini");
    testutil::WriteFile(path,
                        "[SATELLITE]\nnDisks=3\nDisk0=A: Measurements\nDisk2=C: Mine\n"
                        "[SATELLITE Disk0]\nnTypes=2\nType0=Spectra only (*.spc)\n");
    platform::Profile p(path);
    ASSERT_TRUE(EnsureDriveSections(p));
    const std::string text = testutil::ReadFile(path);
    EXPECT_EQ(text.substr(0, text.find("[CATV]")),
              "[SATELLITE]\nnDisks=3\nDisk0=A: Measurements\nDisk2=C: Mine\nWrite0=0\nDisk1=B: Plans and "
              "limits\nWrite1=1\n[SATELLITE Disk0]\nnTypes=2\nType0=Spectra only (*.spc)\nType1=Satellite "
              "spectrums (*.spc)\n\n[SATELLITE Disk1]\nnTypes=5\nType0=All files\nType1=Satellite plans "
              "(*.spln)\nType2=Satellite limits (*.slim)\nType3=Custom transponders (*.tran)\nType4=Custom "
              "limit files (*.slf)\n\n");
}

}  // namespace
