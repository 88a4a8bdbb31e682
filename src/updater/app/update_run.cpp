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

constexpr unsigned kRepostTimer = 1;
constexpr int kRepostMs = 200;
constexpr std::size_t kChunk = 256;

std::string Without(std::string s, const char* chars) {
    s.erase(std::remove_if(s.begin(), s.end(), [&](char c) { return std::strchr(chars, c) != nullptr; }),
            s.end());
    return s;
}

std::string Trim(const std::string& s) {
    return std::string(platform::TrimChars(s, " \t"));
}

bool VersionsEqual(const std::string& a, const std::string& b) {
    const std::string ta = Trim(a), tb = Trim(b);
    if (ta == tb) return true;
    char* ea = nullptr;
    char* eb = nullptr;
    const double va = std::strtod(ta.c_str(), &ea), vb = std::strtod(tb.c_str(), &eb);
    return ea != ta.c_str() && eb != tb.c_str() && *ea == '\0' && *eb == '\0' && va == vb;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rules

bool IsModuleImageKind(int k) {
    return k == 5 || k == 6 || k == 8 || k == 9 || k == 10;
}

std::string ComponentFileName(const std::string& option, const std::string& available,
                              const flash::SectorSpec& spec, bool wifiBootPending) {
    std::string base = Without(option, " ");
    const char* ext = ".hex";
    if (IsModuleImageKind(spec.memKind) || spec.family == 2) {
        ext = ".s19";
    } else if (spec.family == 3) {
        ext = ".BIN";
        if (wifiBootPending) {
            const std::size_t main = base.find("Main");
            base = (main == std::string::npos ? std::string() : base.substr(0, main)) + "Boot";
        }
    }
    return base + "V" + Without(available, " .") + ext;
}

ImageKind ImageKindFor(const flash::SectorSpec& spec) {
    if (spec.family == 3) return ImageKind::Bin;
    if (IsModuleImageKind(spec.memKind) || spec.family == 2) return ImageKind::Mot;
    return ImageKind::Hex;
}

std::uint16_t HexRecordLength(int family) {
    return family == 1 ? 256 : family == 5 ? 128 : 64;
}

std::uint32_t AddressOffset(std::uint32_t start, std::uint8_t page0) {
    const std::uint32_t pageBase = static_cast<std::uint32_t>(page0) * 0x10000u;
    return page0 != 0 || start > 0xFFFF ? start - pageBase : 0;
}

bool NeedsBootWarning(const std::string& sector) {
    return sector == "B0" || sector == "Lm0" || sector.compare(0, 4, "S08B") == 0;
}

// ---------------------------------------------------------------------------------------------
// The run

ProgrammingRun::ProgrammingRun(UpdaterSession& session, platform::EventLoop& loop,
                               platform::Prompter& prompter, std::string programFolder, RunHooks hooks)
    : s_(session),
      loop_(loop),
      prompter_(prompter),
      programFolder_(std::move(programFolder)),
      hooks_(std::move(hooks)) {
    target_ = loop_.AddTarget([this](const platform::LoopMessage& m) {
        if (m.id == platform::kTimerMessage && m.wParam == kRepostTimer) {
            loop_.KillTimer(target_, kRepostTimer);
            loop_.Post(s_.Target(), kCommandMessage, kUpdateCommand);
        }
    });
    s_.SetRun(this);
}

ProgrammingRun::~ProgrammingRun() {
    s_.SetRun(nullptr);
    loop_.KillTimer(target_, kRepostTimer);
    loop_.RemoveTarget(target_);
}

const MdfComponent& ProgrammingRun::Component(int row) const {
    return s_.Description().Component(row);
}

int ProgrammingRun::FirstTicked(int from) const {
    for (int i = std::max(0, from); i < s_.ComponentCount(); ++i)
        if (s_.Controls().rows[static_cast<std::size_t>(i)].checked) return i;
    return -1;
}

std::string ProgrammingRun::LocalPath(const std::string& name) const {
    return platform::JoinPath(staging_ ? StagingFolder(programFolder_) : programFolder_, name);
}

void ProgrammingRun::End(RunOutcome outcome) {
    phase_ = Phase::Idle;
    staging_ = false;
    outcome_ = outcome;
    bin_ = nullptr;
    images_.clear();
    loop_.KillTimer(target_, kRepostTimer);
    s_.Changed();
}

void ProgrammingRun::Fail(RunOutcome outcome, const std::string& title, const std::string& text) {
    if (!text.empty()) prompter_.Show(title, text, Buttons::Ok, Icon::Error);
    s_.ReEnableControls();
    End(outcome);
}

void ProgrammingRun::Progress(long done) {
    sent_ = done;
    s_.SetProgress(static_cast<int>(std::min<long>(done, total_)), static_cast<int>(total_));
    if (hooks_.progress) hooks_.progress(row_, std::min(done, total_), total_);
}

// UPDATE pressed.
void ProgrammingRun::Start() {
    if (phase_ != Phase::Idle && phase_ != Phase::Starting) return;
    if (phase_ == Phase::Idle) {
        outcome_ = RunOutcome::None;
        programmed_.clear();
        mismatched_.clear();
        expected_.clear();
        plan_.clear();
    }
    phase_ = Phase::Starting;
    s_.RestartHint() = false;
    if (!s_.PortOpen()) {
        // The identity comes first; its reply presses UPDATE again.
        if (!s_.OpenPort() || !s_.Flash()) {
            Fail(RunOutcome::LinkFailed, "Error", kMsgCannotCommunicate);
            return;
        }
        s_.SetState(UpdateNeedsIdentity);
        s_.Flash()->RequestIdentity();
        return;
    }
    expectedModel_ = Trim(s_.Controls().model);
    for (int i = 0; i < kRowCount; ++i) s_.MutableRow(i).localPath.clear();
    s_.SetProgress(0);
    row_ = FirstTicked(0);
    wifiBootPending_ = true;
    if (row_ < 0) {
        Fail(RunOutcome::Refused, "Error", "You must first select some components to update.");
        return;
    }
    if (!repost_) {
        const int source = s_.Settings().source;
        const char* text = source == LocalDisk  ? "You are updating from your local drive"
                           : source == BetaSite ? "You are updating from the beta site"
                                                : nullptr;
        if (text && prompter_.Show("Note", text, Buttons::OkCancel, Icon::Information) == Answer::Cancel) {
            s_.ReEnableControls();
            End(RunOutcome::Refused);
            return;
        }
    }
    s_.DisableControls();
    s_.SetStatus("Please wait...");
    if (s_.State() == KeepAliveOutstanding) {
        // The keep-alive's answer is still due: ask again shortly, without the source question.
        repost_ = true;
        loop_.SetTimer(target_, kRepostTimer, kRepostMs);
        return;
    }
    repost_ = false;
    s_.KillTimer();
    s_.SetState(UpdateStarted);
    if (!dryRun_) AppendHistoryRecord();
    if (s_.Settings().source != LocalDisk) {
        phase_ = Phase::Fetching;
        staging_ = true;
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
    const UpdaterControls& c = s_.Controls();
    r.serial = c.serial;
    r.hardware = c.hardware;
    r.version = c.version;
    for (int i = 0; i < s_.ComponentCount(); ++i) {
        const RowData& d = s_.Row(i);
        r.rows.push_back({Component(i).name, d.installedId, c.rows[static_cast<std::size_t>(i)].installed});
    }
    // The history is a record for the user; a folder that cannot take it does not stop the run.
    AppendHistory(programFolder_, r);
}

void ProgrammingRun::BuildFileNames() {
    for (int i = 0; i < s_.ComponentCount(); ++i) {
        const std::string name =
            ComponentFileName(s_.SelectedOption(i), s_.Controls().rows[static_cast<std::size_t>(i)].available,
                              Component(i).spec, wifiBootPending_);
        s_.MutableRow(i).fileName = name;
        s_.MutableRow(i).localPath = IsSafeFileName(name) ? LocalPath(name) : std::string();
    }
}

// ---------------------------------------------------------------------------------------------
// Fetching (web sources)

void ProgrammingRun::FetchRow() {
    const std::string name = ComponentFileName(s_.SelectedOption(row_),
                                               s_.Controls().rows[static_cast<std::size_t>(row_)].available,
                                               Component(row_).spec, wifiBootPending_);
    if (!IsSafeFileName(name)) {
        // The name comes from the description: one that could leave the program folder or change
        // the address is not fetched.
        Fail(RunOutcome::FileFailed, "Error", "Error reading file: " + name);
        return;
    }
    RowData& d = s_.MutableRow(row_);
    d.fileName = name;
    d.localPath = LocalPath(name);
    if (hooks_.component) hooks_.component(row_, name);
    const std::string address = RemoteAddress(SourceBase(s_.Settings()), expectedModel_, name);
    if (!s_.StartDownload(address, kMsgComponentFetched, FetchingFile)) {
        s_.ReEnableControls();
        End(RunOutcome::FileFailed);
    }
}

void ProgrammingRun::OnComponentFetched() {
    if (phase_ != Phase::Fetching) return;
    const std::string path = s_.Row(row_).localPath;
    if (s_.FinishDownload(path) != 0) {
        Fail(RunOutcome::FileFailed, "Error", kMsgInternetFailed);
        return;
    }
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
    row_ = FirstTicked(0);
    if (!CheckAll()) return;
    ProgramRow(row_);
}

// ---------------------------------------------------------------------------------------------
// Programming a row

void ProgrammingRun::ProgramRow(int row) {
    phase_ = Phase::Programming;
    row_ = row;
    const MdfComponent& comp = Component(row);
    spec_ = comp.spec;
    if (NeedsBootWarning(comp.sector) &&
        prompter_.Show("Warning",
                       "If the boot segment update does not complete successfully, your instrument must be "
                       "returned to the factory for reprogramming. Be sure AC power is applied and do not "
                       "interrupt this process. Are you sure you want to continue?",
                       Buttons::OkCancel, Icon::Warning) == Answer::Cancel) {
        s_.ReEnableControls();
        End(RunOutcome::Refused);
        return;
    }
    Loaded& img = images_[static_cast<std::size_t>(row)];
    const RowControls& rc = s_.Controls().rows[static_cast<std::size_t>(row)];
    const std::string name =
        ComponentFileName(s_.SelectedOption(row), rc.available, spec_, spec_.family == 3 && wifiBootPending_);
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
    s_.SetProgress(0, static_cast<int>(total_));
    s_.SetStatus("Downloading " + name + ", please wait");
    FlashLink* f = s_.Flash();
    if (!f) {
        Fail(RunOutcome::LinkFailed, "Error", kMsgCannotCommunicate);
        return;
    }
    if (spec_.mode == f->InstrumentMode()) {
        StartComponent();
        return;
    }
    expectedModel_ = Trim(s_.Controls().model);
    expectedMode_ = spec_.mode;
    if (spec_.family < 0 || spec_.family > 5) {
        Fail(RunOutcome::Refused, "Error", "Unrecognized product.  Try reconnecting.");
        return;
    }
    s_.SetState(Preparing);
    lastFamily_ = spec_.family;
    f->SetSpec(spec_);
    f->SwitchMode(spec_.mode == 1 ? 1 : 0);
}

void ProgrammingRun::StartComponent() {
    FlashLink* f = s_.Flash();
    if (!f) return;
    if (f->InstrumentMode() != spec_.mode) {
        // Erasing while the meter runs the program being replaced would destroy what is running.
        Fail(RunOutcome::LinkFailed, "Error",
             "The instrument did not change to the program this component needs. Try reconnecting.");
        return;
    }
    s_.SetState(Preparing);
    lastFamily_ = spec_.family;
    Loaded& img = images_[static_cast<std::size_t>(row_)];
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
    const RowControls& rc = s_.Controls().rows[static_cast<std::size_t>(row_)];
    const std::string name =
        ComponentFileName(s_.SelectedOption(row_), rc.available, spec_, wifiBootPending_);
    // The file's modification time as the meter's file commands take it: "MM/DD/YYYY", "HH:MM:SS".
    const std::string date = table::FileDateText(LocalPath(name)).substr(0, 10);
    const std::string time = table::FileTimeText(LocalPath(name));
    sent_ = 0;
    s_.SetState(Programming);
    if (s_.Flash()->CreateFile("I:" + name, date, time, 1) != 0)
        Fail(RunOutcome::LinkFailed, "Error", "Error reading file: " + LocalPath(name));
}

void ProgrammingRun::SendNextRecord() {
    FlashLink* f = s_.Flash();
    if (!f) return;
    s_.SetState(Programming);
    Progress(sent_ + 1);
    Loaded& img = images_[static_cast<std::size_t>(row_)];
    const int module = flash::ModuleOfKind(spec_.memKind);
    int rc = 0;
    if (img.mot) {
        const auto rec = img.mot->NextRecord();
        if (!rec) {
            FinishComponent();
            return;
        }
        if (module >= 0)
            rc = f->ProgramModuleRecord(module, static_cast<std::uint16_t>(rec->address), rec->length,
                                        rec->bytes);
        else
            rc = f->ProgramRecord(0, rec->address, rec->bytes, rec->length);
    } else {
        const auto rec = img.hex->NextRecord();
        if (!rec) {
            if (spec_.family == 4) {
                rc = f->EndProgramming();
            } else {
                FinishComponent();
                return;
            }
        } else if (spec_.family == 0 && spec_.memKind == 0) {
            rc = f->ProgramRecord(rec->address >> 13, rec->address & 0x1FFFu, rec->bytes, rec->length);
        } else if (spec_.family == 4 && rec->page > 16) {
            rc = f->EndProgramming();
        } else {
            // The record goes to its own address: the sector holding it, and its offset there.
            // (With sectors smaller than a page, the page's sector and the in-page address
            // would place it elsewhere.)
            const std::uint32_t a =
                static_cast<std::uint32_t>(rec->page) * 0x10000u + img.offset + rec->address;
            const int sector = flash::SectorOf(spec_.family, spec_.memKind, a);
            const std::uint32_t offset = a - flash::SectorStart(spec_.family, spec_.memKind, sector);
            rc = f->ProgramRecord(sector, offset, rec->bytes, rec->length);
        }
    }
    if (rc != 0) Fail(RunOutcome::LinkFailed, "Error", "Unexpected response from device.");
}

void ProgrammingRun::SendChunk() {
    FlashLink* f = s_.Flash();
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
    FlashLink* f = s_.Flash();
    if (spec_.memKind == 5 && f && s_.State() != Finishing) {
        s_.SetState(Finishing);
        if (f->FinishModule(flash::ModuleOfKind(spec_.memKind)) != 0)
            Fail(RunOutcome::LinkFailed, "Error", "Unexpected response from device.");
        return;
    }
    RowControls& rc = s_.RowControl(row_);
    const RowControls& shown = s_.Controls().rows[static_cast<std::size_t>(row_)];
    const std::string described = s_.Description().VersionOf(row_, std::max(0, shown.selected)).identifier;
    // Identifiers that stand for the meter itself ("*..." and the serial number) name nothing
    // the meter reports back.
    const bool checkName = described.empty() || (described[0] != '*' && described != "[Serial#]");
    expected_.push_back({row_, Component(row_).name, s_.SelectedOption(row_), rc.available, checkName});
    programmed_.push_back(row_);
    rc.installed = rc.available;
    rc.checked = false;
    s_.Changed();
    const int next = FirstTicked(row_ + 1);
    if (next >= 0) {
        ProgramRow(next);
        return;
    }
    s_.KillTimer();
    s_.RestartHint() = true;
    ReturnToMain();
}

void ProgrammingRun::ReturnToMain() {
    phase_ = Phase::Returning;
    FlashLink* f = s_.Flash();
    const int fam = lastFamily_;
    if (f && f->InstrumentMode() == 1) {
        s_.SetState(Finishing);
        expectedMode_ = 0;
        if (fam == 1 || fam == 5)
            f->Reset(0);
        else
            f->SwitchMode(0);
        return;
    }
    Complete(f != nullptr);
    if (fam == 1 || fam == 5) {
        s_.DisableControls();
        if (s_.Flash()) s_.Flash()->Reset(0);
        s_.SetState(ResetSent);
        s_.SetTimer(2000);
    } else {
        loop_.Post(s_.Target(), kCommandMessage, kConnectCommand);
    }
}

// The meter is back in (or on its way to) its main program: reconnect and read what it now holds.
void ProgrammingRun::Complete(bool client) {
    phase_ = Phase::Verifying;
    s_.DisableControls();
    s_.SetStatus("Reconnecting to read the installed versions...");
    (void)client;
}

void ProgrammingRun::OnTimer() {
    // The timer in state 5: the restarting meter's port has rested.
    if (phase_ != Phase::Returning) return;
    Complete(false);
    loop_.Post(s_.Target(), kCommandMessage, kConnectCommand);
}

void ProgrammingRun::OnScanFound() {
    if (phase_ == Phase::Programming) {
        StartComponent();
    } else if (phase_ == Phase::Returning) {
        Complete(true);
        loop_.Post(s_.Target(), kCommandMessage, kConnectCommand);
    }
}

void ProgrammingRun::OnResult(int code) {
    if (phase_ == Phase::Idle || phase_ == Phase::Verifying) return;
    FlashLink* f = s_.Flash();
    switch (code) {
        case ResIdentity:
            if (phase_ == Phase::Programming) {
                // The port was reopened after the mode switch: is this the meter, in its new mode?
                if (f && Trim(f->Model()) != expectedModel_) {
                    Fail(RunOutcome::LinkFailed, "Error", "Unrecognized product.  Try reconnecting.");
                    return;
                }
                StartComponent();
            }
            break;
        case ResModeSwitched:
        case ResResetAck:
            if (phase_ == Phase::Programming && s_.State() == Preparing && code == ResModeSwitched) {
                if (lastFamily_ == 1 || lastFamily_ == 2 || lastFamily_ == 5) {
                    // The meter restarts in its new mode: the port is opened again after a rest,
                    // and the identity that follows starts the component.
                    s_.ClosePort();
                    s_.SetState(Preparing);
                    s_.SetTimer(s_.Settings().portCloseTime);
                } else {
                    StartComponent();
                }
            } else if (phase_ == Phase::Returning && s_.State() == Finishing) {
                if (lastFamily_ == 1 || lastFamily_ == 2 || lastFamily_ == 5) {
                    s_.ClosePort();
                    s_.SetState(Finishing);
                    s_.SetTimer(s_.Settings().portCloseTime);
                } else {
                    Complete(true);
                    s_.SetState(PortResting);
                    s_.SetTimer(4000);
                }
            }
            break;
        case ResEraseDone: SendNextRecord(); break;
        case ResRecordAck: SendNextRecord(); break;
        case ResProgramEndAck: FinishComponent(); break;
        case ResModuleFinished:
            if (s_.State() == Finishing) FinishComponent();
            break;
        case ResImageStoreErased: CreateImageFile(); break;
        case ResFileCreated:
        case ResChunkWritten: SendChunk(); break;
        case ResFileClosed:
            if (wifiBootPending_) {
                wifiBootPending_ = false;
                ProgramRow(row_);
            } else if (f) {
                s_.SetStatus("Starting the module update...");
                if (f->StartModuleUpdate(3) != 0)
                    Fail(RunOutcome::LinkFailed, "Error", "Unexpected response from device.");
            }
            break;
        case ResModuleUpdateStarted: break;
        case ResModuleStatus:
            if (!f) break;
            if (f->StatusCode() == 201) {
                Fail(RunOutcome::NotVerified, "Error", f->StatusText());
            } else if (f->StatusCode() == 200) {
                FinishComponent();
            } else {
                s_.SetStatus(f->StatusText());
                s_.SetProgress(f->StatusProgress(), 100);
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

void ProgrammingRun::Verify() {
    mismatched_.clear();
    std::string names;
    for (const Expected& e : expected_) {
        const RowData& d = s_.Row(e.row);
        const std::string id = Without(d.installedId, " "), want = Without(e.identifier, " ");
        // Installed names come back cut to the header's length: the programmed one must begin
        // with what the meter reports.
        bool idOk = !id.empty() && want.size() >= id.size() &&
                    platform::EqualNoCase(std::string_view(want).substr(0, id.size()), id);
        if (!e.checkName || d.installedId.find("Vireo") != std::string::npos) idOk = true;
        const bool versionOk = VersionsEqual(d.installedVersion, e.version);
        if (idOk && versionOk) continue;
        mismatched_.push_back(e.row);
        RowControls& rc = s_.RowControl(e.row);
        rc.checked = true;
        names += "\r    " + e.label + ": " + e.identifier + " " + e.version + " programmed, " +
                 (Trim(d.installedId).empty() ? std::string("no name") : Trim(d.installedId)) + " " +
                 Trim(d.installedVersion) + " installed";
    }
    s_.ReEnableControls();
    if (mismatched_.empty()) {
        s_.SetStatus("Update complete.");
        End(RunOutcome::Verified);
        return;
    }
    prompter_.Show("Error",
                   "The instrument does not report the programmed version of these components:" + names +
                       "\rThey are still ticked; press UPDATE to program them again.",
                   Buttons::Ok, Icon::Error);
    s_.SetStatus("Update not confirmed.");
    End(RunOutcome::NotVerified);
}

void ProgrammingRun::OnFailure() {
    if (phase_ == Phase::Idle) return;
    End(phase_ == Phase::Verifying ? RunOutcome::NotVerified : RunOutcome::LinkFailed);
}

}  // namespace updater
