// The transfer session against the simulated meter: file sets, line-by-line downloads and what
// the user sees while files arrive.
#include "viewer/transfer/transfer_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/open_link.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/std_event_loop.h"
#include "sim_harness.h"
#include "table/file_helpers.h"
#include "test_util.h"
#include "viewer/transfer/drive_sections.h"
#include "viewer/transfer/transfer_runner.h"

namespace fs = std::filesystem;
using namespace transfer;

namespace {

const std::string kContent = std::string(LUMA_TEST_DATA) + "/transfer/content/";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class TransferSession_ : public ::testing::Test {
protected:
    void Start(const std::string& model, const std::string& set, std::vector<std::string> extra = {},
               const std::string& faults = "") {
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
        settings_ = std::make_unique<platform::Profile>(tmp_.File("Lumatrace.ini"));
        EnsureDriveSections(*settings_);
        // A fresh link each time: the port maker keeps the options of the first opening, so a reused
        // one would open the previous meter's pseudo-terminal, whose number another test's meter
        // may hold by now.
        comm::CloseLink(g_);
        g_ = comm::LinkGlobals{};
        g_.port = 1;
        // Generous link times: a loaded machine must not turn into a silent meter.
        g_.settings.timeoutMs = 1500;
        g_.settings.retries = 2;
        g_.settings.connectRetryTime = 3000;
        g_.settings.portCloseTime = 100;
        g_.portOptions.searchUsb = false;
        g_.portOptions.map.fixedPort = 1;
        g_.portOptions.map.fixedDevice = sim_.PtyPath();
        data_ = tmp_.Path() + "data/";
        fs::create_directories(data_);
        hooks_.detectUsb = [] { return false; };
        session_ = std::make_unique<TransferSession>(loop_, prompter_, *settings_, g_, data_, hooks_);
        runner_ = std::make_unique<TransferRunner>(loop_, *session_, 60000);
    }
    void TearDown() override {
        runner_.reset();
        session_.reset();
        comm::CloseLink(g_);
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
};

// The module answer of a VM-9 picks the file set on the first connection; the drives and types
// shown are then those of that set, not of the set the dialog opened with.
TEST_F(TransferSession_, ModuleAnswerReloadsTheDrivesOfItsFileSet) {
    struct Case {
        const char* moduleName;
        int fileSet;
        std::vector<std::string> drives;
        std::string secondType;
    } cases[] = {
        {"  Air Main", 1, {"A: Measurements", "B: Setup"}, "Cable/air spectrum (*.cspc)"},
        {"  Sat Main", 0, {"A: Measurements", "B: Plans and limits"}, "Satellite spectrums (*.spc)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moduleName);
        Start("VM-9", "catv", {"--module-name", c.moduleName});
        ASSERT_TRUE(runner_->Connect()) << testing::PrintToString(prompter_.Texts());
        const auto& ctl = session_->Controls();
        EXPECT_EQ(ctl.fileSet, c.fileSet);
        EXPECT_EQ(ctl.drives, c.drives);
        ASSERT_GE(ctl.types.size(), 2u);
        EXPECT_EQ(ctl.types[1], c.secondType);
        TearDown();
        sim_.Stop();
        fs::remove_all(meter_);
    }
}

// The lines a meter file received, from the simulator's record file (one hexadecimal line per
// record).
std::vector<std::string> MeterLines(const std::string& recFile) {
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(recFile));
    std::string hex;
    while (std::getline(in, hex)) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        lines.push_back(bytes);
    }
    return lines;
}

// Line-by-line files go out as the meter's own reader would take them: a text file's CR LF as
// LF, a binary image's bytes untouched, a last line without a line break whole.
TEST_F(TransferSession_, DownloadSendsEachLineAsTheMeterReadsIt) {
    Start("VM-9", "satellite");
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> sent;
    } cases[] = {
        {"FW.HEX", ":10000000AA\r\n:00000001FF\r\n", {":10000000AA\n", ":00000001FF\n"}},
        {"NOTES.SCRP", "first\r\nsecond\nlast", {"first\n", "second\n", "last"}},
        {"IMG.BIN", "x\r\ny", {"x\r\n", "y"}},
        // The longest line a write command carries: "W" and 508 bytes fill the 509-byte payload.
        {"FULL.SCRP", std::string(507, 'a') + "\r\n", {std::string(507, 'a') + "\n"}},
    };
    for (const Case& c : cases) std::ofstream(data_ + c.name, std::ios::binary) << c.content;
    ASSERT_TRUE(runner_->Connect());
    std::string error;
    ASSERT_TRUE(runner_->ChooseDrive("B", &error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> missing;
        EXPECT_TRUE(runner_->Download({c.name}, &missing));
        EXPECT_TRUE(missing.empty());
        EXPECT_EQ(MeterLines(meter_ + "/B/" + c.name + ".rec"), c.sent);
    }
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{});
}

// A line the write command cannot carry refuses the whole file before anything is sent.
TEST_F(TransferSession_, LineThatCannotBeCarriedRefusesTheFileBeforeSending) {
    Start("VM-9", "satellite");
    struct Case {
        const char* name;
        std::string content;
        std::string message;
    } cases[] = {
        {"ZERO.SCRP", std::string("ok\nbad\0line\nend\n", 15),
         "Line 2 of ZERO.SCRP holds a zero byte, which cannot be sent to the instrument. The file is not "
         "sent."},
        {"ZERO.BIN", std::string("\x01\x00\x02", 3),
         "Line 1 of ZERO.BIN holds a zero byte, which cannot be sent to the instrument. The file is not "
         "sent."},
    };
    for (const Case& c : cases) std::ofstream(data_ + c.name, std::ios::binary) << c.content;
    ASSERT_TRUE(runner_->Connect());
    std::string error;
    ASSERT_TRUE(runner_->ChooseDrive("B", &error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter_.Clear();
        std::vector<std::string> missing;
        runner_->Download({c.name}, &missing);
        EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{c.message});
        EXPECT_FALSE(fs::exists(meter_ + "/B/" + std::string(c.name) + ".rec"));
        EXPECT_EQ(session_->LastFailure(), Failure::Refused);
        EXPECT_EQ(session_->State(), Ready);
        session_->ClearFailure();
    }
}

// Names longer than the 31 characters an older host kept travel whole both ways; a name the
// meter could not list back whole is refused before anything is sent.
TEST_F(TransferSession_, LongNamesTravelWhole) {
    Start("VM-9", "satellite");
    const std::string listed = "ASTRA-SATELLITE-TRANSPONDER-LIST-NUMBER-1.TRAN";  // 46 characters
    fs::copy_file(meter_ + "/A/ASTRA.TRAN", meter_ + "/A/" + listed);
    table::SetFileTimes(meter_ + "/A/" + listed, "03/14/2024 09:26:53");
    const std::string planA = "PLAN-FOR-THE-ROOF-OF-BLOCK-C-SOUTH-WING-A.SPLN";
    const std::string planB = "PLAN-FOR-THE-ROOF-OF-BLOCK-C-SOUTH-WING-B.SPLN";
    const std::string tooLong = std::string(60, 'P') + ".SPLN";  // 65 characters
    for (const std::string& n : {planA, planB, tooLong}) fs::copy_file(meter_ + "/B/ASTRA.SPLN", data_ + n);
    ASSERT_TRUE(runner_->Connect()) << testing::PrintToString(prompter_.Texts());
    std::vector<std::string> missing;
    ASSERT_TRUE(runner_->Upload({listed, "ASTRA.TRAN"}, false, &missing));
    EXPECT_EQ(missing, std::vector<std::string>{});
    ASSERT_TRUE(fs::exists(data_ + listed));
    EXPECT_EQ(ReadAll(data_ + listed), ReadAll(data_ + "ASTRA.TRAN"));

    std::string error;
    ASSERT_TRUE(runner_->ChooseDrive("B", &error)) << error;
    EXPECT_TRUE(runner_->Download({planA, planB}, &missing));
    EXPECT_TRUE(fs::exists(meter_ + "/B/" + planA + ".rec"));
    EXPECT_TRUE(fs::exists(meter_ + "/B/" + planB + ".rec"));
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{});

    runner_->Download({tooLong}, &missing);
    EXPECT_EQ(prompter_.Texts(),
              std::vector<std::string>{"The name " + tooLong +
                                       " is longer than 64 characters, which the instrument cannot list. "
                                       "The file is not sent."});
    EXPECT_EQ(session_->LastFailure(), Failure::Refused);
    for (const auto& e : fs::directory_iterator(meter_ + "/B"))
        EXPECT_EQ(e.path().filename().string().find("PPPP"), std::string::npos) << e.path();
}

// A step that is cut short is a failure, never a quiet success with nothing saved.
TEST_F(TransferSession_, StepCutShortEndsAsALinkFailureWithNothingSaved) {
    Start("KestrelS2", "satellite", {"--baud", "9600"});
    ASSERT_TRUE(runner_->Connect());
    TransferRunner impatient(loop_, *session_, 1);
    std::vector<std::string> missing;
    EXPECT_FALSE(impatient.Upload({}, true, &missing));
    EXPECT_EQ(session_->LastFailure(), Failure::Link);
    EXPECT_EQ(session_->State(), Ready);
    EXPECT_EQ(std::distance(fs::directory_iterator(data_), fs::directory_iterator()), 0);
}

// Answers lost after the meter carried the command out, and answers that come after the host's
// time-out: a record is never skipped or written twice. Every file ends byte-identical to a
// clean upload or fails with the link message and is not saved.
TEST_F(TransferSession_, LostAndLateAnswersNeverGiveAWrongFile) {
    struct Case {
        const char* faults;
    } cases[] = {{"lost=0.04"}, {"late=0.04,latems=1000"}};
    // A clean upload first: what every file must look like.
    Start("KestrelS2", "satellite");
    ASSERT_TRUE(runner_->Connect());
    std::vector<std::string> missing;
    ASSERT_TRUE(runner_->Upload({}, true, &missing));
    std::vector<std::pair<std::string, std::string>> reference;
    for (const auto& e : fs::directory_iterator(data_))
        reference.emplace_back(e.path().filename().string(), ReadAll(e.path().string()));
    ASSERT_GE(reference.size(), 5u);
    TearDown();
    sim_.Stop();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        fs::remove_all(meter_);
        fs::remove_all(data_);
        Start("KestrelS2", "satellite", {}, c.faults);
        g_.settings.timeoutMs = 800;
        g_.settings.retries = 3;
        // Late answers may also end the connection cycle: a clean failure, like any other.
        if (!runner_->Connect()) {
            EXPECT_EQ(session_->LastFailure(), Failure::Link);
            TearDown();
            sim_.Stop();
            continue;
        }
        ASSERT_TRUE(runner_->Upload({}, true, &missing) || session_->LastFailure() == Failure::Link);
        int identical = 0;
        for (const auto& [name, bytes] : reference) {
            if (!fs::exists(data_ + name)) continue;
            EXPECT_EQ(ReadAll(data_ + name), bytes) << name;
            ++identical;
        }
        if (session_->LastFailure() == Failure::None) {
            EXPECT_EQ(identical, static_cast<int>(reference.size()));
            // Hundreds of record commands at 4 %: a finished run has met the fault inside a file.
            // (A run that failed early, in the listing on a loaded machine, may not have.)
            EXPECT_GT(session_->Restarts(), 0);
        }
        TearDown();
        sim_.Stop();
    }
}

// A meter pulled out and plugged in again while the dialog waits is connected at once unless the
// user turned that off; a second meter arriving while one is connected changes nothing.
TEST_F(TransferSession_, MeterPluggedInAgainConnectsOnlyWhenAutoConnectIsOn) {
    for (int autoConnect : {0, 1}) {
        SCOPED_TRACE(autoConnect);
        std::ofstream(tmp_.File("Lumatrace.ini")) << "[Communication]\nAutoConnect=" << autoConnect << "\n";
        Start("VM-9", "catv");
        ASSERT_EQ(session_->AutoConnect(), autoConnect == 1);
        ASSERT_TRUE(runner_->Connect()) << testing::PrintToString(prompter_.Texts());
        const std::string model = session_->Controls().model;
        session_->MeterArrived("/dev/ttyUSB7");  // another meter: this one stays
        loop_.ProcessPending();
        EXPECT_TRUE(session_->Connected());
        session_->MeterLeft(sim_.PtyPath());
        ASSERT_FALSE(session_->Connected());
        EXPECT_EQ(g_.channel, nullptr);
        session_->MeterArrived(sim_.PtyPath());
        loop_.ProcessPending();
        if (autoConnect == 0) {
            EXPECT_EQ(g_.channel, nullptr);  // the port is left alone until CONNECT
            EXPECT_FALSE(session_->Busy());
        } else {
            ASSERT_TRUE(loop_.RunUntil([&] { return session_->Connected() && !session_->Busy(); }, 60000))
                << testing::PrintToString(prompter_.Texts());
            EXPECT_EQ(session_->Controls().model, model);
        }
        EXPECT_TRUE(prompter_.Texts().empty()) << testing::PrintToString(prompter_.Texts());
        TearDown();
        sim_.Stop();
        fs::remove_all(meter_);
    }
}

}  // namespace
