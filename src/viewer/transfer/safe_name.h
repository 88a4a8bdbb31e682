#pragma once
// File names that come from the meter are only ever used inside the data folder.
#include <string>

namespace transfer {

// Empty when the name may be used as a file name inside the target folder; otherwise the reason
// it is refused (a separator, "." or "..", a drive prefix, a control character, an empty name).
std::string RefuseReason(const std::string& name);

}  // namespace transfer
