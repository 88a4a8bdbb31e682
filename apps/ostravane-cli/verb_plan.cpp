// ostravane-cli plan: connects as the updater dialog does, fetches and reads the model
// description, reads the installed versions and prints what the dialog would show.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "link/open_link.h"
#include "platform/app_folders.h"
#include "platform/cli.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/std_event_loop.h"
#include "updater/app/flash_client_link.h"
#include "updater/app/update_session.h"

namespace {

constexpr int kOk = 0;
constexpr int kNoDescription = 1;
constexpr int kRefused = 2;
constexpr int kLinkFailed = 3;
constexpr int kUsage = 64;

// The dialog's boxes on stderr, '\r' line breaks as real ones; questions are answered OK.
class PlanPrompter : public platform::Prompter {
public:
    using Prompter::Show;
    platform::Answer Show(const platform::Message& m) override {
        std::string t = m.text;
        for (char& c : t)
            if (c == '\r') c = '\n';
        std::fprintf(stderr, "%s: %s\n", m.title.c_str(), t.c_str());
        return platform::DefaultAnswer(m.buttons);
    }
};

std::string Trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

void Usage(const std::string& program) {
    std::fprintf(stderr,
                 "usage: %s [--home DIR] [--port N|auto|PATH] plan [--source local|web|beta] [--url URL]\n",
                 program.c_str());
}

int Run(const platform::CliContext& ctx) {
    platform::CliArgs args(ctx.words, {"help"});
    const std::string problem = platform::ArgumentProblem(args, {});
    if (args.Has("help") || !problem.empty()) {
        if (!problem.empty()) platform::PrintProblem(ctx, problem);
        Usage(ctx.program);
        return args.Has("help") ? kOk : kUsage;
    }
    // --source and --url may stand before the verb as well.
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
    if (!sourceText.empty() && source < 0) {
        platform::PrintProblem(ctx, "--source takes local, web or beta");
        Usage(ctx.program);
        return kUsage;
    }

    const platform::AppFolders folders = platform::ResolveAppFolders(
        "ostravane", "Ostravane.ini", ctx.global.Get("home", ""), "OSTRAVANE_HOME");
    platform::MakeFolders(folders.programFolder);
    platform::Profile settings(folders.settingsFile);

    comm::LinkGlobals link;
    link.flavor = comm::LinkFlavor::Updater;
    link.portOptions.ringSize = comm::kUpdaterRingSize;
    link.portOptions.map.settings = &settings;
    std::string port = ctx.global.Get("port", "");
    std::string choice;  // empty: the settings decide
    if (port == "auto" || port == "Auto" || port == "0") {
        choice = "Auto";
    } else if (port.find('/') != std::string::npos) {
        link.portOptions.map.fixedPort = 1;
        link.portOptions.map.fixedDevice = port;
        choice = comm::PortChoiceText(1);
    } else if (!port.empty()) {
        char* end = nullptr;
        long n = std::strtol(port.c_str(), &end, 10);
        if (*end != '\0' || n < 1 || n > comm::kMaxPortNumber) {
            std::fprintf(stderr, "%s: --port takes 1..40, auto or a device path\n", ctx.program.c_str());
            return kUsage;
        }
        choice = comm::PortChoiceText(static_cast<int>(n));
    }

    platform::StdEventLoop loop;
    PlanPrompter prompter;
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

    session.Start();
    if (!choice.empty() && choice != session.Controls().portChoice) session.ChoosePort(choice);
    // The dialog would keep trying; the command line stops at the first verdict. The wait is a
    // safety net far above what a connected meter needs.
    loop.RunUntil(
        [&] {
            return session.Compared() || session.DescriptionFailed() || session.LinkFailed() ||
                   session.Closed() || session.ReconnectCount() >= 2;
        },
        10 * 60 * 1000);
    const bool linkFailed =
        session.LinkFailed() || session.ReconnectCount() >= 2 || session.Controls().model.empty();
    if (session.Closed()) return kRefused;
    if (linkFailed) {
        if (!session.LinkFailed()) std::fprintf(stderr, "Error: %s\n", "No response from device.");
        return kLinkFailed;
    }
    // The identity as "identify" prints it.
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
    session.Exit();
    if (session.DescriptionFailed() || !session.Compared()) return kNoDescription;
    return kOk;
}

platform::CliVerb reg{"plan", "plan [--source local|web|beta] [--url URL]",
                      "Connect, read the model description and the installed versions, print the rows.",
                      &Run};

}  // namespace
