#include <string>

#include "gui/viewer/lumatrace_app.h"
#include "platform/version.h"

int main(int argc, char** argv) {
    // Answered before Qt starts, so it works without a display.
    if (argc == 2 && std::string(argv[1]) == "--version") {
        platform::PrintVersion("lumatrace");
        return 0;
    }
    return gui::RunLumatrace(argc, argv);
}
