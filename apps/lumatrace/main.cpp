#include <cstdio>
#include <string>

#include "gui/common/single_instance.h"
#include "gui/viewer/lumatrace_app.h"
#include "platform/version.h"

int main(int argc, char** argv) {
    // Answered before Qt starts, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--version") {
            platform::PrintVersion("lumatrace");
            return 0;
        }
        if (a == "--help" || a == "-h") {
            std::fputs(gui::kLumatraceUsage, stdout);
            return 0;
        }
    }
    // Qt aborts the program when it finds no display; say what to use instead.
    if (!gui::DisplayAvailable(argc, argv)) {
        std::fputs("lumatrace: no display; use lumatrace-cli\n", stderr);
        return 1;
    }
    return gui::RunLumatrace(argc, argv);
}
