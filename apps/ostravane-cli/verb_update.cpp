// ostravane-cli update: connects and reads the rows as "plan" does, then programs the ticked rows
// (or the rows given) into the meter, reconnects and checks that each one reads back as
// programmed.
//
// Progress goes to stderr in two stable forms, one field per tab:
//   component<TAB>ROW<TAB>FILE            when a row's component file starts
//   progress<TAB>ROW<TAB>DONE<TAB>TOTAL   records (bytes for module image files) sent; the first
//                                         and last of each component always, between them at
//                                         most one a second
// Exit status: 0 updated and verified, 1 a file could not be fetched or read (nothing erased), 2
// refused or declined, 3 link failure, 4 programmed but not read back as programmed, 130 stopped
// by Ctrl-C.
//
// Ctrl-C: the first one lets the component being programmed finish, returns the meter to its main
// program and reads the rows back (before the first erase it stops at once); a second one within
// 2 s stops at once and warns that the meter may be left without a working program.
#include <signal.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "session_cli.h"
#include "updater/app/update_run.h"

namespace {

using ocli::CliSession;
constexpr int kFileFailed = CliSession::kNoDescription;
constexpr int kNotVerified = 4;
constexpr int kInterrupted = 130;

std::atomic<int> g_interrupts{0};
std::atomic<long long> g_firstInterruptMs{0};
std::atomic<long long> g_lastInterruptMs{0};

long long MonotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void OnInterrupt(int) {
    const long long now = MonotonicMs();  // clock_gettime is async-signal-safe
    if (g_interrupts.fetch_add(1) == 0) g_firstInterruptMs = now;
    g_lastInterruptMs = now;
}

// A second Ctrl-C within 2 s of the first.
bool StopAtOnce() {
    return g_interrupts.load() >= 2 && g_lastInterruptMs.load() - g_firstInterruptMs.load() <= 2000;
}

void Usage(const std::string& program) {
    std::fprintf(stderr,
                 "usage: %s [--home DIR] [--port N|auto|PATH] update [--source local|web|beta] [--url URL]\n"
                 "       [--rows LIST] [--yes] [--dry-run]\n"
                 "LIST is a comma list of row numbers as plan prints them; without it the rows plan ticks.\n"
                 "--yes answers the source question and the boot warning with OK (without it they are\n"
                 "declined). --dry-run fetches and checks every file and prints what would be programmed\n"
                 "where, writing nothing to the meter.\n",
                 program.c_str());
}

// "1,3" -> {1, 3}; false on anything else.
bool ParseRows(const std::string& text, std::set<int>* rows) {
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = text.find(',', at);
        std::string word = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        word.erase(0, word.find_first_not_of(" \t"));
        word.erase(word.find_last_not_of(" \t") + 1);
        char* end = nullptr;
        const long n = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end != '\0' || n < 0 || n >= updater::kRowCount) return false;
        rows->insert(static_cast<int>(n));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return !rows->empty();
}

int Run(const platform::CliContext& ctx) {
    constexpr int kOk = CliSession::kOk, kRefused = CliSession::kRefused, kUsage = CliSession::kUsage;
    platform::CliArgs args(ctx.words, {"help", "yes", "dry-run"});
    const std::string problem = platform::ArgumentProblem(args, {});
    if (args.Has("help") || !problem.empty()) {
        if (!problem.empty()) platform::PrintProblem(ctx, problem);
        Usage(ctx.program);
        return args.Has("help") ? kOk : kUsage;
    }
    int source = -1;
    std::string url;
    if (!ocli::ReadSourceOptions(ctx, args, &source, &url)) {
        Usage(ctx.program);
        return kUsage;
    }
    std::set<int> rows;
    if (args.Has("rows") && !ParseRows(args.Get("rows", ""), &rows)) {
        platform::PrintProblem(ctx, "--rows takes a comma list of row numbers 0 to 9");
        Usage(ctx.program);
        return kUsage;
    }
    const bool yes = args.Has("yes");
    const bool dryRun = args.Has("dry-run");

    // Questions (the source and the boot warning) are answered OK only with --yes.
    ocli::BoxPrinter prompter(yes);
    CliSession cli(ctx, prompter, source, url);
    if (cli.PortProblem() != kOk) return cli.PortProblem();
    updater::UpdaterSession& session = cli.Session();
    platform::StdEventLoop& loop = cli.Loop();

    using Clock = std::chrono::steady_clock;
    Clock::time_point lastLine{};
    long lastDone = -1;
    updater::RunHooks runHooks;
    runHooks.component = [&](int row, const std::string& file) {
        std::fprintf(stderr, "component\t%d\t%s\n", row, file.c_str());
        lastDone = -1;
    };
    runHooks.progress = [&](int row, long done, long total) {
        const Clock::time_point now = Clock::now();
        if (done == lastDone) return;
        if (lastDone >= 0 && done < total && now - lastLine < std::chrono::seconds(1)) return;
        std::fprintf(stderr, "progress\t%d\t%ld\t%ld\n", row, done, total);
        lastLine = now;
        lastDone = done;
    };
    updater::ProgrammingRun run(session, loop, prompter, cli.ProgramFolder(), runHooks);
    run.SetDryRun(dryRun);

    if (const int connected = cli.Connect(); connected != kOk) return connected;

    if (!rows.empty()) {
        for (int r : rows) {
            if (r >= session.ComponentCount()) {
                std::fprintf(stderr, "Error: the meter has no row %d\n", r);
                return kUsage;
            }
        }
        for (int i = 0; i < session.ComponentCount(); ++i) session.CheckClicked(i, false);
        for (int r : rows) {
            if (!session.Controls().rows[static_cast<std::size_t>(r)].checkEnabled) {
                std::fprintf(stderr, "Error: row %d cannot be ticked\n", r);
                return kRefused;
            }
            session.CheckClicked(r, true);
        }
    }

    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    struct sigaction old {};
    sigaction(SIGINT, &sa, &old);
    struct Restore {
        struct sigaction old;
        ~Restore() { sigaction(SIGINT, &old, nullptr); }
    } restore{old};

    session.Update();
    bool told = false;
    const auto finished = [&] {
        return run.Outcome() != updater::RunOutcome::None && !run.Running() && !session.QuestionPending();
    };
    for (const Clock::time_point end = Clock::now() + std::chrono::hours(6); Clock::now() < end;) {
        // Short waits, so that a Ctrl-C is seen while the meter is quiet too.
        if (loop.RunUntil([&] { return finished() || g_interrupts.load() > (told ? 1 : 0); }, 200) &&
            finished())
            break;
        if (g_interrupts.load() <= (told ? 1 : 0)) continue;
        if (!told) {
            told = true;
            run.StopAtSafePoint();
            std::fprintf(stderr,
                         "Stopping after the component being programmed (the meter is then returned to its "
                         "main program and read back); press Ctrl-C again within 2 s to stop at once.\n");
            continue;
        }
        if (StopAtOnce()) {
            std::fprintf(stderr,
                         "Warning: stopped at once. The meter may be left with an erased or half-programmed "
                         "component and may not start; run the update again before using it.\n");
            session.Exit();
            return kInterrupted;
        }
        // Later than 2 s: count it as a first one again.
        g_interrupts = 1;
        g_firstInterruptMs = g_lastInterruptMs.load();
        std::fprintf(stderr,
                     "Still stopping after the component being programmed; press Ctrl-C twice within 2 s "
                     "to stop at once.\n");
    }
    if (told &&
        (run.Outcome() == updater::RunOutcome::Verified || run.Outcome() == updater::RunOutcome::Refused)) {
        std::fprintf(stderr, "Stopped by Ctrl-C at a safe point; rows not programmed are left ticked.\n");
        if (run.Outcome() == updater::RunOutcome::Verified) cli.PrintRows();
        session.Exit();
        return kInterrupted;
    }

    switch (run.Outcome()) {
        case updater::RunOutcome::DryRunDone:
            for (const updater::PlannedRow& p : run.Plan())
                std::printf("%d\t%s\t%s\t%s\t%s\t%s\n", p.row, p.label.c_str(), p.files.c_str(),
                            p.reader.c_str(), p.mode.c_str(), p.where.c_str());
            session.Exit();
            return kOk;
        case updater::RunOutcome::Verified:
            cli.PrintRows();
            session.Exit();
            return kOk;
        case updater::RunOutcome::NotVerified:
            cli.PrintRows();
            session.Exit();
            return kNotVerified;
        case updater::RunOutcome::FileFailed: session.Exit(); return kFileFailed;
        case updater::RunOutcome::Refused:
            if (prompter.Declined())
                std::fprintf(stderr,
                             "Hint: --yes answers the source question and the boot warning with OK.\n");
            session.Exit();
            return kRefused;
        case updater::RunOutcome::LinkFailed:
        case updater::RunOutcome::None: break;
    }
    session.Exit();
    return CliSession::kLinkFailed;
}

platform::CliVerb reg{"update",
                      "update [--source local|web|beta] [--url URL] [--rows LIST] [--yes] [--dry-run]",
                      "Program the ticked rows (or LIST) into the meter and check what it reads back.", &Run};

}  // namespace
