/*
 * Exercises the serial layer from the bottom up: first the receive ring alone, then baud rounding
 * and port-name texts as plain functions, then CommPort opened on a pseudo-terminal and driven
 * through a StdEventLoop. The fixture registers a loop target that records the wParam of each
 * kPortMessage as an event code, so tests can wait on counts of DataAvailable, WriteDone, Error or
 * Timeout. The options pin port 1 to the pty's slave path with USB search off. Single tests switch
 * on a fake USB bus, a recording modem-lines hook or a settings file. The last tests check the
 * exclusive claim on a line and the open-failure texts shown to the user.
 */
#include "link/comm_port.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "link/open_link.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/std_event_loop.h"
#include "platform/trace.h"
#include "test_util.h"

using namespace comm;

namespace {

TEST(Ring, WrapsAroundAndRefusesOverrun) {
    // A 16-slot ring holds at most 15 bytes. Traced: Put 10 then Get 8 leaves 2 bytes with the
    // write index at 10. Put 12 then wraps to index (10 + 12) % 16 = 6 with 14 bytes held.
    ReceiveRing ring(16);
    std::uint8_t in[20], out[20];
    for (int i = 0; i < 20; ++i) in[i] = static_cast<std::uint8_t>(i + 1);
    EXPECT_EQ(ring.Put(in, 10), 10u);
    EXPECT_EQ(ring.Get(out, 8), 8u);
    // 12 bytes from index 10: 6 at the end, 6 at the start.
    EXPECT_EQ(ring.Put(in, 12), 12u);
    EXPECT_EQ(ring.WriteIndex(), 6u);
    EXPECT_EQ(ring.Count(), 14u);
    // One slot stays free: only one more byte fits, unread data is never overwritten.
    EXPECT_EQ(ring.Put(in, 5), 1u);
    // The 15 bytes come out in order: in[8] and in[9] (values 9 and 10), then the twelve wrapped
    // bytes 1 to 12, then the single byte 1 from the partial Put.
    EXPECT_EQ(ring.Get(out, 20), 15u);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[1], 10);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[2 + i], i + 1);
    EXPECT_EQ(out[14], 1);
    EXPECT_TRUE(ring.Empty());
}

TEST(Ring, OneProducerOneConsumer) {
    ReceiveRing ring(64);
    constexpr int kTotal = 200000;
    // Put may take fewer bytes than offered when the ring is full. The producer therefore advances
    // only by what was taken and offers the rest again. Each value is the running count truncated
    // to a byte.
    std::thread producer([&] {
        int next = 0;
        while (next < kTotal) {
            std::uint8_t chunk[7];
            int n = std::min(7, kTotal - next);
            for (int i = 0; i < n; ++i) chunk[i] = static_cast<std::uint8_t>(next + i);
            next += static_cast<int>(ring.Put(chunk, static_cast<std::size_t>(n)));
        }
    });
    int expect = 0;
    bool ordered = true;
    // The consumer spins until it has seen every byte, with chunk sizes 7 and 13 on the two sides.
    // A single flag records whether every byte arrived in order.
    while (expect < kTotal) {
        std::uint8_t buf[13];
        std::size_t n = ring.Get(buf, sizeof buf);
        for (std::size_t i = 0; i < n; ++i)
            ordered = ordered && buf[i] == static_cast<std::uint8_t>(expect++);
    }
    producer.join();
    EXPECT_TRUE(ordered);
}

TEST(Baud, RoundsUpToStandardRates) {
    // Each pair is an input and its expected rate. The table rounds up to the next of 1200, 9600,
    // 56000, 57600 or 115200. An input of 0 gives 1200, and anything above 115200 falls back to
    // 9600.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {300, 1200},    {1200, 1200},    {9600, 9600},     {50000, 56000}, {56001, 57600},
        {57600, 57600}, {57601, 115200}, {115200, 115200}, {115201, 9600}, {0, 1200},
    };
    for (auto [in, out] : cases) EXPECT_EQ(ChooseBaud(in), out) << in;
}

TEST(PortChooser, Texts) {
    // Choice 0 is the automatic search. Numbers below 10 are written with a space after Com, and
    // parsing reads either form back.
    EXPECT_EQ(PortChoiceText(0), "Auto");
    EXPECT_EQ(PortChoiceText(1), "Com 1");
    EXPECT_EQ(PortChoiceText(10), "Com10");
    EXPECT_EQ(PortFromChoiceText("Com10"), 10);
    EXPECT_EQ(PortFromChoiceText("Com 9"), 9);
    EXPECT_EQ(PortFromChoiceText("Auto"), 0);
}

// A pseudo-terminal standing in for the meter's line.
struct Pty {
    // Opens a pseudo-terminal master, grants and unlocks it, and takes the slave's path as the
    // device the port will open.
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master);
        ::unlockpt(master);
        char n[128];
        ::ptsname_r(master, n, sizeof n);
        path = n;
        // Hold the line open and raw so the port's closing and reopening do not hang it up.
        hold = ::open(n, O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(hold, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(hold, TCSANOW, &t);
    }
    ~Pty() {
        ::close(hold);
        ::close(master);
    }
    // Polls the master in 20 ms slices until `want` bytes have arrived or `ms` has passed. It can
    // therefore return fewer bytes than wanted, which callers detect by comparing the size.
    std::string ReadAll(std::size_t want, int ms) {
        std::string s;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (s.size() < want && std::chrono::steady_clock::now() < until) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char b[4096];
                ssize_t n = ::read(master, b, sizeof b);
                if (n > 0) s.append(b, static_cast<std::size_t>(n));
            }
        }
        return s;
    }
    int master = -1, hold = -1;
    std::string path;
};

class PortTest : public ::testing::Test {
protected:
    PortTest() {
        // Every kPortMessage the port posts lands here, and its wParam is the event code that
        // Count and WaitFor look for.
        target = loop.AddTarget([this](const platform::LoopMessage& m) {
            if (m.id == kPortMessage) events.push_back(static_cast<int>(m.wParam));
        });
        // With USB search off and port 1 pinned to the pty, an Open of port 1 reaches the
        // pseudo-terminal unless a test changes these options.
        options.searchUsb = false;
        options.map.fixedPort = 1;
        options.map.fixedDevice = pty.path;
    }
    int Count(int e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
    bool WaitFor(int e, int n = 1) {
        // Runs the loop until `n` events of kind `e` have been seen. A result of false means 30 s
        // passed first.
        return loop.RunUntil([&] { return Count(e) >= n; }, 30000);  // a safety net only
    }
    Pty pty;
    platform::StdEventLoop loop;
    platform::TargetId target;
    std::vector<int> events;
    PortOptions options;
};

TEST_F(PortTest, PortNumberOutOfRangeUsesPortOne) {
    // Ports 0 and 41 are both refused with PortNumberInvalid, yet the port falls back to number 1
    // and that port's mapped device.
    for (int bad : {0, 41}) {
        CommPort p;
        p.Open(loop, target, kPortMessage, bad, 9600, options);
        EXPECT_TRUE(p.HasError());
        EXPECT_EQ(p.ErrorCode(), PortNumberInvalid);
        EXPECT_EQ(p.PortNumber(), 1);
        EXPECT_EQ(p.Device(), pty.path);
    }
}

TEST_F(PortTest, MissingDeviceIsCommStateError) {
    // A device that cannot be opened gives CommStateFailed. Writing to such a port sends nothing
    // and returns 0.
    options.map.fixedDevice = "/dev/does-not-exist-ttyX";
    CommPort p;
    p.Open(loop, target, kPortMessage, 1, 9600, options);
    EXPECT_TRUE(p.HasError());
    EXPECT_EQ(p.ErrorCode(), CommStateFailed);
    EXPECT_EQ(p.Write(reinterpret_cast<const std::uint8_t*>("X"), 1), 0);
}

TEST_F(PortTest, SettingsNameTheDeviceOfAPort) {
    testutil::TempDir dir;
    platform::Profile settings(dir.File("Lumatrace.ini"));
    // The settings file maps "Com10" under "Ports" to a device. A fixed mapping for the same port
    // number takes precedence over it.
    settings.WriteString("Ports", "Com10", pty.path);
    PortMap map;
    map.settings = &settings;
    EXPECT_EQ(map.DeviceForPort(10), pty.path);
    map.fixedPort = 10;
    map.fixedDevice = "/dev/other";
    EXPECT_EQ(map.DeviceForPort(10), "/dev/other");
}

TEST_F(PortTest, WriteIsCutTo2048AndReported) {
    CommPort p;
    p.Open(loop, target, kPortMessage, 1, 57600, options);
    ASSERT_FALSE(p.HasError()) << p.ErrorCode();
    EXPECT_EQ(p.BaudSet(), 57600u);
    std::string big(3000, 'w');
    // One write takes at most 2048 bytes and returns the count taken, and WriteDone follows.
    EXPECT_EQ(p.Write(reinterpret_cast<const std::uint8_t*>(big.data()), 3000), 2048);
    EXPECT_EQ(pty.ReadAll(2048, 30000).size(), 2048u);
    EXPECT_TRUE(WaitFor(WriteDone));
    // A NUL-terminated text when the length is 0.
    EXPECT_EQ(p.Write(reinterpret_cast<const std::uint8_t*>("abc"), 0), 3);
    EXPECT_EQ(pty.ReadAll(3, 30000), "abc");
}

TEST_F(PortTest, ReadRepostsWhileBytesRemain) {
    CommPort p;
    p.Open(loop, target, kPortMessage, 1, 9600, options);
    ASSERT_FALSE(p.HasError());
    // Bytes written on the master side reach the port's worker, which moves them into the ring.
    ASSERT_EQ(::write(pty.master, "0123456789", 10), 10);
    ASSERT_TRUE(WaitFor(DataAvailable));
    // Each read of the worker posts DataAvailable, so the ring filling up is an event too.
    ASSERT_TRUE(loop.RunUntil([&] { return p.Ring()->Count() >= 10; }, 30000));
    std::uint8_t buf[4];
    // Reading 4 of the 10 bytes leaves 6 in the ring, so the port posts DataAvailable a second
    // time.
    EXPECT_EQ(p.Read(buf, 4), 4);
    EXPECT_TRUE(WaitFor(DataAvailable, 2));
    std::uint8_t rest[16];
    EXPECT_EQ(p.Read(rest, 16), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), 6), "456789");
}

TEST_F(PortTest, OnlyTheLatestTimeoutFires) {
    // Time moves only when the test says so: each time-out fires at its exact millisecond.
    platform::StdEventLoop manual{platform::StdEventLoop::Clock::Manual};
    std::vector<int> fired;
    platform::TargetId owner = manual.AddTarget([&](const platform::LoopMessage& m) {
        if (m.id == kPortMessage && m.wParam == static_cast<std::uintptr_t>(Timeout)) fired.push_back(1);
    });
    // Each step advances the manual clock by `ms`, delivers what became due and returns how many
    // time-outs have fired so far. The steps add up, so 30 + 89 = 119 ms, and one more makes 120.
    auto step = [&](int ms) {
        manual.Advance(ms);
        manual.ProcessPending();
        return static_cast<int>(fired.size());
    };
    CommPort p;
    p.Open(manual, owner, kPortMessage, 1, 9600, options);
    ASSERT_FALSE(p.HasError());
    p.StartTimeout(30);
    p.StartTimeout(120);  // replaces the 30 ms one
    EXPECT_EQ(step(30), 0);
    EXPECT_EQ(step(89), 0);  // 119 ms
    EXPECT_EQ(step(1), 1);   // 120 ms
    EXPECT_EQ(step(10000), 1);
    // A stopped time-out does not fire, however far time moves.
    p.StartTimeout(20);
    p.StopTimeout();
    EXPECT_EQ(step(10000), 1);
    // A 1 ms time-out is not yet due at the moment it starts, only one millisecond later.
    p.StartTimeout(1);
    EXPECT_EQ(step(0), 1);
    EXPECT_EQ(step(1), 2);
    p.Close();
    manual.RemoveTarget(owner);
}

TEST_F(PortTest, CloseWhileReadingEndsQuickly) {
    CommPort p;
    p.Open(loop, target, kPortMessage, 1, 9600, options);
    ASSERT_FALSE(p.HasError());
    // Close is timed while the port's worker is waiting to read from an idle line.
    auto t0 = std::chrono::steady_clock::now();
    p.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - t0,
              std::chrono::seconds(10));  // no read time-out is waited for
    // The line can be opened again at once.
    CommPort q;
    // A second port on the same line opening without error shows that Close gave up the line and
    // its claim on it.
    q.Open(loop, target, kPortMessage, 1, 9600, options);
    EXPECT_FALSE(q.HasError());
}

TEST_F(PortTest, PeerHangupIsAnErrorNotASpin) {
    CommPort p;
    p.Open(loop, target, kPortMessage, 1, 9600, options);
    ASSERT_FALSE(p.HasError());
    ::close(pty.hold);
    ::close(pty.master);
    // The closed descriptors are replaced by /dev/null ones, so ~Pty closes descriptors it owns
    // rather than numbers already closed.
    pty.hold = ::open("/dev/null", O_RDONLY);
    pty.master = ::open("/dev/null", O_RDONLY);
    EXPECT_TRUE(WaitFor(Error));
    // Another 200 ms of running must bring no further Error. The hang-up is reported once, with
    // ReadAborted.
    loop.RunUntil([] { return false; }, 200);
    EXPECT_EQ(Count(Error), 1);
    EXPECT_EQ(p.ErrorCode(), ReadAborted);
}

TEST_F(PortTest, UsbInstrumentIsPreferred) {
    testutil::TempDir dir;
    // A second pty is the device of the bridge that has no instrument serial number.
    Pty other;
    // Two bridges: only the second carries an instrument serial number.
    testutil::WriteFile(dir.File("usb"), "FT12345 " + other.path + "\nKORVENT " + pty.path + "\n");
    auto bus = MakeFakeUsbBus(dir.File("usb"));
    options.searchUsb = true;
    options.usb = bus.get();
    // The fixed device cannot be opened, so a working port proves it came from the USB search. The
    // port still keeps the requested number 7.
    options.map.fixedDevice = "/dev/does-not-exist-ttyX";
    CommPort p;
    p.Open(loop, target, kPortMessage, 7, 115200, options);
    EXPECT_FALSE(p.HasError());
    EXPECT_TRUE(p.IsUsb());
    EXPECT_EQ(p.Device(), pty.path);
    EXPECT_EQ(p.PortNumber(), 7);
    // The viewer's detection only recognises the Vireomatic pattern.
    EXPECT_FALSE(DetectUsbInstrument(*bus));
    // The same bus object gives a different answer after its file is rewritten.
    testutil::WriteFile(dir.File("usb"), "VIREOMAT " + pty.path + "\n");
    EXPECT_TRUE(DetectUsbInstrument(*bus));
}

TEST(PortOpenFailure, TextsNameTheDeviceAndTheRemedy) {
    // Each case holds an errno, a group name and the expected text. An empty group falls back to
    // dialout, EBUSY and EWOULDBLOCK say the port is in use, and the other errors shown give no
    // text.
    const struct {
        int err;
        const char* group;
        const char* text;
    } cases[] = {
        {EACCES, "dialout", "Permission denied on /dev/ttyUSB0 (add yourself to the group dialout)"},
        {EPERM, "uucp", "Permission denied on /dev/ttyUSB0 (add yourself to the group uucp)"},
        {EACCES, "", "Permission denied on /dev/ttyUSB0 (add yourself to the group dialout)"},
        {EBUSY, "dialout", "Port /dev/ttyUSB0 is in use"},
        {EWOULDBLOCK, "", "Port /dev/ttyUSB0 is in use"},
        {ENOENT, "dialout", ""},
        {EIO, "dialout", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortOpenFailureText(c.err, "/dev/ttyUSB0", c.group), c.text) << c.err;
}

// Records which opens lowered the modem lines.
struct RecordingModemLines : ModemLines {
    // Records every device it is asked about and reports success only for a descriptor of 0 or
    // more.
    bool LowerDtrRts(int fd, const std::string& device) override {
        lowered.push_back(device);
        return fd >= 0;
    }
    std::vector<std::string> lowered;
};

TEST_F(PortTest, SerialPortLowersDtrAndRtsUsbBridgeKeepsThem) {
    RecordingModemLines lines;
    options.modemLines = &lines;
    {
        // The inner scope closes the first port before the same pty is opened again as a USB
        // bridge.
        CommPort p;
        p.Open(loop, target, kPortMessage, 1, 9600, options);
        ASSERT_FALSE(p.HasError());
        EXPECT_EQ(lines.lowered, std::vector<std::string>{pty.path});
    }
    testutil::TempDir dir;
    testutil::WriteFile(dir.File("usb"), "KORVENT " + pty.path + "\n");
    auto bus = MakeFakeUsbBus(dir.File("usb"));
    options.searchUsb = true;
    options.usb = bus.get();
    CommPort u;
    u.Open(loop, target, kPortMessage, 1, 9600, options);
    ASSERT_FALSE(u.HasError());
    ASSERT_TRUE(u.IsUsb());
    // The USB bridge's open adds no entry, so only the plain serial open lowered DTR and RTS.
    EXPECT_EQ(lines.lowered.size(), 1u);
}

// The exclusive claim must hold even for root, whom TIOCEXCL lets through: the second opener gets
// its own message and trace line, and the first keeps a working line.
TEST_F(PortTest, HeldLineIsInUseForEveryOpener) {
    std::string traced;
    // Trace output is sent to a string, so the line for the refused open can be searched for
    // afterwards.
    platform::SetTraceEnabled(true);
    platform::SetTraceSink(&traced);
    CommPort first;
    first.Open(loop, target, kPortMessage, 1, 9600, options);
    ASSERT_FALSE(first.HasError());

    CommPort second;
    second.Open(loop, target, kPortMessage, 1, 9600, options);
    // A second opener of a line already held is refused with PortInUse, even within the same
    // process.
    EXPECT_EQ(second.ErrorCode(), PortInUse);
    EXPECT_EQ(second.OpenFailureText(), "Port " + pty.path + " is in use");

    // The same through the link opening, as the viewer and the command line meet it.
    LinkGlobals g;
    g.port = 1;
    g.portOptions = options;
    platform::ScriptedPrompter prompter;
    // OpenLink fails with -1 and shows the same in-use text through the prompter exactly once.
    EXPECT_EQ(OpenLink(g, loop, target, &prompter), -1);
    EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"Port " + pty.path + " is in use"});
    CloseLink(g);
    // The sink is detached before `traced` is read.
    platform::SetTraceSink(nullptr);
    platform::SetTraceEnabled(false);
    EXPECT_NE(traced.find("Port " + pty.path + " is in use\n"), std::string::npos) << traced;

    // The refused opens left the first holder's line working.
    EXPECT_EQ(first.Write(reinterpret_cast<const std::uint8_t*>("ok"), 2), 2);
    EXPECT_EQ(pty.ReadAll(2, 30000), "ok");
    // Once the holder lets go, the line opens again.
    first.Close();
    CommPort third;
    third.Open(loop, target, kPortMessage, 1, 9600, options);
    EXPECT_FALSE(third.HasError()) << third.ErrorCode();
}

// A device the user may not open names the device's group. Root opens anything, so the open runs
// in a child that has given up root.
TEST_F(PortTest, DeviceWithoutPermissionNamesItsGroup) {
    // Root is needed to hand the file to another group. The child below then drops to uid and gid
    // 65534, so the permission check applies to it.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a device to another group";
    group* dialout = ::getgrnam("dialout");
    if (!dialout) GTEST_SKIP() << "no group dialout";
    testutil::TempDir dir;
    const std::string device = dir.File("ttyFAKE0");
    // The device is a plain file in the temp folder, owned by root and the dialout group with mode
    // 0660. The folder's 0755 lets the unprivileged child reach the file but not open it.
    testutil::WriteFile(device, "");
    ASSERT_EQ(::chown(device.c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        // The group is dropped before the user, because after setuid the process could no longer
        // change its group. Exit code 3 marks that failure.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        options.map.fixedDevice = device;
        CommPort p;
        p.Open(loop, target, kPortMessage, 1, 9600, options);
        std::string report = std::to_string(p.ErrorCode()) + "|" + p.OpenFailureText();
        // The child passes its error code and text through the pipe, then leaves with _exit so no
        // exit handlers or static destructors run in the child. Exit code 4 marks a short write.
        ssize_t w = ::write(out[1], report.data(), report.size());
        ::_exit(w == static_cast<ssize_t>(report.size()) ? 0 : 4);
    }
    ::close(out[1]);
    std::string report;
    char buf[256];
    // Reads until end of file, which comes once the child's write end is closed.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        report.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only exit code 0 shows that the child dropped root and wrote its whole report.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(report, "14|Permission denied on " + device + " (add yourself to the group dialout)");
}

}  // namespace
