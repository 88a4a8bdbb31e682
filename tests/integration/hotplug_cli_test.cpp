// The meter plugged in and pulled out, seen from the command line: `wait` and `ports` against
// simulated meters that enter and leave the fake USB bus.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "../test_util.h"
#include "sim_harness.h"

namespace {

// Gives each test a home folder whose ini file sets a 500 ms time-out and one retry, two meter
// folders with a drive A, and an empty fake USB list that the CLI reads through its environment.
class HotplugCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_.Path() + "home");
        std::filesystem::create_directories(dir_.Path() + "meter1/A");
        std::filesystem::create_directories(dir_.Path() + "meter2/A");
        testutil::WriteFile(dir_.File("home/Lumatrace.ini"), "[Communication]\nTimeout=500\nRetries=1\n");
        // Starts empty, so no meter is on the bus until a simulator is started.
        testutil::WriteFile(list_, "");
    }
    // A VM-9 on the fake bus with the USB serial "KORVENT" and its own meter serial number, which
    // ports prints.
    testsim::SimConfig Meter(const std::string& folder, const std::string& serial) {
        testsim::SimConfig c;
        c.model = "VM-9";
        c.folder = dir_.Path() + folder;
        c.usbList = list_;
        c.usbSerial = "KORVENT";
        c.extra = {"--serial", serial};
        return c;
    }
    int Cli(const std::vector<std::string>& words, std::string* out, std::string* err) {
        std::vector<std::string> argv = {LUMATRACE_CLI_EXE, "--home", dir_.Path() + "home"};
        argv.insert(argv.end(), words.begin(), words.end());
        // The environment variable points the CLI at the same list file the simulators register
        // in.
        return testsim::RunCommand(argv, out, err, {"LUMATRACE_FAKE_USB=" + list_});
    }
    testutil::TempDir dir_;
    // Declared after dir_, so dir_ already exists when this initializer calls dir_.File.
    std::string list_ = dir_.File("usb.list");
};

TEST_F(HotplugCli, WaitPrintsThePortOfTheMeterThatArrives) {
    std::string out, err;
    int rc = -1;
    // Started before the meter: whichever of the two comes first, the meter's port is printed.
    std::thread waiter([&] { rc = Cli({"wait", "--timeout", "60"}, &out, &err); });
    testsim::SimProcess sim;
    std::string why;
    ASSERT_TRUE(sim.Start(Meter("meter1", "1111111"), &why)) << why;
    // Returns once wait exits, either after seeing the meter or after its 60 s limit.
    waiter.join();
    EXPECT_EQ(rc, 0) << err;
    EXPECT_EQ(out, sim.PtyPath() + "\n");
}

TEST_F(HotplugCli, WaitTimesOutOrRefusesABadTime) {
    struct Case {
        std::vector<std::string> words;
        int exit;
        std::string err;
    };
    const std::string usage = "usage: lumatrace-cli wait [--timeout S]\n";
    // A 0-second timeout exits with 4 after the waiting message; values that are not a whole
    // number of seconds, and extra words, exit with 64 and the usage line.
    const Case cases[] = {
        {{"wait", "--timeout", "0"},
         4,
         "waiting for a meter to be plugged in\nlumatrace-cli: no meter was plugged in within 0 seconds\n"},
        {{"wait", "--timeout", "soon"}, 64, "lumatrace-cli: --timeout takes a number of seconds\n" + usage},
        {{"wait", "--timeout", "-1"}, 64, "lumatrace-cli: --timeout takes a number of seconds\n" + usage},
        {{"wait", "x"}, 64, "lumatrace-cli: unexpected argument 'x'\n" + usage},
    };
    for (const Case& c : cases) {
        std::string out, err;
        EXPECT_EQ(Cli(c.words, &out, &err), c.exit) << c.words.back();
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, c.err);
    }
}

TEST_F(HotplugCli, PortsNamesEachMeterBySerialNumber) {
    testsim::SimProcess one, two;
    std::string why;
    ASSERT_TRUE(one.Start(Meter("meter1", "1111111"), &why)) << why;
    ASSERT_TRUE(two.Start(Meter("meter2", "2222222"), &why)) << why;
    std::string out, err;
    ASSERT_EQ(Cli({"ports"}, &out, &err), 0) << err;
    EXPECT_NE(out.find("USB\t" + one.PtyPath() + "\tKORVENT\tinstrument\t1111111\tVM-9\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("USB\t" + two.PtyPath() + "\tKORVENT\tinstrument\t2222222\tVM-9\n"), std::string::npos)
        << out;
    // A meter that is pulled out is gone from the list (its bridge with it).
    const std::string gone = two.PtyPath();
    two.Stop();
    out.clear();
    err.clear();
    ASSERT_EQ(Cli({"ports"}, &out, &err), 0) << err;
    // The stopped meter's pty is gone from the list while the other meter is still there.
    EXPECT_EQ(out.find(gone + "\t"), std::string::npos) << out;
    EXPECT_NE(out.find("\t1111111\tVM-9\n"), std::string::npos) << out;
}

}  // namespace
