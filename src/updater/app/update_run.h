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

// Where a HEX record of a component goes: the sector and the offset in it. `addressOffset` is
// AddressOffset's value; with `linkedAtReal` (the file's own addresses already lie inside the
// component's area) it is not added. The sector is the one holding the full address, looked up
// among the component's sectors when the layout's lookup does not name one of them ("XB" from
// sector 2, whose lookup gives 0 or 1). False when the address lies outside the component.
struct RecordPlace {
    int sector = 0;
    std::uint32_t offset = 0;
    std::uint32_t address = 0;  // the full address, for messages
};
bool PlaceRecord(const flash::SectorSpec& spec, int sectorCount, std::uint32_t addressOffset,
                 bool linkedAtReal, int page, std::uint32_t address, RecordPlace* out);

// One program-record command's share of a record.
struct RecordPiece {
    int sector = 0;
    std::uint32_t offset = 0;
    int first = 0;  // index of its first byte in the record
    int length = 0;
};
// The record as program-record commands that each fit one frame: one piece when it fits, else
// pieces at their own addresses (zeros and control bytes travel as two bytes, so a 256-byte
// record of zeros needs two). Empty when even one byte cannot be sent (a family without a record
// format).
std::vector<RecordPiece> SplitRecord(const flash::SectorSpec& spec, int sector, std::uint32_t offset,
                                     const std::uint8_t* bytes, int length);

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
    // Stop at the next safe point: before the first erase nothing is programmed; once a component
    // is being programmed it is finished, the meter returned to its main program and the rows
    // read back, and later rows are left ticked.
    void StopAtSafePoint() { stopRequested_ = true; }
    bool StopRequested() const { return stopRequested_; }

    // UpdateRun
    void Start() override;
    void OnResult(flash::FlashResult code) override;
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
        bool linkedAtReal = false;  // the HEX file's addresses are the component's own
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
    void StartConfirmed();
    void ProgramRow(int row);
    void LoadAndSwitch();
    // A continuation that does nothing once the run is gone.
    std::function<void(platform::Answer)> WhileAlive(std::function<void(platform::Answer)> f) {
        return [alive = std::weak_ptr<bool>(alive_), f = std::move(f)](platform::Answer a) {
            if (alive.lock()) f(a);
        };
    }
    void StartComponent();
    void SendNextRecord();
    int SendPiece();
    void SendChunk();
    void CreateImageFile();
    void FinishComponent();
    void ReturnToMain();
    void Complete();
    void Verify();
    void Progress(long done);
    std::string LocalPath(const std::string& name) const;

    UpdaterSession& session_;
    platform::EventLoop& loop_;
    std::string programFolder_;
    RunHooks hooks_;
    platform::TargetId target_ = platform::kNoTarget;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Phase phase_ = Phase::Idle;
    RunOutcome outcome_ = RunOutcome::None;
    bool dryRun_ = false;
    bool stopRequested_ = false;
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
    // The rest of a record sent in pieces: its bytes and the pieces still to send.
    std::vector<std::uint8_t> pieceBytes_;
    std::vector<RecordPiece> pieces_;
    std::vector<Expected> expected_;
    std::vector<int> programmed_;
    std::vector<int> mismatched_;
    std::vector<PlannedRow> plan_;
};

}  // namespace updater
