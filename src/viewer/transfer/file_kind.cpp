#include "viewer/transfer/file_kind.h"

#include "viewer/satellite/sat_kinds.h"

// One table of kinds serves the whole viewer; it lives with the satellite document, the lowest
// layer that needs it.
static_assert(transfer::kFileKindCount == satellite::kSatUnknownKind);
static_assert(transfer::kKindJson == satellite::kSatJsonKind);

namespace transfer {

int FileKindOf(const std::string& name) {
    return satellite::SatKindOf(name);
}

// A name without a known extension is how the meter lists its older record streams.
int KindClass(int kind) {
    return kind >= 0 && kind < kFileKindCount ? satellite::SatKindClass(kind) : kClassTransponders;
}

bool KindReport(int kind) {
    return satellite::SatKindReport(kind);
}

const char* KindExtension(int kind, bool upper) {
    return satellite::SatKindExtension(kind, upper);
}

}  // namespace transfer
