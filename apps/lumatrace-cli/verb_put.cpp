// lumatrace-cli put: downloads PC files to a drive of the instrument.
#include <cstdio>
#include <map>
#include <vector>

#include "table/file_helpers.h"
#include "verb_transfer_common.h"

namespace {

int Run(const platform::CliContext& ctx) {
    platform::CliArgs args(ctx.words, {"help"});
    if (std::string problem = platform::ArgumentProblem(args, {"FILE"}, true);
        !problem.empty() || args.Has("help")) {
        if (!problem.empty()) platform::PrintProblem(ctx, problem);
        std::fprintf(stderr, "usage: %s [--port N|auto|PATH] put [--set 0-3] [--drive D] FILE...\n",
                     ctx.program.c_str());
        return args.Has("help") ? cli::kOk : cli::kUsage;
    }
    // The dialog sends files from one PC folder at a time.
    std::map<std::string, std::vector<std::string>> byFolder;
    // Every file is checked before any link is opened; the first one that does not exist ends the
    // verb with kCannotOpen and nothing is sent.
    for (const auto& f : args.Positional()) {
        if (!table::FileExists(f)) {
            cli::ReportCannotOpen(ctx.program, f, cli::CannotOpenReason(f));
            return cli::kCannotOpen;
        }
        table::PathParts p = table::SplitPath(f);
        // A file given without a folder goes under "./"; the name keeps its extension, and
        // std::map sends the folders in sorted order.
        byFolder[p.folder.empty() ? "./" : p.folder].push_back(p.name + p.extension);
    }
    int result = cli::kOk;
    for (const auto& [folder, names] : byFolder) {
        // Each folder gets its own TransferCli, because Start takes that folder as the session's
        // data folder.
        cli::TransferCli t;
        int rc = t.Prepare(ctx);
        if (rc == cli::kOk) rc = t.Start(ctx, args, folder, false);
        if (rc != cli::kOk) return rc;
        // The check is skipped when no drives are listed; otherwise the drive the controls chose
        // must be writable.
        if (!t.session->Drives().empty() && !t.session->Drives()[t.session->Controls().drive].writable) {
            std::fprintf(
                stderr, "%s: drive %s is not writable\n", ctx.program.c_str(),
                platform::TerminalSafe(t.session->Controls().drives[t.session->Controls().drive]).c_str());
            return cli::kRefused;
        }
        std::vector<std::string> missing;
        // Download fills missing with the names it could not send.
        t.runner->Download(names, &missing);
        for (const auto& m : missing)
            std::fprintf(stderr, "%s: cannot send %s\n", ctx.program.c_str(),
                         platform::TerminalSafe(m).c_str());
        rc = t.Exit();
        // Unsent names turn a clean exit into kRefused; any failing code ends the loop, so folders
        // already sent stay on the instrument.
        if (rc == cli::kOk && !missing.empty()) rc = cli::kRefused;
        if (rc != cli::kOk) return rc;
    }
    // result is never changed, so reaching here always returns kOk.
    return result;
}

platform::CliVerb reg{"put", "put [--set 0-3] [--drive D] FILE...", "Download files to the instrument.",
                      &Run};

}  // namespace
