#include "platform/atomic_file.h"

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
// Creates and registers the temporary file; returns it open for writing (-1 with errno set).
int OpenTempBeside(const std::string& target, std::string* path) {
    size_t slash = target.find_last_of('/');
    std::string name =
        (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".luma-XXXXXX.tmp";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    InterruptBlock block;
    int fd = ::mkostemps(buf.data(), 4, O_CLOEXEC);
    if (fd < 0) return -1;
    *path = buf.data();
    Register(*path);
    return fd;
}
}  // namespace

std::string CreateTempBeside(const std::string& target) {
    std::string path;
    int fd = OpenTempBeside(target, &path);
    if (fd < 0) return {};
    ::close(fd);
    return path;
}

bool CommitTemp(const std::string& temp, const std::string& target) {
    struct stat st {};
    mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    ::chmod(temp.c_str(), mode);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        DiscardTemp(temp);
        errno = err;
        return false;
    }
    Unregister(temp);
    return true;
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
    if (ok && durability == Durability::Synced && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        int err = errno ? errno : EIO;
        DiscardTemp(temp);
        errno = err;
        return false;
    }
    return CommitTemp(temp, path);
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
