// lumatrace-cli wait: waits for a meter to be plugged in and prints the device it came on, so a
// script can run "lumatrace-cli wait && lumatrace-cli get ..." and start when the meter is there.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli_common.h"
#include "link/device_watcher.h"

namespace {

// Milliseconds on the monotonic clock, which changes to the wall clock cannot move, so the
// deadline below stays a true time-out; only differences between its values mean anything.
std::int64_t NowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, tv_sec 5 and tv_nsec 250'000'000 give 5000 + 250 = 5250.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

int Run(const platform::CliContext& ctx) {
    platform::CliArgs args(ctx.words, {"help"});
    std::string problem = platform::ArgumentProblem(args, {});
    // -1 means no --timeout was given, and the wait has no end.
    double seconds = -1;
    if (problem.empty() && args.Has("timeout")) {
        std::string t = args.Get("timeout", "");
        char* end = nullptr;
        seconds = std::strtod(t.c_str(), &end);
        // !(seconds >= 0) also refuses NaN, since every comparison with NaN is false; "2.5"
        // passes, while "2s" fails because end stops at 's'.
        if (t.empty() || *end != '\0' || !(seconds >= 0) || seconds > 86400 * 365)
            problem = "--timeout takes a number of seconds";
    }
    if (!problem.empty() || args.Has("help")) {
        if (!problem.empty()) platform::PrintProblem(ctx, problem);
        std::fprintf(stderr, "usage: %s wait [--timeout S]\n", ctx.program.c_str());
        return args.Has("help") ? cli::kOk : cli::kUsage;
    }
    comm::DeviceWatcher watcher(comm::MakeSystemDeviceMonitor());
    if (watcher.Fd() < 0) {
        std::fprintf(stderr, "%s: cannot watch for USB devices on this system\n", ctx.program.c_str());
        return cli::kLinkFailed;
    }
    // Only the first meter that arrives counts; later arrivals leave found as it is.
    std::string found;
    watcher.OnArrived([&](const comm::UsbDevice& d) {
        if (found.empty()) found = d.device;
    });
    watcher.Start();
    // A meter already plugged in is there: nothing to wait for.
    if (auto present = watcher.Present(); !present.empty()) found = present.front().device;
    if (found.empty()) std::fprintf(stderr, "waiting for a meter to be plugged in\n");
    // --timeout 2.5 puts the deadline 2500 ms from now; without a time-out the deadline is -1.
    const std::int64_t deadline = seconds < 0 ? -1 : NowMs() + static_cast<std::int64_t>(seconds * 1000);
    while (found.empty()) {
        int waitMs = -1;
        if (deadline >= 0) {
            std::int64_t left = deadline - NowMs();
            if (left <= 0) break;
            // The wait is capped at 2^30 ms so that it fits an int; the loop works out what is
            // left after each wake-up, so a longer time-out still runs in full.
            waitMs = static_cast<int>(std::min<std::int64_t>(left, 1 << 30));
        }
        // Each arrival pumped here reaches the callback above and sets found, which ends the loop.
        if (!watcher.WaitAndPump(waitMs)) {
            std::fprintf(stderr, "%s: watching for USB devices failed\n", ctx.program.c_str());
            return cli::kLinkFailed;
        }
    }
    // Still empty only when the loop broke at the deadline.
    if (found.empty()) {
        std::fprintf(stderr, "%s: no meter was plugged in within %g seconds\n", ctx.program.c_str(), seconds);
        return cli::kTimedOut;
    }
    std::printf("%s\n", platform::TerminalSafe(found).c_str());
    return cli::kOk;
}

platform::CliVerb reg{"wait", "wait [--timeout S]",
                      "Wait for a meter to be plugged in and print its port (exit 4 after the time-out).",
                      &Run};

}  // namespace
