// The update run's rules (component file names, image choice, address offset, record lengths,
// boot warnings) and its conversation with a fake flash client on a manual clock: what is sent,
// and what is never sent when the user declines or a file is bad.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/profile.h"
#include "platform/std_event_loop.h"
#include "test_util.h"
#include "unit/link/fake_port.h"
#include "updater/app/update_run.h"

namespace {

using updater::ComponentFileName;
using updater::ImageKind;

flash::SectorSpec Spec(const char* text) {
    return flash::ParseSectorSpec(text);
}

TEST(RunRules, ComponentFileNames) {
    struct Case {
        const char* option;
        const char* available;
        const char* sector;
        bool wifiBoot;
        const char* name;
    } cases[] = {
        {"Main Prog", "2.05", "Lm4", false, "MainProgV205.hex"},
        {"Main Prog", "2.05", "Lm4", true, "MainProgV205.hex"},  // only family 3 has a boot file
        {"VM-9Boot", "1. 02", "B0", false, "VM-9BootV102.hex"},
        {"Kestrel-S2", "1.20", "Tm0", false, "Kestrel-S2V120.s19"},
        {"Tuner", "3.07", "TmA0", false, "TunerV307.s19"},
        {"Front end", "1.00", "T40", false, "FrontendV100.s19"},
        {"S08 Main", "4.10", "S08M2", false, "S08MainV410.s19"},
        {"WiFiMain", "1.20", "WiFi", false, "WiFiMainV120.BIN"},
        {"WiFiMain", "1.20", "WiFi", true, "WiFiBootV120.BIN"},
        {"Net Main Code", "2.00", "Ether", true, "NetBootV200.BIN"},
        {"Ether", "2.00", "Ether", true, "BootV200.BIN"},
        {"X Main", "1.50", "XM3", false, "XMainV150.hex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        EXPECT_EQ(ComponentFileName(c.option, c.available, Spec(c.sector), c.wifiBoot), c.name);
    }
}

TEST(RunRules, ImageChoiceAndRecordLength) {
    struct Case {
        const char* sector;
        ImageKind kind;
    } cases[] = {
        {"B0", ImageKind::Hex},    {"M1", ImageKind::Hex},   {"Lm4", ImageKind::Hex},
        {"Sp4", ImageKind::Hex},   {"St2", ImageKind::Hex},  {"XM0", ImageKind::Hex},
        {"HM1", ImageKind::Hex},   {"TmA0", ImageKind::Mot}, {"Tm0", ImageKind::Mot},
        {"T20", ImageKind::Mot},   {"T30", ImageKind::Mot},  {"T40", ImageKind::Mot},
        {"S08B0", ImageKind::Mot}, {"WiFi", ImageKind::Bin}, {"Ether", ImageKind::Bin},
    };
    for (const Case& c : cases) EXPECT_EQ(updater::ImageKindFor(Spec(c.sector)), c.kind) << c.sector;
    EXPECT_EQ(updater::HexRecordLength(0), 64);
    EXPECT_EQ(updater::HexRecordLength(1), 256);
    EXPECT_EQ(updater::HexRecordLength(4), 64);
    EXPECT_EQ(updater::HexRecordLength(5), 128);
}

TEST(RunRules, AddressOffset) {
    // Page 1 data for a component whose first sector starts at 0x10000: nothing to add.
    EXPECT_EQ(updater::AddressOffset(0x10000, 1), 0u);
    // Page 0 below 64 KiB: the records' own addresses.
    EXPECT_EQ(updater::AddressOffset(0x4000, 0), 0u);
    EXPECT_EQ(updater::AddressOffset(0xFFFF, 0), 0u);
    // Page 0 data for a component higher up is moved there.
    EXPECT_EQ(updater::AddressOffset(0x20000, 0), 0x20000u);
    // Flash that starts high: the page value holds only the low bits of the address.
    EXPECT_EQ(updater::AddressOffset(0x80010000, 1), 0x80000000u);
    EXPECT_EQ(updater::AddressOffset(0x60010000, 1), 0x60000000u);
}

// Where a HEX record lands: the full address's own sector, found among the component's sectors
// when the layout's lookup names none of them ("XB" from sector 2), with and without the offset.
TEST(RunRules, RecordPlacement) {
    struct Case {
        const char* sector;
        int count;
        std::uint32_t offset;
        bool linkedAtReal;
        int page;
        std::uint32_t address;
        bool placed;
        int wantSector;
        std::uint32_t wantOffset;
    } cases[] = {
        {"XB2", 1, 0x2000, true, 2, 0x2000, true, 2, 0x0000},    // linked at 0x22000
        {"XB2", 1, 0x2000, true, 2, 0x2FE0, true, 2, 0x0FE0},    // its header
        {"XB2", 1, 0x2000, true, 2, 0x3000, false, 0, 0},        // past its one sector
        {"XB2", 1, 0x22000, false, 0, 0x0010, true, 2, 0x0010},  // linked from 0
        {"XB3", 2, 0x23000, false, 0, 0x1FF0, true, 4, 0x0FF0},  // second sector, from 0
        {"Lm8", 2, 0, false, 0, 0x9000, true, 8, 0x1000},        // a 32 KiB sector
        {"Lm8", 2, 0, false, 1, 0x0100, true, 9, 0x0100},        // the next one, page 1
        {"Lm8", 2, 0, false, 0, 0x7F00, false, 0, 0},            // below the component
        {"B1", 2, 0, false, 0, 0x2010, true, 1, 0x0010},         // 8 KiB blocks
        {"B1", 2, 0, false, 0, 0x6000, false, 3, 0},             // block 3 is not the component's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sector) + " " + std::to_string(c.page) + ":" + std::to_string(c.address));
        updater::RecordPlace place;
        EXPECT_EQ(updater::PlaceRecord(Spec(c.sector), c.count, c.offset, c.linkedAtReal, c.page, c.address,
                                       &place),
                  c.placed);
        if (!c.placed) continue;
        EXPECT_EQ(place.sector, c.wantSector);
        EXPECT_EQ(place.offset, c.wantOffset);
    }
}

// A record whose escaped form does not fit one frame is cut where the frame is full; each piece
// keeps its own address. A family without a record format cannot send even one byte.
TEST(RunRules, RecordsTooLongForAFrameAreSplit) {
    const std::vector<std::uint8_t> zeros(256, 0x00), plain(256, 0x41);
    auto pieces = updater::SplitRecord(Spec("Lm4"), 4, 0x400, zeros.data(), 256);
    ASSERT_EQ(pieces.size(), 2u);
    // "F" + 8 address digits + 250 bytes sent as two each = 509, the most a frame carries.
    EXPECT_EQ(pieces[0].offset, 0x400u);
    EXPECT_EQ(pieces[0].first, 0);
    EXPECT_EQ(pieces[0].length, 250);
    EXPECT_EQ(pieces[1].offset, 0x400u + 250);
    EXPECT_EQ(pieces[1].first, 250);
    EXPECT_EQ(pieces[1].length, 6);
    pieces = updater::SplitRecord(Spec("Lm4"), 4, 0x400, plain.data(), 256);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].length, 256);
    EXPECT_TRUE(updater::SplitRecord(Spec("WiFi"), 0, 0, plain.data(), 16).empty());
}

TEST(RunRules, BootWarnings) {
    for (const char* s : {"B0", "Lm0", "S08B0", "S08B12"}) EXPECT_TRUE(updater::NeedsBootWarning(s)) << s;
    for (const char* s : {"B1", "Lm4", "Lb0", "M0", "S08M0", "HB0", ""})
        EXPECT_FALSE(updater::NeedsBootWarning(s)) << s;
}

// ---------------------------------------------------------------------------------------------
// The run against a fake client

struct Meter {
    // Family 4 programs its main flash from the boot program.
    std::string mode = "BOOT";
    std::vector<std::string> commands;
    std::string installedName, installedVersion;
};

class FakeFlash : public updater::FlashLink {
public:
    explicit FakeFlash(std::shared_ptr<Meter> m) : m_(std::move(m)) {}
    flash::FlashResult OnChannelCode(int code) override { return static_cast<flash::FlashResult>(code); }
    void RequestIdentity() override { m_->commands.push_back("X"); }
    void SwitchMode(int mode) override {
        m_->commands.push_back(mode ? "S1" : "S0");
        m_->mode = mode ? "BOOT" : "MAIN";
    }
    void Reset(int) override { m_->commands.push_back("Z"); }
    void KeepAlive() override { m_->commands.push_back("."); }
    int ReadHeader(const flash::SectorSpec& s, int length) override {
        m_->commands.push_back("G" + std::to_string(s.firstSector) + "/" + std::to_string(length));
        return 0;
    }
    void ReadModuleVersion(int module) override { m_->commands.push_back("x" + std::to_string(module)); }
    std::string Model() const override { return "VM-9      "; }
    std::string ModeText() const override { return m_->mode; }
    std::string VersionText() const override { return "2.05"; }
    std::string Serial() const override { return "123456"; }
    std::string HardwareText() const override { return "H1.00"; }
    int InstrumentMode() const override { return m_->mode == "BOOT" ? 1 : 0; }
    float HardwareVersion() const override { return 1.0f; }
    unsigned ModuleMask() const override { return 0; }
    std::string InstalledName() const override { return m_->installedName; }
    std::string InstalledVersion() const override { return m_->installedVersion; }
    int Family() const override { return 4; }
    int EraseFlash(const flash::SectorSpec& s, int first, int count) override {
        m_->commands.push_back("E" + std::to_string(first) + "+" + std::to_string(count) + "/" +
                               std::to_string(s.family));
        return 0;
    }
    int ProgramRecord(int sector, std::uint32_t offset, const std::uint8_t*, int length) override {
        char b[64];
        std::snprintf(b, sizeof b, "F%d:%04X:%d", sector, offset, length);
        m_->commands.push_back(b);
        return 0;
    }
    int EndProgramming() override {
        m_->commands.push_back("F");
        return 0;
    }

private:
    std::shared_ptr<Meter> m_;
};

// Intel HEX text: `n` bytes of 0x5A at `address` of page 0, 16-byte records.
std::string Hex(std::uint16_t address, int n) {
    std::string out;
    for (int i = 0; i < n; i += 16) {
        const int len = std::min(16, n - i);
        const unsigned a = address + static_cast<unsigned>(i);
        unsigned sum = static_cast<unsigned>(len) + (a >> 8) + (a & 0xFF);
        char head[16];
        std::snprintf(head, sizeof head, ":%02X%04X00", len, a);
        out += head;
        for (int k = 0; k < len; ++k) {
            out += "5A";
            sum += 0x5A;
        }
        char tail[8];
        std::snprintf(tail, sizeof tail, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        out += tail;
    }
    return out + ":00000001FF\r\n";
}

// The scripted prompter that also reports each box as it opens.
class WatchedPrompter : public platform::ScriptedPrompter {
public:
    using Prompter::Show;
    platform::Answer Show(const platform::Message& m) override {
        if (onShow) onShow(m);
        return ScriptedPrompter::Show(m);
    }
    std::function<void(const platform::Message&)> onShow;
};

class RunTest : public ::testing::Test {
protected:
    RunTest() : loop(platform::StdEventLoop::Clock::Manual), settings(dir.File("Ostravane.ini")) {
        link.portFactory = linktest::FakeFactory(ports);
        link.portOptions.searchUsb = false;
        testutil::WriteFile(settings.Path(), "[Updates]\r\nSource=0\r\n[Communication]\r\nPort=3\r\n");
        // Family 4: no restart on a mode switch, a boot and a main component.
        testutil::WriteFile(dir.File("VM-9.txt"),
                            "MODEL\tVM-9\r\n\r\nSECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\n"
                            "XB0\tBoot Program\tXBoot\t1.10\t2\t0\r\n"
                            "XM4\tMain Program\tXMain\t2.10\t2\t0\r\n"
                            "XM8\tTables\tXTables\t1.10\t1\t0\r\n");
        updater::UpdaterHooks hooks;
        hooks.detectUsb = [] { return false; };
        session = std::make_unique<updater::UpdaterSession>(
            loop, prompter, settings, link,
            [this](comm::LinkChannel&, int, int) { return std::make_unique<FakeFlash>(meter); }, dir.Path(),
            hooks);
        run = std::make_unique<updater::ProgrammingRun>(*session, loop, prompter, dir.Path());
    }

    void ConnectWith(const std::vector<std::pair<const char*, const char*>>& installed) {
        session->Start();
        session->Dispatch(flash::FlashIdentity);
        loop.Advance(1000);
        for (auto [name, version] : installed) {
            meter->installedName = name;
            meter->installedVersion = version;
            session->Dispatch(flash::FlashVersion);
        }
    }

    // Connects with main 2.05 and tables 1.00 installed: rows 1 and 2 ticked.
    void Connect() {
        ConnectWith({{"XBoot", "1.10"}, {"XMain", "2.05"}, {"XTables", "1.00"}});
        ASSERT_EQ(updater::RowLines(*session)[1], "1\tMain Program\tXMain\t2.10\t2.05\tticked");
        ASSERT_EQ(updater::RowLines(*session)[2], "2\tTables\tXTables\t1.10\t1.00\tticked");
        meter->commands.clear();
    }

    testutil::TempDir dir;
    platform::StdEventLoop loop;
    WatchedPrompter prompter;
    platform::Profile settings;
    comm::LinkGlobals link;
    std::shared_ptr<linktest::PortLog> ports = std::make_shared<linktest::PortLog>();
    std::shared_ptr<Meter> meter = std::make_shared<Meter>();
    std::unique_ptr<updater::UpdaterSession> session;
    std::unique_ptr<updater::ProgrammingRun> run;
};

TEST_F(RunTest, TwoRowsOfOneFamilyWithoutModeSwitchThenVerified) {
    testutil::WriteFile(dir.File("XMainV210.hex"), Hex(0x4000, 100));
    testutil::WriteFile(dir.File("XTablesV110.hex"), Hex(0x8000, 64));
    ASSERT_NO_FATAL_FAILURE(Connect());
    session->Update();
    EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{"You are updating from your local drive"}));
    // Main program: two 4 KiB sectors from sector 4; two 64-byte records.
    EXPECT_EQ(meter->commands, (std::vector<std::string>{"E4+2/4"}));
    session->Dispatch(flash::FlashEraseDone);
    session->Dispatch(flash::FlashRecordAck);
    session->Dispatch(flash::FlashRecordAck);
    // Family 4 ends each component with the end-of-programming command.
    EXPECT_EQ(meter->commands, (std::vector<std::string>{"E4+2/4", "F4:0000:64", "F4:0040:36", "F"}));
    session->Dispatch(flash::FlashEndAck);
    EXPECT_EQ(meter->commands.back(), "E8+1/4");
    session->Dispatch(flash::FlashEraseDone);
    session->Dispatch(flash::FlashRecordAck);
    session->Dispatch(flash::FlashEndAck);
    EXPECT_EQ(meter->commands, (std::vector<std::string>{"E4+2/4", "F4:0000:64", "F4:0040:36", "F", "E8+1/4",
                                                         "F8:0000:64", "F", "S0"}));
    // Back in the main program, the dialog reconnects after a rest and reads the new versions.
    session->Dispatch(flash::FlashModeAck);
    EXPECT_EQ(session->Controls().status, "Reconnecting to read the installed versions...");
    loop.Advance(4000);
    EXPECT_EQ(meter->commands.back(), "X");
    session->Dispatch(flash::FlashIdentity);
    loop.Advance(1000);
    for (auto [name, version] :
         {std::pair<const char*, const char*>{"XBoot", "1.10"}, {"XMain", " 2.10"}, {"XTables", " 1.10"}}) {
        meter->installedName = name;
        meter->installedVersion = version;
        session->Dispatch(flash::FlashVersion);
    }
    EXPECT_EQ(run->Outcome(), updater::RunOutcome::Verified);
    EXPECT_EQ(session->Controls().status, "Update complete.");
    EXPECT_EQ(run->Programmed(), (std::vector<int>{1, 2}));
}

TEST_F(RunTest, RowReadingBackOldVersionStaysTickedAndIsNamed) {
    testutil::WriteFile(dir.File("XMainV210.hex"), Hex(0x4000, 64));
    testutil::WriteFile(dir.File("XTablesV110.hex"), Hex(0x8000, 64));
    ASSERT_NO_FATAL_FAILURE(Connect());
    session->Update();
    for (flash::FlashResult code :
         {flash::FlashEraseDone, flash::FlashRecordAck, flash::FlashEndAck, flash::FlashEraseDone,
          flash::FlashRecordAck, flash::FlashEndAck, flash::FlashModeAck})
        session->Dispatch(code);
    loop.Advance(4000);
    session->Dispatch(flash::FlashIdentity);
    loop.Advance(1000);
    prompter.Clear();
    for (auto [name, version] :
         {std::pair<const char*, const char*>{"XBoot", "1.10"}, {"XMain", " 2.10"}, {"XTables", " 1.00"}}) {
        meter->installedName = name;
        meter->installedVersion = version;
        session->Dispatch(flash::FlashVersion);
    }
    EXPECT_EQ(run->Outcome(), updater::RunOutcome::NotVerified);
    EXPECT_EQ(run->Mismatched(), (std::vector<int>{2}));
    EXPECT_EQ(
        prompter.Texts(),
        (std::vector<std::string>{"The instrument does not report the programmed version of these "
                                  "components:\r    Tables: XTables 1.10 programmed, XTables 1.00 "
                                  "installed\rThey are still ticked; press UPDATE to program them again."}));
    EXPECT_EQ(updater::RowLines(*session)[2], "2\tTables\tXTables\t1.10\t 1.00\tticked");
    EXPECT_EQ(session->Controls().status, "Update not confirmed.");
    EXPECT_TRUE(session->Controls().updateEnabled);
}

TEST_F(RunTest, CorruptSecondFileRefusedBeforeAnyErase) {
    testutil::WriteFile(dir.File("XMainV210.hex"), Hex(0x4000, 64));
    testutil::WriteFile(dir.File("XTablesV110.hex"), ":10800000ZZ\r\n");
    ASSERT_NO_FATAL_FAILURE(Connect());
    session->Update();
    EXPECT_TRUE(meter->commands.empty()) << meter->commands.front();
    EXPECT_EQ(run->Outcome(), updater::RunOutcome::FileFailed);
    ASSERT_EQ(prompter.Texts().size(), 2u);
    EXPECT_EQ(prompter.Texts()[1], "Error reading file: " + dir.File("XTablesV110.hex"));
    EXPECT_TRUE(session->Controls().updateEnabled);
    EXPECT_TRUE(session->Controls().connectEnabled);
}

TEST_F(RunTest, DataOutsideTheComponentRefusedBeforeAnyErase) {
    // Tables own sector 8 (0x8000..0x8FFF); a record at 0x9000 would overwrite the next one.
    testutil::WriteFile(dir.File("XMainV210.hex"), Hex(0x4000, 64));
    testutil::WriteFile(dir.File("XTablesV110.hex"), Hex(0x8FF0, 32));
    ASSERT_NO_FATAL_FAILURE(Connect());
    session->Update();
    EXPECT_TRUE(meter->commands.empty());
    EXPECT_EQ(run->Outcome(), updater::RunOutcome::FileFailed);
    EXPECT_EQ(prompter.Texts().back(), "Error reading file: " + dir.File("XTablesV110.hex") +
                                           "\rIt holds data at 0x00009000 outside the flash area of Tables.");
}

TEST_F(RunTest, DecliningTheBootWarningErasesNothing) {
    testutil::WriteFile(dir.File("VM-9.txt"),
                        "MODEL\tVM-9\r\n\r\nSECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\n"
                        "B0\tBoot Program\tXBoot\t1.20\t1\t0\r\n");
    ConnectWith({{"XBoot", "1.10"}});
    ASSERT_EQ(updater::RowLines(*session)[0], "0\tBoot Program\tXBoot\t1.20\t1.10\tticked");
    testutil::WriteFile(dir.File("XBootV120.hex"), Hex(0x0000, 64));
    meter->commands.clear();
    prompter.Clear();
    prompter.Push(platform::Answer::Ok);      // the source question
    prompter.Push(platform::Answer::Cancel);  // the boot warning
    session->Update();
    ASSERT_EQ(prompter.Texts().size(), 2u);
    EXPECT_EQ(prompter.Shown()[1].title, "Warning");
    EXPECT_EQ(prompter.Texts()[1],
              "If the boot segment update does not complete successfully, your instrument must be returned "
              "to the factory for reprogramming. Be sure AC power is applied and do not interrupt this "
              "process. Are you sure you want to continue?");
    EXPECT_TRUE(meter->commands.empty());
    EXPECT_EQ(run->Outcome(), updater::RunOutcome::Refused);
    EXPECT_TRUE(session->Controls().updateEnabled);
    // The history still records the run that was started.
    EXPECT_TRUE(std::filesystem::exists(dir.File("log.txt")));
}

TEST_F(RunTest, UpdateDuringKeepAliveWaitsWithoutAskingAgain) {
    testutil::WriteFile(dir.File("XMainV210.hex"), Hex(0x4000, 64));
    testutil::WriteFile(dir.File("XTablesV110.hex"), Hex(0x8000, 64));
    ASSERT_NO_FATAL_FAILURE(Connect());
    loop.Advance(2000);  // the keep-alive goes out
    ASSERT_EQ(session->State(), updater::DialogState::KeepAliveOutstanding);
    meter->commands.clear();
    session->Update();
    EXPECT_EQ(session->Controls().status, "Please wait...");
    EXPECT_TRUE(meter->commands.empty());
    loop.Advance(200);  // still outstanding: asks again 200 ms later
    EXPECT_TRUE(meter->commands.empty());
    session->Dispatch(flash::FlashKeepAliveAnswered);
    loop.Advance(200);
    EXPECT_EQ(meter->commands, (std::vector<std::string>{"E4+2/4"}));
    EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{"You are updating from your local drive"}));
}

TEST_F(RunTest, NothingTicked) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    session->CheckClicked(1, false);
    session->CheckClicked(2, false);
    session->Update();
    EXPECT_EQ(prompter.Texts(),
              (std::vector<std::string>{"You must first select some components to update."}));
    EXPECT_EQ(run->Outcome(), updater::RunOutcome::Refused);
    EXPECT_FALSE(std::filesystem::exists(dir.File("log.txt")));
}

// UPDATE pressed while the port is closed is pressed again once the identity is in, as work put
// off on the loop: a component download refused there is reported after that work has returned,
// the run already ended, not from inside it.
TEST_F(RunTest, RefusedComponentDownloadIsReportedAfterTheDeferredUpdate) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    session->Exit();  // the port is closed
    session->OverrideSource(updater::WebSite, "http://updates.invalid/");
    session->Update();
    ASSERT_EQ(session->State(), updater::DialogState::UpdateNeedsIdentity);
    std::vector<updater::RunOutcome> outcomeAtBox;
    prompter.onShow = [&](const platform::Message&) { outcomeAtBox.push_back(run->Outcome()); };
    session->Dispatch(flash::FlashIdentity);
    loop.ProcessPending();
    EXPECT_EQ(
        prompter.Texts(),
        (std::vector<std::string>{
            "Updates are fetched over https only: http://updates.invalid/VM-9/XMainV210.hex is refused. A "
            "local mirror that offers plain http is allowed by naming its host in "
            "\"Updates\"/\"HttpMirrorHost\"."}));
    EXPECT_EQ(outcomeAtBox, (std::vector<updater::RunOutcome>{updater::RunOutcome::FileFailed}));
    EXPECT_EQ(std::count(meter->commands.begin(), meter->commands.end(), "E4+2/4"), 0);
}

}  // namespace
