// lumatrace-cli get: uploads files from the instrument into the data folder (or --to DIR).
#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "archive/upload_recorder.h"
#include "archive_cli.h"
#include "platform/app_folders.h"
#include "table/file_helpers.h"
#include "verb_transfer_common.h"
#include "viewer/transfer/file_kind.h"
#include "viewer/transfer/upload_target.h"

namespace {

// The PC name of a meter file when its name alone decides it. A name without an extension (or
// with one no file kind has) gets ".pop", ".lmp" or ".lmf" from what the file holds, so that one
// is only known once it has been read; a log's is known.
std::optional<std::string> KnownPcName(const std::string& name) {
    const int kind = transfer::FileKindOf(name);
    const bool decided = (name.find('.') != std::string::npos && kind != transfer::kUnknownKind) ||
                         name.find("LOGFILE") != std::string::npos;
    if (!decided) return std::nullopt;
    return transfer::UploadTarget::DocumentName(name, transfer::KindClass(kind), false, false);
}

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
    cli::TransferCli t;
    // Checks the program folder before the data folder below it is made.
    if (int rc = t.Prepare(ctx); rc != cli::kOk) return rc;
    const std::string folder = args.Get("to", t.DataFolder());
    if (!platform::MakeFolders(folder)) {
        cli::ReportCannotWrite(ctx.program, folder, errno);
        return cli::kCannotOpen;
    }
    transfer::TransferHooks hooks;
    const bool overwrite = args.Has("overwrite");
    int saved = 0;
    auto kept = [&ctx](const std::string& path) {
        std::fprintf(stderr, "%s: kept existing %s (use --overwrite to replace it)\n", ctx.program.c_str(),
                     platform::TerminalSafe(path).c_str());
    };
    hooks.askOverwrite = [overwrite](const std::string&) {
        return overwrite ? transfer::OverwriteChoice::OverwriteAll : transfer::OverwriteChoice::Cancel;
    };
    hooks.saved = [&saved](const std::string& path) {
        ++saved;
        std::printf("%s\n", platform::TerminalSafe(path).c_str());
        std::fflush(stdout);
    };
    hooks.kept = kept;
    // Every file that lands is recorded in the measurement archive with the meter it came from.
    archive::UploadRecorder recorder(cli::ArchivePath(args));
    if (!args.Has("no-archive")) {
        hooks.landed = [&ctx, &recorder](const std::string& path, const transfer::MeterIdentity& meter) {
            archive::AddResult r = recorder.Record(path, {meter.model, meter.serial, meter.version});
            if (r.status == archive::AddStatus::Refused || r.status == archive::AddStatus::Failed)
                std::fprintf(stderr, "%s: %s not archived: %s\n", ctx.program.c_str(),
                             platform::TerminalSafe(path).c_str(), r.message.c_str());
        };
    }
    int rc = t.Start(ctx, args, folder, false, hooks);
    if (rc != cli::kOk) return rc;

    // Which listed files to fetch. One whose PC file exists, and whose PC name is known before
    // it is read, is kept without --overwrite before a record is transferred.
    const auto& rows = t.session->Controls().instrument;
    std::vector<std::string> wanted, missing, fetch;
    if (all) {
        for (const auto& r : rows) wanted.push_back(r.name);
    } else {
        wanted = args.Positional();
    }
    int keptBefore = 0;
    for (const auto& name : wanted) {
        bool listed = false;
        for (const auto& r : rows) listed = listed || r.name == name;
        if (!listed) {
            missing.push_back(name);
            continue;
        }
        if (auto pc = KnownPcName(name); pc && !overwrite) {
            const std::string path = platform::JoinPath(folder, *pc);
            if (table::FileExists(path)) {
                kept(path);
                ++keptBefore;
                continue;
            }
        }
        fetch.push_back(name);
    }
    if (all && rows.empty()) {
        t.runner->Upload({}, true, &missing);  // says there is nothing to transfer
    } else if (!fetch.empty()) {
        std::vector<std::string> unlisted;
        t.runner->Upload(fetch, false, &unlisted);
    }
    for (const auto& m : missing)
        std::fprintf(stderr, "%s: %s is not listed on the instrument\n", ctx.program.c_str(),
                     platform::TerminalSafe(m).c_str());
    rc = t.Exit();
    if (rc == cli::kOk && !missing.empty()) rc = cli::kRefused;
    // Files were asked for and none arrived (each one kept or refused): a script must not take
    // that for a fetch.
    if (rc == cli::kOk && saved == 0 && (keptBefore > 0 || !fetch.empty())) rc = cli::kRefused;
    return rc;
}

platform::CliVerb reg{
    "get",
    "get [--set 0-3] [--drive D] [--type T] [--to DIR] [--overwrite] [--archive FILE | --no-archive]\n"
    "    (--all | NAME...)",
    "Upload files from the instrument.", &Run};

}  // namespace
