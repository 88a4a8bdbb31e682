// lumatrace-cli's transfer verbs against the simulated meter, as a user meets them: a fresh
// account without settings, the demo's sample files, whole outputs and exit codes.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sim_harness.h"
#include "table/file_helpers.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

#ifdef LUMATRACE_CLI_EXE

const std::string kContent = std::string(LUMA_TEST_DATA) + "/transfer/content/";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class TransferCli : public ::testing::Test {
protected:
    void Start(const std::string& model, const std::string& set, const std::string& faults = "",
               std::vector<std::string> extra = {}) {
        meter_ = tmp_.Path() + "meter";
        fs::copy(kContent + set, meter_, fs::copy_options::recursive);
        for (const auto& e : fs::recursive_directory_iterator(meter_))
            if (e.is_regular_file()) table::SetFileTimes(e.path().string(), "03/14/2024 09:26:53");
        testsim::SimConfig cfg;
        cfg.model = model;
        cfg.folder = meter_;
        cfg.faults = faults;
        cfg.extra = std::move(extra);
        std::string error;
        ASSERT_TRUE(sim_.Start(cfg, &error)) << error;
        home_ = tmp_.Path() + "home/";
        fs::create_directories(home_);
    }
    // Runs the command line as a user whose account has never run the viewer: no settings
    // folder, no LUMATRACE_HOME.
    int Cli(std::vector<std::string> words, std::vector<std::string> global = {}) {
        out_.clear();
        err_.clear();
        std::vector<std::string> argv = {"/usr/bin/env",
                                         "-u",
                                         "LUMATRACE_HOME",
                                         "HOME=" + home_,
                                         "XDG_CONFIG_HOME=" + home_ + ".config",
                                         "XDG_DATA_HOME=" + home_ + ".local/share",
                                         LUMATRACE_CLI_EXE};
        argv.insert(argv.end(), global.begin(), global.end());
        if (!usb_) argv.insert(argv.end(), {"--port", sim_.PtyPath()});
        argv.insert(argv.end(), words.begin(), words.end());
        return testsim::RunCommand(argv, &out_, &err_, env_);
    }
    std::string Ini() const { return home_ + ".config/lumatrace/Lumatrace.ini"; }
    bool usb_ = false;
    std::vector<std::string> env_;

    testutil::TempDir tmp_;
    std::string meter_, home_, out_, err_;
    testsim::SimProcess sim_;
};

TEST_F(TransferCli, FirstRunWritesTheShippedDriveSectionsBeforeChoosingADrive) {
    Start("VM-9", "satellite");
    struct Case {
        std::vector<std::string> words;
        int exit;
        std::string out;
    } cases[] = {
        // Older record streams have no extension and show under every type.
        {{"ls", "--type", "spop"},
         0,
         "LOGFILE1\t03/14/2024\t09:26:53\nPOP1.SPOP\t03/14/2024\t09:26:53\nSCAN1\t03/14/2024\t09:26:53\n"
         "SCAN2\t03/14/2024\t09:26:53\nSCAN3\t03/14/2024\t09:26:53\n"},
        {{"ls", "--drive", "B", "--type", "spln"}, 0, "ASTRA.SPLN\t03/14/2024\t09:26:53\n"},
        {{"ls", "--drive", "C"}, 64, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0] + " " + c.words[1]);
        fs::remove_all(home_ + ".config");
        EXPECT_EQ(Cli(c.words), c.exit) << err_;
        EXPECT_EQ(out_, c.out);
        const std::string ini = ReadAll(home_ + ".config/lumatrace/Lumatrace.ini");
        EXPECT_NE(
            ini.find("[SATELLITE]\nnDisks=2\nDisk0=A: Measurements\nWrite0=0\nDisk1=B: Plans and limits\n"),
            std::string::npos)
            << ini;
        EXPECT_NE(ini.find("[LN4QB-PT Disk1]"), std::string::npos);
    }
    EXPECT_EQ(err_, "lumatrace-cli: no drive C in this file set\n");
}

TEST_F(TransferCli, FirstRunPutsAFileOnTheWritableDrive) {
    Start("VM-9", "satellite");
    const std::string file = tmp_.Path() + "PLAN2.SPLN";
    fs::copy_file(kContent + "satellite/B/ASTRA.SPLN", file);
    EXPECT_EQ(Cli({"put", "--drive", "B", file}), 0) << err_;
    EXPECT_EQ(Cli({"ls", "--drive", "B", "--type", "spln"}), 0) << err_;
    EXPECT_NE(out_.find("PLAN2.SPLN\t"), std::string::npos) << out_;
}

TEST_F(TransferCli, HomeFolderThatDoesNotExistIsNamed) {
    Start("VM-9", "satellite");
    EXPECT_EQ(Cli({"ls", "--drive", "B"}, {"--home", tmp_.Path() + "nowhere"}), 1);
    EXPECT_EQ(err_, "lumatrace-cli: the program folder " + tmp_.Path() +
                        "nowhere given by --home does not exist\n");
    EXPECT_FALSE(fs::exists(tmp_.Path() + "nowhere"));
}

// What scripts/demo runs for each model it offers: everything on drive A comes up without a
// message, and every line of the output names a file that is there.
class TransferCliDemo : public TransferCli,
                        public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(TransferCliDemo, GetAllUploadsEveryFileCleanly) {
    Start(GetParam().first, GetParam().second);
    const std::string to = tmp_.Path() + "got/";
    ASSERT_EQ(Cli({"get", "--all", "--to", to}), 0) << err_;
    EXPECT_EQ(err_, "");
    std::istringstream lines(out_);
    std::string line;
    int saved = 0;
    for (; std::getline(lines, line); ++saved) EXPECT_TRUE(fs::is_regular_file(line)) << line;
    EXPECT_EQ(saved, std::distance(fs::directory_iterator(meter_ + "/A"), fs::directory_iterator()));
}

INSTANTIATE_TEST_SUITE_P(Models, TransferCliDemo,
                         ::testing::Values(std::pair{"VM-9", "catv"}, std::pair{"LN4QB-PT", "ln4qbpt"},
                                           std::pair{"LNM-4QB", "lnm4qb"},
                                           std::pair{"KestrelS2", "satellite"}));

// A file the meter sends that is no typed table is refused: nothing is saved, nothing is reported
// as saved, and the user's file of that name stays as it was, --overwrite or not (without it the
// file is not even fetched).
TEST_F(TransferCli, RefusedUploadSavesNothingAndKeepsTheExistingFile) {
    Start("VM-9", "catv");
    std::ofstream(meter_ + "/A/BAD1.CSPC", std::ios::binary) << "not a table\n";
    const std::string to = tmp_.Path() + "got/";
    fs::create_directories(to);
    std::ofstream(to + "BAD1.CSPC", std::ios::binary) << "the user's own file\n";
    for (const char* overwrite : {"--overwrite", "--to"}) {
        SCOPED_TRACE(overwrite);
        std::vector<std::string> words = {"get", "--to", to, "BAD1.CSPC"};
        if (std::string(overwrite) == "--overwrite") words.insert(words.begin() + 1, overwrite);
        EXPECT_EQ(Cli(words), 2);
        EXPECT_EQ(out_, "");
        EXPECT_EQ(err_,
                  std::string(overwrite) == "--overwrite"
                      ? "Error: File BAD1.CSPC corrupt or not supported by this version.\n"
                      : "lumatrace-cli: kept existing " + to + "BAD1.CSPC (use --overwrite to replace it)\n");
        EXPECT_EQ(ReadAll(to + "BAD1.CSPC"), "the user's own file\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(to), fs::directory_iterator()), 1);
    }
}

// Counts what happens to files while it lives: opens of watched files, and files renamed into a
// watched folder, by name.
class FileEvents {
public:
    FileEvents() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~FileEvents() { ::close(fd_); }
    void WatchOpens(const std::string& file) {
        names_[::inotify_add_watch(fd_, file.c_str(), IN_OPEN)] = file;
    }
    void WatchFolder(const std::string& folder) {
        names_[::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_MOVED_TO)] = folder;
    }
    // "open FILE" / "moved FOLDER/NAME" -> how often, for everything seen so far.
    std::map<std::string, int> Counts() {
        alignas(inotify_event) char buf[65536];
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
            for (char* p = buf; p < buf + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                std::string what = names_[e->wd];
                if (e->len > 0) what += "/" + std::string(e->name);
                ++counts_[(e->mask & IN_MOVED_TO ? "moved " : "open ") + what];
                p += sizeof(inotify_event) + e->len;
            }
        }
        return counts_;
    }

private:
    int fd_;
    std::map<int, std::string> names_;
    std::map<std::string, int> counts_;
};

// One command, one look at each thing: the settings file is read once (and on a first run
// written once, never read back), the USB bridges are listed once and the port is opened once.
TEST_F(TransferCli, EachVerbReadsTheSettingsListsTheBusAndOpensThePortOnce) {
    testutil::TempDir usbDir;
    testsim::SimConfig cfg;
    meter_ = tmp_.Path() + "meter";
    fs::copy(kContent + "satellite", meter_, fs::copy_options::recursive);
    cfg.folder = meter_;
    cfg.usbList = usbDir.File("usb.list");
    std::string error;
    ASSERT_TRUE(sim_.Start(cfg, &error)) << error;
    home_ = tmp_.Path() + "home/";
    fs::create_directories(home_ + ".config/lumatrace");
    usb_ = true;
    env_ = {"LUMATRACE_FAKE_USB=" + cfg.usbList};
    const std::string config = home_ + ".config/lumatrace";
    const std::string to = tmp_.Path() + "got";
    struct Case {
        std::vector<std::string> words;
        int settingsReads, settingsWrites;
    } cases[] = {
        {{"ls"}, 0, 1},  // first run: no file to read, one write of every section
        {{"ls", "--drive", "B", "--type", "spln"}, 1, 0},
        {{"get", "--to", to, "ASTRA.TRAN", "CUST1.SLF"}, 1, 0},
        {{"put", "--drive", "B", kContent + "pc/NEWPLAN.PLN"}, 1, 0},
        {{"erase", "--drive", "B", "--yes"}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        FileEvents events;
        events.WatchFolder(config);
        events.WatchOpens(cfg.usbList);
        events.WatchOpens(sim_.PtyPath());
        ASSERT_EQ(Cli(c.words), 0) << err_;
        std::map<std::string, int> counts = events.Counts();
        EXPECT_EQ(counts["open " + config + "/Lumatrace.ini"], c.settingsReads);
        EXPECT_EQ(counts["moved " + config + "/Lumatrace.ini"], c.settingsWrites);
        EXPECT_EQ(counts["open " + cfg.usbList], 1);
        EXPECT_EQ(counts["open " + sim_.PtyPath()], 1);
    }
}

// One file the meter lists but will not open, one whose name this computer cannot take, and two
// that would land in one PC file: each is reported and skipped, every other file arrives, and the
// exit code says that not everything did. What came from the meter is printed escaped.
TEST_F(TransferCli, GetAllGoesOnPastFilesItCannotSaveAndSaysWhich) {
    Start("VM-9", "satellite");
    const std::string longName(70, 'L');
    testutil::WriteFile(meter_ + "/A/" + longName + ".TXT", "text\n");
    testutil::WriteFile(meter_ + "/A/E\x1b[2Jx\tY.TXT", "text\n");
    fs::copy_file(meter_ + "/A/SCAN1.rec", meter_ + "/A/SCAN1.POP.rec");
    for (const auto& e : fs::directory_iterator(meter_ + "/A"))
        table::SetFileTimes(e.path().string(), "03/14/2024 09:26:53");

    ASSERT_EQ(Cli({"ls"}), 0) << err_;
    EXPECT_EQ(
        out_,
        "ASTRA.TRAN\t03/14/2024\t09:26:53\nCUST1.SLF\t03/14/2024\t09:26:53\n"
        "E\\x1B[2Jx\\tY.TXT\t03/14/2024\t09:26:53\n"
        "LIM1.SLMP\t03/14/2024\t09:26:53\nLIM2.SLMF\t03/14/2024\t09:26:53\n" +
            std::string(64, 'L') +
            "\t03/14/2024\t09:26:53\n"
            "LOGFILE1\t03/14/2024\t09:26:53\nOLD1.SPC\t03/14/2024\t09:26:53\n"
            "POP1.SPOP\t03/14/2024\t09:26:53\nREMOTE1.JSON\t03/14/2024\t09:26:53\n"
            "SCAN1\t03/14/2024\t09:26:53\nSCAN1.POP\t03/14/2024\t09:26:53\n"
            "SCAN2\t03/14/2024\t09:26:53\nSCAN3\t03/14/2024\t09:26:53\nSPEC1.SPC\t03/14/2024\t09:26:53\n");

    const std::string to = tmp_.Path() + "got/";
    EXPECT_EQ(Cli({"get", "--all", "--to", to}), 2);
    const std::vector<std::string> saved = {"ASTRA.TRAN",   "CUST1.SLF", "LIM1.SLMP", "LIM2.SLMF",
                                            "LOGFILE1.log", "OLD1.SPC",  "POP1.SPOP", "REMOTE1.JSON",
                                            "SCAN1.pop",    "SCAN2.lmp", "SCAN3.lmf", "SPEC1.SPC"};
    std::string want;
    for (const auto& n : saved) want += to + n + "\n";
    EXPECT_EQ(out_, want);
    EXPECT_EQ(err_,
              "Error: The instrument file name \"E\\x1B[2Jx\\tY.TXT\" cannot be used on this computer (the "
              "name contains a control character). The file is skipped.\n"
              "Error: The instrument did not open " +
                  std::string(64, 'L') +
                  "; the file is skipped.\n"
                  "Error: The instrument files SCAN1 and SCAN1.POP would both be saved as " +
                  to + "SCAN1.pop; SCAN1.POP is skipped.\n");
    EXPECT_EQ(testutil::FolderNames(to), std::set<std::string>(saved.begin(), saved.end()));
}

// The meter's identity reaches the terminal with its control characters written out, as its file
// names do, in both programs.
TEST_F(TransferCli, IdentityTextsFromTheMeterAreWrittenOut) {
    Start("VM-9", "satellite", "", {"--serial", "S\x1b[2J\t1"});
    ASSERT_EQ(Cli({"identify"}), 0) << err_;
    EXPECT_NE(out_.find("\nserial: S\\x1B[2J\\t1\n"), std::string::npos) << out_;
#ifdef OSTRAVANE_CLI_EXE
    fs::create_directories(tmp_.Path() + "ostra");
    std::string out, err;
    ASSERT_EQ(testsim::RunCommand(
                  {OSTRAVANE_CLI_EXE, "--home", tmp_.Path() + "ostra", "--port", sim_.PtyPath(), "identify"},
                  &out, &err),
              0)
        << err;
    EXPECT_NE(out.find("\nserial: S\\x1B[2J\\t1\n"), std::string::npos) << out;
#endif
}

// Without --overwrite a file whose PC name is known and taken is not fetched at all: no open is
// sent to the meter, and when nothing was fetched the exit code says so.
TEST_F(TransferCli, GetKeepsAnExistingFileWithoutTransferringIt) {
    Start("VM-9", "satellite");
    const std::string to = tmp_.Path() + "got/";
    fs::create_directories(to);
    testutil::WriteFile(to + "ASTRA.TRAN", "mine");
    testutil::WriteFile(to + "LOGFILE1.log", "mine too");
    env_ = {"LUMATRACE_TRACE=1"};
    EXPECT_EQ(Cli({"get", "--to", to, "ASTRA.TRAN", "LOGFILE1"}), 2);
    EXPECT_EQ(out_, "");
    EXPECT_NE(err_.find("lumatrace-cli: kept existing " + to +
                        "ASTRA.TRAN (use --overwrite to replace it)\n"
                        "lumatrace-cli: kept existing " +
                        to + "LOGFILE1.log (use --overwrite to replace it)\n"),
              std::string::npos)
        << err_;
    EXPECT_EQ(err_.find("OpenFile"), std::string::npos) << err_;
    EXPECT_EQ(testutil::ReadFile(to + "ASTRA.TRAN"), "mine");
    // One kept, one fetched: the fetch counts.
    EXPECT_EQ(Cli({"get", "--to", to, "ASTRA.TRAN", "CUST1.SLF"}), 0) << err_;
    EXPECT_EQ(out_, to + "CUST1.SLF\n");
    EXPECT_NE(err_.find("OpenFile A:CUST1.SLF\n"), std::string::npos) << err_;
    EXPECT_EQ(err_.find("OpenFile A:ASTRA.TRAN"), std::string::npos) << err_;
    EXPECT_EQ(Cli({"get", "--overwrite", "--to", to, "ASTRA.TRAN"}), 0) << err_;
    EXPECT_EQ(testutil::ReadFile(to + "ASTRA.TRAN").rfind("Table\t3\r\nOrbit\t192\r\n", 0), 0u);
}

// A number out of its range in either program's settings stops the command before the port is
// opened, naming the key; the edges of each range are taken.
TEST_F(TransferCli, SettingsOutOfRangeAreRefusedNamingTheKey) {
    Start("VM-9", "satellite");
    fs::create_directories(home_ + ".config/lumatrace");
    struct Case {
        std::string ini, err;
        int exit;
    } cases[] = {
        {"[Updates]\nPortCloseTime=18446744073709551616\n",
         "lumatrace-cli: \"PortCloseTime\" in [Updates] of " + Ini() +
             " is 18446744073709551616; it must be 0 to 120000.\n",
         2},
        {"[Communication]\nTimeout=9\nRetries=21\n",
         "lumatrace-cli: \"Timeout\" in [Communication] of " + Ini() +
             " is 9; it must be 10 to 120000.\nlumatrace-cli: \"Retries\" in [Communication] of " + Ini() +
             " is 21; it must be 0 to 20.\n",
         2},
        {"[Communication]\nPort=41\n",
         "lumatrace-cli: \"Port\" in [Communication] of " + Ini() + " is 41; it must be 0 to 40.\n", 2},
        {"[Communication]\nTimeout=120000\nRetries=0\nBaud=4000000\n[Updates]\nPortCloseTime=0\n"
         "ConnectRetryTime=120000\n",
         "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        testutil::WriteFile(Ini(), c.ini);
        EXPECT_EQ(Cli({"ls", "--drive", "B"}), c.exit);
        if (c.exit != 0) {
            EXPECT_EQ(err_, c.err);
        }
    }
#ifdef OSTRAVANE_CLI_EXE
    const std::string ini = tmp_.Path() + "ostra/Ostravane.ini";
    fs::create_directories(tmp_.Path() + "ostra");
    testutil::WriteFile(ini,
                        "[Updates]\nPortCloseTime=18446744073709551616\nRestartWaitTime=2147483648\n"
                        "[Communication]\nBaud=0\n");
    std::string out, err;
    for (const char* verb : {"identify", "plan"}) {
        err.clear();
        EXPECT_EQ(testsim::RunCommand(
                      {OSTRAVANE_CLI_EXE, "--home", tmp_.Path() + "ostra", "--port", sim_.PtyPath(), verb},
                      &out, &err),
                  2)
            << verb;
        EXPECT_NE(err.find("\"Baud\" in [Communication] of " + ini + " is 0; it must be 50 to 4000000.\n"),
                  std::string::npos)
            << verb << err;
    }
    EXPECT_NE(err.find("\"PortCloseTime\" in [Updates] of " + ini +
                       " is 18446744073709551616; it must be 0 to 120000.\n"),
              std::string::npos)
        << err;
    EXPECT_NE(
        err.find("\"RestartWaitTime\" in [Updates] of " + ini + " is 2147483648; it must be 0 to 120000.\n"),
        std::string::npos)
        << err;
#endif
}

// What a killed run left beside the settings and in the data folder is gone after the next start.
TEST_F(TransferCli, TemporaryFilesOfAKilledRunAreRemovedAtTheNextStart) {
    Start("VM-9", "satellite");
    const std::string config = home_ + ".config/lumatrace/";
    const std::string to = tmp_.Path() + "got/";
    fs::create_directories(config);
    fs::create_directories(to);
    for (const std::string& f :
         {config + ".luma-999999999-Ab12Cd.tmp", to + ".luma-999999999-Xy34Zw.tmp", to + ".luma-Ab12Cd.tmp"})
        testutil::WriteFile(f, "half a file");
    ASSERT_EQ(Cli({"get", "--to", to, "ASTRA.TRAN"}), 0) << err_;
    EXPECT_EQ(testutil::FolderNames(to), std::set<std::string>{"ASTRA.TRAN"});
    EXPECT_EQ(testutil::FolderNames(config), std::set<std::string>{"Lumatrace.ini"});
}

#endif

}  // namespace
