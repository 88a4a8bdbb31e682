#include "session_cli.h"

#include <cstdio>
#include <cstdlib>

#include "updater/app/flash_client_link.h"

namespace ocli {
namespace {

std::string Trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

platform::Answer BoxPrinter::Show(const platform::Message& m) {
    std::string t = m.text;
    for (char& c : t)
        if (c == '\r') c = '\n';
    const bool question = answer_ && m.buttons == platform::Buttons::OkCancel;
    std::fprintf(stderr, "%s: %s%s\n", m.title.c_str(), t.c_str(),
                 question ? (*answer_ ? " [OK]" : " [Cancel]") : "");
    if (question) return *answer_ ? platform::Answer::Ok : platform::Answer::Cancel;
    return platform::DefaultAnswer(m.buttons);
}

bool ReadSourceOptions(const platform::CliContext& ctx, const platform::CliArgs& args, int* source,
                       std::string* url) {
    auto option = [&](const char* name) {
        auto v = args.Get(name);
        return v ? *v : ctx.global.Get(name, "");
    };
    const std::string sourceText = option("source");
    *url = option("url");
    *source = -1;
    if (sourceText == "local") *source = updater::LocalDisk;
    if (sourceText == "web") *source = updater::WebSite;
    if (sourceText == "beta") *source = updater::BetaSite;
    if (!sourceText.empty() && *source < 0) {
        platform::PrintProblem(ctx, "--source takes local, web or beta");
        return false;
    }
    return true;
}

CliSession::CliSession(const platform::CliContext& ctx, platform::Prompter& prompter, int source,
                       const std::string& url)
    : folders_(platform::ResolveAppFolders("ostravane", "Ostravane.ini", ctx.global.Get("home", ""),
                                           "OSTRAVANE_HOME")),
      settings_((platform::MakeFolders(folders_.programFolder), folders_.settingsFile)) {
    link_.flavor = comm::LinkFlavor::Updater;
    link_.portOptions.ringSize = comm::kUpdaterRingSize;
    link_.portOptions.map.settings = &settings_;
    const std::string port = ctx.global.Get("port", "");
    if (port == "auto" || port == "Auto" || port == "0") {
        choice_ = "Auto";
    } else if (port.find('/') != std::string::npos) {
        link_.portOptions.map.fixedPort = 1;
        link_.portOptions.map.fixedDevice = port;
        choice_ = comm::PortChoiceText(1);
    } else if (!port.empty()) {
        char* end = nullptr;
        const long n = std::strtol(port.c_str(), &end, 10);
        if (*end != '\0' || n < 1 || n > comm::kMaxPortNumber) {
            std::fprintf(stderr, "%s: --port takes 1..40, auto or a device path\n", ctx.program.c_str());
            portProblem_ = true;
            return;
        }
        choice_ = comm::PortChoiceText(static_cast<int>(n));
    }
    updater::UpdaterHooks hooks;
    hooks.writePortSetting = false;
    hooks.messageShown = [](const std::string& text) { std::printf("%s\n", text.c_str()); };
    session_ = std::make_unique<updater::UpdaterSession>(loop_, prompter, settings_, link_,
                                                         updater::FlashClientFactory(folders_.programFolder),
                                                         folders_.programFolder, hooks);
    if (source >= 0)
        session_->OverrideSource(source, url);
    else if (!url.empty())
        session_->OverrideSource(session_->Settings().source, url);
}

int CliSession::Connect() {
    updater::UpdaterSession& s = *session_;
    // The session read its settings when it was made and reads the link's when it opens: a value
    // out of its range stops the command before anything is opened.
    comm::ReadUpdaterLinkSettings(settings_);
    settings_.GetIntInRange("Communication", "Port", 1, 0, comm::kMaxPortNumber);
    for (const std::string& p : settings_.Problems()) std::fprintf(stderr, "ostravane-cli: %s\n", p.c_str());
    if (!settings_.Problems().empty()) return kRefused;
    s.Start();
    if (!choice_.empty() && choice_ != s.Controls().portChoice) s.ChoosePort(choice_);
    // The dialog would keep trying; the command line stops at the first verdict. The wait is a
    // safety net far above what a connected meter needs.
    loop_.RunUntil(
        [&] {
            return s.Compared() || s.DescriptionFailed() || s.LinkFailed() || s.Closed() ||
                   s.ReconnectCount() >= 2;
        },
        10 * 60 * 1000);
    if (s.Closed()) return kRefused;
    if (s.LinkFailed() || s.ReconnectCount() >= 2 || s.Controls().model.empty()) {
        if (!s.LinkFailed()) std::fprintf(stderr, "Error: %s\n", "No response from device.");
        return kLinkFailed;
    }
    if (s.DescriptionFailed() || !s.Compared()) return kNoDescription;
    return kOk;
}

void CliSession::PrintRows() const {
    const updater::UpdaterControls& c = session_->Controls();
    std::printf("model: %s\n", Trim(c.model).c_str());
    std::printf("mode: %s\n", Trim(c.module).c_str());
    std::printf("version: %s\n", Trim(c.version).c_str());
    std::printf("serial: %s\n", Trim(c.serial).c_str());
    std::printf("hardware: %s\n", Trim(c.hardware).c_str());
    if (const updater::FlashLink* f = session_->Flash()) {
        std::printf("hardware version: %.2f\n", static_cast<double>(f->HardwareVersion()));
        std::printf("module mask: %u\n", f->ModuleMask());
    }
    for (const std::string& line : updater::RowLines(*session_)) std::printf("%s\n", line.c_str());
    std::printf("%s\n", c.status.c_str());
}

}  // namespace ocli
