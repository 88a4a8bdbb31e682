#pragma once
// Files that matter are never written in place. Their content goes to a fresh temporary file in
// the target's own folder, which is renamed over the target only once it is complete and on disk;
// a full disk, a failed write or an interrupted program leaves the old file as it was.
//
// Temporary files are created under a new random name (".luma-PID-XXXXXX.tmp", made with
// O_EXCL), so one never replaces any existing file, whatever names the meter's files carry; their
// names hold no extension of a meter file kind, so folder listings never offer them. The process
// id in the name tells a later start which ones nobody is writing any more.
//
// While one exists it is registered: after InstallInterruptCleanup(), SIGINT, SIGTERM and SIGHUP
// remove every registered temporary file before the program ends of the signal. A kill that
// cannot be caught leaves them; RemoveStaleTemps() clears them at the next start.
#include <string>
#include <string_view>

namespace platform {

// What a durable write asks of the system, in this order: the written file forced to disk, the
// rename over the target, then the folder forced to disk so that the rename itself survives a
// power cut. The system's own calls by default; a test installs a recorder that calls these and
// notes the order.
class DiskSync {
public:
    virtual ~DiskSync() = default;
    // fsync of the open file; false with errno set.
    virtual bool SyncFile(int fd, const std::string& path);
    // fsync of the folder; false with errno set.
    virtual bool SyncFolder(const std::string& folder);
    virtual bool Rename(const std::string& from, const std::string& to);
};
// Makes `sync` serve every later write (nullptr: the system's); returns the one before.
DiskSync* SetDiskSync(DiskSync* sync);

// Creates an empty temporary file beside `target`. Returns its path, or an empty string with
// errno set when the folder takes no new file.
std::string CreateTempBeside(const std::string& target);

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

// Renames `temp` over `target` (keeping the mode of an existing target); on failure removes
// `temp` and returns false with errno set. Either way `temp` is no longer registered. Synced:
// the file is forced to disk before the rename and its folder after it.
bool CommitTemp(const std::string& temp, const std::string& target,
                Durability durability = Durability::Synced);

// Removes `temp` and forgets it.
void DiscardTemp(const std::string& temp);

// Writes `content` to `path` through a temporary file. False with errno set on failure; the file
// at `path` is then untouched.
bool WriteFileAtomic(const std::string& path, std::string_view content,
                     Durability durability = Durability::Synced);

// Removes the temporary files a killed run of these programs left in `folder` (not below it):
// those whose process is gone, and those of the older name form without a process id. Files of a
// run still going are kept. Returns how many were removed.
int RemoveStaleTemps(const std::string& folder);

// Makes SIGINT, SIGTERM and SIGHUP remove the registered temporary files, then end the program
// with the signal as before. A signal that was ignored when the program started (nohup) stays
// ignored.
void InstallInterruptCleanup();

// The temporary files registered now (tests).
int RegisteredTempCount();

}  // namespace platform
