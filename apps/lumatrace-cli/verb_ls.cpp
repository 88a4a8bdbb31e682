// lumatrace-cli ls: the files of one drive of the instrument, as the transfer dialog lists them.
#include <cstdio>

#include "verb_transfer_common.h"

namespace {

int Run(const platform::CliContext& ctx) {
    platform::CliArgs args(ctx.words, {"help"});
    if (std::string problem = platform::ArgumentProblem(args, {}); !problem.empty() || args.Has("help")) {
        if (!problem.empty()) platform::PrintProblem(ctx, problem);
        std::fprintf(stderr, "usage: %s [--port N|auto|PATH] ls [--set 0-3] [--drive D] [--type T]\n",
                     ctx.program.c_str());
        return args.Has("help") ? cli::kOk : cli::kUsage;
    }
    cli::TransferCli t;
    int rc = t.Prepare(ctx);
    if (rc == cli::kOk) rc = t.Start(ctx, args, t.DataFolder(), false);
    if (rc != cli::kOk) return rc;
    // One line per file, its three fields apart by tabs: a name from the meter is printed escaped.
    for (const auto& row : t.session->Controls().instrument)
        std::printf("%s\t%s\t%s\n", platform::TerminalSafe(row.name).c_str(), row.dateText.c_str(),
                    row.timeText.c_str());
    return cli::kOk;
}

platform::CliVerb reg{"ls", "ls [--set 0-3] [--drive D] [--type T]", "List the files on the instrument.",
                      &Run};

}  // namespace
