#pragma once
// Runs the transfer session to the end of each step on a std event loop: the command line's
// verbs, the integration tests and the benchmark drive the same logic as the dialog this way.
#include <string>
#include <vector>

#include "platform/std_event_loop.h"
#include "viewer/transfer/transfer_session.h"

namespace transfer {

class TransferRunner {
public:
    // The session must run on `loop`. Each step lasts as long as the link's own time-outs allow:
    // every command is answered or times out, so a step always ends. `stepLimitMs` (0: none) is
    // a safety net for tests only; a step it cuts short ends as a link failure.
    TransferRunner(platform::StdEventLoop& loop, TransferSession& session, int stepLimitMs = 0)
        : loop_(loop), session_(session), limitMs_(stepLimitMs) {}

    // Opens the dialog's logic and waits for the identity and the first listing. False when the
    // link failed (the session has told why).
    bool Connect();
    // Waits until the session is idle with an identity, or a link failure ended the step.
    bool WaitIdle();

    // -1 leaves the file set the identity chose.
    bool ChooseFileSet(int fileSet);
    // By index ("1") or drive letter ("B"); false for an unknown drive.
    bool ChooseDrive(const std::string& drive, std::string* error);
    // By index, or by the type's name pattern with or without its dot ("spc", ".SPC").
    bool ChooseType(const std::string& type, std::string* error);
    // A type under which the PC list shows `name` (the current one when it does).
    bool ShowPcFile(const std::string& name);

    bool Upload(const std::vector<std::string>& names, bool all, std::vector<std::string>* missing);
    bool Download(const std::vector<std::string>& names, std::vector<std::string>* missing);
    bool Erase();

    TransferSession& Session() { return session_; }

private:
    platform::StdEventLoop& loop_;
    TransferSession& session_;
    int limitMs_;
};

}  // namespace transfer
