/*
 * Builds the updater dialog's component rows. ObtainDescription either uses the local model
 * description or downloads it, and OnDescriptionFetched checks it first. BuildRows then fills one
 * row per component and may fetch a picture. The installed versions are read one row at a time:
 * ReadCurrentRow asks for a row, and OnInstalled stores the answer and asks for the next. Unread
 * message files are then shown one by one, and CompareRows matches the options, ticks the rows
 * through AutoTick and hands the controls back. c_ holds what the dialog shows, data_ holds what
 * each row read, and rowCount_ bounds every row loop.
 */
#include "updater/app/update_session.h"

// The component rows of the updater dialog: the model description, the installed versions read
// row by row, the message files, the comparison that ticks rows and the controls they enable.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "link/usb_bus.h"
#include "platform/app_folders.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace updater {

namespace {

using platform::Buttons;
using platform::Icon;

// Strips spaces and tabs from both ends.
std::string Trim(const std::string& s) {
    return std::string(platform::TrimChars(s, " \t"));
}

// Removes spaces only; tabs stay.
std::string WithoutBlanks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() &&
           platform::EqualNoCase(std::string_view(s).substr(0, prefix.size()), prefix);
}

}  // namespace

// Reads the leading number as a float, so "1.50" and "1.5" are equal and text with no number, such
// as "N/A", reads as 0.
float VersionNumber(const std::string& text) {
    return std::strtof(Trim(text).c_str(), nullptr);
}

// True unless installed is the lower number. For example, installed "1.2" with available "1.3"
// gives false, and installed "N/A" is current only when available also reads as 0.
bool VersionIsCurrent(const std::string& installed, const std::string& available) {
    return !(VersionNumber(installed) < VersionNumber(available));
}

// ---------------------------------------------------------------------------------------------
// Model description and rows

std::string UpdaterSession::DescriptionPath() const {
    return platform::JoinPath(programFolder_, descriptionFile_);
}

// Clears the failure flag left by an earlier attempt. The hardware version is taken as 1.0 when
// there is no flash client.
void UpdaterSession::ObtainDescription() {
    descriptionFailed_ = false;
    // The file name below is built from the model text.
    if (!IsSafeModelName(c_.model)) {
        // The model text names files and addresses; one that could leave the program folder or
        // change the address is not used at all.
        descriptionFailed_ = true;
        Error("Cannot find model description file.");
        mdf_.Clear();
        ReEnableControls();
        if (run_) run_->OnFailure();
        return;
    }
    // The description file's name depends on both the model and the hardware version.
    descriptionFile_ = DescriptionFileName(c_.model, flash_ ? flash_->HardwareVersion() : 1.0f);
    const std::string base = SourceBase(s_);
    // A local-disk source expects the description already in the program folder, so nothing is
    // downloaded.
    if (s_.source == LocalDisk) {
        BuildRows();
        return;
    }
    // When the download cannot start, only the flag is set and the run is told; this branch shows
    // no message of its own.
    if (!StartDownload(RemoteAddress(base, c_.model, descriptionFile_), kMsgDescriptionFetched,
                       DialogState::FetchingFile)) {
        descriptionFailed_ = true;
        if (run_) run_->OnFailure();
    }
}

void UpdaterSession::OnDescriptionFetched() {
    // A downloaded description must be usable before it replaces the local copy: a page served
    // in its place, or a damaged one, is refused where it landed and the good copy stays.
    if (download_ && download_->Error() == 0) {
        const std::string temp = platform::JoinPath(programFolder_, "Temp.txt");
        Mdf check;
        // A non-zero result from Read or an empty problem text lets the download go on to
        // FinishDownload below.
        if (check.Read(temp, flash_ ? flash_->HardwareVersion() : 1.0f, download_->Address()) == 0 &&
            !check.Problem().empty()) {
            download_.reset();
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            descriptionFailed_ = true;
            Error(check.Problem());
            ReEnableControls();
            if (run_) run_->OnFailure();
            return;
        }
    }
    if (FinishDownload(DescriptionPath()) != 0) {
        descriptionFailed_ = true;
        Error(kMsgInternetFailed);
        ReEnableControls();
        if (run_) run_->OnFailure();
        return;
    }
    BuildRows();
}

// The picture version stored for this model is read before the rows change; it is 0 when no
// picture was ever stored.
void UpdaterSession::BuildRows() {
    const int havePicture = settings_.GetInt("Pictures", c_.model, 0);
    // Zeroed first so that a failed read leaves no rows, and ReEnableControls then shows "Error
    // obtaining update information.".
    rowCount_ = 0;
    if (mdf_.Read(DescriptionPath(), flash_ ? flash_->HardwareVersion() : 1.0f) == 0) {
        descriptionFailed_ = true;
        Error(mdf_.Problem().empty() ? "Cannot find model description file." : mdf_.Problem());
        ReEnableControls();
        if (run_) run_->OnFailure();
        return;
    }
    // Every row loses its options and selection before the new description fills the rows it uses.
    for (auto& r : c_.rows) {
        r.options.clear();
        r.selected = -1;
    }
    // A description that asks for a newer updater stops the timer and closes the dialog once the
    // notice is answered; the rows stay empty.
    if (mdf_.ProgramVersion() > kProgramVersion) {
        KillTimer();
        Ask("Notice",
            "A newer version of this program is now available. \rDownload and install the new program "
            "from our web site. \r\r(" +
                s_.programUrl + ")",
            Buttons::Ok, Icon::Information, [this](platform::Answer) {
                closed_ = true;
                if (hooks_.close) hooks_.close();
            });
        return;
    }
    // The dialog has ten rows; components beyond them are not offered.
    rowCount_ = std::min(mdf_.ComponentCount(), kRowCount);
    for (int i = 0; i < rowCount_; ++i) {
        const MdfComponent& comp = mdf_.Component(i);
        RowControls& r = c_.rows[static_cast<std::size_t>(i)];
        RowData& d = data_[static_cast<std::size_t>(i)];
        d = RowData{};
        r.label = comp.name;
        r.visible = true;
        r.optionListEnabled = true;
        // A single version is shown as text, with "[Serial#]" replaced by the meter's serial.
        // Several versions become a list with the first one selected.
        if (comp.versionCount == 1) {
            std::string id = mdf_.VersionOf(i, 0).identifier;
            if (id == "[Serial#]") id = c_.serial;
            r.option = id;
            r.optionTextVisible = true;
            r.optionListVisible = false;
        } else {
            for (int k = 0; k < comp.versionCount; ++k) r.options.push_back(mdf_.VersionOf(i, k).identifier);
            r.selected = 0;
            r.optionListVisible = true;
            r.optionTextVisible = false;
        }
        // Taken from version 0 whatever the selection is; CompareRows replaces it with the version
        // of the option that matches what is installed.
        r.available = mdf_.VersionOf(i, 0).version;
    }
    Changed();
    // The picture is fetched only when the stored picture version is lower than the description's.
    // On success, OnPictureFetched starts the reads, so this call is skipped.
    if (s_.source != LocalDisk && havePicture < mdf_.PictureVersion()) {
        if (StartDownload(RemoteAddress(SourceBase(s_), c_.model, c_.model + ".bmp"), kMsgPictureFetched,
                          DialogState::FetchingPicture))
            return;
        // A picture that cannot be fetched is not worth stopping for.
    }
    StartReadingInstalled();
}

// The picture version is stored only after the file is saved, so a failed fetch is tried again in
// the next session. After a failure the installed versions are not read.
void UpdaterSession::OnPictureFetched() {
    const std::string path = platform::JoinPath(programFolder_, c_.model + ".bmp");
    if (FinishDownload(path) != 0) {
        Error(kMsgInternetFailed);
        ReEnableControls();
        return;
    }
    settings_.WriteInt("Pictures", c_.model, mdf_.PictureVersion());
    c_.picturePath = path;
    Changed();
    StartReadingInstalled();
}

// Rows are read one at a time from row 0, beginning once the timer fires in the ReadingInstalled
// state.
void UpdaterSession::StartReadingInstalled() {
    currentRow_ = 0;
    state_ = DialogState::ReadingInstalled;
    SetTimer(kReadStartMs);
}

// Once every row has been read, the messages come next.
void UpdaterSession::ReadCurrentRow() {
    if (currentRow_ >= rowCount_) {
        ShowMessages();
        return;
    }
    if (!flash_) return;
    const MdfComponent& comp = mdf_.Component(currentRow_);
    // A negative module means a header read of the component's sectors. Modules 0 to 3 are always
    // asked. Module 4 and up are asked only when their bit (module - 4) is set in ModuleMask; for
    // example, module 5 needs bit 1.
    const int module = flash::ModuleOfKind(comp.spec.memKind);
    if (module < 0) {
        if (flash_->ReadHeader(comp.spec, comp.length) < 0) {
            Error("Invalid flash section on read request.");
            ReEnableControls();
            state_ = DialogState::Idle;
        }
    } else if (module <= 3) {
        flash_->ReadModuleVersion(module);
    } else if (flash_->ModuleMask() & (1u << (module - 4))) {
        flash_->ReadModuleVersion(module);
    } else {
        // A module that is not fitted ends the list: it and every later row are dropped, and the
        // messages follow.
        DropRowsFrom(currentRow_);
        ShowMessages();
    }
}

// Hides and empties rows from row onward; data_ keeps its entries. rowCount_ is clamped to
// 0..rowCount_, so a row past the count leaves the count unchanged.
void UpdaterSession::DropRowsFrom(int row) {
    for (int i = row; i < rowCount_; ++i) {
        RowControls& r = c_.rows[static_cast<std::size_t>(i)];
        HideRow(i);
        r.label.clear();
        r.option.clear();
        r.available.clear();
        r.installed.clear();
        r.options.clear();
        r.checked = false;
    }
    rowCount_ = std::max(0, std::min(row, rowCount_));
    Changed();
}

// Answers that arrive outside ReadingInstalled are ignored. fromReply false means a module
// acknowledged the request without a version, and "N/A" is shown.
void UpdaterSession::OnInstalled(bool fromReply) {
    if (state_ != DialogState::ReadingInstalled || !flash_) return;
    RowData& d = data_[static_cast<std::size_t>(Clamp(currentRow_))];
    // Only a real reply can mark the version as unknown.
    d.versionUnknown = fromReply && flash_->InstalledVersionUnknown();
    if (fromReply) {
        d.installedId = Trim(flash_->InstalledName());
        d.installedVersion = flash_->InstalledVersion();
    } else {
        d.installedId.clear();
        d.installedVersion = "N/A";
    }
    ++currentRow_;
    ReadCurrentRow();
}

// msg_ counts the messages already shown, so file msg_ + 1 is the next one. When its download
// cannot start, the controls come back without a comparison.
void UpdaterSession::ShowMessages() {
    if (s_.source != LocalDisk && msg_ < mdf_.MessageCount()) {
        if (StartDownload(RemoteAddress(SourceBase(s_), c_.model, MessageFileName(msg_ + 1)),
                          kMsgMessageFetched, DialogState::FetchingMessage))
            return;
        ReEnableControls();
        return;
    }
    CompareRows();
}

// The count is saved to the settings only after a message has been shown. A failed fetch raises it
// in memory only, so that file is tried again next session.
void UpdaterSession::OnMessageFetched() {
    const std::string path = platform::JoinPath(programFolder_, MessageFileName(msg_ + 1));
    if (FinishDownload(path) != 0) {
        // A message that cannot be fetched counts as shown for this session only.
        ++msg_;
        ShowMessages();
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Error("Failed to read message file.  Check internet connection and/or try again later.");
        ReEnableControls();
        return;
    }
    // Message files are short notices; a runaway file is cut rather than held in full.
    constexpr std::size_t kMaxMessage = 16 * 1024;
    std::string text;
    char ch;
    // Carriage returns are dropped, the text is cut at 16 KiB, and trailing newlines are removed
    // so the dialog ends on the last line.
    while (text.size() < kMaxMessage && in.get(ch))
        if (ch != '\r') text += ch;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    Ask("Notice", text, Buttons::Ok, Icon::Information);
    if (hooks_.messageShown) hooks_.messageShown(text);
    ++msg_;
    settings_.WriteInt("Updates", "Msg", msg_);
    ShowMessages();
}

// optionOverride_ is reset for each row; the value the loop leaves behind is the one
// ReEnableControls reads.
void UpdaterSession::CompareRows() {
    for (int i = 0; i < rowCount_; ++i) {
        optionOverride_ = false;
        RowData& d = data_[static_cast<std::size_t>(i)];
        RowControls& r = c_.rows[static_cast<std::size_t>(i)];
        d.notInstalled = false;
        MdfComponent comp = mdf_.Component(i);
        if (comp.versionCount == 1) {
            const std::string id = mdf_.VersionOf(i, 0).identifier;
            // An identifier starting with '*' shows the installed name, or the text after the '*'
            // when no name was read.
            if (!id.empty() && id[0] == '*') r.option = d.installedId.empty() ? id.substr(1) : d.installedId;
        } else if (comp.versionCount > 1) {
            // A tuner that reports "Error" is dropped, along with the loop, when it is the last
            // row. Otherwise it is shown as not installed and can be neither ticked nor changed.
            if (comp.name.compare(0, 5, "Tuner") == 0 && d.installedId == "Error") {
                if (i == rowCount_ - 1) {
                    DropRowsFrom(i);
                    break;
                }
                Warning("Tuner module not installed or not functioning.  Cannot update tuner.");
                r.available = "N/A";
                r.installed = "N/A";
                r.option = "Not installed";
                r.checked = false;
                r.optionListVisible = false;
                r.optionTextVisible = true;
                d.notInstalled = true;
                continue;
            }
            // The first option that begins with the installed name, ignoring case, is selected;
            // for example, installed "Kestrel" selects "Kestrel-S2". With no match, option 0 is
            // selected.
            if (!d.installedId.empty()) {
                int found = -1;
                for (int k = 0; k < static_cast<int>(r.options.size()); ++k)
                    if (StartsWithNoCase(r.options[static_cast<std::size_t>(k)], d.installedId)) {
                        found = k;
                        break;
                    }
                if (found < 0) {
                    found = 0;
                    // For these two models an invalid tuner program leaves the list open for the
                    // user's choice and takes its length from version 0.
                    if (d.installedId == "Checksum" && (c_.model == "VM-9" || c_.model == "LNM-4QB")) {
                        Warning(
                            "Tuner program invalid, update needed.\rSelect the program corresponding to the "
                            "installed tuner module.\r\r    Air main = Zarav-Ira\r    S2 main = Kestrel-S2"
                            "\r    ACM Main = TSAT-ACM");
                        optionOverride_ = true;
                        r.optionListEnabled = true;
                        r.optionListVisible = true;
                        r.optionTextVisible = false;
                        mdf_.SetLength(i, mdf_.VersionOf(i, 0).length);
                    } else {
                        Warning("Previous selection no longer available. (" + comp.name + "=" +
                                d.installedId + ") You must select a new option.");
                    }
                }
                r.selected = found;
                r.available = mdf_.VersionOf(i, found).version;
            }
            // Kinds that follow what is installed show the installed name as text and take the
            // selected version's length.
            if (!optionOverride_ && IsFollowingKind(comp.spec.memKind)) {
                r.optionListEnabled = false;
                r.optionListVisible = false;
                r.optionTextVisible = true;
                r.option = d.installedId;
                mdf_.SetLength(i, mdf_.VersionOf(i, std::max(0, r.selected)).length);
            }
        }
        r.installed = d.installedVersion;
        AutoTick(i);
    }
    ReEnableControls();
    compared_ = true;
    state_ = DialogState::Idle;
    // The keep-alive timer runs again once the rows are settled. The run hears of the comparison
    // last, after the controls are final.
    SetTimer(kKeepAliveMs);
    if (run_) run_->OnRowsCompared();
}

// A single-version row answers with its shown text, which can be the serial or the installed name.
// A list row answers with the description's identifier for the selected entry, or for entry 0 when
// there is no selection.
std::string UpdaterSession::SelectedOption(int row) const {
    const RowControls& r = c_.rows[static_cast<std::size_t>(Clamp(row))];
    const MdfComponent& comp = mdf_.Component(row);
    if (comp.versionCount <= 1) return r.option;
    return mdf_.VersionOf(row, std::max(0, r.selected)).identifier;
}

// Names are compared without blanks, and an installed name containing "Vireo" counts as the
// selected one. A row is left unticked when its version is current and its name matches. For
// example, installed 1.3 and available 1.3 under another name is ticked, unless the name is
// "Error" or the installed text is "N/A".
void UpdaterSession::AutoTick(int row) {
    if (row < 0 || row >= rowCount_) return;
    RowControls& r = c_.rows[static_cast<std::size_t>(row)];
    const RowData& d = data_[static_cast<std::size_t>(row)];
    const float available = VersionNumber(r.available);
    const float installed = VersionNumber(r.installed);
    // A boot program whose version cannot be read is not thereby older: only the setting
    // opens its check box, and it is not ticked for it.
    const bool older = installed < available && !d.versionUnknown;
    if (row == 0) {
        // bootOverride_ is 1 when the boot program is older; otherwise the "BootOverride" setting
        // decides.
        bootOverride_ = older ? 1 : (settings_.GetInt("Updates", "BootOverride", 0) != 0 ? 1 : 0);
    }
    std::string a = d.installedId;
    std::string p = mdf_.VersionOf(row, std::max(0, r.selected)).identifier;
    if (a.find("Vireo") != std::string::npos) a = p;
    a = WithoutBlanks(a);
    p = WithoutBlanks(p);
    // A boot row with no name or an unreadable version is never ticked by this rule.
    if (row == 0 && (a.empty() || d.versionUnknown)) {
        r.checked = false;
    } else if (!(installed < available) && a == p) {
        r.checked = false;
    } else {
        r.checked = a != "Error" && Trim(r.installed) != "N/A";
    }
}

// The port chooser stays off while the link is over USB.
void UpdaterSession::ReEnableControls() {
    c_.connectEnabled = true;
    c_.exitEnabled = true;
    c_.portChooserEnabled = !usb_;
    int ticked = 0;
    for (int i = 0; i < rowCount_; ++i) {
        RowControls& r = c_.rows[static_cast<std::size_t>(i)];
        const RowData& d = data_[static_cast<std::size_t>(i)];
        const MdfComponent& comp = mdf_.Component(i);
        if (d.notInstalled) {
            r.checkEnabled = false;
            r.optionListEnabled = false;
        } else {
            r.checkEnabled = true;
            if (optionOverride_) {
                r.optionListEnabled = true;
            } else if (IsFollowingKind(comp.spec.memKind)) {
                r.optionListEnabled = false;
                r.optionListVisible = false;
                r.optionTextVisible = true;
            } else {
                r.optionListEnabled = true;
            }
        }
        if (r.checked) ++ticked;
    }
    // The boot row's box opens when it is ticked, when bootOverride_ is 1, or under the family
    // rule for a non-zero memory kind. The kind-16 rule replaces that result: the box is closed
    // only when it is unticked with no override. A boot program that is not installed always
    // closes it.
    if (rowCount_ > 0) {
        RowControls& boot = c_.rows[0];
        const flash::SectorSpec& spec = mdf_.Component(0).spec;
        const flash::BootRowRule rule = flash::Traits(spec.family).bootRow;
        boot.checkEnabled = boot.checked || bootOverride_ == 1 ||
                            (rule == flash::BootRowRule::OpenUnlessKind0 && spec.memKind != 0);
        if (rule == flash::BootRowRule::LockedForKind16)
            boot.checkEnabled = !(spec.memKind == 16 && !boot.checked && bootOverride_ != 1);
        if (data_[0].notInstalled) boot.checkEnabled = false;
    }
    // UPDATE needs at least one ticked row and ready_ to be set.
    if (ticked > 0 && ready_) {
        c_.updateEnabled = true;
        c_.status = "Click UPDATE to continue.";
    } else {
        c_.updateEnabled = false;
        if (rowCount_ == 0)
            c_.status = "Error obtaining update information.";
        else if (restartHint_)
            c_.status = "All components up to date, restart instrument before use.";
        else
            c_.status = "All components are up to date.";
    }
    Changed();
}

// Covers every row in c_.rows, not only the first rowCount_ rows.
void UpdaterSession::DisableControls() {
    c_.connectEnabled = false;
    c_.updateEnabled = false;
    c_.portChooserEnabled = false;
    c_.exitEnabled = false;
    for (auto& r : c_.rows) {
        r.checkEnabled = false;
        r.optionListEnabled = false;
    }
    Changed();
}

// Selections outside the list are ignored. The available version follows the selection, and the
// tick is worked out again.
void UpdaterSession::OptionChanged(int row, int selection) {
    if (row < 0 || row >= rowCount_) return;
    RowControls& r = c_.rows[static_cast<std::size_t>(row)];
    if (selection < 0 || selection >= static_cast<int>(r.options.size())) return;
    r.selected = selection;
    r.available = mdf_.VersionOf(row, selection).version;
    AutoTick(row);
    ReEnableControls();
}

void UpdaterSession::CheckClicked(int row, bool checked) {
    if (row < 0 || row >= rowCount_) return;
    c_.rows[static_cast<std::size_t>(row)].checked = checked;
    // These VM-9 main programs go in pairs: ticking row 1 over "VM-9Main2", or row 2 over
    // "VM-9Main", sets the other row the same way.
    if (row == 1 && data_[1].installedId == "VM-9Main2" && rowCount_ > 2) c_.rows[2].checked = checked;
    if (row == 2 && data_[2].installedId == "VM-9Main") c_.rows[1].checked = checked;
    ReEnableControls();
}

// One tab-separated line per visible row: index, label, option, available, installed and "ticked",
// "unticked" or "disabled". The option is the list entry when the text field is hidden.
std::vector<std::string> RowLines(const UpdaterSession& s) {
    std::vector<std::string> lines;
    for (int i = 0; i < s.ComponentCount(); ++i) {
        const RowControls& r = s.Controls().rows[static_cast<std::size_t>(i)];
        if (!r.visible) continue;
        std::string option = r.option;
        if (!r.optionTextVisible && r.selected >= 0 && r.selected < static_cast<int>(r.options.size()))
            option = r.options[static_cast<std::size_t>(r.selected)];
        const char* state = r.checked ? "ticked" : r.checkEnabled ? "unticked" : "disabled";
        lines.push_back(std::to_string(i) + "\t" + r.label + "\t" + option + "\t" + r.available + "\t" +
                        r.installed + "\t" + state);
    }
    return lines;
}

}  // namespace updater
