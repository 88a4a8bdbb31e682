// lumatrace-cli erase: empties a drive of the instrument.
#include <cstdio>

#include "verb_transfer_common.h"

namespace {

int Run(const platform::CliContext& ctx) {
    platform::CliArgs args(ctx.words, {"help", "yes"});
    // ArgumentProblem gets no positional names here, so any extra word is a problem; --help alone
    // prints the usage and ends with kOk, while a problem ends with kUsage.
    if (std::string problem = platform::ArgumentProblem(args, {}); !problem.empty() || args.Has("help")) {
        if (!problem.empty()) platform::PrintProblem(ctx, problem);
        std::fprintf(stderr, "usage: %s [--port N|auto|PATH] erase [--set 0-3] [--drive D] --yes\n",
                     ctx.program.c_str());
        return args.Has("help") ? cli::kOk : cli::kUsage;
    }
    // The --yes check comes before Prepare, so a refused erase opens no port and creates no
    // folders.
    if (!args.Has("yes")) {
        std::fprintf(stderr, "%s: erase removes ALL files from the drive; add --yes to proceed\n",
                     ctx.program.c_str());
        return cli::kRefused;
    }
    cli::TransferCli t;
    int rc = t.Prepare(ctx);
    // Start runs only when Prepare returned kOk; the true passed here is the yes handed to the
    // TransferPrompter, where ls and put pass false.
    if (rc == cli::kOk) rc = t.Start(ctx, args, t.DataFolder(), true);
    if (rc != cli::kOk) return rc;
    // Start left quietNotes false, so it is set back on after Start and before Erase.
    t.prompter->quietNotes = true;  // the emptied drive's "No files stored." is the expected outcome
    t.runner->Erase();
    // The exit code follows the session's last failure: Link gives kLinkFailed, Refused gives
    // kRefused, anything else kOk.
    return t.Exit();
}

platform::CliVerb reg{"erase", "erase [--set 0-3] [--drive D] --yes", "Erase a drive of the instrument.",
                      &Run};

}  // namespace
