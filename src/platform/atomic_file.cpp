#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/trace.h"

namespace platform {
namespace {

// The registry is read by the signal handler, so it is fixed storage with lock-free states only.
constexpr int kSlots = 32;
constexpr std::size_t kPathMax = 4096;
enum SlotState : int { kFree = 0, kBusy = 1, kLive = 2 };
struct Slot {
    std::atomic<int> state{kFree};
    char path[kPathMax]{};
};
// Constant-initialised (all zero, in .bss): a constructor run at start-up would touch every one
// of its 32 pages in every program that never writes a file.
constinit Slot g_slots[kSlots]{};
static_assert(std::atomic<int>::is_always_lock_free, "the interrupt handler reads these states");

void Register(const std::string& path) {
    // A path too long for a slot is still removed on every normal path, only not on a signal.
    if (path.size() >= kPathMax) return;
    for (Slot& s : g_slots) {
        int expected = kFree;
        if (s.state.compare_exchange_strong(expected, kBusy)) {
            std::memcpy(s.path, path.c_str(), path.size() + 1);
            s.state.store(kLive);
            return;
        }
    }
}

void Unregister(const std::string& path) {
    for (Slot& s : g_slots) {
        if (s.state.load() != kLive || std::strcmp(s.path, path.c_str()) != 0) continue;
        int expected = kLive;
        if (s.state.compare_exchange_strong(expected, kBusy)) {
            s.state.store(kFree);
            return;
        }
    }
}

bool IsRegistered(const std::string& path) {
    for (const Slot& s : g_slots)
        if (s.state.load() == kLive && std::strcmp(s.path, path.c_str()) == 0) return true;
    return false;
}

extern "C" void RemoveTempsAndDie(int sig) {
    for (Slot& s : g_slots)
        if (s.state.load() == kLive) ::unlink(s.path);
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered with the default action once this handler returns
}

// Blocks the interrupt signals while a temporary file is created and registered, so none can
// be left behind between the two.
class InterruptBlock {
public:
    InterruptBlock() {
        sigset_t s;
        sigemptyset(&s);
        sigaddset(&s, SIGINT);
        sigaddset(&s, SIGTERM);
        sigaddset(&s, SIGHUP);
        ::pthread_sigmask(SIG_BLOCK, &s, &old_);
    }
    ~InterruptBlock() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

mode_t CurrentUmask() {
    // umask() can only be read by setting it, which would race with other threads.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

}  // namespace

namespace {

DiskSync g_systemSync;
std::atomic<DiskSync*> g_sync{nullptr};

DiskSync& Sync() {
    DiskSync* s = g_sync.load();
    return s ? *s : g_systemSync;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates and registers the temporary file; returns it open for writing (-1 with errno set).
int OpenTempBeside(const std::string& target, std::string* path) {
    size_t slash = target.find_last_of('/');
    std::string name = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".luma-" +
                       std::to_string(::getpid()) + "-XXXXXX.tmp";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    InterruptBlock block;
    int fd = ::mkostemps(buf.data(), 4, O_CLOEXEC);
    if (fd < 0) return -1;
    *path = buf.data();
    Register(*path);
    return fd;
}

// Renames the finished temporary file into place; the file itself is already on disk when
// `durability` asks for it.
bool RenameIntoPlace(const std::string& temp, const std::string& target, Durability durability) {
    struct stat st {};
    mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    ::chmod(temp.c_str(), mode);
    if (!Sync().Rename(temp, target)) {
        int err = errno;
        DiscardTemp(temp);
        errno = err;
        return false;
    }
    Unregister(temp);
    // The file is in place whatever happens now; a folder that cannot be forced to disk (a file
    // system without that notion) costs only the guarantee against a power cut.
    if (durability == Durability::Synced && !Sync().SyncFolder(FolderOf(target)))
        trace("SyncFolder %s: %s\n", FolderOf(target).c_str(), std::strerror(errno));
    return true;
}

}  // namespace

bool DiskSync::SyncFile(int fd, const std::string&) {
    return ::fsync(fd) == 0;
}

bool DiskSync::SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

bool DiskSync::Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

DiskSync* SetDiskSync(DiskSync* sync) {
    return g_sync.exchange(sync);
}

std::string CreateTempBeside(const std::string& target) {
    std::string path;
    int fd = OpenTempBeside(target, &path);
    if (fd < 0) return {};
    ::close(fd);
    return path;
}

bool CommitTemp(const std::string& temp, const std::string& target, Durability durability) {
    if (durability == Durability::Synced) {
        // The writer may have used any stream; what it wrote is forced to disk through a
        // descriptor of our own, before the name can point at it.
        int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        bool ok = fd >= 0 && Sync().SyncFile(fd, temp);
        int err = errno;
        if (fd >= 0) ::close(fd);
        if (!ok) {
            DiscardTemp(temp);
            errno = err ? err : EIO;
            return false;
        }
    }
    return RenameIntoPlace(temp, target, durability);
}

void DiscardTemp(const std::string& temp) {
    if (temp.empty()) return;
    ::unlink(temp.c_str());
    Unregister(temp);
}

bool WriteFileAtomic(const std::string& path, std::string_view content, Durability durability) {
    std::string temp;
    int fd = OpenTempBeside(path, &temp);
    if (fd < 0) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            ok = false;
    }
    // A full disk may only show at the flush to disk or at the close.
    if (ok && durability == Durability::Synced && !Sync().SyncFile(fd, temp)) ok = false;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        int err = errno ? errno : EIO;
        DiscardTemp(temp);
        errno = err;
        return false;
    }
    return RenameIntoPlace(temp, path, durability);
}

int RemoveStaleTemps(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    int removed = 0;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name.size() < 10 || name.substr(0, 6) != ".luma-" || name.substr(name.size() - 4) != ".tmp")
            continue;
        // ".luma-PID-XXXXXX.tmp" of a process still running is a write under way.
        std::string_view rest = name.substr(6, name.size() - 10);
        size_t dash = rest.find('-');
        if (dash != std::string_view::npos && dash > 0 &&
            rest.substr(0, dash).find_first_not_of("0123456789") == std::string_view::npos) {
            long pid = std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10);
            const std::string path = prefix + std::string(name);
            bool alive = pid == ::getpid()
                             ? IsRegistered(path)
                             : pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
            if (alive) continue;
        }
        const std::string path = prefix + std::string(name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

void InstallInterruptCleanup() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = RemoveTempsAndDie;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, nullptr);
    }
}

int RegisteredTempCount() {
    int n = 0;
    for (const Slot& s : g_slots) n += s.state.load() == kLive;
    return n;
}

}  // namespace platform
