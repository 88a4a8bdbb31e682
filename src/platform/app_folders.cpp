/*
 * Works out the folders a program uses: the program folder that holds its settings file, a state
 * folder, the executable's own folder and a data folder, each returned with a trailing '/' when it
 * is not empty. ResolveAppFolders tries these in order: an explicit home, then the environment
 * variable the caller names, then the executable's folder if the settings file already lies there,
 * and last the config folder under XDG_CONFIG_HOME or HOME. WithSlash and JoinPath are the string
 * helpers the other functions build on.
 */
#include "platform/app_folders.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/profile.h"

namespace platform {

namespace fs = std::filesystem;

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string JoinPath(const std::string& a, const std::string& b) {
    // An empty base yields b as it is, and an absolute b replaces the base, so
    // JoinPath("/home/u/.config", "app") gives "/home/u/.config/app" while JoinPath("/x", "/y")
    // gives "/y".
    if (a.empty() || (!b.empty() && b.front() == '/')) return b;
    return WithSlash(a) + b;
}

bool MakeFolders(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}

std::string StateFolder(const std::string& app) {
    std::string base;
    // A relative XDG_STATE_HOME is ignored and HOME is used instead.
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && x[0] == '/') {
        base = x;
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        base = std::string(h) + "/.local/state";
    } else {
        return {};
    }
    return WithSlash(JoinPath(base, app));
}

std::string ExecutableFolder() {
    char buf[4096];
    // readlink does not terminate the string, so one byte is held back for the '\0' written below.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = '\0';
    return WithSlash(fs::path(buf).parent_path().string());
}

AppFolders ResolveAppFolders(const std::string& app, const std::string& iniName,
                             const std::string& homeOverride, const char* homeVariable) {
    AppFolders f;
    std::string home = homeOverride;
    if (home.empty() && homeVariable) {
        if (const char* v = std::getenv(homeVariable)) home = v;
    }
    if (!home.empty()) {
        // A relative home is made absolute against the current directory and normalised, so
        // "a/../b" becomes "<cwd>/b/".
        f.programFolder = WithSlash(fs::absolute(home).lexically_normal().string());
    } else {
        std::string exe = ExecutableFolder();
        std::error_code ec;
        if (!exe.empty() && fs::exists(exe + iniName, ec)) {
            f.programFolder = exe;
        } else {
            std::string config;
            if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
                config = x;
            } else if (const char* h = std::getenv("HOME"); h && *h) {
                config = std::string(h) + "/.config";
            } else {
                // With neither variable set, the folder becomes "./<app>/", relative to the
                // current directory.
                config = ".";
            }
            f.programFolder = WithSlash(JoinPath(config, app));
        }
    }
    f.settingsFile = f.programFolder + iniName;
    return f;
}

std::string DataFolder(const Profile& settings, const std::string& programFolder) {
    std::string d = settings.GetString("Paths", "Data", "");
    if (d.empty()) return programFolder + "data/";
    // Only the separators change; the rest of the stored path is kept as written.
    std::replace(d.begin(), d.end(), '\\', '/');
    return WithSlash(d);
}

}  // namespace platform
