// ostravane-cli plan against the simulated meter, with model descriptions from the local disk
// and from a real local web server.
#include <gtest/gtest.h>

#include <filesystem>

#include "integration/sim_harness.h"
#include "test_util.h"
#include "unit/updater/http_server.h"

namespace {

namespace fs = std::filesystem;

#ifdef OSTRAVANE_CLI_EXE
// The build supplies the executable's path; when it is empty, SetUp skips each test.
const char* const kCli = OSTRAVANE_CLI_EXE;
#else
const char* const kCli = "";
#endif

// The two Tm0 rows share a sector. The plan shows only Kestrel-S2, which matches the module
// version the simulator is given in SetUp.
const char* const kDescription =
    "MODEL\tVM-9\r\n\r\n"
    "SECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\n"
    "MSG\t\t\t1\t\t\r\n"
    "Lb0\tBoot Program\tVM-9Boot\t1.02\t1\t0\r\n"
    "Lm4\tMain Program\tVM-9Main\t2.10\t6\t0\r\n"
    "Tm0\tTuner code\tZarav-Ira\t1.00\t4\t0\r\n"
    "Tm0\tTuner code\tKestrel-S2\t1.20\t4\t0\r\n";

// What the dialog shows for the meter below: the boot header is blank flash (its version falls
// back to the meter's own), the main header unreadable ("?"), the tuner module reports itself.
const char* const kPlan =
    "model: VM-9\n"
    "mode: MAIN\n"
    "version: 1.23\n"
    "serial: 1234567\n"
    "hardware: 1.00\n"
    "hardware version: 1.00\n"
    "module mask: 0\n"
    "0\tBoot Program\tVM-9Boot\t1.02\t 1.23\tdisabled\n"
    "1\tMain Program\tVM-9Main\t2.10\t?\tticked\n"
    "2\tTuner code\tKestrel-S2\t1.20\t1.20\tunticked\n"
    "The ticked rows are programmed by \"ostravane-cli update\" (or choose rows with --rows).\n";

// The command line explains the rows' short marks on stderr.
const char* const kNotes =
    "Note: \"?\" installed: the meter's version of that component could not be read.\n"
    "Note: \"disabled\": that row cannot be ticked now (a boot program that is up to date, unless "
    "\"Updates\"/\"BootOverride\" is set, or a module that is not installed).\n";

// Starts a family-1 meter whose module 0 reports 1.20 Kestrel-S2 and writes quick connection
// settings. home holds the settings and descriptions, and site is served by HttpServer in the web
// cases.
class PlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!*kCli || !fs::exists(kCli)) GTEST_SKIP() << "ostravane-cli not built";
        fs::create_directories(meter.Path() + "A");
        testsim::SimConfig cfg;
        cfg.model = "VM-9";
        cfg.folder = meter.Path();
        cfg.extra = {"--family", "1", "--layout", "2", "--module-version", "0=1.20 Kestrel-S2"};
        std::string error;
        ASSERT_TRUE(sim.Start(cfg, &error)) << error;
        // Short connection cycles keep a failing case quick; they change nothing else.
        testutil::WriteFile(home.File("Ostravane.ini"),
                            "[Updates]\r\nConnectRetryTime=1000\r\nPortCloseTime=200\r\n" +
                                testutil::HttpServer::CaSetting());
    }

    // Uses the simulator's pty unless port is given, so a missing tty can be tried. stdout and
    // stderr come back separately for exact comparison.
    int Plan(const std::vector<std::string>& extra, std::string* out, std::string* err,
             const std::string& port = "") {
        std::vector<std::string> argv = {
            kCli, "--home", home.Path(), "--port", port.empty() ? sim.PtyPath() : port, "plan"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return testsim::RunCommand(argv, out, err);
    }

    testutil::TempDir home, meter, site;
    testsim::SimProcess sim;
};

TEST_F(PlanTest, LocalDescription) {
    testutil::WriteFile(home.File("VM-9.txt"), kDescription);
    std::string out, err;
    EXPECT_EQ(Plan({"--source", "local"}, &out, &err), 0) << err;
    EXPECT_EQ(out, kPlan);
    EXPECT_EQ(err, kNotes);
}

// The downloaded description replaces "an older description" in home. Its message appears first on
// stdout and as a Notice on stderr, ahead of the notes.
TEST_F(PlanTest, WebDescriptionReplacesTheLocalCopyAndShowsItsMessage) {
    fs::create_directories(site.Path() + "VM-9");
    testutil::WriteFile(site.Path() + "VM-9/VM-9.txt", kDescription);
    testutil::WriteFile(site.Path() + "VM-9/msg001.txt", "New tuner programs are available.\r\n");
    testutil::WriteFile(home.File("VM-9.txt"), "an older description");
    testutil::HttpServer server(site.Path());
    ASSERT_TRUE(server.Ready());
    std::string out, err;
    EXPECT_EQ(Plan({"--source", "web", "--url", server.Base()}, &out, &err), 0) << err;
    EXPECT_EQ(out, std::string("New tuner programs are available.\n") + kPlan);
    EXPECT_EQ(err, std::string("Notice: New tuner programs are available.\n") + kNotes);
    EXPECT_EQ(testutil::ReadFile(home.File("VM-9.txt")), kDescription);
    EXPECT_FALSE(fs::exists(home.File("Temp.txt")));
}

// The site has no VM-9 folder, so the fetch fails with exit 1. The local copy is kept and no
// Temp.txt remains.
TEST_F(PlanTest, FailedDownloadLeavesTheLocalCopy) {
    testutil::WriteFile(home.File("VM-9.txt"), "an older description");
    testutil::HttpServer server(site.Path());
    ASSERT_TRUE(server.Ready());
    std::string out, err;
    EXPECT_EQ(Plan({"--source", "beta", "--url", server.Base()}, &out, &err), 1);
    EXPECT_EQ(err,
              "Error: Access to internet site failed.  Check internet connection and/or try again later.\n");
    EXPECT_EQ(testutil::ReadFile(home.File("VM-9.txt")), "an older description");
    EXPECT_FALSE(fs::exists(home.File("Temp.txt")));
    EXPECT_NE(out.find("Error obtaining update information.\n"), std::string::npos) << out;
}

// Without a description, plan exits with 1. With a port path that does not exist, it exits with 3
// instead and writes nothing on stdout.
TEST_F(PlanTest, MissingLocalDescriptionAndMissingMeter) {
    std::string out, err;
    EXPECT_EQ(Plan({"--source", "local"}, &out, &err), 1);
    EXPECT_EQ(err, "Error: Cannot find model description file.\n");
    EXPECT_NE(out.find("Error obtaining update information.\n"), std::string::npos) << out;
    std::string out2, err2;
    EXPECT_EQ(Plan({"--source", "local"}, &out2, &err2, home.File("no-such-tty")), 3);
    EXPECT_EQ(out2, "");
}

}  // namespace
