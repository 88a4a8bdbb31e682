// The transfer dialog's logic end to end against the simulated meter over a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "link/open_link.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/std_event_loop.h"
#include "sim_harness.h"
#include "table/file_helpers.h"
#include "table/tbl_file.h"
#include "test_util.h"
#include "viewer/transfer/drive_sections.h"
#include "viewer/transfer/transfer_runner.h"
#include "viewer/transfer/transfer_session.h"

namespace fs = std::filesystem;
using namespace transfer;

namespace {

const std::string kContent = std::string(LUMA_TEST_DATA) + "/transfer/content/";
const std::string kExpected = std::string(LUMA_TEST_DATA) + "/transfer/expected/";

// Copies a file set's drives into a fresh folder with fixed file times, so that listed dates and
// times (which end up in uploaded files) do not depend on the checkout.
void CopyContent(const std::string& set, const std::string& to) {
    fs::copy(kContent + set, to, fs::copy_options::recursive);
    for (const auto& e : fs::recursive_directory_iterator(to))
        if (e.is_regular_file()) table::SetFileTimes(e.path().string(), "03/14/2024 09:26:53");
}

class TransferSim : public ::testing::Test {
protected:
    // `quick`: short time-outs, for tests that wait for a failure; otherwise every wait is far
    // longer than a loaded machine needs, so that only a real fault ends a transfer.
    void Start(const std::string& model, const std::string& set, const std::string& faults = "",
               bool quick = false) {
        meter_ = tmp_.Path() + "meter";
        CopyContent(set, meter_);
        testsim::SimConfig cfg;
        cfg.model = model;
        cfg.folder = meter_;
        cfg.faults = faults;
        std::string error;
        ASSERT_TRUE(sim_.Start(cfg, &error)) << error;
        settings_ = std::make_unique<platform::Profile>(tmp_.File("Lumatrace.ini"));
        EnsureDriveSections(*settings_);
        // A fresh link each time: the port maker keeps the options of the first opening, so a reused
        // one would open the previous meter's pseudo-terminal, whose number another test's meter
        // may hold by now.
        comm::CloseLink(g_);
        g_ = comm::LinkGlobals{};
        g_.port = 1;
        g_.settings.timeoutMs = quick ? 400 : 30000;
        g_.settings.retries = 2;
        g_.settings.connectRetryTime = quick ? 300 : 30000;
        g_.settings.portCloseTime = 100;
        g_.portOptions.searchUsb = false;
        g_.portOptions.map.fixedPort = 1;
        g_.portOptions.map.fixedDevice = sim_.PtyPath();
        data_ = tmp_.Path() + "data/";
        fs::create_directories(data_);
        hooks_.detectUsb = [] { return false; };
        hooks_.saved = [this](const std::string& p) { saved_.push_back(fs::path(p).filename().string()); };
        session_ = std::make_unique<TransferSession>(loop_, prompter_, *settings_, g_, data_, hooks_);
        runner_ = std::make_unique<TransferRunner>(loop_, *session_, 120000);
    }
    void TearDown() override {
        runner_.reset();
        session_.reset();
        comm::CloseLink(g_);
    }
    std::vector<std::string> Listed() const {
        std::vector<std::string> names;
        for (const auto& r : session_->Controls().instrument) names.push_back(r.name);
        return names;
    }

    testutil::TempDir tmp_;
    std::string meter_, data_;
    testsim::SimProcess sim_;
    platform::StdEventLoop loop_;
    platform::ScriptedPrompter prompter_;
    std::unique_ptr<platform::Profile> settings_;
    comm::LinkGlobals g_;
    TransferHooks hooks_;
    std::unique_ptr<TransferSession> session_;
    std::unique_ptr<TransferRunner> runner_;
    std::vector<std::string> saved_;
};

TEST_F(TransferSim, ConnectsAndListsWithTypeFilters) {
    Start("KestrelS2", "satellite");
    ASSERT_TRUE(runner_->Connect());
    const auto& c = session_->Controls();
    EXPECT_EQ(c.model, "KESTRELS");  // the identity's nine-character model field
    EXPECT_EQ(c.fileSet, 0);
    EXPECT_EQ(c.status, "Connected");
    EXPECT_EQ(c.portChoice, "Com 1");
    EXPECT_EQ(Listed().size(), 12u);
    EXPECT_EQ(c.instrument[0].dateText, "03/14/2024");
    EXPECT_EQ(c.instrument[0].timeText, "09:26:53");
    EXPECT_TRUE(c.transferSelected && c.erase);
    EXPECT_FALSE(c.download);  // drive A is read-only

    std::string error;
    ASSERT_TRUE(runner_->ChooseType("spc", &error)) << error;
    // Names without an extension (older record streams) always show.
    EXPECT_EQ(Listed(),
              (std::vector<std::string>{"LOGFILE1", "OLD1.SPC", "SCAN1", "SCAN2", "SCAN3", "SPEC1.SPC"}));
    ASSERT_TRUE(runner_->ChooseDrive("B", &error)) << error;
    EXPECT_TRUE(session_->Controls().download);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"ASTRA.SPLN", "CUSTOM.TRAN", "DEFAULT.SLIM"}));
    EXPECT_TRUE(prompter_.Shown().empty()) << prompter_.Texts()[0];
}

TEST_F(TransferSim, UploadsEveryStorageClass) {
    Start("KestrelS2", "satellite");
    ASSERT_TRUE(runner_->Connect());
    std::vector<std::string> missing;
    ASSERT_TRUE(runner_->Upload({}, true, &missing));
    EXPECT_EQ(session_->Controls().status, "Transfer Complete.");
    EXPECT_EQ(session_->Controls().records, "Done");
    EXPECT_EQ(session_->State(), Ready);
    EXPECT_TRUE(prompter_.Shown().empty()) << prompter_.Texts()[0];
    EXPECT_EQ(saved_.size(), 12u);

    // Older record streams become satellite exports named by their limit and pass flags, the
    // ".SPC" fall-back a text table, the remote scan and the text files stay as they are.
    // LUMA_UPDATE_GOLDEN=1 rewrites the expected files after a deliberate change (review the diff).
    const bool update = std::getenv("LUMA_UPDATE_GOLDEN") != nullptr;
    for (const char* name : {"SCAN1.pop", "SCAN2.lmp", "SCAN3.lmf", "OLD1.SPC", "LOGFILE1.log", "POP1.SPOP"})
        if (update) fs::copy_file(data_ + name, kExpected + name, fs::copy_options::overwrite_existing);
    for (const char* name : {"SCAN1.pop", "SCAN2.lmp", "SCAN3.lmf", "OLD1.SPC", "LOGFILE1.log", "POP1.SPOP"})
        EXPECT_EQ(testutil::ReadFile(data_ + name), testutil::ReadFile(kExpected + name)) << name;
    EXPECT_EQ(testutil::ReadFile(data_ + "REMOTE1.JSON"), testutil::ReadFile(meter_ + "/A/REMOTE1.JSON"));
    // The file gets the time the meter listed.
    EXPECT_EQ(table::FileDateText(data_ + "SCAN1.pop"), "03/14/2024 09:26:53");
    // Nothing half-written is left behind.
    for (const auto& e : fs::directory_iterator(data_))
        EXPECT_EQ(e.path().filename().string().find(".luma-"), std::string::npos);
}

// While files come in, the dialog says which file is under way and where it goes, and the PC
// list shows each file as soon as it is complete, not only at the end.
TEST_F(TransferSim, UploadShowsEachFileAndListsItAsItLands) {
    std::vector<std::string> activity;
    std::vector<std::vector<std::string>> pcWhileBusy;
    hooks_.changed = [&](unsigned what) {
        if (!session_) return;
        const TransferControls& c = session_->Controls();
        if ((what & kChangedProgress) && !c.activity.empty() &&
            (activity.empty() || activity.back() != c.activity))
            activity.push_back(c.activity);
        if ((what & kChangedPcList) && session_->Busy()) {
            std::vector<std::string> names;
            for (const auto& r : c.pc) names.push_back(r.name);
            pcWhileBusy.push_back(names);
        }
    };
    Start("KestrelS2", "satellite");
    ASSERT_TRUE(runner_->Connect());
    activity.clear();
    std::vector<std::string> missing;
    ASSERT_TRUE(runner_->Upload({"POP1.SPOP", "REMOTE1.JSON"}, false, &missing));
    EXPECT_EQ(activity, (std::vector<std::string>{"Uploading POP1.SPOP (1 of 2) into " + data_,
                                                  "Uploading REMOTE1.JSON (2 of 2) into " + data_,
                                                  "2 files saved in " + data_}));
    ASSERT_EQ(pcWhileBusy.size(), 2u);
    EXPECT_EQ(pcWhileBusy[0], (std::vector<std::string>{"[parent]", "POP1.SPOP"}));
    EXPECT_EQ(pcWhileBusy[1], (std::vector<std::string>{"[parent]", "POP1.SPOP", "REMOTE1.JSON"}));
}

TEST_F(TransferSim, DownloadsAndReadsBackTypedTablesAndText) {
    Start("VM-9", "catv");
    ASSERT_TRUE(runner_->Connect());
    EXPECT_EQ(session_->Controls().fileSet, 0);  // the simulator's module is not "  Air Main"
    ASSERT_TRUE(runner_->ChooseFileSet(1));
    std::string error;
    ASSERT_TRUE(runner_->ChooseDrive("B", &error)) << error;

    // A table whose names fit the meter's record form and that already carries Date and Time.
    table::TblFile t;
    t.AddHeader("Date", "03/14/2024");
    t.AddHeader("Time", "09:26:53");
    t.AddHeader("Plan", "TEST");
    int ch = t.AddColumn("Chan", table::kUint16, 2, 0);
    int fr = t.AddColumn("Freq", table::kUint32, 4, 2);
    int ty = t.AddColumn("Type", table::kEnum, 1, 2);
    t.AddEnum(ty, 0, "Analog");
    t.AddEnum(ty, 1, "Digital");
    for (int i = 0; i < 5; ++i) {
        int r = t.AddRecord({});
        t.SetCellFromText(r, ch, std::to_string(2 + i));
        t.SetCellFromText(r, fr, std::to_string(55.25 + 6 * i));
        t.SetCellFromText(r, ty, i % 2 ? "Digital" : "Analog");
    }
    ASSERT_EQ(t.SaveTable(data_ + "MINE.PLN"), 0);
    const std::string script = "; night\r\nSCAN 54 860\r\nSAVE X";  // last line without a break
    testutil::WriteFile(data_ + "NIGHT2.SCRP", script);

    std::vector<std::string> missing;
    ASSERT_TRUE(runner_->Download({"MINE.PLN", "NIGHT2.SCRP"}, &missing));
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(session_->Controls().activity, "2 files written to drive B: Setup");
    EXPECT_TRUE(prompter_.Shown().empty()) << prompter_.Texts()[0];
    auto names = Listed();
    EXPECT_NE(std::find(names.begin(), names.end(), "MINE.PLN"), names.end());

    const std::string original = testutil::ReadFile(data_ + "MINE.PLN");
    fs::remove(data_ + "MINE.PLN");
    fs::remove(data_ + "NIGHT2.SCRP");
    ASSERT_TRUE(runner_->Upload({"MINE.PLN", "NIGHT2.SCRP"}, false, &missing));
    EXPECT_EQ(testutil::ReadFile(data_ + "MINE.PLN"), original);
    // The meter keeps text lines as its own reader took them: LF line ends.
    EXPECT_EQ(testutil::ReadFile(data_ + "NIGHT2.SCRP"), "; night\nSCAN 54 860\nSAVE X");
}

struct EraseCase {
    const char* model;
    const char* set;
    const char* drive;
    bool otherDriveKept;
    const char* question;
};

class TransferErase : public TransferSim, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(TransferErase, EmptiesTheDriveAndListsItAgain) {
    const EraseCase& e = GetParam();
    Start(e.model, e.set);
    ASSERT_TRUE(runner_->Connect());
    std::string error;
    if (std::string(e.drive) == "B") {
        ASSERT_TRUE(runner_->ChooseDrive("B", &error)) << error;
    }
    prompter_.Push(platform::Answer::Ok);
    ASSERT_TRUE(runner_->Erase());
    EXPECT_TRUE(Listed().empty());
    ASSERT_GE(prompter_.Shown().size(), 2u);
    EXPECT_EQ(prompter_.Shown()[0].text, e.question);
    EXPECT_TRUE(prompter_.Shown()[0].cancelDefault);
    EXPECT_EQ(prompter_.Shown()[1].text, "No files stored.");
    EXPECT_EQ(fs::is_empty(meter_ + "/" + e.drive), true);
    EXPECT_EQ(!fs::is_empty(meter_ + "/A"), e.otherDriveKept);
}

INSTANTIATE_TEST_SUITE_P(
    Models, TransferErase,
    ::testing::Values(EraseCase{"Vireomatic", "satellite", "A", false,
                                "This will erase ALL 12 files from drive A: Measurements on the "
                                "instrument. Proceed?"},
                      EraseCase{"KestrelS2", "satellite", "A", false,
                                "This will erase ALL 12 files from drive A: Measurements on the "
                                "instrument. Proceed?"},
                      EraseCase{"LNM-4QB", "lnm4qb", "B", true,
                                "This will erase ALL 4 files from drive B: Configuration on the "
                                "instrument. Proceed?"}),
    [](const ::testing::TestParamInfo<EraseCase>& info) {
        std::string n = std::string(info.param.model) + "_Drive" + info.param.drive;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST_F(TransferSim, CancelledEraseSendsNothing) {
    Start("VM-9", "catv");
    ASSERT_TRUE(runner_->Connect());
    prompter_.Push(platform::Answer::Cancel);
    session_->EraseAll();
    EXPECT_EQ(session_->State(), Ready);
    EXPECT_FALSE(fs::is_empty(meter_ + "/A"));
    // Cancel is the question's default: a box nobody answers keeps the files too.
    session_->EraseAll();
    EXPECT_EQ(session_->State(), Ready);
    EXPECT_FALSE(fs::is_empty(meter_ + "/A"));
    EXPECT_EQ(prompter_.Shown().size(), 2u);
}

struct FaultCase {
    const char* faults;
    const char* message;
};

class TransferFaults : public TransferSim, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TransferFaults, EndInTheLinkMessage) {
    Start("VM-9", "catv", GetParam().faults, true);
    EXPECT_FALSE(runner_->Connect());
    ASSERT_FALSE(prompter_.Shown().empty());
    EXPECT_EQ(prompter_.Shown().back().text, GetParam().message);
    EXPECT_EQ(prompter_.Shown().back().title, "Error");
    EXPECT_EQ(session_->LastFailure(), Failure::Link);
}

INSTANTIATE_TEST_SUITE_P(
    Link, TransferFaults,
    ::testing::Values(
        FaultCase{"nak=1", "NAK received from instrument."},
        FaultCase{"sum=1", "Error from instrument communication driver."},
        FaultCase{"drop=1",
                  "Cannot communicate with device.  Check connections or try setting com port to auto."}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
        std::string f = info.param.faults;  // "nak=1" and the like
        return f.substr(0, f.find('=')) == "nak"   ? std::string("EveryFrameNaked")
               : f.substr(0, f.find('=')) == "sum" ? std::string("EveryChecksumWrong")
                                                   : std::string("EveryAnswerLost");
    });

TEST_F(TransferSim, LinkFailureDuringUploadLeavesNoFileAndKeepsTheOldOne) {
    Start("KestrelS2", "satellite", "", true);
    ASSERT_TRUE(runner_->Connect());
    testutil::WriteFile(data_ + "SPEC1.SPC", "old content");
    hooks_.askOverwrite = [](const std::string&) { return OverwriteChoice::Ok; };
    session_ = std::make_unique<TransferSession>(loop_, prompter_, *settings_, g_, data_, hooks_);
    runner_ = std::make_unique<TransferRunner>(loop_, *session_, 120000);
    ASSERT_TRUE(runner_->Connect());
    // Pull the cable in the middle of the file.
    int row = 0;
    for (; row < static_cast<int>(session_->Controls().instrument.size()); ++row)
        if (session_->Controls().instrument[row].name == "SPEC1.SPC") break;
    session_->SetInstrumentSelected(row, true);
    session_->TransferSelected();
    ASSERT_TRUE(loop_.RunUntil([&] { return session_->RecordsDone() > 50; }, 120000));
    sim_.Stop();
    EXPECT_FALSE(runner_->WaitIdle());
    EXPECT_EQ(prompter_.Shown().back().text,
              "No response from instrument. Make sure unit is powered on and connected, then press CONNECT "
              "to try again.");
    EXPECT_EQ(session_->Controls().status, "Error.");
    EXPECT_EQ(testutil::ReadFile(data_ + "SPEC1.SPC"), "old content");
    for (const auto& e : fs::directory_iterator(data_))
        EXPECT_EQ(e.path().filename().string().find(".luma-"), std::string::npos);
}

// The same for a file copied line by line: the old file stays whole until the new one is.
TEST_F(TransferSim, LinkFailureDuringPlainTextUploadKeepsTheOldFile) {
    Start("KestrelS2", "satellite", "", true);
    std::string big;
    for (int i = 0; i < 2000; ++i) big += "SCAN " + std::to_string(i) + " 950 2150\r\n";
    testutil::WriteFile(meter_ + "/B/BIG.SCRP", big);
    testutil::WriteFile(data_ + "BIG.SCRP", "old content");
    hooks_.askOverwrite = [](const std::string&) { return OverwriteChoice::Ok; };
    session_ = std::make_unique<TransferSession>(loop_, prompter_, *settings_, g_, data_, hooks_);
    runner_ = std::make_unique<TransferRunner>(loop_, *session_, 120000);
    ASSERT_TRUE(runner_->Connect());
    std::string error;
    ASSERT_TRUE(runner_->ChooseDrive("B", &error)) << error;
    int row = 0;
    for (; row < static_cast<int>(session_->Controls().instrument.size()); ++row)
        if (session_->Controls().instrument[row].name == "BIG.SCRP") break;
    ASSERT_LT(row, static_cast<int>(session_->Controls().instrument.size()));
    session_->SetInstrumentSelected(row, true);
    session_->TransferSelected();
    // No further record is asked for until the loop runs again, so the file is cut here.
    ASSERT_TRUE(loop_.RunUntil([&] { return session_->RecordsDone() > 50; }, 120000));
    sim_.Stop();
    EXPECT_FALSE(runner_->WaitIdle());
    EXPECT_EQ(testutil::ReadFile(data_ + "BIG.SCRP"), "old content");
    EXPECT_EQ(testutil::FolderNames(data_), std::set<std::string>{"BIG.SCRP"});
}

// A write that fails half-way (no file may grow beyond 16 bytes) keeps every old file of every
// storage class, and leaves no temporary behind.
TEST_F(TransferSim, FailedWritesKeepTheOldFileOfEveryKind) {
    Start("KestrelS2", "satellite");
    const std::vector<std::string> names = {"ASTRA.TRAN",   "CUST1.SLF", "LIM1.SLMP", "LIM2.SLMF",
                                            "LOGFILE1.log", "OLD1.SPC",  "POP1.SPOP", "REMOTE1.JSON",
                                            "SCAN1.pop",    "SCAN2.lmp", "SCAN3.lmf", "SPEC1.SPC"};
    for (const auto& n : names) testutil::WriteFile(data_ + n, "old " + n);
    hooks_.askOverwrite = [](const std::string&) { return OverwriteChoice::OverwriteAll; };
    session_ = std::make_unique<TransferSession>(loop_, prompter_, *settings_, g_, data_, hooks_);
    runner_ = std::make_unique<TransferRunner>(loop_, *session_, 120000);
    ASSERT_TRUE(runner_->Connect());
    std::vector<std::string> missing;
    {
        testutil::FileSizeLimit limit(16);
        runner_->Upload({}, true, &missing);
    }
    std::vector<std::string> texts = prompter_.Texts();
    std::sort(texts.begin(), texts.end());
    std::vector<std::string> want;
    for (const auto& n : names) want.push_back("Cannot create file " + data_ + n + ": File too large.");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(texts, want);
    for (const auto& n : names) EXPECT_EQ(testutil::ReadFile(data_ + n), "old " + n);
    EXPECT_EQ(testutil::FolderNames(data_), std::set<std::string>(names.begin(), names.end()));
}

TEST_F(TransferSim, OverwriteQuestionAndOverwriteAll) {
    Start("KestrelS2", "satellite");
    for (const char* n : {"ASTRA.TRAN", "CUST1.SLF", "LIM1.SLMP", "SCAN1.pop", "REMOTE1.JSON"})
        testutil::WriteFile(data_ + n, "mine");
    std::vector<std::string> asked;
    int answers = 0;
    hooks_.askOverwrite = [&](const std::string& name) {
        asked.push_back(name);
        return answers++ == 0 ? OverwriteChoice::Cancel : OverwriteChoice::OverwriteAll;
    };
    session_ = std::make_unique<TransferSession>(loop_, prompter_, *settings_, g_, data_, hooks_);
    runner_ = std::make_unique<TransferRunner>(loop_, *session_, 120000);
    ASSERT_TRUE(runner_->Connect());
    std::vector<std::string> missing;
    ASSERT_TRUE(
        runner_->Upload({"ASTRA.TRAN", "CUST1.SLF", "LIM1.SLMP", "REMOTE1.JSON", "SCAN1"}, false, &missing));
    EXPECT_EQ(asked, (std::vector<std::string>{"ASTRA.TRAN", "CUST1.SLF"}));
    EXPECT_EQ(testutil::ReadFile(data_ + "ASTRA.TRAN"), "mine");
    EXPECT_NE(testutil::ReadFile(data_ + "CUST1.SLF"), "mine");
    EXPECT_NE(testutil::ReadFile(data_ + "LIM1.SLMP"), "mine");
    EXPECT_NE(testutil::ReadFile(data_ + "REMOTE1.JSON"), "mine");
    EXPECT_NE(testutil::ReadFile(data_ + "SCAN1.pop"), "mine");
}

TEST_F(TransferSim, HostileNamesFromTheMeterAreRefused) {
    Start("KestrelS2", "satellite");
    testutil::WriteFile(meter_ + "/B/..\\..\\evil.SCRP", "x\n");
    testutil::WriteFile(meter_ + "/B/bad\x01name.SCRP", "x\n");
    testutil::WriteFile(meter_ + "/B/GOOD.SCRP", "fine\n");
    ASSERT_TRUE(runner_->Connect());
    std::string error;
    ASSERT_TRUE(runner_->ChooseDrive("B", &error));
    std::vector<std::string> missing;
    runner_->Upload({"..\\..\\evil.SCRP", "bad\x01name.SCRP", "GOOD.SCRP"}, false, &missing);
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(session_->Controls().status, "Transfer Complete.");
    auto texts = prompter_.Texts();
    ASSERT_EQ(texts.size(), 2u);
    for (const auto& t : texts) EXPECT_NE(t.find("cannot be used on this computer"), std::string::npos) << t;
    EXPECT_EQ(testutil::ReadFile(data_ + "GOOD.SCRP"), "fine\n");
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(tmp_.Path()))
        if (e.path().filename().string().find("evil") != std::string::npos) ++files;
    EXPECT_EQ(files, 1);  // only the meter's own copy
    EXPECT_EQ(session_->LastFailure(), Failure::Refused);
}

// The command line over the same simulator: output format and exit codes.
TEST_F(TransferSim, CommandLineListsGetsAndReportsFailures) {
#ifdef LUMATRACE_CLI_EXE
    Start("KestrelS2", "satellite");
    const std::string home = tmp_.Path() + "home";
    fs::create_directories(home);
    // A loaded machine may take long to answer: the identity and each answer get far more time
    // than the meter ever needs (they only bound a failure, which this test reaches otherwise).
    testutil::WriteFile(home + "/Lumatrace.ini",
                        "[Communication]\nTimeout=30000\n[Updates]\nConnectRetryTime=30000\n");
    std::string port = sim_.PtyPath();
    auto cli = [&](std::vector<std::string> words, std::string* out, std::string* err) {
        out->clear();
        err->clear();
        std::vector<std::string> argv = {LUMATRACE_CLI_EXE, "--home", home, "--port", port};
        argv.insert(argv.end(), words.begin(), words.end());
        return testsim::RunCommand(argv, out, err);
    };
    std::string out, err;
    ASSERT_EQ(cli({"ls", "--type", "spop"}, &out, &err), 0) << err;
    EXPECT_NE(out.find("POP1.SPOP\t03/14/2024\t09:26:53\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("SPEC1.SPC"), std::string::npos);
    ASSERT_EQ(cli({"get", "--to", tmp_.Path() + "got", "SCAN2"}, &out, &err), 0) << err;
    EXPECT_EQ(out, tmp_.Path() + "got/SCAN2.lmp\n");
    // Kept, so nothing was fetched: a script must not take that for a fetch.
    EXPECT_EQ(cli({"get", "--to", tmp_.Path() + "got", "SCAN2"}, &out, &err), 2);
    EXPECT_NE(err.find("kept existing"), std::string::npos);
    EXPECT_EQ(cli({"get", "NOSUCH"}, &out, &err), 2);
    EXPECT_EQ(cli({"erase"}, &out, &err), 2);
    // A port that cannot be opened. (Not the simulator's pty after it stopped: the kernel hands
    // its number to the next pseudo-terminal at once, perhaps another test's meter.)
    port = tmp_.Path() + "no-such-port";
    EXPECT_EQ(cli({"ls"}, &out, &err), 3);
    EXPECT_EQ(
        err,
        "Error: Error opening port, device not connected, or device turned off.\nTry the following:\n1) "
        "Check connections\n2) Set the com port to auto\n3) Unplug then reconnect the USB cable\n4) Cycle "
        "power on the unit\nThen press CONNECT to try again.\n");
#else
    GTEST_SKIP() << "lumatrace-cli not built";
#endif
}

}  // namespace
