#pragma once
// Where a program keeps its settings file and the files that live beside it.
//
// The program folder is the executable's own folder when the settings file already lies there
// (portable use, the build tree); otherwise $XDG_CONFIG_HOME/<app>/ (~/.config/<app>/). An explicit
// home (--home DIR) or the environment variable (LUMATRACE_HOME / OSTRAVANE_HOME) wins over both.
// Every folder returned ends with '/'.
#include <string>

namespace platform {

class Profile;

struct AppFolders {
    std::string programFolder;
    std::string settingsFile;
};

// app: "lumatrace" or "ostravane"; iniName: "Lumatrace.ini" or "Ostravane.ini";
// homeOverride: the --home argument or empty; homeVariable: "LUMATRACE_HOME" or "OSTRAVANE_HOME".
AppFolders ResolveAppFolders(const std::string& app, const std::string& iniName,
                             const std::string& homeOverride, const char* homeVariable);

// Where a program keeps what it remembers between runs that is not a setting (the window's
// place): $XDG_STATE_HOME/<app>/, or ~/.local/state/<app>/ when that is unset or not an absolute
// path. Empty when neither is known.
std::string StateFolder(const std::string& app);

// The folder of the running executable, with a trailing '/'; empty when unknown.
std::string ExecutableFolder();

// The viewer's data folder: "Paths"/"Data" when set (a stored "\" reads as "/"), otherwise the
// program folder's "data/".
std::string DataFolder(const Profile& settings, const std::string& programFolder);

// a + "/" + b without doubling the separator; b absolute is returned as it is.
std::string JoinPath(const std::string& a, const std::string& b);
// Ensures a trailing '/' on a non-empty folder name.
std::string WithSlash(std::string folder);
// Creates the folder and its parents; true when it exists afterwards.
bool MakeFolders(const std::string& folder);

}  // namespace platform
