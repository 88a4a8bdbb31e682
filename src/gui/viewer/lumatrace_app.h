#pragma once
// Start-up of the viewer: one instance per user and display, settings, the main frame, the Transfer
// command, files named on the command line.
#include <QStringList>
#include <string>
#include <vector>

namespace gui {

inline constexpr const char* kLumatraceUsage =
    "Usage: lumatrace [--home DIR] [FILE...]\n"
    "The meter viewer: opens the files named and the transfer dialog.\n"
    "  --home DIR   the program folder (settings, formats, data); also LUMATRACE_HOME\n"
    "  --version    print the version and end\n"
    "Without a display use lumatrace-cli.\n";

struct LumatraceOptions {
    std::string home;   // --home DIR
    QStringList files;  // files to open
    bool help = false;
    std::string error;  // a bad command line
};
LumatraceOptions ParseLumatraceArgs(const QStringList& args);

// Folders that hold what ships with the program (Formats/, default settings), best first.
std::vector<std::string> ShippedFolders();

// The whole program; returns its exit code. Views and dialogs of later subsystems are
// registered by the caller before this runs.
int RunLumatrace(int& argc, char** argv);

}  // namespace gui
