#pragma once
// The updater dialog's session driven from the command line ("plan" and "update"): the program
// folder and settings, the port the options choose, the dialog's boxes on stderr, connecting up
// to the compared rows, and the rows printed as the dialog shows them.
#include <optional>
#include <string>

#include "link/open_link.h"
#include "platform/app_folders.h"
#include "platform/cli.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/std_event_loop.h"
#include "updater/app/update_session.h"

namespace ocli {

// The dialog's boxes on stderr, '\r' line breaks as real ones. Without an answer, every box takes
// its default button; with one, questions (OK/Cancel) take it and say so after the text.
class BoxPrinter : public platform::Prompter {
public:
    explicit BoxPrinter(std::optional<bool> answerQuestionsOk = std::nullopt) : answer_(answerQuestionsOk) {}
    using Prompter::Show;
    platform::Answer Show(const platform::Message& m) override;
    // A question was declined because no answer was given on the command line.
    bool Declined() const { return declined_; }
    // Boxes titled "Error" shown so far.
    int Errors() const { return errors_; }

private:
    std::optional<bool> answer_;
    bool declined_ = false;
    int errors_ = 0;
};

// The dialog's words for its buttons turned into the command line's ("press CONNECT to try
// again" -> "run the command again").
std::string CommandLineWords(std::string text);

// --source local|web|beta and --url, after the verb or before it. False (the problem printed)
// for a source word that is none of the three.
bool ReadSourceOptions(const platform::CliContext& ctx, const platform::CliArgs& args, int* source,
                       std::string* url);

class CliSession {
public:
    // The exits "plan" and "update" share.
    enum Exit { kOk = 0, kNoDescription = 1, kRefused = 2, kLinkFailed = 3, kUsage = 64 };

    CliSession(const platform::CliContext& ctx, BoxPrinter& prompter, int source, const std::string& url);
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    // kUsage (printed) when --port is none of 1..40, auto or a device path.
    int PortProblem() const { return portProblem_ ? kUsage : kOk; }
    // Connects as the dialog does and waits for the compared rows: kOk, kRefused (the dialog was
    // closed), kLinkFailed or kNoDescription.
    int Connect();
    // The identity as "identify" prints it, the rows as the dialog shows them and the status line.
    void PrintRows() const;

    updater::UpdaterSession& Session() { return *session_; }
    platform::StdEventLoop& Loop() { return loop_; }
    const std::string& ProgramFolder() const { return folders_.programFolder; }

private:
    platform::AppFolders folders_;
    platform::Profile settings_;
    comm::LinkGlobals link_;
    std::string choice_;  // empty: the settings decide
    std::string device_;  // --port PATH
    std::string serial_;  // --serial N: the meter to keep to
    std::string program_;
    bool portProblem_ = false;
    platform::StdEventLoop loop_;
    const BoxPrinter& boxes_;
    std::unique_ptr<updater::UpdaterSession> session_;
};

}  // namespace ocli
