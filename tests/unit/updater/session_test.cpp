// The updater dialog's logic on the std event loop with a manual clock, a scripted prompter and
// a fake flash client: connecting, rows and their ticks, keep-alive, the port scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/profile.h"
#include "platform/std_event_loop.h"
#include "test_util.h"
#include "unit/link/fake_port.h"
#include "updater/app/update_session.h"

namespace {

using updater::UpdaterSession;

// What the fake meter answers and what the session asked of it.
struct Meter {
    // The model comes padded with trailing spaces, yet the tests expect Controls().model to read
    // "VM-9" and the description to be found as VM-9B.txt, so the session works from the trimmed
    // text.
    std::string model = "VM-9      ";
    // InstrumentMode below maps "MAIN" to 0, "BOOT" to 1 and any other text to 2; tests switch
    // this between "MAIN" and "BOOT".
    std::string mode = "MAIN";
    std::string version = "2.05a";
    std::string serial = "123456";
    std::string hardware = "H5.01";
    float hardwareVersion = 5.01f;
    // In LinkedMainRowsAndDroppedNetworkRows a mask of 1 means Wi-Fi is fitted and Ethernet is
    // not: the Wi-Fi row is read with "x4" and the Ethernet row is hidden.
    unsigned moduleMask = 1;
    int family = 0;
    // Every command the session sent, in order: "X" identity, "S0"/"S1" mode switch, "Z" reset,
    // "." keep-alive, "G<first sector>/<length>" header read and "x<module>" module version read.
    std::vector<std::string> commands;
    // The answer to the next installed-version request; ConnectAndRead sets both fields before
    // each dispatch.
    std::string installedName, installedVersion;
    bool versionUnknown = false;
};

// Flash link that logs each command into the shared Meter and answers each query from it; it never
// replies by itself, so each test drives progress by dispatching results by hand.
class FakeFlash : public updater::FlashLink {
public:
    // Each session link the factory builds gets the same Meter, so a test can change the meter's
    // answers after the session has made its link.
    explicit FakeFlash(std::shared_ptr<Meter> m) : m_(std::move(m)) {}
    // The raw channel code is cast to a FlashResult unchanged, so a kChannelMessage posted with
    // flash::FlashIdentity as its code is read back as that result.
    flash::FlashResult OnChannelCode(int code) override { return static_cast<flash::FlashResult>(code); }
    void RequestIdentity() override { m_->commands.push_back("X"); }
    void SwitchMode(int mode) override { m_->commands.push_back(mode ? "S1" : "S0"); }
    void Reset(int) override { m_->commands.push_back("Z"); }
    void KeepAlive() override { m_->commands.push_back("."); }
    // Families 3 and above 5 are refused with -1 and log nothing. Any other family logs the sector
    // and length, e.g. "M1 … length 6" becomes "G1/6".
    int ReadHeader(const flash::SectorSpec& s, int length) override {
        if (s.family == 3 || s.family > 5) return -1;
        m_->commands.push_back("G" + std::to_string(s.firstSector) + "/" + std::to_string(length));
        return 0;
    }
    // Tuner rows ("Tm0") are read this way rather than by header, logging "x0".
    void ReadModuleVersion(int module) override { m_->commands.push_back("x" + std::to_string(module)); }
    std::string Model() const override { return m_->model; }
    std::string ModeText() const override { return m_->mode; }
    std::string VersionText() const override { return m_->version; }
    std::string Serial() const override { return m_->serial; }
    std::string HardwareText() const override { return m_->hardware; }
    // Answers 0 for "MAIN", 1 for "BOOT" and 2 for anything else.
    int InstrumentMode() const override { return m_->mode == "MAIN" ? 0 : m_->mode == "BOOT" ? 1 : 2; }
    float HardwareVersion() const override { return m_->hardwareVersion; }
    unsigned ModuleMask() const override { return m_->moduleMask; }
    std::string InstalledName() const override { return m_->installedName; }
    std::string InstalledVersion() const override { return m_->installedVersion; }
    bool InstalledVersionUnknown() const override { return m_->versionUnknown; }
    int Family() const override { return m_->family; }

private:
    std::shared_ptr<Meter> m_;
};

// Fixture giving each test a manual-clock loop, so timers fire only on Advance or RunUntil, and a
// fake port factory that logs opens. It also supplies a settings file in a temporary directory
// that doubles as the session's working directory.
class SessionTest : public ::testing::Test {
protected:
    // dir is declared before settings, so it is already built when settings takes its path from
    // it.
    SessionTest() : loop(platform::StdEventLoop::Clock::Manual), settings(dir.File("Ostravane.ini")) {
        // Ports come from the fake factory, so ports->opens and ports->lastPort show what the
        // session opened. USB search is off because USB presence comes through hooks.detectUsb
        // instead.
        link.portFactory = linktest::FakeFactory(ports);
        link.portOptions.searchUsb = false;
    }

    // Writes the settings before building the session so the session reads them; each call
    // replaces any earlier session.
    void Make(const std::string& ini) {
        testutil::WriteFile(settings.Path(), ini);
        updater::UpdaterHooks hooks;
        // Reads the fixture's flag when called, so a test sets usb before Start.
        hooks.detectUsb = [this] { return usb; };
        session = std::make_unique<UpdaterSession>(
            loop, prompter, settings, link,
            [this](comm::LinkChannel&, int, int) { return std::make_unique<FakeFlash>(meter); }, dir.Path(),
            hooks);
    }

    // Start-up up to the identity and the rows read from the local description; answers each
    // installed-version request from `installed` (name, version; a "" name with version "ACK"
    // answers with a bare acknowledgement).
    void ConnectAndRead(const std::vector<std::pair<std::string, std::string>>& installed) {
        // Start opens the port and sends "X"; the session then waits in Connecting until an
        // identity result is dispatched.
        session->Start();
        ASSERT_EQ(session->State(), updater::DialogState::Connecting);
        // The identity moves the session on to reading installed versions; the failure message
        // shows how many prompts appeared instead.
        session->Dispatch(flash::FlashIdentity);
        ASSERT_EQ(session->State(), updater::DialogState::ReadingInstalled) << prompter.Texts().size();
        // The first installed-version request goes out only after one second; the test at the end
        // confirms "G1/6" is sent after Advance(1000).
        loop.Advance(1000);
        for (const auto& [name, version] : installed) {
            // Stops once the session leaves ReadingInstalled, so extra answers are unused and an
            // empty list just leaves the session reading.
            if (session->State() != updater::DialogState::ReadingInstalled) break;
            meter->installedName = name;
            meter->installedVersion = version;
            // "ACK" stands for a bare acknowledgement; every other version, including "?", is a
            // version answer.
            session->Dispatch(version == "ACK" ? flash::FlashModuleAcked : flash::FlashVersion);
        }
    }

    // Writes the local description the session reads for model VM-9: a model line, a blank line, a
    // tab-separated header, then the given rows. Rows must end in "\r\n" like the header.
    void Description(const std::string& rows) {
        testutil::WriteFile(
            dir.File("VM-9B.txt"),
            "MODEL\tVM-9\r\n\r\nSECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\n" + rows);
    }

    testutil::TempDir dir;
    platform::StdEventLoop loop;
    // Records each message shown and returns answers queued with Push.
    platform::ScriptedPrompter prompter;
    platform::Profile settings;
    comm::LinkGlobals link;
    std::shared_ptr<linktest::PortLog> ports = std::make_shared<linktest::PortLog>();
    // Shared with every FakeFlash the session creates.
    std::shared_ptr<Meter> meter = std::make_shared<Meter>();
    bool usb = false;
    // Declared last so it is destroyed first, before the loop, prompter, settings and link it was
    // given.
    std::unique_ptr<UpdaterSession> session;
};

// Source=0 reads the description from the working directory rather than a web source; Port=3
// appears as "Com 3" in the port chooser.
const char* const kLocal = "[Updates]\r\nSource=0\r\n[Communication]\r\nPort=3\r\n";

TEST_F(SessionTest, RowsComparedAndTicked) {
    // Ten description rows give eight displayed rows: the two "Tm0" rows and the two "Lm4" rows
    // each become one row with an option list and one version read.
    Description(
        "B0\tBoot Program\tVM-9Boot\t1.02\t1\t0\r\n"
        "M1\tMain Program\tVM-9Main\t2.10\t6\t0\r\n"
        "M7\tSerial block\t[Serial#]\t1.00\t1\t0\r\n"
        "St2\tField guide\t*Guide\t1.50\t4\t0\r\n"
        "St6\tPostal codes\t*Zip\t3.00\t4\t0\r\n"
        "Sp1\tVireo table\tVireo-T\t1.00\t2\t0\r\n"
        "Tm0\tTuner code\tZarav-Ira\t1.00\t4\t0\r\n"
        "Tm0\tTuner code\tKestrel-S2\t1.20\t4\t0\r\n"
        "Lm4\tOptions\tAlpha\t1.00\t2\t0\r\n"
        "Lm4\tOptions\tBeta\t1.10\t3\t0\r\n");
    Make(kLocal);
    // One answer per read, in row order. "MyGuide " is shown trimmed, the empty name for "*Zip"
    // shows "Zip", and "Gamma" matches no "Lm4" option.
    ConnectAndRead({{"VM-9Boot", "1.02"},
                    {"VM-9Main", "2.05"},
                    {"123456", "1.00"},
                    {"MyGuide ", "1.40"},
                    {"", "3.00"},
                    {"Vireomatic", "1.00"},
                    {"Kestrel-S2", "1.20"},
                    {"Gamma", "1.00"}});
    // Each sector code's digits become the first sector and the LENGTH column the length, e.g.
    // "St6 … 4" gives "G6/4". The tuner row is read by module instead ("x0").
    EXPECT_EQ(meter->commands,
              (std::vector<std::string>{"X", "G0/1", "G1/6", "G7/1", "G2/4", "G6/4", "G1/2", "x0", "G4/2"}));
    EXPECT_EQ(session->State(), updater::DialogState::Idle);
    // An installed option missing from the description is reported, and the row falls back to its
    // first option, Alpha.
    EXPECT_EQ(prompter.Texts(),
              (std::vector<std::string>{
                  "Previous selection no longer available. (Options=Gamma) You must select a new option."}));
    // Columns are row index, component, identifier, available version, installed version and tick
    // state. A boot row with equal versions is disabled, while rows 2, 4 and 7 stay ticked even
    // with equal versions.
    EXPECT_EQ(updater::RowLines(*session), (std::vector<std::string>{
                                               "0\tBoot Program\tVM-9Boot\t1.02\t1.02\tdisabled",
                                               "1\tMain Program\tVM-9Main\t2.10\t2.05\tticked",
                                               "2\tSerial block\t123456\t1.00\t1.00\tticked",
                                               "3\tField guide\tMyGuide\t1.50\t1.40\tticked",
                                               "4\tPostal codes\tZip\t3.00\t3.00\tticked",
                                               "5\tVireo table\tVireo-T\t1.00\t1.00\tunticked",
                                               "6\tTuner code\tKestrel-S2\t1.20\t1.20\tunticked",
                                               "7\tOptions\tAlpha\t1.00\t1.00\tticked",
                                           }));
    const auto& c = session->Controls();
    EXPECT_TRUE(c.updateEnabled);
    EXPECT_EQ(c.status, "Click UPDATE to continue.");
    EXPECT_EQ(c.model, "VM-9");
    // From Port=3 in kLocal.
    EXPECT_EQ(c.portChoice, "Com 3");
    EXPECT_FALSE(c.rows[6].optionListVisible);  // kind 6 follows the fitted tuner
    EXPECT_TRUE(c.rows[7].optionListVisible);

    // The tenth-row path: changing an option updates AVAILABLE and the tick.
    session->OptionChanged(7, 1);
    // Picking option 1 of row 7 switches it to Beta 1.10; the installed version stays 1.00 and the
    // row stays ticked.
    EXPECT_EQ(updater::RowLines(*session)[7], "7\tOptions\tBeta\t1.10\t1.00\tticked");
}

// With BootOverride=1 a boot row whose versions match is unticked rather than disabled, so the
// user can tick it; UPDATE follows whether any row is ticked.
TEST_F(SessionTest, BootOverrideLetsTheCurrentBootRowBeTicked) {
    Description("B0\tBoot Program\tVM-9Boot\t1.02\t1\t0\r\nM1\tMain Program\tVM-9Main\t2.10\t6\t0\r\n");
    Make("[Updates]\r\nSource=0\r\nBootOverride=1\r\n");
    ConnectAndRead({{"VM-9Boot", "1.02"}, {"VM-9Main", "2.10"}});
    EXPECT_EQ(updater::RowLines(*session),
              (std::vector<std::string>{"0\tBoot Program\tVM-9Boot\t1.02\t1.02\tunticked",
                                        "1\tMain Program\tVM-9Main\t2.10\t2.10\tunticked"}));
    EXPECT_FALSE(session->Controls().updateEnabled);
    EXPECT_EQ(session->Controls().status, "All components are up to date.");
    // Ticking the only ticked row is what enables UPDATE and changes the status line.
    session->CheckClicked(0, true);
    EXPECT_TRUE(session->Controls().updateEnabled);
    EXPECT_EQ(session->Controls().status, "Click UPDATE to continue.");
}

TEST_F(SessionTest, TunerRules) {
    const std::string tuner =
        "Tm0\tTuner code\tZarav-Ira\t1.00\t4\t0\r\nTm0\tTuner code\tKestrel-S2\t1.20\t4\t0\r\n";
    const std::string main = "M1\tMain Program\tVM-9Main\t2.10\t6\t0\r\n";
    {
        SCOPED_TRACE("missing tuner on a middle row");
        // A third row follows the tuner so that the tuner row is not the last one.
        Description(main + tuner + main.substr(0, 3) + "\tOther\tO\t1.00\t1\t0\r\n");
        Make(kLocal);
        // An installed name of "Error" tells the session the tuner module did not answer.
        ConnectAndRead({{"VM-9Main", "2.10"}, {"Error", "0.00"}, {"O", "1.00"}});
        EXPECT_EQ(prompter.Texts(),
                  (std::vector<std::string>{
                      "Tuner module not installed or not functioning.  Cannot update tuner."}));
        // On a middle row the tuner row stays, disabled with "Not installed", and its option list
        // cannot be used.
        EXPECT_EQ(updater::RowLines(*session)[1], "1\tTuner code\tNot installed\tN/A\tN/A\tdisabled");
        EXPECT_FALSE(session->Controls().rows[1].optionListEnabled);
    }
    // Each scope rebuilds the session through Make, and clearing the prompter keeps its checks to
    // its own prompts.
    prompter.Clear();
    {
        SCOPED_TRACE("missing tuner on the last row");
        Description(main + tuner);
        Make(kLocal);
        // On the last row the missing tuner is dropped with no prompt, leaving one component and a
        // hidden second row.
        ConnectAndRead({{"VM-9Main", "2.10"}, {"Error", "0.00"}});
        EXPECT_TRUE(prompter.Texts().empty());
        EXPECT_EQ(session->ComponentCount(), 1);
        EXPECT_EQ(updater::RowLines(*session).size(), 1u);
        EXPECT_FALSE(session->Controls().rows[1].visible);
    }
    prompter.Clear();
    {
        SCOPED_TRACE("tuner checksum error on a VM-9");
        Description(main + tuner);
        Make(kLocal);
        // A "Checksum" name asks the user to pick the tuner program; the row opens its option
        // list, takes the first option and is ticked against installed version 0.00.
        ConnectAndRead({{"VM-9Main", "2.10"}, {"Checksum", "0.00"}});
        EXPECT_EQ(prompter.Texts(),
                  (std::vector<std::string>{
                      "Tuner program invalid, update needed.\rSelect the program corresponding "
                      "to the installed tuner module.\r\r    Air main = Zarav-Ira\r    S2 main = "
                      "Kestrel-S2\r    ACM Main = TSAT-ACM"}));
        const auto& r = session->Controls().rows[1];
        EXPECT_TRUE(r.optionListVisible);
        EXPECT_TRUE(r.optionListEnabled);
        EXPECT_EQ(updater::RowLines(*session)[1], "1\tTuner code\tZarav-Ira\t1.00\t0.00\tticked");
    }
}

TEST_F(SessionTest, LinkedMainRowsAndDroppedNetworkRows) {
    Description(
        "B0\tBoot Program\tVM-9Boot\t1.02\t1\t0\r\n"
        "M1\tMain Program\tVM-9Main2\t2.10\t6\t0\r\n"
        "M2\tMain Program 2\tVM-9Main\t2.10\t6\t0\r\n"
        "WiFi\tWi-Fi\tWiFiMain\t1.20\t0\t0\r\n"
        "Ether\tEthernet\tEthMain\t1.00\t0\t0\r\n"
        "St1\tField guide\tGuide\t1.00\t1\t0\r\n");
    // Four answers cover Boot, both main rows and Wi-Fi; the expected commands and rows end there,
    // with no Ethernet or Field guide row.
    meter->moduleMask = 1;  // Wi-Fi fitted, no Ethernet
    Make(kLocal);
    ConnectAndRead({{"VM-9Boot", "1.00"}, {"VM-9Main2", "2.00"}, {"VM-9Main", "2.00"}, {"WiFiMain", "1.00"}});
    // The Wi-Fi row is read by module number ("x4") rather than by a header.
    EXPECT_EQ(meter->commands, (std::vector<std::string>{"X", "G0/1", "G1/6", "G2/6", "x4"}));
    EXPECT_EQ(
        updater::RowLines(*session),
        (std::vector<std::string>{
            "0\tBoot Program\tVM-9Boot\t1.02\t1.00\tticked", "1\tMain Program\tVM-9Main2\t2.10\t2.00\tticked",
            "2\tMain Program 2\tVM-9Main\t2.10\t2.00\tticked", "3\tWi-Fi\tWiFiMain\t1.20\t1.00\tticked"}));
    EXPECT_FALSE(session->Controls().rows[4].visible);
    // The two main program rows are linked: unticking one unticks the other, ticking the second
    // ticks the first, and the Wi-Fi row does not affect them.
    session->CheckClicked(1, false);
    EXPECT_FALSE(session->Controls().rows[2].checked);
    session->CheckClicked(2, true);
    EXPECT_TRUE(session->Controls().rows[1].checked);
    session->CheckClicked(3, false);
    EXPECT_TRUE(session->Controls().rows[1].checked);
}

TEST_F(SessionTest, NewerProgramAnnouncedClosesTheDialog) {
    // The "PC" row carries the version of this program: "2.40" is not announced as newer, "2.41"
    // is.
    for (const char* pc : {"2.40", "2.41"}) {
        SCOPED_TRACE(pc);
        prompter.Clear();
        bool closed = false;
        Description(std::string("PC\t\t\t") + pc + "\t\t\r\nM1\tMain Program\tVM-9Main\t2.10\t6\t0\r\n");
        // Written by hand rather than through Make because this session needs a close hook.
        testutil::WriteFile(settings.Path(), "[Updates]\r\nSource=0\r\nProgramUrl=http://get.local/\r\n");
        updater::UpdaterHooks hooks;
        hooks.close = [&] { closed = true; };
        session = std::make_unique<UpdaterSession>(
            loop, prompter, settings, link,
            [this](comm::LinkChannel&, int, int) { return std::make_unique<FakeFlash>(meter); }, dir.Path(),
            hooks);
        session->Start();
        session->Dispatch(flash::FlashIdentity);
        const bool newer = std::string(pc) == "2.41";
        // The close hook is called and Closed() becomes true only for the newer version, right
        // after the identity; otherwise reading continues.
        EXPECT_EQ(closed, newer);
        EXPECT_EQ(session->Closed(), newer);
        if (newer)
            EXPECT_EQ(prompter.Texts(),
                      (std::vector<std::string>{
                          "A newer version of this program is now available. \rDownload and install "
                          "the new program from our web site. \r\r(http://get.local/)"}));
        else
            EXPECT_EQ(session->State(), updater::DialogState::ReadingInstalled);
    }
}

TEST_F(SessionTest, FourFailedConnectsShowTheErrorOnce) {
    Make("[Updates]\r\nSource=0\r\n[Communication]\r\nPort=2\r\n");
    session->Start();
    // Each round waits out the connect timeout, then the rest period. The counter in the status
    // runs 1, 2, 3, 0 and then 1 again on the fifth attempt, i.e. attempt % 4.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_EQ(session->State(), updater::DialogState::Connecting);
        loop.Advance(2000);  // no identity within "ConnectRetryTime"
        // The error box appears once, on the fourth failure, and is not shown again on the fifth.
        EXPECT_EQ(prompter.Shown().size(), attempt < 4 ? 0u : 1u);
        EXPECT_EQ(session->State(), updater::DialogState::PortResting);
        EXPECT_EQ(session->Controls().status,
                  "Reconnecting (" + std::to_string(attempt == 5 ? 1 : attempt % 4) + ")");
        // After the rest the session reopens the port and returns to Connecting for the next
        // round.
        loop.Advance(6000);  // "PortCloseTime"
    }
    EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{
                                    "Cannot communicate with device.\rRecommended actions:\r1) Check "
                                    "connections\r2) Try setting com port to auto.\r3) Unplug USB cord and "
                                    "reconnect.\r4) Cycle power on device."}));
    EXPECT_EQ(prompter.Shown()[0].title, "Error");
    // Five rounds of Advance(6000) each reopen the port, on top of the open made by Start.
    EXPECT_EQ(ports->opens, 6);  // the first attempt and five reconnections
}

TEST_F(SessionTest, KeepAliveNakKeepsTheLinkAndSilenceReconnects) {
    Description("M1\tMain Program\tVM-9Main\t2.10\t6\t0\r\n");
    Make(kLocal);
    ConnectAndRead({{"VM-9Main", "2.00"}});
    ASSERT_EQ(session->State(), updater::DialogState::Idle);
    meter->commands.clear();
    // Two idle seconds send a keep-alive and wait for its answer.
    loop.Advance(2000);
    EXPECT_EQ(session->State(), updater::DialogState::KeepAliveOutstanding);
    session->Dispatch(flash::FlashKeepAliveAnswered);  // an ACK or a NAK
    EXPECT_EQ(session->State(), updater::DialogState::Idle);
    EXPECT_EQ(session->Controls().model, "VM-9");
    // Once answered, the next idle period sends another keep-alive, so two "." are logged.
    loop.Advance(2000);
    EXPECT_EQ(meter->commands, (std::vector<std::string>{".", "."}));
    // A lost keep-alive drops the connection: the model is cleared, the port rests, and after 6000
    // ms the identity is requested again with no error box.
    session->Dispatch(flash::FlashKeepAliveLost);
    EXPECT_EQ(session->State(), updater::DialogState::PortResting);
    EXPECT_EQ(session->Controls().model, "");
    EXPECT_EQ(session->Controls().status, "Reconnecting (0)");
    loop.Advance(6000);
    EXPECT_EQ(session->State(), updater::DialogState::Connecting);
    EXPECT_EQ(meter->commands.back(), "X");
    EXPECT_TRUE(prompter.Shown().empty());
}

TEST_F(SessionTest, NakWhileReadingInBootModeWarns) {
    Description("M1\tMain Program\tVM-9Main\t2.10\t6\t0\r\n");
    // ConnectAndRead({}) leaves the session reading installed versions, where a NAK is handled
    // according to the meter's mode. Make rebuilds the session each round.
    for (const char* mode : {"BOOT", "MAIN"}) {
        SCOPED_TRACE(mode);
        prompter.Clear();
        meter->mode = mode;
        Make(kLocal);
        ConnectAndRead({});
        session->Dispatch(flash::FlashNak);
        ASSERT_EQ(prompter.Shown().size(), 1u);
        if (std::string(mode) == "BOOT") {
            EXPECT_EQ(prompter.Shown()[0].title, "Warning");
            EXPECT_EQ(prompter.Shown()[0].text,
                      "Cannot gather installed versions while instrument is in boot mode. If this is the "
                      "first time "
                      "you have received this message, try powering unit off and back on then reconnecting. "
                      "Otherwise the main flash may be corrupt, try setting the check mark for the main "
                      "program and "
                      "click UPDATE.");
        } else {
            EXPECT_EQ(prompter.Shown()[0].title, "Error");
            EXPECT_EQ(prompter.Shown()[0].text, "NAK received from device.");
        }
    }
}

// Update run that does nothing except count scan hits. The scan compares each answering meter
// against its expected model, and its expected mode 1 is what FakeFlash reports for "BOOT".
class ScanRun : public updater::UpdateRun {
public:
    void Start() override {}
    void OnResult(flash::FlashResult) override {}
    void OnTimer() override {}
    void OnComponentFetched() override {}
    void OnScanFound() override { ++found; }
    std::string ExpectedModel() const override { return "VM-9"; }
    int ExpectedMode() const override { return 1; }
    int found = 0;
};

TEST_F(SessionTest, PortScanSkipsAMeterOfAnotherModel) {
    Description("M1\tMain Program\tVM-9Main\t2.10\t6\t0\r\n");
    Make(kLocal);
    ConnectAndRead({{"VM-9Main", "2.00"}});
    ScanRun run;
    session->SetRun(&run);
    // The meter stopped answering while a component was being prepared.
    session->SetState(updater::DialogState::Preparing);
    session->Dispatch(flash::FlashNoReply);
    EXPECT_EQ(session->State(), updater::DialogState::ScanWaiting);
    // 4000 ms after the lost answer the scan starts at port 1.
    loop.Advance(4000);
    EXPECT_EQ(session->State(), updater::DialogState::Scanning);
    EXPECT_EQ(ports->lastPort, 1);
    EXPECT_EQ(session->Controls().portChoice, "Com 1");
    meter->model = "KestrelS2 ";
    meter->mode = "BOOT";
    // A meter of another model on port 1 makes the scan move on to port 2 without telling the run.
    session->Dispatch(flash::FlashIdentity);
    EXPECT_EQ(ports->lastPort, 2);
    EXPECT_EQ(run.found, 0);
    meter->model = "VM-9      ";
    // The right model ends the scan, tells the run once and puts the session back in Preparing.
    session->Dispatch(flash::FlashIdentity);
    EXPECT_EQ(run.found, 1);
    EXPECT_EQ(session->State(), updater::DialogState::Preparing);
    EXPECT_TRUE(prompter.Shown().empty());
}

TEST_F(SessionTest, ChoosingAPortWritesItAndReconnects) {
    Description("M1\tMain Program\tVM-9Main\t2.10\t6\t0\r\n");
    Make(kLocal);
    ConnectAndRead({{"VM-9Main", "2.00"}});
    // The choice takes effect only when pending work runs: the port is written to the settings and
    // the session reconnects on it.
    session->ChoosePort("Com 3");
    loop.ProcessPending();
    EXPECT_EQ(session->State(), updater::DialogState::Connecting);
    EXPECT_EQ(ports->lastPort, 3);
    EXPECT_EQ(settings.GetInt("Communication", "Port", -1), 3);
    // "Auto" stores port 0, and the next open is on port 1.
    session->ChoosePort("Auto");
    loop.ProcessPending();
    EXPECT_EQ(settings.GetInt("Communication", "Port", -1), 0);
    EXPECT_EQ(ports->lastPort, 1);
}

TEST_F(SessionTest, UsbInstrumentDisablesThePortChooser) {
    // detectUsb now reports a USB instrument, so the port chooser is disabled.
    usb = true;
    Make(kLocal);
    session->Start();
    EXPECT_EQ(session->Controls().usbText, "USB Communication");
    EXPECT_FALSE(session->Controls().portChooserEnabled);
}

TEST_F(SessionTest, MessageFilesFromAWebSource) {
    // A file:// mirror stands in for the web site.
    testutil::TempDir site;
    // The web source keeps each model's files under a directory named after the model.
    std::filesystem::create_directories(site.Path() + "VM-9");
    testutil::WriteFile(
        site.Path() + "VM-9/VM-9B.txt",
        "MODEL\tVM-9\r\n\r\nSECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\nMSG\t\t\t4\t\t\r\n"
        "M1\tMain Program\tVM-9Main\t2.10\t6\t0\r\n");
    testutil::WriteFile(site.Path() + "VM-9/msg003.txt", "Third notice\r\nsecond line\r\n");
    testutil::WriteFile(site.Path() + "VM-9/msg004.txt", "Fourth notice\n");
    testutil::WriteFile(site.Path() + "VM-9/msg002.txt", "already shown\n");
    Make("[Updates]\r\nSource=1\r\nMsg=2\r\nURL=file://" + site.Path() + "\r\n");
    session->Start();
    session->Dispatch(flash::FlashIdentity);
    // Source=1 fetches the description from URL before reading versions.
    ASSERT_EQ(session->State(), updater::DialogState::FetchingFile);
    ASSERT_TRUE(
        loop.RunUntil([&] { return session->State() == updater::DialogState::ReadingInstalled; }, 60000));
    // The downloaded description replaces the copy in the working directory.
    EXPECT_EQ(testutil::ReadFile(dir.File("VM-9B.txt")), testutil::ReadFile(site.Path() + "VM-9/VM-9B.txt"));
    loop.Advance(1000);
    meter->installedName = "VM-9Main";
    meter->installedVersion = "2.00";
    session->Dispatch(flash::FlashVersion);
    // Notices found by a download's handler are shown once it has returned.
    ASSERT_TRUE(loop.RunUntil(
        [&] { return session->State() == updater::DialogState::Idle && !session->QuestionPending(); },
        60000));
    // Each notice is shown with its line breaks as "\n" and its final newline dropped, and Msg is
    // advanced to the last one shown.
    EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{"Third notice\nsecond line", "Fourth notice"}));
    EXPECT_EQ(prompter.Shown()[0].title, "Notice");
    EXPECT_EQ(settings.GetInt("Updates", "Msg", 0), 4);
    EXPECT_EQ(updater::RowLines(*session),
              (std::vector<std::string>{"0\tMain Program\tVM-9Main\t2.10\t2.00\tticked"}));
}

TEST_F(SessionTest, FailedDescriptionDownloadKeepsTheLocalCopy) {
    testutil::TempDir site;
    testutil::WriteFile(dir.File("VM-9B.txt"), "old copy");
    // Source=2 takes its site from BETA. The site has no model directory, so the description
    // download fails.
    Make("[Updates]\r\nSource=2\r\nBETA=file://" + site.Path() + "\r\n");
    session->Start();
    session->Dispatch(flash::FlashIdentity);
    ASSERT_TRUE(loop.RunUntil([&] { return !prompter.Shown().empty(); }, 60000));
    EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{"Access to internet site failed.  Check internet "
                                                          "connection and/or try again later."}));
    // The failed download leaves the earlier local description in place and leaves no Temp.txt
    // behind.
    EXPECT_EQ(testutil::ReadFile(dir.File("VM-9B.txt")), "old copy");
    EXPECT_FALSE(std::filesystem::exists(dir.File("Temp.txt")));
    EXPECT_EQ(session->Controls().status, "Error obtaining update information.");
}

TEST_F(SessionTest, UnsafeModelNameIsNeverAPath) {
    // A model text made of path parts gives the prompt for a missing description and no
    // components.
    meter->model = "../../x";
    Make("[Updates]\r\nSource=0\r\n");
    session->Start();
    session->Dispatch(flash::FlashIdentity);
    EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{"Cannot find model description file."}));
    EXPECT_EQ(session->ComponentCount(), 0);
}

}  // namespace

namespace {

TEST_F(SessionTest, NewerPictureIsFetchedFromAWebSourceOnce) {
    testutil::TempDir site;
    std::filesystem::create_directories(site.Path() + "VM-9");
    testutil::WriteFile(
        site.Path() + "VM-9/VM-9B.txt",
        "MODEL\tVM-9\r\n\r\nSECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\nBMP\t\t\t3\t\t\r\n"
        "M1\tMain Program\tVM-9Main\t2.10\t6\t0\r\n");
    testutil::WriteFile(site.Path() + "VM-9/VM-9.bmp", "BM picture");
    // The stored picture version for VM-9 is 2 and the "BMP" row announces 3, so the picture is
    // downloaded.
    Make("[Updates]\r\nURL=file://" + site.Path() + "\r\n[Pictures]\r\nVM-9=2\r\n");
    session->Start();
    session->Dispatch(flash::FlashIdentity);
    ASSERT_TRUE(
        loop.RunUntil([&] { return session->State() == updater::DialogState::ReadingInstalled; }, 60000));
    EXPECT_EQ(testutil::ReadFile(dir.File("VM-9.bmp")), "BM picture");
    // The new version is stored, so it is not fetched again.
    EXPECT_EQ(settings.GetInt("Pictures", "VM-9", 0), 3);
    EXPECT_EQ(session->Controls().picturePath, dir.File("VM-9.bmp"));

    // The next connection has the current picture and goes straight to the installed versions.
    testutil::WriteFile(site.Path() + "VM-9/VM-9.bmp", "BM newer picture, same version");
    // The site's picture changes, but its announced version is still 3, equal to the stored one,
    // so the local file is kept and no prompt appears.
    session->Connect();
    session->Dispatch(flash::FlashIdentity);
    ASSERT_TRUE(
        loop.RunUntil([&] { return session->State() == updater::DialogState::ReadingInstalled; }, 60000));
    EXPECT_EQ(testutil::ReadFile(dir.File("VM-9.bmp")), "BM picture");
    EXPECT_TRUE(prompter.Shown().empty());
}

TEST_F(SessionTest, ConnectDropsADownloadOfThePreviousConnection) {
    testutil::TempDir site;
    std::filesystem::create_directories(site.Path() + "VM-9");
    testutil::WriteFile(site.Path() + "VM-9/VM-9B.txt",
                        "MODEL\tVM-9\r\n\r\nSECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\n"
                        "M1\tMain Program\tVM-9Main\t2.10\t6\t0\r\n");
    Make("[Updates]\r\nURL=file://" + site.Path() + "\r\n");
    session->Start();
    session->Dispatch(flash::FlashIdentity);
    ASSERT_EQ(session->State(), updater::DialogState::FetchingFile);
    // Reconnecting during the description download discards that download: no rows are built from
    // it and no prompt appears.
    session->Connect();
    loop.ProcessPending();
    EXPECT_EQ(session->State(), updater::DialogState::Connecting);
    EXPECT_TRUE(prompter.Shown().empty());
    EXPECT_EQ(session->ComponentCount(), 0);
}

}  // namespace

namespace {

TEST_F(SessionTest, PortScanGivesUpAfterTheLastPort) {
    Description("M1\tMain Program\tVM-9Main\t2.10\t6\t0\r\n");
    Make(kLocal);
    ConnectAndRead({{"VM-9Main", "2.00"}});
    session->SetState(updater::DialogState::Preparing);
    session->Dispatch(flash::FlashNoReply);
    loop.Advance(4000);
    ASSERT_EQ(ports->lastPort, 1);
    for (int port = 2; port <= 40; ++port) {
        // Port 1 waits twice the connect timeout before port 2 is tried, and each later port waits
        // one timeout.
        loop.Advance(port == 2 ? 4000 : 2000);  // the first port gets twice "ConnectRetryTime"
        ASSERT_EQ(ports->lastPort, port);
        ASSERT_EQ(session->State(), updater::DialogState::Scanning);
    }
    EXPECT_TRUE(prompter.Shown().empty());
    // One more timeout after port 40 ends the scan: the session goes idle, shows the error once
    // and enables Connect again.
    loop.Advance(2000);
    EXPECT_EQ(session->State(), updater::DialogState::Idle);
    EXPECT_EQ(ports->lastPort, 40);
    EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{
                                    "Cannot communicate with device.\rRecommended actions:\r1) Check "
                                    "connections\r2) Try setting com port to auto.\r3) Unplug USB cord and "
                                    "reconnect.\r4) Cycle power on device."}));
    EXPECT_TRUE(session->Controls().connectEnabled);
}

// A boot program whose header points past its last sector has an unknown version: shown as "?",
// its row neither ticked nor opened for it; a main program row in the same case is offered.
TEST_F(SessionTest, UnknownInstalledVersionDoesNotTickTheBootRow) {
    Description("Lb8\tBoot Program\tVM-9Boot\t1.05\t1\t0\r\nLm9\tMain Program\tVM-9Main\t2.10\t2\t0\r\n");
    Make(kLocal);
    meter->versionUnknown = true;
    // Both answers are version answers of "?", since only "ACK" is treated as an acknowledgement.
    ConnectAndRead({{"", "?"}, {"", "?"}});
    EXPECT_EQ(updater::RowLines(*session),
              (std::vector<std::string>{"0\tBoot Program\tVM-9Boot\t1.05\t?\tdisabled",
                                        "1\tMain Program\tVM-9Main\t2.10\t?\tticked"}));
}

// A message box that runs its own event loop (as the dialog's do) while the meter's answer
// arrives: the answer waits until the box is closed, then is handled once.
class LoopingPrompter : public platform::Prompter {
public:
    using Prompter::Show;
    // Records the text and runs whileOpen while the box is "open", standing in for a box's own
    // loop, then always answers Ok.
    platform::Answer Show(const platform::Message& m) override {
        shown.push_back(m.text);
        if (whileOpen) whileOpen();
        return platform::Answer::Ok;
    }
    std::vector<std::string> shown;
    // Each callback clears itself, so it runs only for the first box.
    std::function<void()> whileOpen;
};

TEST_F(SessionTest, AnswerArrivingWhileAQuestionIsOpenWaitsAndIsHandledOnce) {
    Description("M1\tMain Program\tVM-9Main\t2.10\t6\t0\r\n");
    LoopingPrompter boxes;
    testutil::WriteFile(settings.Path(), kLocal);
    session = std::make_unique<UpdaterSession>(
        loop, boxes, settings, link,
        [this](comm::LinkChannel&, int, int) { return std::make_unique<FakeFlash>(meter); }, dir.Path());
    session->Start();
    // The identity arrives as a channel message, as from the link.
    loop.Post(session->Target(), comm::kChannelMessage, flash::FlashIdentity);
    loop.ProcessPending();
    ASSERT_EQ(session->State(), updater::DialogState::ReadingInstalled);
    loop.Advance(1000);
    ASSERT_EQ(meter->commands.back(), "G1/6");

    std::string statusWhileOpen;
    int handledWhileOpen = -1;
    // Work done inside the box: another identity and five seconds of timers are delivered, and the
    // test records how many commands resulted and what the status read.
    boxes.whileOpen = [&] {
        // The box's own loop delivers the next channel message and a keep-alive tick.
        const std::size_t before = meter->commands.size();
        loop.Post(session->Target(), comm::kChannelMessage, flash::FlashIdentity);
        loop.ProcessPending();
        loop.Advance(5000);
        handledWhileOpen = static_cast<int>(meter->commands.size() - before);
        statusWhileOpen = session->Controls().status;
        boxes.whileOpen = nullptr;
    };
    // This NAK opens the error box, and the callback above runs inside it.
    loop.Post(session->Target(), comm::kChannelMessage, flash::FlashNak);
    loop.ProcessPending();
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"NAK received from device."}));
    // Nothing was sent while the box was open: neither the held identity nor a keep-alive.
    EXPECT_EQ(handledWhileOpen, 0);
    EXPECT_EQ(statusWhileOpen, "All components are up to date.");
    // After the box: the held identity was handled once (the identity shown again starts reading
    // the rows again), not lost.
    EXPECT_EQ(session->Controls().status, "Connected");
    EXPECT_EQ(session->State(), updater::DialogState::ReadingInstalled);
    loop.Advance(1000);
    // The held identity started reading again, so the main row's header was requested a second
    // time.
    EXPECT_EQ(std::count(meter->commands.begin(), meter->commands.end(), "G1/6"), 2);
}

// With the debug setting the port scan is asked first: Cancel leaves the session waiting where
// it was, OK scans.
TEST_F(SessionTest, SilenceWhilePreparingAsksBeforeScanningWithDebug) {
    Description("M1\tMain Program\tVM-9Main\t2.10\t6\t0\r\n");
    Make("[Updates]\r\nSource=0\r\nDebug=1\r\n[Communication]\r\nPort=3\r\n");
    ConnectAndRead({{"VM-9Main", "2.00"}});
    ScanRun run;
    session->SetRun(&run);
    // The first round answers Cancel and the second Ok; each round sets the state back to
    // Preparing.
    for (const platform::Answer answer : {platform::Answer::Cancel, platform::Answer::Ok}) {
        SCOPED_TRACE(static_cast<int>(answer));
        prompter.Clear();
        // Two answers are queued in the order of the boxes: first the note about the lost answer,
        // then the scan question.
        prompter.Push(platform::Answer::Ok);  // the note of the lost answer
        prompter.Push(answer);
        session->SetState(updater::DialogState::Preparing);
        loop.Post(session->Target(), comm::kChannelMessage, flash::FlashNoReply);
        loop.ProcessPending();
        EXPECT_EQ(prompter.Texts(),
                  (std::vector<std::string>{"Timeout response state 2",
                                            "No response from device on present port. Try other ports? "}));
        // Cancel keeps the session in Preparing with no scan; Ok waits to scan as without Debug.
        EXPECT_EQ(session->State(), answer == platform::Answer::Cancel ? updater::DialogState::Preparing
                                                                       : updater::DialogState::ScanWaiting);
    }
}

// Work deferred on the session's behalf is a handler too: it waits while a question is open, and
// what it asks is asked after it has returned.
TEST_F(SessionTest, DeferredWorkWaitsForAnOpenQuestionAndAsksAfterReturning) {
    LoopingPrompter boxes;
    testutil::WriteFile(settings.Path(), kLocal);
    session = std::make_unique<UpdaterSession>(
        loop, boxes, settings, link,
        [this](comm::LinkChannel&, int, int) { return std::make_unique<FakeFlash>(meter); }, dir.Path());
    std::vector<std::string> events;
    boxes.whileOpen = [&] {
        events.push_back("box open");
        // Deferred from inside the box, so this work must wait until the box is closed.
        session->Later([&] { events.push_back("deferred ran"); });
        loop.ProcessPending();
        boxes.whileOpen = nullptr;
    };
    // A question asked from deferred work is not opened there: the task returns first, then the
    // box opens.
    session->Later([&] {
        session->Ask("Note", "first", platform::Buttons::Ok, platform::Icon::Information);
        events.push_back("asking task returned");
    });
    loop.ProcessPending();
    EXPECT_EQ(events, (std::vector<std::string>{"asking task returned", "box open", "deferred ran"}));
    // Asked from outside any handler the box opens at once; what arrives meanwhile waits until the
    // caller's course has returned.
    events.clear();
    boxes.whileOpen = [&] {
        events.push_back("box open");
        session->Later([&] { events.push_back("deferred ran"); });
        loop.ProcessPending();
        boxes.whileOpen = nullptr;
    };
    // Asked outside any handler, the box opens at once, and work deferred inside it waits until
    // the caller processes pending work.
    session->Ask("Note", "second", platform::Buttons::Ok, platform::Icon::Information);
    events.push_back("caller went on");
    loop.ProcessPending();
    EXPECT_EQ(events, (std::vector<std::string>{"box open", "caller went on", "deferred ran"}));
}

}  // namespace
