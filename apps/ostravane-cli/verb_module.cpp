// ostravane-cli module N: reads the version of module N (0..5) as the updater does.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "updater_link.h"

namespace {

int Run(const platform::CliContext& ctx) {
    // Only --help is a flag, and one positional N is expected.
    platform::CliArgs args(ctx.words, {"help"});
    const std::string problem = platform::ArgumentProblem(args, {"N"});
    if (args.Has("help") || !problem.empty()) {
        if (!problem.empty()) platform::PrintProblem(ctx, problem);
        std::fprintf(stderr, "usage: %s [--home DIR] [--port N|auto|PATH] [--baud N] module N\n",
                     ctx.program.c_str());
        return args.Has("help") ? ocli::kOk : ocli::kUsage;
    }
    char* end = nullptr;
    const long module = std::strtol(args.Positional()[0].c_str(), &end, 10);
    // N must be a whole number from 0 to 5; e.g. "6" or "2a" is a usage error before any link is
    // opened.
    if (*end != '\0' || module < 0 || module > 5) {
        std::fprintf(stderr, "%s: N is a module number from 0 to 5\n", ctx.program.c_str());
        return ocli::kUsage;
    }
    ocli::UpdaterLink link;
    // Open prints its own errors, so its code is returned unchanged.
    if (const int rc = link.Open(ctx); rc != ocli::kOk) return rc;
    const int r =
        link.Exchange([&](flash::FlashClient& c) { return c.ReadModuleVersion(static_cast<int>(module)); });
    // A module that only acknowledges has no version to tell: "N/A", as the updater shows it.
    if (r != flash::FlashVersion && r != flash::FlashModuleAcked) {
        ocli::UpdaterLink::PrintError(ocli::UpdaterLink::FailureMessage(r));
        return ocli::kLinkFailed;
    }
    // The name is printed only for FlashVersion, and an acknowledged module prints an empty name
    // line; the version line comes from the client in both cases.
    std::printf("name: %s\n", r == flash::FlashVersion ? link.Client().InstalledName().c_str() : "");
    std::printf("version: %s\n", link.Client().InstalledVersion().c_str());
    return ocli::kOk;
}

platform::CliVerb reg{"module", "module N", "Read the name and version of module N (0 to 5).", &Run};

}  // namespace
