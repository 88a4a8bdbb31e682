#pragma once
// What the viewer's verbs share: the program folder, settings and data folder as the GUI sees them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/app_folders.h"
#include "platform/cli.h"
#include "platform/profile.h"

namespace cli {

// Exit codes every verb keeps to.
enum Exit { kOk = 0, kCannotOpen = 1, kRefused = 2, kLinkFailed = 3, kTimedOut = 4, kUsage = 64 };

// The program's command line as started, for the verbs that hand their work on to another program.
inline std::vector<std::string>& ProgramArguments() {
    static std::vector<std::string> words;
    return words;
}

inline platform::AppFolders ViewerFolders(const platform::CliContext& ctx) {
    return platform::ResolveAppFolders("lumatrace", "Lumatrace.ini", ctx.global.Get("home", ""),
                                       "LUMATRACE_HOME");
}

inline platform::Profile ViewerSettings(const platform::CliContext& ctx) {
    return platform::Profile(ViewerFolders(ctx).settingsFile);
}

inline std::string ViewerDataFolder(const platform::CliContext& ctx) {
    auto f = ViewerFolders(ctx);
    return platform::DataFolder(platform::Profile(f.settingsFile), f.programFolder);
}

// A setting read out of its range is refused, not used: "PROGRAM: PROBLEM" for each on stderr,
// and kRefused; kOk when there were none.
inline int ReportSettingProblems(const platform::CliContext& ctx, const platform::Profile& settings) {
    for (const std::string& p : settings.Problems())
        std::fprintf(stderr, "%s: %s\n", ctx.program.c_str(), p.c_str());
    return settings.Problems().empty() ? kOk : kRefused;
}

// Why `path` gives no data, in users' words: the system's reason when it does not open, else what
// is wrong with what it holds.
inline std::string CannotOpenReason(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return "it is a folder";
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::strerror(errno ? errno : ENOENT);
    if (in.peek() == std::char_traits<char>::eof()) return "the file is empty";
    return "no data could be read from it";
}

// "PROGRAM: cannot open FILE: REASON" on stderr.
inline void ReportCannotOpen(const std::string& program, const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "%s: cannot open %s: %s\n", program.c_str(), path.c_str(), reason.c_str());
}

// "PROGRAM: cannot write FILE: REASON" on stderr, the reason from errno.
inline void ReportCannotWrite(const std::string& program, const std::string& path, int err) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program.c_str(), path.c_str(),
                 std::strerror(err ? err : EIO));
}

// A program folder named by --home or LUMATRACE_HOME must exist: the settings, the drive lists
// and the formats live there, and without it every later message would point the wrong way.
inline int CheckHomeFolder(const platform::CliContext& ctx) {
    std::string home = ctx.global.Get("home", "");
    const char* from = "--home";
    if (home.empty()) {
        if (const char* v = std::getenv("LUMATRACE_HOME"); v && *v) {
            home = v;
            from = "LUMATRACE_HOME";
        }
    }
    std::error_code ec;
    if (home.empty() || std::filesystem::is_directory(home, ec)) return kOk;
    std::fprintf(stderr, "%s: the program folder %s given by %s does not exist\n", ctx.program.c_str(),
                 home.c_str(), from);
    return kCannotOpen;
}

}  // namespace cli
