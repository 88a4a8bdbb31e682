#pragma once
// What the transfer verbs (ls, get, put, erase) share: the link, the settings with their drive
// sections, a session of the transfer logic and the runner that waits for each step.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "cli_common.h"
#include "cli_link.h"
#include "platform/atomic_file.h"
#include "platform/prompter.h"
#include "viewer/transfer/drive_sections.h"
#include "viewer/transfer/transfer_runner.h"
#include "viewer/transfer/transfer_session.h"

namespace cli {

// Notes about empty drives stay quiet while the verb is still choosing its file set, drive and
// type; everything else goes to stderr, with what came from the meter made safe to print.
class TransferPrompter : public platform::StderrPrompter {
public:
    explicit TransferPrompter(bool yes) : StderrPrompter(yes) {}
    using Prompter::Show;
    platform::Answer Show(const platform::Message& m) override {
        if (quietNotes && m.title == "Note") return platform::DefaultAnswer(m.buttons);
        platform::Message safe = m;
        safe.text = platform::TerminalSafe(m.text, true);
        for (char& c : safe.text)
            if (c == '\r') c = '\n';
        return StderrPrompter::Show(safe);
    }
    bool quietNotes = true;
};

struct TransferCli {
    CliLink link;
    platform::AppFolders folders;
    std::unique_ptr<TransferPrompter> prompter;
    std::unique_ptr<transfer::TransferSession> session;
    std::unique_ptr<transfer::TransferRunner> runner;

    // The one settings object of the command (read once, written once on a first run).
    platform::Profile& Settings() { return link.Settings(); }

    int Exit() const {
        switch (session ? session->LastFailure() : transfer::Failure::Link) {
            case transfer::Failure::Link: return kLinkFailed;
            case transfer::Failure::Refused: return kRefused;
            default: return kOk;
        }
    }

    // As the viewer does on its first start: the program folder and the shipped drive and type
    // sections exist before a drive is chosen, and what a killed run left there is cleared. Then
    // the link's settings are read, with --port and --baud in front of them. A folder the user
    // named is never created. Returns kOk or the exit code to end with.
    int Prepare(const platform::CliContext& ctx) {
        folders = ViewerFolders(ctx);
        if (int home = CheckHomeFolder(ctx); home != kOk) return home;
        platform::Profile settings(folders.settingsFile);
        if (!platform::MakeFolders(folders.programFolder)) {
            ReportCannotWrite(ctx.program, folders.programFolder, errno);
            return kCannotOpen;
        }
        platform::RemoveStaleTemps(folders.programFolder);
        if (!transfer::EnsureDriveSections(settings)) {
            ReportCannotWrite(ctx.program, folders.settingsFile, errno);
            return kCannotOpen;
        }
        return link.Configure(ctx, std::move(settings));
    }

    // The data folder the settings name (Prepare first).
    std::string DataFolder() { return platform::DataFolder(Settings(), folders.programFolder); }

    // Opens the session (its Connect opens the link), waits for the first listing and applies
    // --set, --drive and --type. Returns kOk or the exit code to end with.
    int Start(const platform::CliContext& ctx, const platform::CliArgs& args, const std::string& dataFolder,
              bool yes, transfer::TransferHooks hooks = {}) {
        int set = -1;
        if (auto s = args.Get("set")) {
            if (s->size() != 1 || (*s)[0] < '0' || (*s)[0] > '3') {
                std::fprintf(stderr, "%s: --set takes 0 to 3\n", ctx.program.c_str());
                return kUsage;
            }
            set = (*s)[0] - '0';
        }
        if (folders.settingsFile.empty())
            if (int rc = Prepare(ctx); rc != kOk) return rc;
        platform::RemoveStaleTemps(dataFolder);
        prompter = std::make_unique<TransferPrompter>(yes);
        hooks.writePortSetting = false;
        session = std::make_unique<transfer::TransferSession>(link.Loop(), *prompter, Settings(),
                                                              link.Globals(), dataFolder, hooks);
        runner = std::make_unique<transfer::TransferRunner>(link.Loop(), *session);
        if (!runner->Connect()) return Exit();
        if (!runner->ChooseFileSet(set)) return Exit();
        std::string error;
        if (!runner->ChooseDrive(args.Get("drive", ""), &error) ||
            !runner->ChooseType(args.Get("type", ""), &error)) {
            if (!error.empty()) {
                std::fprintf(stderr, "%s: %s\n", ctx.program.c_str(), platform::TerminalSafe(error).c_str());
                return kUsage;
            }
            return Exit();
        }
        session->ClearFailure();
        prompter->quietNotes = false;
        return kOk;
    }
};

}  // namespace cli
