// lumatrace-render: the render verb of lumatrace-cli, which starts this program beside it with its
// own command line. Kept apart because it alone needs Qt.
#include <string>

#include "cli_common.h"
#include "platform/atomic_file.h"
#include "platform/trace.h"

int main(int argc, char** argv) {
    platform::SetTraceVariable("LUMATRACE_TRACE");
    platform::InstallInterruptCleanup();
    // Started by lumatrace-cli its messages carry that name, as the user typed it.
    std::string name = argc > 0 && argv[0] ? argv[0] : "";
    name = name.substr(name.find_last_of('/') + 1);
    const std::string program = name == "lumatrace-cli" ? name : "lumatrace-render";
    return platform::CliMain(argc, argv, program,
                             program +
                                 ": draws the meter viewer's files into pictures and PDF pages.\n\n"
                                 "Global options: --home DIR (program folder)",
                             {"home", "port", "baud"}, {});
}
