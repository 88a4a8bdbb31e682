#include "link/device_watcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../test_util.h"

namespace {

// What the listeners heard, one line per change: "+ /dev/ttyUSB1 VIREOMAT" or "- /dev/ttyUSB0 KORVENT".
struct Heard {
    std::vector<std::string> lines;
    void Attach(comm::DeviceWatcher& w) {
        w.OnArrived(
            [this](const comm::UsbDevice& d) { lines.push_back("+ " + d.device + " " + d.serialNumber); });
        w.OnLeft(
            [this](const comm::UsbDevice& d) { lines.push_back("- " + d.device + " " + d.serialNumber); });
    }
};

comm::UsbDevice Bridge(const std::string& node, const std::string& serial) {
    comm::UsbDevice d;
    d.device = node;
    d.serialNumber = serial;
    return d;
}

TEST(DeviceWatcher, TellsEachMeterBridgeArrivingAndLeavingOnce) {
    auto monitor = std::make_unique<comm::ManualDeviceMonitor>();
    comm::ManualDeviceMonitor& m = *monitor;
    // Present at the start: one meter and a bridge of some other device.
    m.SetPresent({Bridge("/dev/ttyUSB0", "VIREOMAT"), Bridge("/dev/ttyUSB3", "FT4XYZ12")});
    comm::DeviceWatcher w(std::move(monitor));
    Heard heard;
    heard.Attach(w);
    w.Start();
    ASSERT_EQ(w.Present().size(), 1u);
    EXPECT_TRUE(w.IsPresent("/dev/ttyUSB0"));

    m.Add("/dev/ttyUSB1", "KORVENT");
    m.Add("/dev/ttyUSB1", "KORVENT");   // the system repeats itself: no second arrival
    m.Add("/dev/ttyUSB2", "GPSMOUSE");  // not a meter's bridge
    m.Add("/dev/ttyUSB4", "vireomat");  // the words are compared whole and case-sensitive
    m.Add("/dev/ttyUSB5", "");
    m.Remove("/dev/ttyUSB2");  // left, but it never counted
    m.Remove("/dev/ttyUSB9");  // never seen
    m.Remove("/dev/ttyUSB0");  // present from the start; the removal names no serial
    m.Remove("/dev/ttyUSB1");
    m.Add("/dev/ttyUSB0", "VIREOMAT");  // the meter back after a restart, on a node used before
    EXPECT_EQ(w.Pump(), 4);
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"+ /dev/ttyUSB1 KORVENT", "- /dev/ttyUSB0 VIREOMAT",
                                                     "- /dev/ttyUSB1 KORVENT", "+ /dev/ttyUSB0 VIREOMAT"}));
    EXPECT_EQ(w.Pump(), 0);
    ASSERT_EQ(w.Present().size(), 1u);
    EXPECT_EQ(w.Present()[0].device, "/dev/ttyUSB0");
}

TEST(DeviceWatcher, WithoutMonitorNothingIsWatched) {
    comm::DeviceWatcher w(nullptr);
    w.Start();
    EXPECT_EQ(w.Fd(), -1);
    EXPECT_EQ(w.Pump(), 0);
    EXPECT_FALSE(w.WaitAndPump(0));
}

// Replaces the fake bus file as the simulated meter does: a new file renamed over the old one.
void Rewrite(const std::string& file, const std::string& text) {
    testutil::WriteFile(file + ".tmp", text);
    ASSERT_EQ(std::rename((file + ".tmp").c_str(), file.c_str()), 0);
}

// Pumps until `count` lines were heard; the bound only keeps a broken watch from hanging the run.
void PumpUntil(comm::DeviceWatcher& w, const Heard& heard, std::size_t count) {
    for (int i = 0; i < 50 && heard.lines.size() < count; ++i) ASSERT_TRUE(w.WaitAndPump(2000));
}

TEST(DeviceWatcher, FakeBusFileLinesComingAndGoingAreArrivalsAndRemovals) {
    testutil::TempDir dir;
    const std::string list = dir.File("usb.list");
    testutil::WriteFile(list, "VIREOMAT /dev/pts/7\n");
    comm::DeviceWatcher w(comm::MakeFakeListMonitor(list));
    Heard heard;
    heard.Attach(w);
    w.Start();
    ASSERT_GE(w.Fd(), 0);
    EXPECT_TRUE(w.IsPresent("/dev/pts/7"));

    // Another file in the same folder changing is no event for the bus.
    testutil::WriteFile(dir.File("other.txt"), "KORVENT /dev/pts/1\n");
    Rewrite(list, "VIREOMAT /dev/pts/7\n# a comment\nKORVENT /dev/pts/9\nGPS /dev/pts/4\n");
    PumpUntil(w, heard, 1);
    // The first meter restarts under a new name: it leaves and arrives again.
    Rewrite(list, "KORVENT /dev/pts/9\nGPS /dev/pts/4\nVIREOMAT /dev/pts/11\n");
    PumpUntil(w, heard, 3);
    ASSERT_EQ(::unlink(list.c_str()), 0);  // every meter gone
    PumpUntil(w, heard, 5);
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"+ /dev/pts/9 KORVENT", "- /dev/pts/7 VIREOMAT",
                                                     "+ /dev/pts/11 VIREOMAT", "- /dev/pts/9 KORVENT",
                                                     "- /dev/pts/11 VIREOMAT"}));
    EXPECT_TRUE(w.Present().empty());
}

}  // namespace
