#pragma once
// Starts instrument-sim as a child process on a content folder and hands out its pty path.
// Stops it (SIGTERM, then SIGKILL) when the object goes.
#include <sys/types.h>

#include <string>
#include <vector>

namespace testsim {

struct SimConfig {
    std::string model = "VM-9";
    std::string folder;  // content folder (one sub-folder per drive letter)
    std::string faults;  // "nak=P,sum=P,drop=P,delay=MS"
    unsigned baud = 0;   // 0: as fast as the pty goes
    unsigned long long seed = 1;
    std::string usbList;  // fake USB bus file the simulator adds itself to
    std::string usbSerial = "VIREOMAT";
    std::vector<std::string> extra;  // further arguments (--serial, --version, ...)
};

class SimProcess {
public:
    SimProcess() = default;
    ~SimProcess() { Stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Runs the executable (INSTRUMENT_SIM_EXE unless `exe` is given); false with a reason.
    bool Start(const SimConfig& config, std::string* error, std::string exe = "");
    void Stop();
    const std::string& PtyPath() const { return pty_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string pty_;
};

// What RunCommand returns for a program that did not end within its time-out (it is killed).
inline constexpr int kTimedOut = -2;

// Runs a command, collecting stdout and stderr; returns the exit status (-1 when it could not
// run or died of a signal, kTimedOut when it was still running after `timeoutMs`, a safety net
// so that a hung program fails its test instead of hanging the suite). `env` entries are
// "NAME=VALUE" added to the environment.
int RunCommand(const std::vector<std::string>& argv, std::string* out, std::string* err,
               const std::vector<std::string>& env = {}, int timeoutMs = 120000);

}  // namespace testsim
