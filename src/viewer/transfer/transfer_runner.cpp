/*
 * Drives a TransferSession step by step for callers without a dialog. Each verb makes one call on
 * the session, then WaitIdle runs the event loop until the session is Ready with an identity or a
 * link failure is recorded. Drive and type choices are resolved against the session's lists before
 * any call. Choices that already hold return true without touching the session.
 */
#include "viewer/transfer/transfer_runner.h"

#include <cctype>
#include <cstdlib>
#include <limits>

#include "platform/text.h"

namespace transfer {
namespace {

// Only ASCII digits, at least one; this tells an index such as "1" from a letter or a pattern.
bool IsNumber(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

bool TransferRunner::WaitIdle() {
    const bool done = loop_.RunUntil(
        [&] {
            // A link failure ends the wait at once, whatever the state.
            if (session_.LastFailure() == Failure::Link) return true;
            return session_.State() == Ready && !session_.Controls().model.empty();
        },
        limitMs_ > 0 ? limitMs_ : std::numeric_limits<int>::max());
    // When the limit runs out first, the step is abandoned and the outcome is read from the
    // session afterwards.
    if (!done) session_.Abandon();
    // The result is true only when the session is Ready and no link failure is recorded.
    if (session_.State() != Ready && session_.LastFailure() != Failure::Link) return false;
    return session_.LastFailure() != Failure::Link;
}

bool TransferRunner::Connect() {
    session_.Open();
    return WaitIdle();
}

bool TransferRunner::ChooseFileSet(int fileSet) {
    if (fileSet < 0 || fileSet == session_.Controls().fileSet) return true;
    session_.ChooseFileSet(fileSet);
    return WaitIdle();
}

bool TransferRunner::ChooseDrive(const std::string& drive, std::string* error) {
    if (drive.empty()) return true;
    const auto& drives = session_.Drives();
    int index = -1;
    if (IsNumber(drive)) {
        // Numbers are indexes, so "1" is the second drive; a one- or two-character text such as
        // "B" or "b:" is matched by its first character against each drive letter, the last match
        // winning.
        index = std::atoi(drive.c_str());
    } else if (drive.size() <= 2) {
        for (int i = 0; i < static_cast<int>(drives.size()); ++i)
            if (std::toupper(static_cast<unsigned char>(drives[i].letter)) ==
                std::toupper(static_cast<unsigned char>(drive[0])))
                index = i;
    }
    if (index < 0 || index >= static_cast<int>(drives.size())) {
        *error = "no drive " + drive + " in this file set";
        return false;
    }
    if (index == session_.Controls().drive) return true;
    session_.SelectDrive(index);
    return WaitIdle();
}

bool TransferRunner::ChooseType(const std::string& type, std::string* error) {
    if (type.empty()) return true;
    const auto& c = session_.Controls();
    int index = -1;
    if (IsNumber(type)) {
        index = std::atoi(type.c_str());
    } else if (c.drive >= 0 && c.drive < static_cast<int>(session_.Drives().size())) {
        std::string want = platform::ToLower(type);
        // Patterns are stored lower-case with their dot, so "SPC" becomes ".spc"; the first type
        // with that pattern is taken.
        if (want[0] != '.') want = "." + want;
        const auto& types = session_.Drives()[c.drive].types;
        for (int i = 0; i < static_cast<int>(types.size()) && index < 0; ++i)
            if (types[i].lower == want) index = i;
    }
    // The index is checked against the types the controls list for the current drive.
    if (index < 0 || index >= static_cast<int>(c.types.size())) {
        *error = "no file type " + type + " on this drive";
        return false;
    }
    if (index == c.type) return true;
    session_.SelectType(index);
    return WaitIdle();
}

bool TransferRunner::ShowPcFile(const std::string& name) {
    auto shown = [&] {
        for (const auto& r : session_.Controls().pc)
            if (!r.folder && r.name == name) return true;
        return false;
    };
    if (shown()) return true;
    const auto& c = session_.Controls();
    if (c.drive < 0) return false;
    const auto& types = session_.Drives()[c.drive].types;
    // Only the first type on the current drive that matches the name is tried; the PC list is
    // rebuilt for it and searched again.
    for (int i = 0; i < static_cast<int>(types.size()); ++i) {
        if (!types[i].Matches(name)) continue;
        session_.SelectType(i);
        if (!WaitIdle()) return false;
        return shown();
    }
    return false;
}

bool TransferRunner::Upload(const std::vector<std::string>& names, bool all,
                            std::vector<std::string>* missing) {
    const auto& rows = session_.Controls().instrument;
    if (all) {
        session_.TransferAll();
    } else {
        for (const auto& n : names) {
            bool found = false;
            for (int i = 0; i < static_cast<int>(rows.size()); ++i)
                if (rows[i].name == n) {
                    // Every instrument row with that name is selected.
                    session_.SetInstrumentSelected(i, true);
                    found = true;
                }
            if (!found) missing->push_back(n);
        }
        // When none of the names is on the instrument, nothing is transferred and the step counts
        // as done.
        if (missing->size() == names.size()) return true;
        session_.TransferSelected();
    }
    return WaitIdle();
}

bool TransferRunner::Download(const std::vector<std::string>& names, std::vector<std::string>* missing) {
    std::vector<std::string> present;
    for (const auto& n : names) {
        if (ShowPcFile(n))
            present.push_back(n);
        else
            missing->push_back(n);
    }
    // Likewise, when no name is found on the PC, the session is left untouched.
    if (present.empty()) return true;
    // Files that show under different types go in separate rounds.
    for (const auto& n : present) {
        // Each name is brought into view again, which may switch the type, before its rows are
        // selected.
        if (!ShowPcFile(n)) continue;
        const auto& rows = session_.Controls().pc;
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            if (!rows[i].folder && rows[i].name == n) session_.SetPcSelected(i, true);
    }
    session_.DownloadSelected();
    return WaitIdle();
}

bool TransferRunner::Erase() {
    session_.EraseAll();
    return WaitIdle();
}

}  // namespace transfer
