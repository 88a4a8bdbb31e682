#include "cli_common.h"
#include "platform/atomic_file.h"
#include "platform/trace.h"

int main(int argc, char** argv) {
    platform::SetTraceVariable("LUMATRACE_TRACE");
    cli::ProgramArguments().assign(argv, argv + argc);
    // Ctrl-C, a terminate request or a closed terminal leave no half-written file behind.
    platform::InstallInterruptCleanup();
    return platform::CliMain(argc, argv, "lumatrace-cli",
                             "lumatrace-cli: the meter viewer's jobs without a display.\n\n"
                             "Global options: --home DIR (program folder), --port N|auto|PATH (link), "
                             "--baud N",
                             {"home", "port", "baud"}, {});
}
