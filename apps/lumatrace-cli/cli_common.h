#pragma once
// What the viewer's verbs share: the program folder, settings and data folder as the GUI sees them.
#include <string>

#include "platform/app_folders.h"
#include "platform/cli.h"
#include "platform/profile.h"

namespace cli {

// Exit codes every verb keeps to.
enum Exit { kOk = 0, kCannotOpen = 1, kRefused = 2, kLinkFailed = 3, kUsage = 64 };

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

}  // namespace cli
