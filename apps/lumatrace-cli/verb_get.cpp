// lumatrace-cli get: uploads files from the instrument into the data folder (or --to DIR).
#include <cstdio>
#include <vector>

#include "archive/upload_recorder.h"
#include "archive_cli.h"
#include "platform/app_folders.h"
#include "verb_transfer_common.h"

namespace {

int Run(const platform::CliContext& ctx) {
    platform::CliArgs args(ctx.words, {"help", "all", "overwrite", "no-archive"});
    const bool all = args.Has("all");
    std::string problem = args.Error();
    if (problem.empty() && all && !args.Positional().empty()) problem = "give --all or names, not both";
    if (problem.empty() && !all && args.Positional().empty()) problem = "missing NAME (or --all)";
    if (!problem.empty() || args.Has("help")) {
        if (!problem.empty()) platform::PrintProblem(ctx, problem);
        std::fprintf(stderr,
                     "usage: %s [--port N|auto|PATH] get [--set 0-3] [--drive D] [--type T] [--to DIR] "
                     "[--overwrite] [--archive FILE | --no-archive] (--all | NAME...)\n",
                     ctx.program.c_str());
        return args.Has("help") ? cli::kOk : cli::kUsage;
    }
    // Checked before the data folder below it is made.
    if (int home = cli::CheckHomeFolder(ctx); home != cli::kOk) return home;
    const std::string folder = args.Get("to", cli::ViewerDataFolder(ctx));
    if (!platform::MakeFolders(folder)) {
        std::fprintf(stderr, "%s: cannot create %s\n", ctx.program.c_str(), folder.c_str());
        return cli::kCannotOpen;
    }
    transfer::TransferHooks hooks;
    const bool overwrite = args.Has("overwrite");
    hooks.askOverwrite = [overwrite](const std::string&) {
        return overwrite ? transfer::OverwriteChoice::OverwriteAll : transfer::OverwriteChoice::Cancel;
    };
    hooks.saved = [](const std::string& path) {
        std::printf("%s\n", path.c_str());
        std::fflush(stdout);
    };
    // Every file that lands is recorded in the measurement archive with the meter it came from.
    archive::UploadRecorder recorder(cli::ArchivePath(args));
    if (!args.Has("no-archive")) {
        hooks.landed = [&ctx, &recorder](const std::string& path, const transfer::MeterIdentity& meter) {
            archive::AddResult r = recorder.Record(path, {meter.model, meter.serial, meter.version});
            if (r.status == archive::AddStatus::Refused || r.status == archive::AddStatus::Failed)
                std::fprintf(stderr, "%s: %s not archived: %s\n", ctx.program.c_str(), path.c_str(),
                             r.message.c_str());
        };
    }
    hooks.kept = [&ctx](const std::string& path) {
        std::fprintf(stderr, "%s: kept existing %s (use --overwrite to replace it)\n", ctx.program.c_str(),
                     path.c_str());
    };
    cli::TransferCli t;
    int rc = t.Start(ctx, args, folder, false, hooks);
    if (rc != cli::kOk) return rc;
    std::vector<std::string> missing;
    t.runner->Upload(args.Positional(), all, &missing);
    for (const auto& m : missing)
        std::fprintf(stderr, "%s: %s is not listed on the instrument\n", ctx.program.c_str(), m.c_str());
    rc = t.Exit();
    if (rc == cli::kOk && !missing.empty()) rc = cli::kRefused;
    return rc;
}

platform::CliVerb reg{
    "get",
    "get [--set 0-3] [--drive D] [--type T] [--to DIR] [--overwrite] [--archive FILE | --no-archive]\n"
    "    (--all | NAME...)",
    "Upload files from the instrument.", &Run};

}  // namespace
