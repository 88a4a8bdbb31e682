// lumatrace-cli render: handed on to lumatrace-render beside this program. Drawing needs Qt, and
// loading Qt's libraries costs more than the whole work of the other verbs; so only the drawing
// program links it, and this one starts it with the same command line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli_common.h"
#include "render_usage.h"

namespace {

int Run(const platform::CliContext& ctx) {
    const std::string exe = platform::ExecutableFolder() + cli::kRenderProgram;
    const std::vector<std::string>& words = cli::ProgramArguments();
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    if (words.empty()) return cli::kRefused;
    std::fflush(stdout);
    ::execv(exe.c_str(), argv.data());
    // Only comes back when the drawing program cannot be started.
    const int err = errno;
    if (err == ENOENT)
        std::fprintf(stderr, "%s: render needs %s beside %s; it comes with the Qt build (LUMA_GUI=ON)\n",
                     ctx.program.c_str(), cli::kRenderProgram, ctx.program.c_str());
    else
        std::fprintf(stderr, "%s: cannot start %s: %s\n", ctx.program.c_str(), exe.c_str(),
                     std::strerror(err));
    return cli::kRefused;
}

platform::CliVerb reg{"render", cli::kRenderUsage, cli::kRenderSummary, &Run};

}  // namespace
