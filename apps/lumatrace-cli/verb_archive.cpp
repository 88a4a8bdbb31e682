// lumatrace-cli archive: the measurement archive from the command line: add files, list them by
// site, kind, meter and date, show one, list the sites, compare two measurements of a site and
// check that the recorded files are still there unchanged.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/comparison.h"
#include "archive/listing.h"
#include "archive/measurement_archive.h"
#include "archive_cli.h"
#include "cli_common.h"
#include "platform/atomic_file.h"
#include "platform/cli.h"
#include "render_usage.h"

namespace {

// In this file the name kUsage is this usage text; the exit code is always written out as
// cli::kUsage.
const char* kUsage =
    "archive [--archive FILE] add [--site S] PATH...\n"
    "       archive [--archive FILE] ls [--site S] [--kind K] [--serial N] [--since YYYY-MM-DD] [--until "
    "YYYY-MM-DD]\n"
    "       archive [--archive FILE] show ID\n"
    "       archive [--archive FILE] sites\n"
    "       archive [--archive FILE] compare (ID1 ID2 | --site S) [--format text|csv|pdf] [-o FILE]\n"
    "       archive [--archive FILE] check";

// With an empty problem, as for --help, only the usage is printed and the exit code is kOk. Any
// problem gives cli::kUsage.
int Usage(const platform::CliContext& ctx, const std::string& problem) {
    if (!problem.empty()) platform::PrintProblem(ctx, problem);
    std::fprintf(stderr, "usage: %s %s\n", ctx.program.c_str(), kUsage);
    return problem.empty() ? cli::kOk : cli::kUsage;
}

// A path or name from outside as one terminal-safe field.
std::string Safe(const std::string& s) {
    return platform::TerminalSafe(s);
}

// The word must be exactly ten characters with '-' at positions 4 and 7. The trailing %c makes
// sscanf return 3 only when nothing is left over, so a one-digit month followed by a three-digit
// day still fits ten characters but fails. Days are checked only against 1..31, whatever the
// month.
bool IsDay(const std::string& s) {
    int y, m, d;
    char tail;
    return s.size() == 10 && std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3 && s[4] == '-' &&
           s[7] == '-' && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

// The whole word must be a decimal number above 0: "12" gives 12, while "12a", "0", "-3" and any
// value past the range of long long (errno set) are refused.
bool ParseId(const std::string& s, std::int64_t* id) {
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (s.empty() || *end || errno || v <= 0) return false;
    *id = v;
    return true;
}

// An empty path means no default archive location could be found. A failed Open exits with
// kCannotOpen and the archive's own error text.
int OpenArchive(const platform::CliContext& ctx, const platform::CliArgs& args,
                archive::MeasurementArchive* a) {
    const std::string path = cli::ArchivePath(args);
    if (path.empty()) {
        std::fprintf(stderr, "%s: no archive: neither XDG_DATA_HOME nor HOME is set; give --archive FILE\n",
                     ctx.program.c_str());
        return cli::kCannotOpen;
    }
    if (!a->Open(path)) {
        std::fprintf(stderr, "%s: cannot open the archive %s: %s\n", ctx.program.c_str(), path.c_str(),
                     a->Error().c_str());
        return cli::kCannotOpen;
    }
    return cli::kOk;
}

// AddPaths reports each path through the callback as it goes. Added and known files go to stdout
// as tab-separated status, ID and path; refusals and failures go to stderr; skipped is counted by
// AddPaths itself.
int Add(const platform::CliContext& ctx, const platform::CliArgs& args,
        const std::vector<std::string>& paths) {
    if (paths.empty()) return Usage(ctx, "missing PATH");
    archive::MeasurementArchive a;
    if (int rc = OpenArchive(ctx, args, &a); rc != cli::kOk) return rc;
    archive::AddOptions options;
    options.site = args.Get("site", "");
    int added = 0, known = 0, refused = 0, failed = 0, skipped = 0, done = 0;
    const bool tty = ::isatty(2);
    a.AddPaths(paths, options, &skipped, [&](const archive::AddResult& r) {
        switch (r.status) {
            case archive::AddStatus::Added:
                ++added;
                std::printf("added\t%lld\t%s\n", static_cast<long long>(r.id), Safe(r.path).c_str());
                break;
            case archive::AddStatus::Known:
                ++known;
                std::printf("known\t%lld\t%s\n", static_cast<long long>(r.id), Safe(r.path).c_str());
                break;
            case archive::AddStatus::Refused:
                ++refused;
                std::fprintf(stderr, "%s: refused %s: %s\n", ctx.program.c_str(), Safe(r.path).c_str(),
                             r.message.c_str());
                break;
            case archive::AddStatus::Failed:
                ++failed;
                std::fprintf(stderr, "%s: cannot add %s: %s\n", ctx.program.c_str(), Safe(r.path).c_str(),
                             r.message.c_str());
                break;
        }
        // The progress count every 200 files is shown only when stderr is a terminal, and '\r'
        // keeps it on a single line.
        if (tty && ++done % 200 == 0) std::fprintf(stderr, "%s: %d files...\r", ctx.program.c_str(), done);
    });
    // stdout is flushed first so the per-file lines come before the summary when both streams
    // share a terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %d added, %d already archived, %d refused, %d not meter files passed over\n",
                 ctx.program.c_str(), added, known, refused + failed, skipped);
    // The summary adds refused and failed together, but the exit code tells them apart: any
    // failure gives kCannotOpen even when other files were refused, and otherwise any refusal
    // gives kRefused.
    if (failed) return cli::kCannotOpen;
    return refused ? cli::kRefused : cli::kOk;
}

int List(const platform::CliContext& ctx, const platform::CliArgs& args) {
    archive::ListFilter f;
    f.site = args.Get("site");
    f.kind = args.Get("kind");
    f.serial = args.Get("serial");
    f.since = args.Get("since");
    f.until = args.Get("until");
    // Both dates are checked before the archive is opened, so a badly written date fails as a
    // usage error without touching the archive.
    for (const auto* d : {&f.since, &f.until})
        if (*d && !IsDay(**d)) return Usage(ctx, "dates are written YYYY-MM-DD, not '" + **d + "'");
    archive::MeasurementArchive a;
    if (int rc = OpenArchive(ctx, args, &a); rc != cli::kOk) return rc;
    for (const archive::Entry& e : a.List(f)) std::fputs(archive::EntryLine(e).c_str(), stdout);
    return cli::kOk;
}

int Show(const platform::CliContext& ctx, const platform::CliArgs& args,
         const std::vector<std::string>& words) {
    std::int64_t id = 0;
    if (words.size() != 1 || !ParseId(words[0], &id)) return Usage(ctx, "give one ID");
    archive::MeasurementArchive a;
    if (int rc = OpenArchive(ctx, args, &a); rc != cli::kOk) return rc;
    auto e = a.Get(id);
    // The archive itself opened, so an ID it does not hold is a refusal, not kCannotOpen.
    if (!e) {
        std::fprintf(stderr, "%s: the archive has no entry %lld\n", ctx.program.c_str(),
                     static_cast<long long>(id));
        return cli::kRefused;
    }
    std::fputs(archive::EntryText(*e, a.Measurements(id)).c_str(), stdout);
    return cli::kOk;
}

int Sites(const platform::CliContext& ctx, const platform::CliArgs& args) {
    archive::MeasurementArchive a;
    if (int rc = OpenArchive(ctx, args, &a); rc != cli::kOk) return rc;
    for (const archive::SiteSummary& s : a.Sites()) std::fputs(archive::SiteLine(s).c_str(), stdout);
    return cli::kOk;
}

// The drawing of a PDF needs Qt: the whole command line goes to lumatrace-render, as render does.
int HandOnToRender(const platform::CliContext& ctx) {
    // execv replaces this process with lumatrace-render from the executable's folder and gives it
    // the argument list this program received, so the renderer parses the whole archive command
    // again itself. ProgramArguments lives for the whole process, so the pointers stay valid up to
    // execv. stdout is flushed because exec drops anything still buffered.
    const std::string exe = platform::ExecutableFolder() + cli::kRenderProgram;
    const std::vector<std::string>& words = cli::ProgramArguments();
    if (words.empty()) return cli::kRefused;
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    ::execv(exe.c_str(), argv.data());
    // This line is reached only when execv has failed, and errno holds the reason.
    std::fprintf(stderr, "%s: a PDF needs %s beside %s: %s\n", ctx.program.c_str(), cli::kRenderProgram,
                 ctx.program.c_str(), std::strerror(errno));
    return cli::kRefused;
}

int Compare(const platform::CliContext& ctx, const platform::CliArgs& args,
            const std::vector<std::string>& words) {
    const std::string format = args.Get("format", "text");
    const std::string out = args.Get("out", "");
    // All options are checked before the archive is opened. A PDF hands the command on before this
    // process opens the archive at all.
    if (format != "text" && format != "csv" && format != "pdf")
        return Usage(ctx, "--format takes text, csv or pdf");
    if (format == "pdf" && out.empty()) return Usage(ctx, "a PDF needs -o FILE");
    const auto site = args.Get("site");
    std::int64_t ida = 0, idb = 0;
    // With --site, no IDs may follow and ida and idb stay 0. Without it, exactly two positive IDs
    // are needed.
    if (site ? !words.empty() : (words.size() != 2 || !ParseId(words[0], &ida) || !ParseId(words[1], &idb)))
        return Usage(ctx, "give two IDs or --site S");
    if (format == "pdf") return HandOnToRender(ctx);
    archive::MeasurementArchive a;
    if (int rc = OpenArchive(ctx, args, &a); rc != cli::kOk) return rc;
    archive::Comparison c;
    std::string error;
    if (!archive::LoadComparison(a, site, ida, idb, &c, &error)) {
        std::fprintf(stderr, "%s: %s\n", ctx.program.c_str(), error.c_str());
        return cli::kRefused;
    }
    const std::string text = format == "csv" ? archive::CompareCsv(c) : archive::CompareText(c);
    // Without -o the text goes to stdout. With -o the file is written by WriteFileAtomic, and on
    // success its path is printed on stdout.
    if (out.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return cli::kOk;
    }
    if (!platform::WriteFileAtomic(out, text)) {
        cli::ReportCannotWrite(ctx.program, out, errno);
        return cli::kCannotOpen;
    }
    std::printf("%s\n", out.c_str());
    return cli::kOk;
}

int Check(const platform::CliContext& ctx, const platform::CliArgs& args) {
    archive::MeasurementArchive a;
    if (int rc = OpenArchive(ctx, args, &a); rc != cli::kOk) return rc;
    int checked = 0;
    auto problems = a.Check(&checked);
    // Each missing or changed file is printed on stdout as what, ID and path, and the count goes
    // to stderr. Any problem makes the exit code kRefused.
    for (const archive::CheckProblem& p : problems)
        std::printf("%s\t%lld\t%s\n", p.what.c_str(), static_cast<long long>(p.id), Safe(p.path).c_str());
    std::fprintf(stderr, "%s: %d files checked, %zu missing or changed\n", ctx.program.c_str(), checked,
                 problems.size());
    return problems.empty() ? cli::kOk : cli::kRefused;
}

int Run(const platform::CliContext& ctx) {
    std::vector<std::string> words;
    // "-o" is rewritten as "--out" so that CliArgs sees a single long option; a trailing "-o"
    // becomes a bare "--out".
    for (size_t i = 0; i < ctx.words.size(); ++i) {
        if (ctx.words[i] == "-o") {
            words.push_back("--out");
            if (i + 1 < ctx.words.size()) words.push_back(ctx.words[++i]);
        } else {
            words.push_back(ctx.words[i]);
        }
    }
    platform::CliArgs args(words, {"help"});
    // --help is checked before the parse error, so it prints the usage with kOk even when other
    // words fail to parse.
    if (args.Has("help")) return Usage(ctx, "");
    if (!args.Error().empty()) return Usage(ctx, args.Error());
    if (args.Positional().empty())
        return Usage(ctx, "missing what to do (add, ls, show, sites, compare, check)");
    const std::string what = args.Positional()[0];
    const std::vector<std::string> rest(args.Positional().begin() + 1, args.Positional().end());
    // For the actions that take no arguments, this returns "" when nothing follows, or else a
    // problem naming the first extra word: "ls x" fails with "unexpected argument 'x'".
    auto none = [&]() { return rest.empty() ? std::string() : "unexpected argument '" + rest[0] + "'"; };
    if (what == "add") return Add(ctx, args, rest);
    if (what == "ls") return none().empty() ? List(ctx, args) : Usage(ctx, none());
    if (what == "show") return Show(ctx, args, rest);
    if (what == "sites") return none().empty() ? Sites(ctx, args) : Usage(ctx, none());
    if (what == "compare") return Compare(ctx, args, rest);
    if (what == "check") return none().empty() ? Check(ctx, args) : Usage(ctx, none());
    return Usage(ctx, "unknown archive command '" + what + "'");
}

// The usage given here is the same kUsage text that Usage prints.
platform::CliVerb reg{"archive", kUsage,
                      "Keep meter files in the measurement archive, list and compare them.", &Run};

}  // namespace
