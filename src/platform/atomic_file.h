#pragma once
// Files that matter are never written in place. Their content goes to a fresh temporary file in
// the target's own folder, which is renamed over the target only once it is complete and on disk;
// a full disk, a failed write or an interrupted program leaves the old file as it was.
//
// Temporary files are created under a new random name (".luma-XXXXXX.tmp", made with O_EXCL),
// so one never replaces any existing file, whatever names the meter's files carry; their
// names hold no extension of a meter file kind, so folder listings never offer them.
//
// While one exists it is registered: after InstallInterruptCleanup(), SIGINT, SIGTERM and SIGHUP
// remove every registered temporary file before the program ends of the signal.
#include <string>
#include <string_view>

namespace platform {

// Creates an empty temporary file beside `target`. Returns its path, or an empty string with
// errno set when the folder takes no new file.
std::string CreateTempBeside(const std::string& target);

// Renames `temp` over `target` (keeping the mode of an existing target); on failure removes
// `temp` and returns false with errno set. Either way `temp` is no longer registered.
bool CommitTemp(const std::string& temp, const std::string& target);

// Removes `temp` and forgets it.
void DiscardTemp(const std::string& temp);

// How far a written file is pushed before it is renamed into place.
enum class Durability {
    // On disk: survives a power cut right after. For every file that holds the user's or the
    // meter's data.
    Synced,
    // Handed to the system only (as cp or a compiler leave their output): for outputs made from an
    // input that is still there, which a power cut costs no more than a second run. A failed write
    // or close still fails, and the old file stays whole either way.
    Unsynced,
};

// Writes `content` to `path` through a temporary file. False with errno set on failure; the file
// at `path` is then untouched.
bool WriteFileAtomic(const std::string& path, std::string_view content,
                     Durability durability = Durability::Synced);

// Makes SIGINT, SIGTERM and SIGHUP remove the registered temporary files, then end the program
// with the signal as before. A signal that was ignored when the program started (nohup) stays
// ignored.
void InstallInterruptCleanup();

// The temporary files registered now (tests).
int RegisteredTempCount();

}  // namespace platform
