// lumatrace-cli's transfer verbs against the simulated meter, as a user meets them: a fresh
// account without settings, the demo's sample files, whole outputs and exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
        argv.insert(argv.end(), {"--port", sim_.PtyPath()});
        argv.insert(argv.end(), words.begin(), words.end());
        return testsim::RunCommand(argv, &out_, &err_);
    }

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
// as saved, and the user's file of that name stays as it was, --overwrite or not.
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
        EXPECT_EQ(err_, "Error: File BAD1.CSPC corrupt or not supported by this version.\n");
        EXPECT_EQ(ReadAll(to + "BAD1.CSPC"), "the user's own file\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(to), fs::directory_iterator()), 1);
    }
}

#endif

}  // namespace
