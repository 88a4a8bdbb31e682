// Line faults that keep the 8-bit sum right, very late answers and files started again, against
// the simulated meter: every file either arrives exactly as in a clean transfer or the transfer
// says it failed, and no transfer outlives its time-outs and retries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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
#include "viewer/transfer/transfer_session.h"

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

// A text file of the upload, beside the satellite set's own files.
const std::string kScript = "; night\r\nSCAN 950 2150\r\nWAIT 600\r\nSAVE NIGHT1\r\n";

class TransferFaults_ : public ::testing::Test {
protected:
    // `timeoutMs` is short so that a lost answer costs little; the restarts allowed (one per
    // retry) leave room for a time-out that a loaded machine adds.
    void Start(const std::string& faults, std::vector<std::string> extra = {}, int timeoutMs = 500,
               int retries = 6) {
        Stop();
        meter_ = tmp_.Path() + "meter";
        data_ = tmp_.Path() + "data/";
        fs::remove_all(meter_);
        fs::remove_all(data_);
        fs::copy(kContent + "satellite", meter_, fs::copy_options::recursive);
        testutil::WriteFile(meter_ + "/A/NIGHT.SCRP", kScript);
        for (const auto& [name, content] : meterExtras_) testutil::WriteFile(meter_ + "/A/" + name, content);
        for (const auto& e : fs::recursive_directory_iterator(meter_))
            if (e.is_regular_file()) table::SetFileTimes(e.path().string(), "03/14/2024 09:26:53");
        testsim::SimConfig cfg;
        cfg.model = "KestrelS2";
        cfg.folder = meter_;
        cfg.faults = faults;
        cfg.extra = std::move(extra);
        std::string error;
        ASSERT_TRUE(sim_.Start(cfg, &error)) << error;
        settings_ = std::make_unique<platform::Profile>(tmp_.File("Lumatrace.ini"));
        EnsureDriveSections(*settings_);
        g_ = comm::LinkGlobals{};
        g_.port = 1;
        g_.settings.timeoutMs = timeoutMs;
        g_.settings.retries = retries;
        g_.settings.connectRetryTime = 20000;
        g_.settings.portCloseTime = 100;
        g_.portOptions.searchUsb = false;
        g_.portOptions.map.fixedPort = 1;
        g_.portOptions.map.fixedDevice = sim_.PtyPath();
        fs::create_directories(data_);
        prompter_.Clear();
        TransferHooks hooks;
        hooks.detectUsb = [] { return false; };
        hooks.askOverwrite = [](const std::string&) { return OverwriteChoice::OverwriteAll; };
        session_ = std::make_unique<TransferSession>(loop_, prompter_, *settings_, g_, data_, hooks);
        // The safety net lies far beyond any transfer here plus its time-outs and retries: a run
        // that reaches it has hung, and is abandoned without a message.
        runner_ = std::make_unique<TransferRunner>(loop_, *session_, 120000);
        ASSERT_TRUE(runner_->Connect()) << testing::PrintToString(prompter_.Texts());
    }
    void Stop() {
        runner_.reset();
        session_.reset();
        comm::CloseLink(g_);
        sim_.Stop();
    }
    void TearDown() override { Stop(); }

    bool Get(const std::vector<std::string>& names) {
        for (int i = 0; i < static_cast<int>(session_->Controls().instrument.size()); ++i)
            session_->SetInstrumentSelected(i, false);
        std::vector<std::string> missing;
        bool ok = runner_->Upload(names, false, &missing);
        EXPECT_TRUE(missing.empty());
        return ok && session_->LastFailure() == Failure::None;
    }
    bool Put(const std::string& name, const std::string& content) {
        std::string error;
        if (!runner_->ChooseDrive("B", &error)) return false;
        testutil::WriteFile(data_ + name, content);
        std::vector<std::string> missing;
        bool ok = runner_->Download({name}, &missing);
        EXPECT_TRUE(missing.empty());
        return ok && session_->LastFailure() == Failure::None;
    }
    // The files of the data folder with their bytes.
    std::map<std::string, std::string> Saved() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(data_))
            out[e.path().filename().string()] = ReadAll(e.path());
        return out;
    }

    testutil::TempDir tmp_;
    std::string meter_, data_;
    std::map<std::string, std::string> meterExtras_;
    testsim::SimProcess sim_;
    platform::StdEventLoop loop_;
    platform::ScriptedPrompter prompter_;
    std::unique_ptr<platform::Profile> settings_;
    comm::LinkGlobals g_;
    std::unique_ptr<TransferSession> session_;
    std::unique_ptr<TransferRunner> runner_;
};

// The upload of one file of each kind is started again at chosen records (an answer lost after
// the meter moved on): the table information, the record after it, one in the middle, the last
// and the end-of-file answer. Each file must come out exactly as in a clean upload, which a
// restart that keeps anything of the attempt before (a record counter, the pass flag, text
// already written) would spoil.
TEST_F(TransferFaults_, FilesStartedAgainAtChosenRecordsArriveWhole) {
    const std::vector<std::string> files = {
        "ASTRA.TRAN",  // typed table
        "POP1.SPOP",   // typed table of a satellite report
        "SCAN2",       // record stream, saved as a limit scan export
        "OLD1.SPC",    // ".SPC" that turns out to be a record stream
        "NIGHT.SCRP",  // text
        "REMOTE1.JSON",
    };
    std::map<std::string, std::map<std::string, std::string>> clean;
    std::map<std::string, int> records;
    Start("");
    for (const auto& f : files) {
        fs::remove_all(data_);
        fs::create_directories(data_);
        ASSERT_TRUE(Get({f})) << f << testing::PrintToString(prompter_.Texts());
        clean[f] = Saved();
        records[f] = session_->RecordsDone();
        ASSERT_EQ(clean[f].size(), 1u) << f << testing::PrintToString(clean[f]).substr(0, 300);
        ASSERT_GE(records[f], 3) << f;
    }
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        const int n = records[f];
        // Positions within each attempt, counted from 1; n + 1 is the end-of-file answer. Each
        // attempt begins with the record commands the attempts before it used up.
        const int chosen[] = {1, 2, (n + 1) / 2, n, n + 1};
        std::string faults;
        int used = 0;
        for (int at : chosen) {
            used += at;
            faults += (faults.empty() ? "" : ",") + std::string("lost@P") + std::to_string(used);
        }
        Start(faults);
        EXPECT_TRUE(Get({f})) << testing::PrintToString(prompter_.Texts());
        EXPECT_EQ(session_->Restarts(), 5);
        EXPECT_EQ(Saved(), clean[f]);
    }
}

struct LineFault {
    const char* name;
    const char* kind;   // the targeted fault, put on one record or write answer
    const char* extra;  // further fault options
    bool mayFail;       // the answer comes too late even for the retries: a clean failure will do
};

// The lines a meter file received, as the simulator stores them (hexadecimal, one a line).
std::string HexLines(const std::vector<std::string>& lines) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (const auto& l : lines) {
        for (unsigned char c : l) {
            out.push_back(d[c >> 4]);
            out.push_back(d[c & 15]);
        }
        out += "\n";
    }
    return out;
}

class TransferLineFaults : public TransferFaults_, public ::testing::WithParamInterface<LineFault> {
protected:
    // Either the exact result, or (where allowed) a failure that said so and saved nothing.
    void Expect(bool ok, const std::function<void()>& whole) {
        if (ok) {
            whole();
        } else {
            EXPECT_TRUE(GetParam().mayFail) << testing::PrintToString(prompter_.Texts());
            ASSERT_FALSE(prompter_.Texts().empty()) << "ended without a word: abandoned as hung";
            EXPECT_EQ(session_->LastFailure(), Failure::Link);
        }
    }
};

// A stray control byte before a record answer, an answer cut to half with its sum made right
// again, an answer that comes after several time-outs: no record is skipped or taken twice, and
// nothing hangs.
TEST_P(TransferLineFaults, UploadsArriveExactlyAsWithoutThem) {
    // The record each file meets the fault on (0: its last): a typed table's last row, a
    // stream's first transponder, a text line. A cut there loses what the record carries.
    const std::vector<std::pair<std::string, int>> files = {
        {"CUST1.SLF", 0}, {"SCAN1", 5}, {"NIGHT.SCRP", 2}};
    std::map<std::string, std::map<std::string, std::string>> clean;
    std::map<std::string, int> records;
    Start("");
    for (const auto& [f, at] : files) {
        fs::remove_all(data_);
        fs::create_directories(data_);
        ASSERT_TRUE(Get({f})) << f;
        clean[f] = Saved();
        records[f] = session_->RecordsDone();
    }
    for (const auto& [f, at] : files) {
        SCOPED_TRACE(f);
        const int n = at ? at : records[f];
        Start(std::string(GetParam().kind) + "@P" + std::to_string(n) + GetParam().extra, {}, 500, 3);
        const bool ok = Get({f});
        Expect(ok, [&] { EXPECT_EQ(Saved(), clean[f]); });
        if (!ok) {
            EXPECT_EQ(Saved().size(), 0u);
        }
    }
}

// Downloads through the same faults on the fifth write answer. The meter here starts a file
// afresh when it is created again, so a restarted download leaves the exact file.
TEST_P(TransferLineFaults, DownloadsArriveExactlyAsWithoutThem) {
    if (std::string(GetParam().kind) == "cut") GTEST_SKIP() << "only record answers are cut";
    std::vector<std::string> lines;
    std::string plan;
    for (int i = 0; i < 12; ++i) {
        lines.push_back("LINE " + std::to_string(i) + "\n");
        plan += lines.back();
    }
    Start(std::string(GetParam().kind) + "@W5" + GetParam().extra, {}, 500, 3);
    const bool ok = Put("NIGHT2.SCRP", plan);
    Expect(ok, [&] {
        EXPECT_EQ(ReadAll(meter_ + "/B/NIGHT2.SCRP.rec"), HexLines(lines));
        EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{});
    });
}

INSTANTIATE_TEST_SUITE_P(Faults, TransferLineFaults,
                         ::testing::Values(LineFault{"StrayNak", "nakbyte", "", false},
                                           LineFault{"StrayAck", "ackbyte", "", false},
                                           LineFault{"CutWithGoodSum", "cut", "", false},
                                           // Three and a half time-outs late: the file has been given up on
                                           // and its restart is under way when the answer comes.
                                           LineFault{"VeryLate", "late", ",latems=1750", false},
                                           // Later than the restart's own command and its retries can wait.
                                           LineFault{"LaterThanTheRetries", "late", ",latems=4200", true}),
                         [](const ::testing::TestParamInfo<LineFault>& info) {
                             return std::string(info.param.name);
                         });

// A meter that refuses to create a name it holds. The answer to the first create is lost: the
// repeated create's "exists" is this download's own file, which is then written whole. A write
// answer lost later cannot be mended (the file cannot be started again under its name): the
// download fails and says the meter holds a partial file.
TEST_F(TransferFaults_, MeterThatRefusesExistingNames) {
    std::string plan;
    for (int i = 0; i < 12; ++i) plan += "LINE " + std::to_string(i) + "\n";
    Start("lost@U1", {"--refuse-existing"});
    EXPECT_TRUE(Put("NIGHT2.SCRP", plan)) << testing::PrintToString(prompter_.Texts());
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{});
    std::vector<std::string> lines;
    for (int i = 0; i < 12; ++i) lines.push_back("LINE " + std::to_string(i) + "\n");
    EXPECT_EQ(ReadAll(meter_ + "/B/NIGHT2.SCRP.rec"), HexLines(lines));

    Start("lost@W5", {"--refuse-existing"});
    EXPECT_FALSE(Put("NIGHT3.SCRP", plan));
    EXPECT_EQ(prompter_.Texts(), (std::vector<std::string>{"Error writing record in target device.",
                                                           "The instrument now holds a partial file "
                                                           "B:NIGHT3.SCRP."}));
    EXPECT_EQ(session_->LastFailure(), Failure::Refused);

    // A name that was there before the download is not taken for ours.
    Start("", {"--refuse-existing"});
    EXPECT_FALSE(Put("ASTRA.SPLN", ReadAll(meter_ + "/B/ASTRA.SPLN")));
    EXPECT_EQ(prompter_.Texts(), std::vector<std::string>{"File already exists."});
}

// Files whose own structure does not hold, although every frame's sum is right: read again
// while restarts are left, then refused with a message; nothing is saved and the transfer goes
// on with the next file.
TEST_F(TransferFaults_, FilesThatBreakTheirOwnStructureAreNotSaved) {
    std::string json = ReadAll(kContent + "satellite/A/REMOTE1.JSON");
    meterExtras_["CUT.JSON"] = json.substr(0, json.size() / 2);
    // Table information announcing 3 headers, 2 columns, record length 20, table 3, 0
    // enumerations; then only two header records.
    meterExtras_["SHORT.SLF.rec"] = "03021403" + std::string(56, '0') + "\n" + "41" + std::string(62, '0') +
                                    "\n" + "42" + std::string(62, '0') + "\n";
    Start("", {}, 500, 2);
    std::vector<std::string> missing;
    runner_->Upload({"CUT.JSON", "SHORT.SLF", "NIGHT.SCRP"}, false, &missing);
    EXPECT_EQ(prompter_.Texts(),
              (std::vector<std::string>{
                  "CUT.JSON arrived damaged (the remote scan is not JSON). The file is not saved.",
                  "SHORT.SLF arrived damaged (the table ended before the headers, columns and enumerations "
                  "it announced). The file is not saved."}));
    EXPECT_EQ(session_->Restarts(), 4);
    EXPECT_EQ(Saved(), (std::map<std::string, std::string>{{"NIGHT.SCRP", kScript}}));
    EXPECT_EQ(session_->LastFailure(), Failure::Refused);
}

}  // namespace
