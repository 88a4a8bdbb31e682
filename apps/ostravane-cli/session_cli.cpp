/*
 * Drives the updater dialog's session from the command line. BoxPrinter turns the dialog's boxes
 * into stderr lines: it rewords the button instructions, escapes control characters and counts
 * errors. ReadSourceOptions reads the update source. CliSession builds the folders, settings and
 * link from the global options. Connect then checks the settings and the port, picks the meter,
 * starts the session and runs the event loop until the first verdict, and PrintRows shows the
 * result. PortProblem must be checked before Connect, because when --port is refused the
 * constructor returns without making session_.
 */
#include "session_cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "meter_choice.h"
#include "updater/app/flash_client_link.h"

namespace ocli {
namespace {

// Strips leading and trailing spaces and tabs, and an all-blank string gives an empty one: "
// 1.2\t" becomes "1.2".
std::string Trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains from is not
    // replaced again.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// Texts from the update site or the meter reach the terminal with their control characters
// written out ("\t", "\x1B"), so that no escape sequence acts on the terminal and no TAB joins
// the tab-separated output. Line ends stay, and TABs where they separate fields.
std::string Printable(const std::string& text, bool keepTabs = false) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, so UTF-8 text survives; only bytes below 0x20 and DEL
        // (0x7F) are escaped.
        if (c == '\n' || (c == '\t' && keepTabs) || (u >= 0x20 && u != 0x7F)) {
            out += c;
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char b[8];
            // ESC (0x1B) becomes the four characters "\x1B".
            std::snprintf(b, sizeof b, "\\x%02X", u);
            out += b;
        }
    }
    return out;
}

}  // namespace

std::string CommandLineWords(std::string text) {
    // Each phrase is matched whole, with its final period, so a text worded differently passes
    // unchanged.
    ReplaceAll(text, "then press CONNECT to try again.", "then run the command again.");
    ReplaceAll(text, "Click UPDATE to continue.",
               "The ticked rows are programmed by \"ostravane-cli update\" (or choose rows with --rows).");
    ReplaceAll(text, "and click UPDATE.", "and run \"ostravane-cli update --rows\" with its row.");
    ReplaceAll(text, "press UPDATE to program them again.",
               "run \"ostravane-cli update\" to program them again.");
    ReplaceAll(text, "2) Try setting com port to auto.", "2) Try --port auto.");
    return text;
}

platform::Answer BoxPrinter::Show(const platform::Message& m) {
    std::string t = CommandLineWords(m.text);
    // '\r' becomes a line end before Printable, which would otherwise write it as "\x0D".
    for (char& c : t)
        if (c == '\r') c = '\n';
    t = Printable(t);
    // Only OK/Cancel boxes count as questions, and only when an answer was given on the command
    // line; every other box takes DefaultAnswer.
    const bool question = answer_ && m.buttons == platform::Buttons::OkCancel;
    // Errors are counted by the exact title "Error"; Connect compares the count with its value
    // before the run.
    if (m.title == "Error") ++errors_;
    std::fprintf(stderr, "%s: %s%s\n", m.title.c_str(), t.c_str(),
                 question ? (*answer_ ? " [OK]" : " [Cancel]") : "");
    if (question && !*answer_) declined_ = true;
    if (question) return *answer_ ? platform::Answer::Ok : platform::Answer::Cancel;
    return platform::DefaultAnswer(m.buttons);
}

bool ReadSourceOptions(const platform::CliContext& ctx, const platform::CliArgs& args, int* source,
                       std::string* url) {
    // An option given after the verb wins over the same option given before it.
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
    // An unknown word such as "ftp" is refused, while an empty one leaves source at -1 so the
    // settings decide.
    if (!sourceText.empty() && *source < 0) {
        platform::PrintProblem(ctx, "--source takes local, web or beta");
        return false;
    }
    return true;
}

CliSession::CliSession(const platform::CliContext& ctx, BoxPrinter& prompter, int source,
                       const std::string& url)
    : folders_(platform::ResolveAppFolders("ostravane", "Ostravane.ini", ctx.global.Get("home", ""),
                                           "OSTRAVANE_HOME")),
      settings_((platform::MakeFolders(folders_.programFolder), folders_.settingsFile)),
      boxes_(prompter) {
    link_.flavor = comm::LinkFlavor::Updater;
    serial_ = ctx.global.Get("serial", "");
    program_ = ctx.program;
    link_.portOptions.ringSize = comm::kUpdaterRingSize;
    link_.portOptions.map.settings = &settings_;
    const std::string port = ctx.global.Get("port", "");
    // "auto", "Auto" and "0" all choose the port automatically.
    if (port == "auto" || port == "Auto" || port == "0") {
        choice_ = "Auto";
    } else if (port.find('/') != std::string::npos) {
        link_.portOptions.map.fixedPort = 1;
        link_.portOptions.map.fixedDevice = port;
        choice_ = comm::PortChoiceText(1);
        device_ = port;
    } else if (!port.empty()) {
        char* end = nullptr;
        const long n = std::strtol(port.c_str(), &end, 10);
        // "3" gives PortChoiceText(3); "3x" or a number out of range prints the problem and
        // returns here, leaving session_ unset.
        if (*end != '\0' || n < 1 || n > comm::kMaxPortNumber) {
            std::fprintf(stderr, "%s: --port takes 1..40, auto or a device path\n", ctx.program.c_str());
            portProblem_ = true;
            return;
        }
        choice_ = comm::PortChoiceText(static_cast<int>(n));
    }
    updater::UpdaterHooks hooks;
    hooks.writePortSetting = false;
    // Messages the session shows go to stdout, escaped, while boxes go to stderr.
    hooks.messageShown = [](const std::string& text) { std::printf("%s\n", Printable(text).c_str()); };
    session_ = std::make_unique<updater::UpdaterSession>(loop_, prompter, settings_, link_,
                                                         updater::FlashClientFactory(folders_.programFolder),
                                                         folders_.programFolder, hooks);
    // A source given on the command line overrides the settings; a URL alone keeps the source from
    // the settings.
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
    // The value is read only for its range check; a bad value lands in settings_.Problems() and
    // stops the command below.
    settings_.GetIntInRange("Communication", "Port", 1, 0, comm::kMaxPortNumber);
    for (const std::string& p : settings_.Problems()) std::fprintf(stderr, "ostravane-cli: %s\n", p.c_str());
    if (!settings_.Problems().empty()) return kRefused;
    if (!device_.empty()) {
        // A port that cannot be opened is named at once rather than after the connect cycle.
        const int fd = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "Error: cannot open port %s: %s\n", device_.c_str(), std::strerror(errno));
            return kLinkFailed;
        }
        ::close(fd);
    }
    // ChooseMeter runs before Start, so the meter to follow is set before the session connects.
    if (int rc = ChooseMeter(program_, serial_, s); rc != 0) return rc;
    s.Start();
    // The port is chosen only when it differs from the choice the settings already gave.
    if (!choice_.empty() && choice_ != s.Controls().portChoice) s.ChoosePort(choice_);
    // The dialog would keep trying; the command line stops at the first verdict. An error box is
    // one too: after it the dialog waits for the user (a row whose sector cannot be read, say). The
    // wait is a safety net far above what a connected meter needs.
    const int errorsBefore = boxes_.Errors();
    // The loop stops at the first verdict, but never while a question is pending, so its answer is
    // given first; ten minutes is the upper bound.
    loop_.RunUntil(
        [&] {
            return (s.Compared() || s.DescriptionFailed() || s.LinkFailed() || s.Closed() ||
                    s.ReconnectCount() >= 2 || boxes_.Errors() > errorsBefore) &&
                   !s.QuestionPending();
        },
        10 * 60 * 1000);
    if (s.Closed()) return kRefused;
    // An empty model means no identity was read, and that counts as a link failure; the message is
    // printed only when the link itself did not fail.
    if (s.LinkFailed() || s.ReconnectCount() >= 2 || s.Controls().model.empty()) {
        if (!s.LinkFailed()) std::fprintf(stderr, "Error: %s\n", "No response from device.");
        return kLinkFailed;
    }
    // The verdicts are checked in a fixed order: closed first, then the link, then the
    // description.
    if (s.DescriptionFailed() || !s.Compared()) return kNoDescription;
    return kOk;
}

void CliSession::PrintRows() const {
    const updater::UpdaterControls& c = session_->Controls();
    std::printf("model: %s\n", Printable(Trim(c.model)).c_str());
    std::printf("mode: %s\n", Printable(Trim(c.module)).c_str());
    std::printf("version: %s\n", Printable(Trim(c.version)).c_str());
    std::printf("serial: %s\n", Printable(Trim(c.serial)).c_str());
    std::printf("hardware: %s\n", Printable(Trim(c.hardware)).c_str());
    if (const updater::FlashLink* f = session_->Flash()) {
        std::printf("hardware version: %.2f\n", static_cast<double>(f->HardwareVersion()));
        std::printf("module mask: %u\n", f->ModuleMask());
    }
    // The rows carry the update site's texts.
    for (const std::string& line : updater::RowLines(*session_))
        std::printf("%s\n", Printable(line, true).c_str());
    std::printf("%s\n", Printable(CommandLineWords(c.status)).c_str());
    // What the short marks in the rows mean, for a reader new to them.
    bool unknown = false, disabled = false;
    // Only visible rows among the first ComponentCount are examined; each note below is printed at
    // most once, however many rows call for it.
    for (int i = 0; i < session_->ComponentCount(); ++i) {
        const updater::RowControls& r = c.rows[static_cast<std::size_t>(i)];
        if (!r.visible) continue;
        unknown = unknown || Trim(r.installed) == "?";
        disabled = disabled || (!r.checked && !r.checkEnabled);
    }
    if (unknown)
        std::fprintf(stderr,
                     "Note: \"?\" installed: the meter's version of that component could not be read.\n");
    if (disabled)
        std::fprintf(stderr,
                     "Note: \"disabled\": that row cannot be ticked now (a boot program that is up to date, "
                     "unless \"Updates\"/\"BootOverride\" is set, or a module that is not installed).\n");
}

}  // namespace ocli
