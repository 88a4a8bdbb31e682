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
// refused or declined, 3 link failure, 4 programmed but not read back as programmed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "link/open_link.h"
#include "platform/app_folders.h"
#include "platform/cli.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/std_event_loop.h"
#include "updater/app/flash_client_link.h"
#include "updater/app/update_run.h"
#include "updater/app/update_session.h"

namespace {

constexpr int kOk = 0;
constexpr int kFileFailed = 1;
constexpr int kRefused = 2;
constexpr int kLinkFailed = 3;
constexpr int kNotVerified = 4;
constexpr int kUsage = 64;

// The dialog's boxes on stderr, '\r' line breaks as real ones. Questions (the source and the
// boot warning) are answered OK only with --yes.
class UpdatePrompter : public platform::Prompter {
public:
    explicit UpdatePrompter(bool yes) : yes_(yes) {}
    using Prompter::Show;
    platform::Answer Show(const platform::Message& m) override {
        std::string t = m.text;
        for (char& c : t)
            if (c == '\r') c = '\n';
        const bool question = m.buttons == platform::Buttons::OkCancel;
        std::fprintf(stderr, "%s: %s%s\n", m.title.c_str(), t.c_str(),
                     question ? (yes_ ? " [OK]" : " [Cancel]") : "");
        if (question) return yes_ ? platform::Answer::Ok : platform::Answer::Cancel;
        return platform::DefaultAnswer(m.buttons);
    }

private:
    bool yes_;
};

std::string Trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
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
        const std::string word =
            Trim(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        char* end = nullptr;
        const long n = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end != '\0' || n < 0 || n >= updater::kRowCount) return false;
        rows->insert(static_cast<int>(n));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return !rows->empty();
}

void PrintRows(const updater::UpdaterSession& session) {
    const updater::UpdaterControls& c = session.Controls();
    std::printf("model: %s\n", Trim(c.model).c_str());
    std::printf("mode: %s\n", Trim(c.module).c_str());
    std::printf("version: %s\n", Trim(c.version).c_str());
    std::printf("serial: %s\n", Trim(c.serial).c_str());
    std::printf("hardware: %s\n", Trim(c.hardware).c_str());
    if (const updater::FlashLink* f = session.Flash()) {
        std::printf("hardware version: %.2f\n", static_cast<double>(f->HardwareVersion()));
        std::printf("module mask: %u\n", f->ModuleMask());
    }
    for (const std::string& line : updater::RowLines(session)) std::printf("%s\n", line.c_str());
    std::printf("%s\n", c.status.c_str());
}

int Run(const platform::CliContext& ctx) {
    platform::CliArgs args(ctx.words, {"help", "yes", "dry-run"});
    if (args.Has("help") || !args.Positional().empty() || !args.Error().empty()) {
        Usage(ctx.program);
        return args.Has("help") ? kOk : kUsage;
    }
    auto option = [&](const char* name) {
        auto v = args.Get(name);
        return v ? *v : ctx.global.Get(name, "");
    };
    const std::string sourceText = option("source");
    const std::string url = option("url");
    int source = -1;
    if (sourceText == "local") source = updater::LocalDisk;
    if (sourceText == "web") source = updater::WebSite;
    if (sourceText == "beta") source = updater::BetaSite;
    std::set<int> rows;
    if ((!sourceText.empty() && source < 0) ||
        (args.Has("rows") && !ParseRows(args.Get("rows", ""), &rows))) {
        Usage(ctx.program);
        return kUsage;
    }
    const bool yes = args.Has("yes");
    const bool dryRun = args.Has("dry-run");

    const platform::AppFolders folders = platform::ResolveAppFolders(
        "ostravane", "Ostravane.ini", ctx.global.Get("home", ""), "OSTRAVANE_HOME");
    platform::MakeFolders(folders.programFolder);
    platform::Profile settings(folders.settingsFile);

    comm::LinkGlobals link;
    link.flavor = comm::LinkFlavor::Updater;
    link.portOptions.ringSize = comm::kUpdaterRingSize;
    link.portOptions.map.settings = &settings;
    const std::string port = ctx.global.Get("port", "");
    std::string choice;
    if (port == "auto" || port == "Auto" || port == "0") {
        choice = "Auto";
    } else if (port.find('/') != std::string::npos) {
        link.portOptions.map.fixedPort = 1;
        link.portOptions.map.fixedDevice = port;
        choice = comm::PortChoiceText(1);
    } else if (!port.empty()) {
        char* end = nullptr;
        const long n = std::strtol(port.c_str(), &end, 10);
        if (*end != '\0' || n < 1 || n > comm::kMaxPortNumber) {
            std::fprintf(stderr, "%s: --port takes 1..40, auto or a device path\n", ctx.program.c_str());
            return kUsage;
        }
        choice = comm::PortChoiceText(static_cast<int>(n));
    }

    platform::StdEventLoop loop;
    UpdatePrompter prompter(yes);
    updater::UpdaterHooks hooks;
    hooks.writePortSetting = false;
    hooks.messageShown = [](const std::string& text) { std::printf("%s\n", text.c_str()); };
    updater::UpdaterSession session(loop, prompter, settings, link,
                                    updater::FlashClientFactory(folders.programFolder), folders.programFolder,
                                    hooks);
    if (source >= 0)
        session.OverrideSource(source, url);
    else if (!url.empty())
        session.OverrideSource(session.Settings().source, url);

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
    updater::ProgrammingRun run(session, loop, prompter, folders.programFolder, runHooks);
    run.SetDryRun(dryRun);

    session.Start();
    if (!choice.empty() && choice != session.Controls().portChoice) session.ChoosePort(choice);
    // The safety nets below are far above what a connected meter needs.
    loop.RunUntil(
        [&] {
            return session.Compared() || session.DescriptionFailed() || session.LinkFailed() ||
                   session.Closed() || session.ReconnectCount() >= 2;
        },
        10 * 60 * 1000);
    if (session.Closed()) return kRefused;
    if (session.LinkFailed() || session.ReconnectCount() >= 2 || session.Controls().model.empty()) {
        if (!session.LinkFailed()) std::fprintf(stderr, "Error: %s\n", "No response from device.");
        return kLinkFailed;
    }
    if (session.DescriptionFailed() || !session.Compared()) return kFileFailed;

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

    session.Update();
    loop.RunUntil([&] { return run.Outcome() != updater::RunOutcome::None && !run.Running(); },
                  6 * 60 * 60 * 1000);

    switch (run.Outcome()) {
        case updater::RunOutcome::DryRunDone:
            for (const updater::PlannedRow& p : run.Plan())
                std::printf("%d\t%s\t%s\t%s\t%s\t%s\n", p.row, p.label.c_str(), p.files.c_str(),
                            p.reader.c_str(), p.mode.c_str(), p.where.c_str());
            session.Exit();
            return kOk;
        case updater::RunOutcome::Verified:
            PrintRows(session);
            session.Exit();
            return kOk;
        case updater::RunOutcome::NotVerified:
            PrintRows(session);
            session.Exit();
            return kNotVerified;
        case updater::RunOutcome::FileFailed: session.Exit(); return kFileFailed;
        case updater::RunOutcome::Refused: session.Exit(); return kRefused;
        case updater::RunOutcome::LinkFailed:
        case updater::RunOutcome::None: break;
    }
    session.Exit();
    return kLinkFailed;
}

platform::CliVerb reg{"update",
                      "update [--source local|web|beta] [--url URL] [--rows LIST] [--yes] [--dry-run]",
                      "Program the ticked rows (or LIST) into the meter and check what it reads back.", &Run};

}  // namespace
