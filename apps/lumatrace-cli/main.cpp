#include "cli_common.h"
#include "platform/trace.h"

int main(int argc, char** argv) {
    platform::SetTraceVariable("LUMATRACE_TRACE");
    return platform::CliMain(argc, argv, "lumatrace-cli",
                             "lumatrace-cli: the meter viewer's jobs without a display.\n\n"
                             "Global options: --home DIR (program folder), --port N|auto|PATH (link), "
                             "--baud N",
                             {"home", "port", "baud"}, {});
}
