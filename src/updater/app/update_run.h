#pragma once
// The programming run behind UPDATE: the history record, fetching the ticked rows' component
// files, checking every image before anything is erased, programming each row (mode switch,
// erase, records or module image files), returning the meter to its main program, and finally
// reconnecting to read the installed versions back and compare them with what was programmed.
//
// Driven by the dialog's state machine (UpdaterSession) through the UpdateRun seam: the session
// hands over UPDATE, the result codes of the run's states, the timer in those states and the
// component downloads. One command is outstanding at a time; each reply sends the next.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "platform/prompter.h"
#include "updater/app/update_session.h"
#include "updater/flash/bin_data.h"
#include "updater/flash/flash_geometry.h"
#include "updater/flash/hex_data.h"
#include "updater/flash/mot_data.h"

namespace updater {

// ---- Rules of the run, kept apart so that they can be checked on their own -------------------

// Module kinds: programmed as S-record images through the meter into a separate processor.
bool IsModuleImageKind(int memKind);

// The file a row's component is fetched as and read from: the option without blanks, "V", the
// available version without blanks and points, and ".s19" (modules and family 2), ".BIN"
// (family 3; while the Wi-Fi boot file is due, the option up to its first "Main" followed by
// "Boot") or ".hex".
std::string ComponentFileName(const std::string& option, const std::string& available,
                              const flash::SectorSpec& spec, bool wifiBootPending);

enum class ImageKind { Hex, Mot, Bin };
ImageKind ImageKindFor(const flash::SectorSpec& spec);

// The HEX record length a family takes: 256 for family 1, 128 for family 5, 64 otherwise.
std::uint16_t HexRecordLength(int family);

// What is added to a HEX record's page base before its sector is looked up: `start` (the start
// of the component's first sector) minus slot 0's page base when that page is not 0 or the
// start lies above 0xFFFF, and 0 otherwise.
std::uint32_t AddressOffset(std::uint32_t start, std::uint8_t page0);

// The SECTOR texts of boot segments, which ask before they are programmed.
bool NeedsBootWarning(const std::string& sectorText);

// ---- The run -------------------------------------------------------------------------------

enum class RunOutcome {
    None,         // not started, or still running
    Verified,     // programmed and read back as programmed
    NotVerified,  // programmed, but a row reads back otherwise or could not be read
    FileFailed,   // a component file could not be fetched, read or checked: nothing erased
    Refused,      // nothing ticked, the source question or the boot warning declined
    LinkFailed,   // the meter stopped answering or refused a command
    DryRunDone,   // every image fetched and checked, nothing written to the meter
};

struct RunHooks {
    // Records (bytes for module image files) sent of the row's total; called for each one.
    std::function<void(int row, long done, long total)> progress;
    // A row's component starts loading: its file name.
    std::function<void(int row, const std::string& fileName)> component;
};

// One line of a dry run: what would be programmed where, in which mode.
struct PlannedRow {
    int row = 0;
    std::string label;
    std::string files;   // the file (Wi-Fi: boot then main file)
    std::string reader;  // "HEX", "S-record" or "binary"
    std::string mode;    // "main program" or "boot program", with "(switch needed)"
    std::string where;   // sectors and addresses, the module, or the module image store
};

class ProgrammingRun : public UpdateRun {
public:
    ProgrammingRun(UpdaterSession& session, platform::EventLoop& loop, platform::Prompter& prompter,
                   std::string programFolder, RunHooks hooks = RunHooks());
    ~ProgrammingRun() override;
    ProgrammingRun(const ProgrammingRun&) = delete;
    ProgrammingRun& operator=(const ProgrammingRun&) = delete;

    // Everything up to the first erase, then stop (the command line's --dry-run).
    void SetDryRun(bool dry) { dryRun_ = dry; }

    // UpdateRun
    void Start() override;
    void OnResult(int code) override;
    void OnTimer() override;
    void OnComponentFetched() override;
    void OnScanFound() override;
    std::string ExpectedModel() const override { return expectedModel_; }
    int ExpectedMode() const override { return expectedMode_; }
    void OnRowsCompared() override;
    void OnFailure() override;

    RunOutcome Outcome() const { return outcome_; }
    bool Running() const { return phase_ != Phase::Idle; }
    // The rows programmed in this run, and those that did not read back as programmed.
    const std::vector<int>& Programmed() const { return programmed_; }
    const std::vector<int>& Mismatched() const { return mismatched_; }
    const std::vector<PlannedRow>& Plan() const { return plan_; }

private:
    enum class Phase { Idle, Starting, Fetching, Programming, Returning, Verifying };

    // An image loaded and checked for one row (the Wi-Fi row has a boot file as well).
    struct Loaded {
        std::unique_ptr<flash::HexData> hex;
        std::unique_ptr<flash::MotData> mot;
        std::unique_ptr<flash::BinData> bin;
        std::unique_ptr<flash::BinData> bootBin;
        std::uint32_t offset = 0;
        std::uint16_t recLen = 0;
        long total = 0;
        long bootTotal = 0;
        int sectorCount = 0;
    };
    struct Expected {
        int row = 0;
        std::string label, identifier, version;
        bool checkName = true;
    };

    const MdfComponent& Component(int row) const;
    int FirstTicked(int from) const;
    void End(RunOutcome outcome);
    void Fail(RunOutcome outcome, const std::string& title, const std::string& text);
    void AppendHistoryRecord();
    void BuildFileNames();
    void FetchRow();
    bool CheckAll();
    bool LoadRow(int row, bool withBoot, Loaded* out, std::string* error);
    bool CheckRecords(int row, Loaded& img, std::string* error);
    void Describe(int row, const Loaded& img);
    void ProgramRow(int row);
    void StartComponent();
    void SendNextRecord();
    void SendChunk();
    void CreateImageFile();
    void FinishComponent();
    void ReturnToMain();
    void Complete(bool client);
    void Verify();
    void Progress(long done);
    std::string LocalPath(const std::string& name) const;

    UpdaterSession& s_;
    platform::EventLoop& loop_;
    platform::Prompter& prompter_;
    std::string programFolder_;
    RunHooks hooks_;
    platform::TargetId target_ = platform::kNoTarget;

    Phase phase_ = Phase::Idle;
    RunOutcome outcome_ = RunOutcome::None;
    bool dryRun_ = false;
    // A web run's files wait in the staging folder until they have passed the image checks.
    bool staging_ = false;
    bool repost_ = false;
    bool wifiBootPending_ = false;
    int row_ = -1;
    std::string expectedModel_;
    int expectedMode_ = 0;
    flash::SectorSpec spec_;
    int lastFamily_ = flash::kUnknownFamily;
    std::vector<Loaded> images_;  // per row, loaded and checked before the first erase
    long sent_ = 0;
    long total_ = 0;
    flash::BinData* bin_ = nullptr;  // the module image file being sent
    std::vector<Expected> expected_;
    std::vector<int> programmed_;
    std::vector<int> mismatched_;
    std::vector<PlannedRow> plan_;
};

}  // namespace updater
