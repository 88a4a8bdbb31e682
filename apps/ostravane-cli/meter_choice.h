#pragma once
// Which meter the command updates when several are plugged in: --serial N names it; without it
// the command refuses and lists them, so that a second meter is never programmed by mistake.
#include <string>

#include "updater/app/update_session.h"

namespace ocli {

// 0 when the session may connect (following the meter named, if any); otherwise the exit code,
// after the reason is printed: 2 for several meters and no --serial, 3 for no meter with that
// serial number among several.
int ChooseMeter(const std::string& program, const std::string& serial, updater::UpdaterSession& session);

}  // namespace ocli
