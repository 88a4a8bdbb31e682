/*
 * Runs child processes for integration tests through posix_spawn with pipes on their output.
 * SimProcess::Start builds the simulator's arguments from a SimConfig, sends its stdout into a
 * pipe and takes the first line it prints as the pty path. Stop sends SIGTERM, waits up to 30 s
 * for the end, then sends SIGKILL and reaps the child. RunCommand starts any program with extra
 * environment entries, drains its stdout and stderr under a deadline and returns the exit status,
 * -1 or kTimedOut. pid_ is -1 whenever no child is held, so calling Stop again does nothing.
 */
#include "sim_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace testsim {

namespace {
// The pointers point into the strings' own buffers, so `v` must outlive the result. The trailing
// nullptr ends the list as posix_spawn requires.
std::vector<char*> Argv(const std::vector<std::string>& v) {
    std::vector<char*> out;
    for (const auto& s : v) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}
}  // namespace

bool SimProcess::Start(const SimConfig& c, std::string* error, std::string exe) {
#ifdef INSTRUMENT_SIM_EXE
    if (exe.empty()) exe = INSTRUMENT_SIM_EXE;
#endif
    if (exe.empty()) {
        *error = "no instrument-sim executable";
        return false;
    }
    std::vector<std::string> args = {
        exe, "--model", c.model, "--dir", c.folder, "--seed", std::to_string(c.seed)};
    // Optional flags are added only when set, and --usb-serial always goes along with --usb-list.
    if (!c.faults.empty()) args.insert(args.end(), {"--fault", c.faults});
    if (c.baud) args.insert(args.end(), {"--baud", std::to_string(c.baud)});
    if (!c.usbList.empty()) args.insert(args.end(), {"--usb-list", c.usbList, "--usb-serial", c.usbSerial});
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    int out[2];
    // O_CLOEXEC keeps the pipe ends out of the child, while the dup2 onto fd 1 gives the child a
    // copy of the write end as its stdout.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        *error = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    auto argv = Argv(args);
    int rc = posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        pid_ = -1;
        *error = std::string("cannot start ") + exe + ": " + std::strerror(rc);
        return false;
    }
    std::string line;
    // A safety net: on a loaded machine the simulator may take a while to print its first line.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The 100 ms poll lets the deadline be checked between reads. A read of 0 means the child
    // closed its stdout or exited before printing a full line.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char b[256];
        ssize_t n = ::read(out[0], b, sizeof b);
        if (n <= 0) break;
        line.append(b, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    auto nl = line.find('\n');
    if (nl == std::string::npos) {
        *error = "instrument-sim printed no pty path";
        // The child did start, so it is ended and reaped here rather than left running.
        Stop();
        return false;
    }
    // Anything the simulator printed after the first newline in the same read is dropped.
    pty_ = line.substr(0, nl);
    return true;
}

void SimProcess::Stop() {
    if (pid_ <= 0) return;
    // Waits for the end itself (a pidfd turns readable when the process ends), with SIGKILL
    // after a generous while for a simulator that ignores SIGTERM.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    ::kill(pid_, SIGTERM);
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        int ready = 0;
        do ready = ::poll(&p, 1, 30000);
        while (ready < 0 && errno == EINTR);
        ::close(pidfd);
        // A poll result of 0 (30 s passed) or an error counts as no exit and leads to SIGKILL. The
        // waitpid below reaps the child in every case.
        if (ready <= 0) ::kill(pid_, SIGKILL);
    }
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

int RunCommand(const std::vector<std::string>& argv, std::string* out, std::string* err,
               const std::vector<std::string>& env, int timeoutMs) {
    int o[2], e[2];
    if (::pipe2(o, O_CLOEXEC) != 0) return -1;
    if (::pipe2(e, O_CLOEXEC) != 0) return -1;
    std::vector<std::string> envs;
    // The child gets a copy of this process's environment with the `env` entries appended after
    // it.
    for (char** p = environ; *p; ++p) envs.emplace_back(*p);
    envs.insert(envs.end(), env.begin(), env.end());
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, o[1], 1);
    posix_spawn_file_actions_adddup2(&fa, e[1], 2);
    pid_t pid;
    auto a = Argv(argv);
    auto en = Argv(envs);
    // posix_spawn does not search PATH, so argv[0] must be a path to the program, such as
    // /usr/bin/env.
    int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, a.data(), en.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(o[1]);
    ::close(e[1]);
    if (rc != 0) {
        ::close(o[0]);
        ::close(e[0]);
        return -1;
    }
    // Both pipes are polled together so a child blocked on a full stderr pipe still gets its
    // stdout drained, and the other way round.
    pollfd fds[2] = {{o[0], POLLIN, 0}, {e[0], POLLIN, 0}};
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        // The wait is the smaller of the time left and 1000 ms: with 120000 ms left it waits 1000
        // ms, with 300 ms left it waits 300 ms.
        int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP is included so a closed pipe is read once more, returns 0, and is closed and
            // counted off.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char b[4096];
            ssize_t n = ::read(fds[i].fd, b, sizeof b);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? out : err)->append(b, static_cast<std::size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    if (timedOut) {
        // Its own pipes may be held by children it started; the program itself is ended here.
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        err->append("\n[test harness: " + argv[0] + " did not end within " + std::to_string(timeoutMs) +
                    " ms]\n");
        return kTimedOut;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that died of a signal reports -1, the same value as a failed start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsim
