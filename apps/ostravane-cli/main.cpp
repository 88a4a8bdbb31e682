#include "platform/atomic_file.h"
#include "platform/cli.h"
#include "platform/trace.h"

int main(int argc, char** argv) {
    platform::SetTraceVariable("OSTRAVANE_TRACE");
    // Ctrl-C or a terminate request leave no half-written file (image -o) behind.
    platform::InstallInterruptCleanup();
    return platform::CliMain(
        argc, argv, "ostravane-cli",
        "ostravane-cli: the firmware updater's jobs without a display.\n\n"
        "Global options: --home DIR (program folder), --port N|auto|PATH (link), --serial N (the meter\n"
        "to update when several are plugged in)",
        {"home", "port", "baud", "source", "url", "serial"}, {});
}
