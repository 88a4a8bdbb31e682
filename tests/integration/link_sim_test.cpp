// The link against the simulated meter over real pseudo-terminals.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "link/open_link.h"
#include "platform/std_event_loop.h"
#include "sim_harness.h"
#include "test_util.h"

using namespace comm;

namespace {

// The viewer's side in miniature: the link globals on a std loop, one exchange at a time.
class Host {
public:
    // Fills the link globals for one fixed device with USB search off; Open must succeed before
    // Exchange, since Exchange uses the protocol that OpenLink sets up.
    explicit Host(const std::string& device, int timeoutMs = 30000, int retries = 3) {
        target_ = loop_.AddTarget([this](const platform::LoopMessage& m) {
            // Port events are forwarded only while a channel exists, so messages arriving after
            // CloseLink are dropped.
            if (m.id == kPortMessage && g_.channel) g_.channel->OnPortEvent(static_cast<int>(m.wParam));
            // Only the raw code is stored here; Exchange parses it once the loop has stopped.
            if (m.id == kChannelMessage) {
                answered_ = true;
                code_ = static_cast<int>(m.wParam);
            }
        });
        g_.port = 1;
        g_.settings.timeoutMs = timeoutMs;
        g_.settings.retries = retries;
        g_.portOptions.searchUsb = false;
        g_.portOptions.map.fixedPort = 1;
        g_.portOptions.map.fixedDevice = device;
    }
    ~Host() {
        // The link is closed while the target still exists, and only then is the target removed.
        CloseLink(g_);
        loop_.RemoveTarget(target_);
    }
    bool Open() { return OpenLink(g_, loop_, target_, nullptr) == 0; }
    int Exchange(const std::function<int(InstrumentProtocol&)>& send) {
        answered_ = false;
        // A negative return from the send is reported as -1; -2 means no channel message came
        // within 300 s.
        if (send(*g_.protocol) < 0) return -1;
        if (!loop_.RunUntil([this] { return answered_; }, 300000)) return -2;  // a safety net only
        // Parse turns the channel's code into a response such as RespRecord or RespNoReply.
        return g_.protocol->Parse(code_);
    }
    // Reads a whole file as record hex texts; stops at the first failure code.
    int ReadFile(const std::string& name, std::vector<std::string>* records) {
        int rc = Exchange([&](InstrumentProtocol& p) { return p.OpenFile(name); });
        if (rc != RespOpenAck) return rc;
        for (;;) {
            rc = Exchange([](InstrumentProtocol& p) { return p.ReadRecord(); });
            if (rc == RespEndOfFile) break;
            if (rc != RespRecord) return rc;
            // Drops the frame's first character, leaving the record's hex text.
            records->push_back(g_.protocol->LastFrame().substr(1));
        }
        // The result after end of file is the close command's response, RespCloseAck on success.
        return Exchange([](InstrumentProtocol& p) { return p.CloseFile(); });
    }
    LinkGlobals& G() { return g_; }
    platform::StdEventLoop& Loop() { return loop_; }

private:
    platform::StdEventLoop loop_;
    platform::TargetId target_;
    LinkGlobals g_;
    bool answered_ = false;
    int code_ = -1;
};

// Two upper-case hex digits for each byte: "\n" becomes "0A".
std::string Hex(const std::string& s) {
    static const char* d = "0123456789ABCDEF";
    std::string o;
    for (unsigned char c : s) {
        o.push_back(d[c >> 4]);
        o.push_back(d[c & 15]);
    }
    return o;
}

class SimTest : public ::testing::Test {
protected:
    // Sets every meter's folder to the same place and creates drive A in it before starting.
    void Start(testsim::SimConfig c) {
        c.folder = dir.Path() + "meter";
        std::filesystem::create_directories(c.folder + "/A");
        std::string error;
        ASSERT_TRUE(sim.Start(c, &error)) << error;
    }
    // Creates drive A itself, so files can be put in place before Start.
    void Put(const std::string& name, const std::string& content) {
        std::filesystem::create_directories(dir.Path() + "meter/A");
        testutil::WriteFile(dir.Path() + "meter/A/" + name, content);
    }
    testutil::TempDir dir;
    testsim::SimProcess sim;
};

#ifdef LUMATRACE_CLI_EXE
// The model word and the printed model can differ: "KESTREL S2" is reported as "KESTREL S".
TEST_F(SimTest, IdentifyEachModel) {
    struct {
        const char* word;
        const char* code;
        const char* model;
    } cases[] = {{"VM-9", "code: 4", "model: VM-9"},
                 {"Vireomatic", "code: 1", "model: Vireomatic"},
                 {"KESTREL S2", "code: 2", "model: KESTREL S"},
                 {"LNM-4QB", "code: 5", "model: LNM-4QB"},
                 {"LN4QB-PT", "code: 6", "model: LN4QB-PT"}};
    for (auto& c : cases) {
        testsim::SimProcess s;
        std::string error;
        testsim::SimConfig cfg;
        cfg.model = c.word;
        cfg.folder = dir.Path();
        cfg.extra = {"--serial", "SN00042", "--version", "2.05"};
        ASSERT_TRUE(s.Start(cfg, &error)) << error;
        std::string out, err;
        int rc = testsim::RunCommand(
            {LUMATRACE_CLI_EXE, "--home", dir.Path() + "home", "--port", s.PtyPath(), "identify"}, &out,
            &err);
        EXPECT_EQ(rc, 0) << c.word << err;
        EXPECT_NE(out.find(std::string(c.code) + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string(c.model) + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("serial: SN00042\n"), std::string::npos) << out;
        EXPECT_NE(out.find("module: MAIN\n"), std::string::npos) << out;
    }
}

TEST_F(SimTest, SilentMeterFailsIdentifyWithExit3) {
    testsim::SimConfig c;
    // With drop=1 the meter never answers.
    c.faults = "drop=1";
    Start(c);
    std::filesystem::create_directories(dir.Path() + "home");
    // A 100 ms time-out and one retry make the failure quick.
    testutil::WriteFile(dir.Path() + "home/Lumatrace.ini", "[Communication]\nTimeout=100\nRetries=1\n");
    std::string out, err;
    int rc = testsim::RunCommand(
        {LUMATRACE_CLI_EXE, "--home", dir.Path() + "home", "--port", sim.PtyPath(), "identify"}, &out, &err);
    EXPECT_EQ(rc, 3);
    EXPECT_NE(err.find("No response from instrument. Make sure unit is powered on and connected, then press "
                       "CONNECT to try again."),
              std::string::npos)
        << err;
}

// The named port does not exist, so success shows that the instrument on the fake USB list was
// picked.
TEST_F(SimTest, FakeUsbInstrumentIsChosenOverTheComPort) {
    testsim::SimConfig c;
    c.model = "Vireomatic";
    c.usbList = dir.File("usb.list");
    Start(c);
    std::string out, err;
    int rc = testsim::RunCommand(
        {LUMATRACE_CLI_EXE, "--home", dir.Path() + "home", "--port", "/dev/no-such-tty", "identify"}, &out,
        &err, {"LUMATRACE_FAKE_USB=" + dir.File("usb.list")});
    EXPECT_EQ(rc, 0) << err;
    EXPECT_NE(out.find("code: 1\n"), std::string::npos) << out;
    // Without the bus the same command cannot open the port.
    out.clear();
    err.clear();
    rc = testsim::RunCommand(
        {LUMATRACE_CLI_EXE, "--home", dir.Path() + "home", "--port", "/dev/no-such-tty", "identify"}, &out,
        &err, {"LUMATRACE_FAKE_USB=" + dir.File("empty.list")});
    // With an empty list nothing replaces the missing port, and the run exits with 3.
    EXPECT_EQ(rc, 3);
    EXPECT_NE(err.find("Error opening port"), std::string::npos) << err;
}
#endif

TEST_F(SimTest, TextAndRecordFilesReadEndToEnd) {
    // The ".rec" file holds its records as hex lines and shows up on the meter as SCAN1.SPC, entry
    // 1 of 2.
    Put("NOTES.TXT", "first line\nsecond line\n\nlast");
    Put("SCAN1.SPC.rec", "0A0B0C\nFFEE\n");
    Start({});
    Host host(sim.PtyPath());
    ASSERT_TRUE(host.Open());
    ASSERT_EQ(host.Exchange([](InstrumentProtocol& p) { return p.RequestIdentity(); }), RespIdentity);
    ASSERT_EQ(host.Exchange([](InstrumentProtocol& p) { return p.RequestFileCount('A'); }), RespFileCount);
    EXPECT_EQ(host.G().protocol->FileCount(), 2);
    ASSERT_EQ(host.Exchange([](InstrumentProtocol& p) { return p.RequestFileEntry('A', 1); }), RespFileEntry);
    EXPECT_EQ(host.G().protocol->Entry().name, "SCAN1.SPC");

    std::vector<std::string> recs;
    ASSERT_EQ(host.ReadFile("NOTES.TXT", &recs), RespCloseAck);
    // Each text line is one record with its newline; the empty line gives "0A" and the
    // unterminated last line has no newline.
    EXPECT_EQ(recs,
              (std::vector<std::string>{Hex("first line\n"), Hex("second line\n"), Hex("\n"), Hex("last")}));
    recs.clear();
    ASSERT_EQ(host.ReadFile("A:SCAN1.SPC", &recs), RespCloseAck);
    // A name with the "A:" drive prefix opens the same kind of file.
    EXPECT_EQ(recs, (std::vector<std::string>{"0A0B0C", "FFEE"}));
    // Names that would leave the drive folder are refused.
    EXPECT_EQ(host.Exchange([](InstrumentProtocol& p) { return p.OpenFile("../meter/A/NOTES.TXT"); }),
              RespNakLimit);
}

TEST_F(SimTest, DownloadedFileReadsBack) {
    Start({});
    Host host(sim.PtyPath());
    ASSERT_TRUE(host.Open());
    ASSERT_EQ(host.Exchange([](InstrumentProtocol& p) {
        return p.CreateFile("NEW.TBL", "03/04/2024", "05:06:07", 32);
    }),
              RespCreateStatus);
    // Status 0 follows a successful create.
    EXPECT_EQ(host.G().protocol->Status(), 0);
    for (const char* r : {"0102", "A0B0"})
        ASSERT_EQ(host.Exchange([&](InstrumentProtocol& p) { return p.WriteRecord(r); }), RespWriteStatus);
    ASSERT_EQ(host.Exchange([](InstrumentProtocol& p) { return p.CloseFile(); }), RespCloseAck);
    ASSERT_EQ(host.Exchange([](InstrumentProtocol& p) { return p.RequestFileEntry('A', 0); }), RespFileEntry);
    const FileEntry& e = host.G().protocol->Entry();
    EXPECT_EQ(e.name, "NEW.TBL");
    EXPECT_EQ(e.year, 2024);
    EXPECT_EQ(e.month, 3);
    EXPECT_EQ(e.second, 7);
    std::vector<std::string> recs;
    ASSERT_EQ(host.ReadFile("NEW.TBL", &recs), RespCloseAck);
    EXPECT_EQ(recs, (std::vector<std::string>{"0102", "A0B0"}));
}

// Bad sums are recovered by asking for the frame again, NAKs by sending a repeatable command
// again; a record command is never sent again (the session starts the file again instead), so
// records are read here through bad sums alone.
TEST_F(SimTest, NakAndChecksumFaultsAreRecovered) {
    std::string content;
    std::vector<std::string> expect;
    for (int i = 0; i < 60; ++i) {
        std::string line = "line " + std::to_string(i) + "\n";
        content += line;
        expect.push_back(Hex(line));
    }
    Put("LONG.TXT", content);
    Put("SHORT.TXT", "x\n");
    testsim::SimConfig c;
    // Bad sums at a rate of 0.15 with seed 7, so the same frames fail on every run.
    c.faults = "sum=0.15";
    c.seed = 7;
    Start(c);
    {
        // Five retries leave room for runs of injected faults.
        Host host(sim.PtyPath(), 30000, 5);  // only the injected faults use up retries
        ASSERT_TRUE(host.Open());
        std::vector<std::string> recs;
        ASSERT_EQ(host.ReadFile("LONG.TXT", &recs), RespCloseAck);
        EXPECT_EQ(recs, expect);
    }
    sim.Stop();
    // The second meter adds NAKs; it is only asked for file entries, which may be sent again.
    c.faults = "nak=0.15,sum=0.15";
    Start(c);
    Host host(sim.PtyPath(), 30000, 5);
    ASSERT_TRUE(host.Open());
    for (int i = 0; i < 40; ++i) {
        // i % 2 switches between entry 0 and entry 1.
        ASSERT_EQ(host.Exchange([&](InstrumentProtocol& p) { return p.RequestFileEntry('A', i % 2); }),
                  RespFileEntry);
        EXPECT_EQ(host.G().protocol->Entry().name, i % 2 ? "SHORT.TXT" : "LONG.TXT");
    }
}

TEST_F(SimTest, SilentMeterGivesNoReply) {
    testsim::SimConfig c;
    c.faults = "drop=1";
    Start(c);
    // 150 ms and 2 retries give three sends; 440 ms leaves 10 ms of slack below 450.
    Host host(sim.PtyPath(), 150, 2);
    ASSERT_TRUE(host.Open());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(host.Exchange([](InstrumentProtocol& p) { return p.RequestIdentity(); }), RespNoReply);
    // Three sends of 150 ms each.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(440));
}

TEST_F(SimTest, ClosingWhileAReadIsPending) {
    Put("A.TXT", "x\n");
    testsim::SimConfig c;
    // delay=400 holds every answer back, so the open below is still waiting when the link is
    // closed.
    c.faults = "delay=400";
    Start(c);
    Host host(sim.PtyPath());
    ASSERT_TRUE(host.Open());
    // Sent directly instead of through Exchange, so nothing waits for the answer.
    ASSERT_EQ(host.G().protocol->OpenFile("A.TXT"), 0);
    // Runs the loop for 50 ms so the command goes out before the close.
    host.Loop().RunUntil([] { return false; }, 50);
    auto t0 = std::chrono::steady_clock::now();
    CloseLink(host.G());
    // Far below the 30 s read time-out that closing must not wait for.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    // The late answer goes nowhere; the loop keeps running.
    host.Loop().RunUntil([] { return false; }, 500);
    // CloseLink clears the channel, so the late answer has nothing to reach.
    EXPECT_FALSE(host.G().channel);
    // And the line opens again.
    EXPECT_TRUE(host.Open());
}

}  // namespace
