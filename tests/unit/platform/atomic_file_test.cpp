#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "sync_recorder.h"
#include "test_util.h"

namespace {

std::set<std::string> Names(const testutil::TempDir& dir) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        out.insert(e.path().filename().string());
    return out;
}

TEST(AtomicFile, ReplacesWholeKeepsModeAndLeavesNothingBeside) {
    testutil::TempDir dir;
    const std::string target = dir.File("A.spc");
    testutil::WriteFile(target, "old content that is longer than the new one\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // A file named as the uploads once named their part files stays what it is.
    testutil::WriteFile(dir.File(".luma-part-A.spc"), "a meter file of that name\n");

    ASSERT_TRUE(platform::WriteFileAtomic(target, "new\n"));
    EXPECT_EQ(testutil::ReadFile(target), "new\n");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(testutil::ReadFile(dir.File(".luma-part-A.spc")), "a meter file of that name\n");
    EXPECT_EQ(Names(dir), (std::set<std::string>{".luma-part-A.spc", "A.spc"}));
    EXPECT_EQ(platform::RegisteredTempCount(), 0);

    // A new file, and an empty content.
    ASSERT_TRUE(platform::WriteFileAtomic(dir.File("B.spc"), ""));
    EXPECT_EQ(testutil::ReadFile(dir.File("B.spc")), "");
    EXPECT_EQ(Names(dir), (std::set<std::string>{".luma-part-A.spc", "A.spc", "B.spc"}));
}

TEST(AtomicFile, FailuresLeaveTheTargetAndNoTemporaryFile) {
    testutil::TempDir dir;
    std::filesystem::create_directory(dir.File("folder"));
    EXPECT_FALSE(platform::WriteFileAtomic(dir.File("missing/A.spc"), "x"));
    EXPECT_FALSE(platform::WriteFileAtomic(dir.File("folder"), "x"));  // a folder is never replaced
    EXPECT_EQ(Names(dir), std::set<std::string>{"folder"});
    EXPECT_EQ(platform::RegisteredTempCount(), 0);
}

// A disk that fills up halfway: the write fails, the user's file keeps its old content, whether
// the file is forced to disk or not (then only the write itself can tell).
TEST(AtomicFile, FullDiskKeepsTheOldFile) {
    for (auto durability : {platform::Durability::Synced, platform::Durability::Unsynced}) {
        SCOPED_TRACE(static_cast<int>(durability));
        testutil::TempDir dir;
        const std::string target = dir.File("A.slf");
        testutil::WriteFile(target, "the user's table\n");
        pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit small{16, 16};
            ::setrlimit(RLIMIT_FSIZE, &small);
            bool ok = platform::WriteFileAtomic(target, std::string(1000, 'x'), durability);
            ::_exit(ok ? 1 : errno == EFBIG ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(testutil::ReadFile(target), "the user's table\n");
        EXPECT_EQ(Names(dir), std::set<std::string>{"A.slf"});
    }
}

// Ctrl-C, a terminate request and a hang-up each remove the temporary files, and the program
// still ends of the signal.
TEST(AtomicFile, InterruptsRemoveTemporaryFiles) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        testutil::TempDir dir;
        pid_t child = ::fork();
        if (child == 0) {
            platform::InstallInterruptCleanup();
            std::string a = platform::CreateTempBeside(dir.File("A.spc"));
            std::string b = platform::CreateTempBeside(dir.File("B.txt"));
            if (a.empty() || b.empty() || a == b || platform::RegisteredTempCount() != 2) ::_exit(3);
            ::raise(sig);
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
        EXPECT_EQ(Names(dir), std::set<std::string>{}) << sig;
    }
}

TEST(AtomicFile, TemporaryNamesCarryNoMeterExtension) {
    testutil::TempDir dir;
    std::string t = platform::CreateTempBeside(dir.File("SCAN.spc"));
    ASSERT_FALSE(t.empty());
    std::string name = std::filesystem::path(t).filename().string();
    const std::string prefix = ".luma-" + std::to_string(::getpid()) + "-";
    EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
    EXPECT_EQ(name.size(), prefix.size() + std::string("XXXXXX.tmp").size()) << name;
    EXPECT_EQ(name.find('.', 1), name.size() - 4) << name;
    platform::DiscardTemp(t);
    EXPECT_EQ(Names(dir), std::set<std::string>{});
    EXPECT_EQ(platform::RegisteredTempCount(), 0);
}

// Forced to disk means: the file's content before its name points at it, and the folder after
// the rename so that the rename itself is kept. An unsynced write only renames.
TEST(AtomicFile, DurableWritesSyncTheFileBeforeTheRenameAndTheFolderAfter) {
    testutil::TempDir dir;
    const std::string folder = dir.Path().substr(0, dir.Path().size() - 1);
    const std::vector<std::string> synced = {"file TEMP", "rename TEMP -> A.slf", "folder " + folder};
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> write;
        std::vector<std::string> events;
    } cases[] = {
        {"whole content", [](const std::string& p) { return platform::WriteFileAtomic(p, "x\n"); }, synced},
        {"written by a stream",
         [](const std::string& p) {
             std::string t = platform::CreateTempBeside(p);
             testutil::WriteFile(t, "x\n");
             return platform::CommitTemp(t, p);
         },
         synced},
        {"unsynced",
         [](const std::string& p) {
             return platform::WriteFileAtomic(p, "x\n", platform::Durability::Unsynced);
         },
         {"rename TEMP -> A.slf"}},
    };
    for (const auto& c : cases) {
        testutil::SyncRecorder rec;
        ASSERT_TRUE(c.write(dir.File("A.slf"))) << c.what;
        EXPECT_EQ(rec.Events(), c.events) << c.what;
        EXPECT_EQ(testutil::ReadFile(dir.File("A.slf")), "x\n");
    }
}

// A run killed with SIGKILL leaves its temporary files; the next start removes them, and only
// those whose writer is gone.
TEST(AtomicFile, StaleTemporaryFilesOfAKilledRunAreRemovedAtTheNextStart) {
    testutil::TempDir dir;
    pid_t child = ::fork();
    if (child == 0) {
        platform::CreateTempBeside(dir.File("A.spc"));
        ::raise(SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(Names(dir).size(), 1u);
    // One of an older version (no process id), one of a run still going (this one's parent), one
    // of this process that is being written, and files that only look alike.
    const std::string live = ".luma-" + std::to_string(::getppid()) + "-Ab12Cd.tmp";
    testutil::WriteFile(dir.File(".luma-Ab12Cd.tmp"), "x");
    testutil::WriteFile(dir.File(live), "x");
    std::string mine = platform::CreateTempBeside(dir.File("B.spc"));
    for (const char* n : {"A.spc", ".luma-part-A.spc", "luma-1-Ab12Cd.tmp", ".luma-1-Ab12Cd.tmp.keep"})
        testutil::WriteFile(dir.File(n), "x");
    std::filesystem::create_directory(dir.File(".luma-folder.tmp"));

    EXPECT_EQ(platform::RemoveStaleTemps(dir.Path()), 2);
    EXPECT_EQ(Names(dir), (std::set<std::string>{live, std::filesystem::path(mine).filename().string(),
                                                 "A.spc", ".luma-part-A.spc", "luma-1-Ab12Cd.tmp",
                                                 ".luma-1-Ab12Cd.tmp.keep", ".luma-folder.tmp"}));
    platform::DiscardTemp(mine);
}

}  // namespace
