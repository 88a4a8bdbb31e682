/*
 * Checks a name from the meter before it becomes a path inside the target folder; an empty result
 * means the name is accepted, otherwise the first reason found is returned.
 */
#include "viewer/transfer/safe_name.h"

namespace transfer {

std::string RefuseReason(const std::string& name) {
    if (name.empty()) return "the name is empty";
    if (name == "." || name == "..") return "the name refers to a folder";
    for (unsigned char c : name) {
        if (c == '/' || c == '\\') return "the name contains a folder separator";
        if (c < 0x20 || c == 0x7F) return "the name contains a control character";
    }
    if (name.size() >= 2 && name[1] == ':') return "the name carries a drive prefix";
    return "";
}

}  // namespace transfer
