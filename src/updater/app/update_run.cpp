/*
 * Carries out one press of UPDATE for the ticked rows. Start and StartConfirmed show the source
 * notice, wait out a pending keep-alive, write the history and, for web sources, fetch each file
 * into the staging folder. ProgramRow, LoadAndSwitch and StartComponent then prepare, switch and
 * erase each row in turn. The session passes each flash result to OnResult, which sends the next
 * record or chunk until FinishComponent moves on to the next ticked row. ReturnToMain and Complete
 * then bring the meter back and reconnect, and OnRowsCompared checks with Verify what the meter
 * now reports. phase_ decides which of these callbacks still act.
 */
#include "updater/app/update_run.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/app_folders.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "table/file_helpers.h"
#include "updater/app/update_history.h"
#include "updater/flash/flash_client.h"

namespace updater {

namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

// A one-shot loop timer that presses UPDATE again after 200 ms while a keep-alive answer is still
// due.
constexpr unsigned kRepostTimer = 1;
constexpr int kRepostMs = 200;
// The most bytes one WriteChunk sends from a binary image.
constexpr std::size_t kChunk = 256;

// Removes every character that appears in chars.
std::string Without(std::string s, const char* chars) {
    s.erase(std::remove_if(s.begin(), s.end(), [&](char c) { return std::strchr(chars, c) != nullptr; }),
            s.end());
    return s;
}

std::string Trim(const std::string& s) {
    return std::string(platform::TrimChars(s, " \t"));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rules

bool IsModuleImageKind(int k) {
    // Module image kinds are read as S-records (see ImageKindFor).
    return k == 5 || k == 6 || k == 8 || k == 9 || k == 10;
}

// Spaces are dropped from the option, dots and spaces from the version. For example, "Air Main" at
// "2.05" in a hex family gives "AirMainV205.hex". A binary image whose boot part is pending swaps
// "Main" and what follows it for "Boot": "WiFi Main" at "1.2" gives "WiFiBootV12.BIN".
std::string ComponentFileName(const std::string& option, const std::string& available,
                              const flash::SectorSpec& spec, bool wifiBootPending) {
    std::string base = Without(option, " ");
    const char* ext = ".hex";
    const ImageKind kind = ImageKindFor(spec);
    if (kind == ImageKind::Mot) {
        ext = ".s19";
    } else if (kind == ImageKind::Bin) {
        ext = ".BIN";
        if (wifiBootPending) {
            const std::size_t main = base.find("Main");
            base = (main == std::string::npos ? std::string() : base.substr(0, main)) + "Boot";
        }
    }
    return base + "V" + Without(available, " .") + ext;
}

// The family's binary reader wins. After it, module kinds and S-record families read .s19, and
// everything else reads .hex.
ImageKind ImageKindFor(const flash::SectorSpec& spec) {
    const flash::ImageReader reader = flash::Traits(spec.family).reader;
    if (reader == flash::ImageReader::Binary) return ImageKind::Bin;
    if (IsModuleImageKind(spec.memKind) || reader == flash::ImageReader::SRecord) return ImageKind::Mot;
    return ImageKind::Hex;
}

std::uint16_t HexRecordLength(int family) {
    return flash::Traits(family).hexRecordLength;
}

// Subtracts page0 × 0x10000. For example, start 0x20100 with page0 2 gives 0x100, and start
// 0x18000 with page0 0 gives 0x18000; a start below 0x10000 on page 0 gives 0.
std::uint32_t AddressOffset(std::uint32_t start, std::uint8_t page0) {
    const std::uint32_t pageBase = static_cast<std::uint32_t>(page0) * 0x10000u;
    return page0 != 0 || start > 0xFFFF ? start - pageBase : 0;
}

// These sectors hold the boot program, so programming them is preceded by the factory warning.
bool NeedsBootWarning(const std::string& sector) {
    return sector == "B0" || sector == "Lm0" || sector.compare(0, 4, "S08B") == 0;
}

// ---------------------------------------------------------------------------------------------
// The run

ProgrammingRun::ProgrammingRun(UpdaterSession& session, platform::EventLoop& loop,
                               platform::Prompter& /*questions go through the session*/,
                               std::string programFolder, RunHooks hooks)
    : session_(session), loop_(loop), programFolder_(std::move(programFolder)), hooks_(std::move(hooks)) {
    // The loop target reacts only to the repost timer: it kills the timer and queues the session's
    // Update. SetRun lets the session route results to this run, and the destructor undoes both
    // steps.
    target_ = loop_.AddTarget([this](const platform::LoopMessage& m) {
        if (m.id == platform::kTimerMessage && m.wParam == kRepostTimer) {
            loop_.KillTimer(target_, kRepostTimer);
            session_.Later([&s = session_] { s.Update(); });
        }
    });
    session_.SetRun(this);
}

ProgrammingRun::~ProgrammingRun() {
    session_.SetRun(nullptr);
    loop_.KillTimer(target_, kRepostTimer);
    loop_.RemoveTarget(target_);
}

const MdfComponent& ProgrammingRun::Component(int row) const {
    return session_.Description().Component(row);
}

// A negative start is read as 0. Returns -1 when no later row is ticked.
int ProgrammingRun::FirstTicked(int from) const {
    for (int i = std::max(0, from); i < session_.ComponentCount(); ++i)
        if (session_.Controls().rows[static_cast<std::size_t>(i)].checked) return i;
    return -1;
}

// Files go to the staging folder while a web source is being used, and to the program folder
// otherwise.
std::string ProgrammingRun::LocalPath(const std::string& name) const {
    return platform::JoinPath(staging_ ? StagingFolder(programFolder_) : programFolder_, name);
}

// Drops the loaded images and any pieces still pending, and records the outcome for the caller.
void ProgrammingRun::End(RunOutcome outcome) {
    phase_ = Phase::Idle;
    staging_ = false;
    outcome_ = outcome;
    bin_ = nullptr;
    pieces_.clear();
    images_.clear();
    loop_.KillTimer(target_, kRepostTimer);
    session_.Changed();
}

// An empty text fails without a dialog.
void ProgrammingRun::Fail(RunOutcome outcome, const std::string& title, const std::string& text) {
    if (!text.empty()) session_.Ask(title, text, Buttons::Ok, Icon::Error);
    session_.ReEnableControls();
    End(outcome);
}

// The bar is clamped to total_ even when more has been counted.
void ProgrammingRun::Progress(long done) {
    sent_ = done;
    session_.SetProgress(static_cast<int>(std::min<long>(done, total_)), static_cast<int>(total_));
    if (hooks_.progress) hooks_.progress(row_, std::min(done, total_), total_);
}

// UPDATE pressed.
void ProgrammingRun::Start() {
    // A second press during a run is ignored. A press in Starting comes from the identity reply or
    // the repost, and it keeps the lists, which are cleared only from Idle.
    if (phase_ != Phase::Idle && phase_ != Phase::Starting) return;
    if (phase_ == Phase::Idle) {
        outcome_ = RunOutcome::None;
        programmed_.clear();
        mismatched_.clear();
        expected_.clear();
        plan_.clear();
    }
    phase_ = Phase::Starting;
    session_.RestartHint() = false;
    // With the port closed, the run waits in Starting for the identity instead of programming.
    if (!session_.PortOpen()) {
        // The identity comes first; its reply presses UPDATE again.
        if (!session_.OpenPort() || !session_.Flash()) {
            Fail(RunOutcome::LinkFailed, "Error", kMsgCannotCommunicate);
            return;
        }
        session_.AwaitIdentityThenUpdate();
        return;
    }
    expectedModel_ = Trim(session_.Controls().model);
    for (int i = 0; i < kRowCount; ++i) session_.MutableRow(i).localPath.clear();
    session_.SetProgress(0);
    row_ = FirstTicked(0);
    // Binary rows start with their boot image, so the first file name built is the boot one.
    wifiBootPending_ = true;
    if (row_ < 0) {
        Fail(RunOutcome::Refused, "Error", "You must first select some components to update.");
        return;
    }
    // A repost skips the source notice, which was already answered.
    if (!repost_) {
        const int source = session_.Settings().source;
        const char* text = source == LocalDisk  ? "You are updating from your local drive"
                           : source == BetaSite ? "You are updating from the beta site"
                                                : nullptr;
        if (text) {
            session_.Ask("Note", text, Buttons::OkCancel, Icon::Information, WhileAlive([this](Answer a) {
                             if (a == Answer::Cancel) {
                                 session_.ReEnableControls();
                                 End(RunOutcome::Refused);
                             } else {
                                 StartConfirmed();
                             }
                         }));
            return;
        }
    }
    StartConfirmed();
}

void ProgrammingRun::StartConfirmed() {
    session_.DisableControls();
    session_.SetStatus("Please wait...");
    // The keep-alive's answer is still awaited.
    if (session_.KeepAlivePending()) {
        // The keep-alive's answer is still due: ask again shortly, without the source question.
        repost_ = true;
        loop_.SetTimer(target_, kRepostTimer, kRepostMs);
        return;
    }
    repost_ = false;
    // The history row records what was installed before any download or erase; a dry run writes
    // none.
    session_.BeginUpdate();
    if (!dryRun_) AppendHistoryRecord();
    if (session_.Settings().source != LocalDisk) {
        phase_ = Phase::Fetching;
        staging_ = true;
        // The staging folder is emptied before the first fetch.
        if (!ClearStagingFolder(programFolder_)) {
            Fail(RunOutcome::FileFailed, "Error", "Cannot write to " + StagingFolder(programFolder_));
            return;
        }
        FetchRow();
        return;
    }
    BuildFileNames();
    if (!CheckAll()) return;
    ProgramRow(row_);
}

void ProgrammingRun::AppendHistoryRecord() {
    HistoryRecord r;
    const UpdaterControls& c = session_.Controls();
    r.serial = c.serial;
    r.hardware = c.hardware;
    r.version = c.version;
    for (int i = 0; i < session_.ComponentCount(); ++i) {
        const RowData& d = session_.Row(i);
        r.rows.push_back({Component(i).name, d.installedId, c.rows[static_cast<std::size_t>(i)].installed});
    }
    // The history is a record for the user; a folder that cannot take it does not stop the run.
    AppendHistory(programFolder_, r);
}

// A name that fails IsSafeFileName gets an empty local path.
void ProgrammingRun::BuildFileNames() {
    for (int i = 0; i < session_.ComponentCount(); ++i) {
        const std::string name = ComponentFileName(
            session_.SelectedOption(i), session_.Controls().rows[static_cast<std::size_t>(i)].available,
            Component(i).spec, wifiBootPending_);
        session_.MutableRow(i).fileName = name;
        session_.MutableRow(i).localPath = IsSafeFileName(name) ? LocalPath(name) : std::string();
    }
}

// ---------------------------------------------------------------------------------------------
// Fetching (web sources)

void ProgrammingRun::FetchRow() {
    const std::string name = ComponentFileName(
        session_.SelectedOption(row_), session_.Controls().rows[static_cast<std::size_t>(row_)].available,
        Component(row_).spec, wifiBootPending_);
    if (!IsSafeFileName(name)) {
        // The name comes from the description: one that could leave the program folder or change
        // the address is not fetched.
        Fail(RunOutcome::FileFailed, "Error", "Error reading file: " + name);
        return;
    }
    RowData& d = session_.MutableRow(row_);
    d.fileName = name;
    d.localPath = LocalPath(name);
    if (hooks_.component) hooks_.component(row_, name);
    const std::string address = RemoteAddress(SourceBase(session_.Settings()), expectedModel_, name);
    if (!session_.StartDownload(address, kMsgComponentFetched, DialogState::FetchingFile)) {
        session_.ReEnableControls();
        End(RunOutcome::FileFailed);
    }
}

// Results left over after the run has left the Fetching phase are ignored.
void ProgrammingRun::OnComponentFetched() {
    if (phase_ != Phase::Fetching) return;
    const std::string path = session_.Row(row_).localPath;
    if (session_.FinishDownload(path) != 0) {
        Fail(RunOutcome::FileFailed, "Error", kMsgInternetFailed);
        return;
    }
    // A binary row is fetched twice: the boot image clears the flag and fetches the same row again
    // under its main name. A main image sets the flag again for the next binary row, so
    // programming also starts with the boot image.
    if (path.find("WiFiBoot") != std::string::npos) {
        wifiBootPending_ = false;
        FetchRow();
        return;
    }
    if (path.find("WiFiMain") != std::string::npos) wifiBootPending_ = true;
    const int next = FirstTicked(row_ + 1);
    if (next >= 0) {
        row_ = next;
        FetchRow();
        return;
    }
    // With every file staged, programming starts again from the first ticked row.
    row_ = FirstTicked(0);
    if (!CheckAll()) return;
    ProgramRow(row_);
}

// ---------------------------------------------------------------------------------------------
// Programming a row

void ProgrammingRun::ProgramRow(int row) {
    // A stop request is honoured here only while nothing has been programmed yet.
    if (stopRequested_ && programmed_.empty()) {
        // Nothing erased yet: stopping here leaves the meter as it was.
        session_.ReEnableControls();
        End(RunOutcome::Refused);
        return;
    }
    phase_ = Phase::Programming;
    pieces_.clear();
    row_ = row;
    const MdfComponent& comp = Component(row);
    spec_ = comp.spec;
    // The warning's Cancel ends the run before anything is loaded or erased.
    if (NeedsBootWarning(comp.sector)) {
        session_.Ask("Warning",
                     "If the boot segment update does not complete successfully, your instrument must be "
                     "returned to the factory for reprogramming. Be sure AC power is applied and do not "
                     "interrupt this process. Are you sure you want to continue?",
                     Buttons::OkCancel, Icon::Warning, WhileAlive([this](Answer a) {
                         if (a == Answer::Cancel) {
                             session_.ReEnableControls();
                             End(RunOutcome::Refused);
                         } else {
                             LoadAndSwitch();
                         }
                     }));
        return;
    }
    LoadAndSwitch();
}

// The row's loaded image is used in the order binary, hex, S-record. A binary row sends its boot
// image while the boot part is pending. The hex reader starts at the row's record length; the
// S-record reader starts at 16 and returns the record count used as the total.
void ProgrammingRun::LoadAndSwitch() {
    const int row = row_;
    Loaded& img = images_[static_cast<std::size_t>(row)];
    const RowControls& controls = session_.Controls().rows[static_cast<std::size_t>(row)];
    const std::string name = ComponentFileName(session_.SelectedOption(row), controls.available, spec_,
                                               ImageKindFor(spec_) == ImageKind::Bin && wifiBootPending_);
    if (img.bin) {
        bin_ = wifiBootPending_ && img.bootBin ? img.bootBin.get() : img.bin.get();
        total_ = static_cast<long>(bin_->Size());
    } else if (img.hex) {
        img.hex->InitDownload(img.recLen);
        total_ = img.total;
    } else if (img.mot) {
        total_ = static_cast<long>(img.mot->InitDownload(16));
    } else {
        Fail(RunOutcome::FileFailed, "Error", "File read failed: " + LocalPath(name));
        return;
    }
    sent_ = 0;
    if (hooks_.component) hooks_.component(row, name);
    session_.SetProgress(0, static_cast<int>(total_));
    session_.SetStatus("Downloading " + name + ", please wait");
    FlashLink* f = session_.Flash();
    if (!f) {
        Fail(RunOutcome::LinkFailed, "Error", kMsgCannotCommunicate);
        return;
    }
    // A meter already in the component's mode is erased at once. Otherwise the expected model and
    // mode are recorded for the reply, and the meter is asked for mode 1 or, for any other mode,
    // mode 0.
    if (spec_.mode == f->InstrumentMode()) {
        StartComponent();
        return;
    }
    expectedModel_ = Trim(session_.Controls().model);
    expectedMode_ = spec_.mode;
    if (!flash::Traits(spec_.family).known) {
        Fail(RunOutcome::Refused, "Error", "Unrecognized product.  Try reconnecting.");
        return;
    }
    session_.AwaitModeSwitch();
    lastFamily_ = spec_.family;
    f->SetSpec(spec_);
    f->SwitchMode(spec_.mode == 1 ? 1 : 0);
}

void ProgrammingRun::StartComponent() {
    FlashLink* f = session_.Flash();
    if (!f) return;
    if (f->InstrumentMode() != spec_.mode) {
        // Erasing while the meter runs the program being replaced would destroy what is running.
        Fail(RunOutcome::LinkFailed, "Error",
             "The instrument did not change to the program this component needs. Try reconnecting.");
        return;
    }
    session_.AwaitModeSwitch();
    lastFamily_ = spec_.family;
    Loaded& img = images_[static_cast<std::size_t>(row_)];
    // Modules 4 and 5 take a file: the image store is erased before the boot image, and the main
    // image goes straight to a new file. Other modules erase the image's address range, and
    // everything else erases img.sectorCount sectors from the first one. FlashEraseDone or
    // FlashImageStoreErased then starts the sending.
    const int module = flash::ModuleOfKind(spec_.memKind);
    int rc;
    if (module == 4 || module == 5) {
        if (wifiBootPending_) {
            rc = f->EraseImageStore();
        } else {
            CreateImageFile();
            return;
        }
    } else if (module >= 0) {
        rc = f->EraseModule(module, img.mot->AdrFirst(), img.mot->AdrLast());
    } else {
        rc = f->EraseFlash(spec_, spec_.firstSector, img.sectorCount);
    }
    if (rc != 0)
        Fail(RunOutcome::LinkFailed, "Error", "Invalid flash section for " + Component(row_).name + ".");
}

void ProgrammingRun::CreateImageFile() {
    const RowControls& controls = session_.Controls().rows[static_cast<std::size_t>(row_)];
    const std::string name =
        ComponentFileName(session_.SelectedOption(row_), controls.available, spec_, wifiBootPending_);
    // The file's modification time as the meter's file commands take it: "MM/DD/YYYY", "HH:MM:SS".
    const std::string date = table::FileDateText(LocalPath(name)).substr(0, 10);
    const std::string time = table::FileTimeText(LocalPath(name));
    sent_ = 0;
    session_.SendingRecords();
    if (session_.Flash()->CreateFile("I:" + name, date, time, 1) != 0)
        Fail(RunOutcome::LinkFailed, "Error", "Error reading file: " + LocalPath(name));
}

// Called for each erase or record acknowledgement. A record split into pieces sends its next piece
// before any new record is read.
void ProgrammingRun::SendNextRecord() {
    FlashLink* f = session_.Flash();
    if (!f) return;
    session_.SendingRecords();
    if (!pieces_.empty()) {
        // The rest of a record too long for one frame.
        if (SendPiece() != 0) Fail(RunOutcome::LinkFailed, "Error", "Unexpected response from device.");
        return;
    }
    // The progress bar counts records.
    Progress(sent_ + 1);
    Loaded& img = images_[static_cast<std::size_t>(row_)];
    const int module = flash::ModuleOfKind(spec_.memKind);
    int rc = 0;
    int sector = 0;
    std::uint32_t offset = 0;
    const std::uint8_t* bytes = nullptr;
    int length = 0;
    if (img.mot) {
        const auto rec = img.mot->NextRecord();
        if (!rec) {
            FinishComponent();
            return;
        }
        // Module records go whole at their address cut to 16 bits. Other S-records go to sector 0
        // at their address.
        if (module >= 0) {
            rc = f->ProgramModuleRecord(module, static_cast<std::uint16_t>(rec->address), rec->length,
                                        rec->bytes);
            if (rc != 0) Fail(RunOutcome::LinkFailed, "Error", "Unexpected response from device.");
            return;
        }
        offset = rec->address;
        bytes = rec->bytes;
        length = rec->length;
    } else {
        const auto rec = img.hex->NextRecord();
        const flash::FamilyTraits& traits = flash::Traits(spec_.family);
        RecordPlace place;
        // The end of a hex image either finishes at once or sends EndProgramming, whose
        // FlashEndAck finishes the row. A record above the family's last page also ends
        // programming, unless the family places this kind in blocks; the records after it are not
        // sent.
        if (!rec) {
            if (!traits.endsWithProgramEnd) {
                FinishComponent();
                return;
            }
            rc = f->EndProgramming();
        } else if (traits.blockPlacedKind != spec_.memKind && traits.lastPage >= 0 &&
                   rec->page > traits.lastPage) {
            rc = f->EndProgramming();
        } else if (!PlaceRecord(spec_, img.sectorCount, img.offset, img.linkedAtReal, rec->page, rec->address,
                                &place)) {
            rc = -1;  // the checks before the first erase refuse such an image
        } else {
            sector = place.sector;
            offset = place.offset;
            bytes = rec->bytes;
            length = rec->length;
        }
        // No bytes means either EndProgramming went out, with its acknowledgement still to come,
        // or the record was refused.
        if (!bytes) {
            if (rc != 0) Fail(RunOutcome::LinkFailed, "Error", "Unexpected response from device.");
            return;
        }
    }
    // The pieces point into this copy by first and length; SendPiece sends the later pieces from
    // it on later acknowledgements.
    pieceBytes_.assign(bytes, bytes + length);
    pieces_ = SplitRecord(spec_, sector, offset, bytes, length);
    if (pieces_.empty() || SendPiece() != 0) {
        pieces_.clear();
        Fail(RunOutcome::LinkFailed, "Error", "Unexpected response from device.");
    }
}

int ProgrammingRun::SendPiece() {
    const RecordPiece p = pieces_.front();
    pieces_.erase(pieces_.begin());
    return session_.Flash()->ProgramRecord(p.sector, p.offset, pieceBytes_.data() + p.first, p.length);
}

// Each FlashFileCreated or FlashChunkWritten sends up to 256 more bytes. The bar shows the bytes
// already sent. A read of 0 bytes closes the file, and FlashFileClosed follows.
void ProgrammingRun::SendChunk() {
    FlashLink* f = session_.Flash();
    if (!f || !bin_) return;
    Progress(sent_);
    std::uint8_t buf[kChunk];
    const std::size_t n = bin_->Read(buf, sizeof buf);
    int rc;
    if (n > 0) {
        rc = f->WriteChunk(buf, static_cast<int>(n));
        sent_ += static_cast<long>(n);
    } else {
        rc = f->CloseFile();
    }
    if (rc != 0) Fail(RunOutcome::LinkFailed, "Error", "Unexpected response from device.");
}

void ProgrammingRun::FinishComponent() {
    Progress(total_);
    FlashLink* f = session_.Flash();
    // For memory kind 5, the first call asks the module to finish and returns. FlashModuleFinished
    // in the Finishing state calls back here, and that second call goes on.
    if (spec_.memKind == 5 && f && session_.State() != DialogState::Finishing) {
        session_.AwaitReturn();
        if (f->FinishModule(flash::ModuleOfKind(spec_.memKind)) != 0)
            Fail(RunOutcome::LinkFailed, "Error", "Unexpected response from device.");
        return;
    }
    RowControls& controls = session_.RowControl(row_);
    const RowControls& shown = session_.Controls().rows[static_cast<std::size_t>(row_)];
    const std::string described =
        session_.Description().VersionOf(row_, std::max(0, shown.selected)).identifier;
    // Identifiers that stand for the meter itself ("*..." and the serial number) name nothing
    // the meter reports back.
    const bool checkName = described.empty() || (described[0] != '*' && described != "[Serial#]");
    expected_.push_back(
        {row_, Component(row_).name, session_.SelectedOption(row_), controls.available, checkName});
    programmed_.push_back(row_);
    // The row is shown as updated and unticked, so FirstTicked moves past it; Verify ticks it
    // again if the meter disagrees.
    controls.installed = controls.available;
    controls.checked = false;
    session_.Changed();
    // A stop request skips the remaining rows but still returns the meter to its main program.
    const int next = stopRequested_ ? -1 : FirstTicked(row_ + 1);
    if (next >= 0) {
        ProgramRow(next);
        return;
    }
    session_.KillTimer();
    session_.RestartHint() = true;
    ReturnToMain();
}

void ProgrammingRun::ReturnToMain() {
    phase_ = Phase::Returning;
    FlashLink* f = session_.Flash();
    // The family of the last row programmed decides between a reset and a mode switch.
    const bool byReset = flash::Traits(lastFamily_).returnToMain == flash::ReturnToMain::Reset;
    // A meter still in mode 1 is sent back, and its acknowledgement continues in OnResult.
    // Otherwise the run reconnects at once, through the session's reset when the family returns by
    // reset.
    if (f && f->InstrumentMode() == 1) {
        session_.AwaitReturn();
        expectedMode_ = 0;
        if (byReset)
            f->Reset(0);
        else
            f->SwitchMode(0);
        return;
    }
    Complete();
    if (byReset) {
        session_.ResetAndReconnect();
    } else {
        session_.Later([&s = session_] { s.Connect(); });
    }
}

// The meter is back in (or on its way to) its main program: reconnect and read what it now holds.
void ProgrammingRun::Complete() {
    phase_ = Phase::Verifying;
    session_.DisableControls();
    session_.SetStatus("Reconnecting to read the installed versions...");
}

// Acts only while Returning; the reconnect is queued so it runs after this timer call returns.
void ProgrammingRun::OnTimer() {
    // The timer in state 5: the restarting meter's port has rested.
    if (phase_ != Phase::Returning) return;
    Complete();
    session_.Later([&s = session_] { s.Connect(); });
}

// A port scan that finds the meter resumes the component being programmed, or reconnects after the
// return.
void ProgrammingRun::OnScanFound() {
    if (phase_ == Phase::Programming) {
        StartComponent();
    } else if (phase_ == Phase::Returning) {
        Complete();
        session_.Later([&s = session_] { s.Connect(); });
    }
}

void ProgrammingRun::OnResult(flash::FlashResult code) {
    // Verifying waits for OnRowsCompared instead of results.
    if (phase_ == Phase::Idle || phase_ == Phase::Verifying) return;
    FlashLink* f = session_.Flash();
    switch (code) {
        case flash::FlashIdentity:
            // Only an identity that arrives while programming after a reopen can start the
            // component, and only for the expected model.
            if (phase_ == Phase::Programming) {
                // The port was reopened after the mode switch: is this the meter, in its new mode?
                if (f && Trim(f->Model()) != expectedModel_) {
                    Fail(RunOutcome::LinkFailed, "Error", "Unrecognized product.  Try reconnecting.");
                    return;
                }
                StartComponent();
            }
            break;
        case flash::FlashModeAck:
        case flash::FlashResetAck:
            // A reset acknowledgement can act only on the return to the main program. Families
            // that restart on a mode switch reopen the port, and the identity that follows
            // continues the run.
            if (phase_ == Phase::Programming && session_.State() == DialogState::Preparing &&
                code == flash::FlashModeAck) {
                if (flash::Traits(lastFamily_).reopensAfterModeSwitch) {
                    // The meter restarts in its new mode: the port is opened again after a rest,
                    // and the identity that follows starts the component.
                    session_.ReopenAfterSwitch(false);
                } else {
                    StartComponent();
                }
            } else if (phase_ == Phase::Returning && session_.State() == DialogState::Finishing) {
                if (flash::Traits(lastFamily_).reopensAfterModeSwitch) {
                    session_.ReopenAfterSwitch(true);
                } else {
                    Complete();
                    session_.AwaitMeter();
                }
            }
            break;
        // Each erase or record acknowledgement sends the next record.
        case flash::FlashEraseDone: SendNextRecord(); break;
        case flash::FlashRecordAck: SendNextRecord(); break;
        case flash::FlashEndAck: FinishComponent(); break;
        case flash::FlashModuleFinished:
            if (session_.State() == DialogState::Finishing) FinishComponent();
            break;
        case flash::FlashImageStoreErased: CreateImageFile(); break;
        case flash::FlashFileCreated:
        case flash::FlashChunkWritten: SendChunk(); break;
        case flash::FlashFileClosed:
            // Closing the boot image's file programs the same row again, this time with the main
            // image. Closing the main image's file starts the module update.
            if (wifiBootPending_) {
                wifiBootPending_ = false;
                ProgramRow(row_);
            } else if (f) {
                session_.SetStatus("Starting the module update...");
                if (f->StartModuleUpdate(3) != 0)
                    Fail(RunOutcome::LinkFailed, "Error", "Unexpected response from device.");
            }
            break;
        case flash::FlashModuleStarted: break;
        case flash::FlashModuleStatus:
            if (!f) break;
            // Status 201 fails the run with the meter's text, and 200 finishes the row; any other
            // status shows its text and percentage.
            if (f->StatusCode() == 201) {
                Fail(RunOutcome::NotVerified, "Error", f->StatusText());
            } else if (f->StatusCode() == 200) {
                FinishComponent();
            } else {
                session_.SetStatus(f->StatusText());
                session_.SetProgress(f->StatusProgress(), 100);
            }
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Verification

void ProgrammingRun::OnRowsCompared() {
    if (phase_ != Phase::Verifying) return;
    Verify();
}

// Names are compared without blanks, ignoring case. The programmed identifier must begin with the
// reported name, so "Kestrel" passes for "Kestrel-S2", while an empty name fails. A row that is
// not name-checked, or whose installed name contains "Vireo", passes on version alone.
void ProgrammingRun::Verify() {
    mismatched_.clear();
    std::string names;
    for (const Expected& e : expected_) {
        const RowData& d = session_.Row(e.row);
        const std::string id = Without(d.installedId, " "), want = Without(e.identifier, " ");
        // Installed names come back cut to the header's length: the programmed one must begin
        // with what the meter reports.
        bool idOk = !id.empty() && want.size() >= id.size() &&
                    platform::EqualNoCase(std::string_view(want).substr(0, id.size()), id);
        if (!e.checkName || d.installedId.find("Vireo") != std::string::npos) idOk = true;
        // The rule that ticks a row decides: what would not be offered again is confirmed.
        const bool versionOk = VersionIsCurrent(d.installedVersion, e.version);
        if (idOk && versionOk) continue;
        // Rows that fail are ticked again and listed, so UPDATE programs them again.
        mismatched_.push_back(e.row);
        RowControls& controls = session_.RowControl(e.row);
        controls.checked = true;
        names += "\r    " + e.label + ": " + e.identifier + " " + e.version + " programmed, " +
                 (Trim(d.installedId).empty() ? std::string("no name") : Trim(d.installedId)) + " " +
                 Trim(d.installedVersion) + " installed";
    }
    session_.ReEnableControls();
    if (mismatched_.empty()) {
        session_.SetStatus("Update complete.");
        End(RunOutcome::Verified);
        return;
    }
    session_.Ask("Error",
                 "The instrument does not report the programmed version of these components:" + names +
                     "\rThey are still ticked; press UPDATE to program them again.",
                 Buttons::Ok, Icon::Error);
    session_.SetStatus("Update not confirmed.");
    End(RunOutcome::NotVerified);
}

// Ends the run without a dialog and without giving the controls back; the run was waiting on the
// verification or on the link.
void ProgrammingRun::OnFailure() {
    if (phase_ == Phase::Idle) return;
    End(phase_ == Phase::Verifying ? RunOutcome::NotVerified : RunOutcome::LinkFailed);
}

}  // namespace updater
