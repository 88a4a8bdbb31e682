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
#include "platform/prompter.h"
#include "viewer/transfer/drive_sections.h"
#include "viewer/transfer/transfer_runner.h"
#include "viewer/transfer/transfer_session.h"

namespace cli {

// Notes about empty drives stay quiet while the verb is still choosing its file set, drive and
// type; everything else goes to stderr.
class TransferPrompter : public platform::StderrPrompter {
public:
    explicit TransferPrompter(bool yes) : StderrPrompter(yes) {}
    using Prompter::Show;
    platform::Answer Show(const platform::Message& m) override {
        if (quietNotes && m.title == "Note") return platform::DefaultAnswer(m.buttons);
        return StderrPrompter::Show(m);
    }
    bool quietNotes = true;
};

struct TransferCli {
    CliLink link;
    platform::Profile settings;
    std::unique_ptr<TransferPrompter> prompter;
    std::unique_ptr<transfer::TransferSession> session;
    std::unique_ptr<transfer::TransferRunner> runner;

    int Exit() const {
        switch (session ? session->LastFailure() : transfer::Failure::Link) {
            case transfer::Failure::Link: return kLinkFailed;
            case transfer::Failure::Refused: return kRefused;
            default: return kOk;
        }
    }

    // Opens the link and the session, waits for the first listing and applies --set, --drive and
    // --type. Returns kOk or the exit code to end with.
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
        // As the viewer does on its first start: the program folder and the shipped drive and type
        // sections exist before a drive is chosen. A folder the user named is never created.
        const platform::AppFolders folders = ViewerFolders(ctx);
        if (int home = CheckHomeFolder(ctx); home != kOk) return home;
        settings = platform::Profile(folders.settingsFile);
        if (!platform::MakeFolders(folders.programFolder) || !transfer::EnsureDriveSections(settings)) {
            std::fprintf(stderr, "%s: cannot write %s\n", ctx.program.c_str(), folders.settingsFile.c_str());
            return kCannotOpen;
        }
        // The link's settings, with --port and --baud in front of them, are read once, by Open.
        int rc = link.Open(ctx);
        if (rc != kOk) return rc;
        prompter = std::make_unique<TransferPrompter>(yes);
        hooks.writePortSetting = false;
        session = std::make_unique<transfer::TransferSession>(link.Loop(), *prompter, settings,
                                                              link.Globals(), dataFolder, hooks);
        runner = std::make_unique<transfer::TransferRunner>(link.Loop(), *session);
        if (!runner->Connect()) return Exit();
        if (!runner->ChooseFileSet(set)) return Exit();
        std::string error;
        if (!runner->ChooseDrive(args.Get("drive", ""), &error) ||
            !runner->ChooseType(args.Get("type", ""), &error)) {
            if (!error.empty()) {
                std::fprintf(stderr, "%s: %s\n", ctx.program.c_str(), error.c_str());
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
