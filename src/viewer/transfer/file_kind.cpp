#include "viewer/transfer/file_kind.h"

namespace transfer {
namespace {

struct KindRow {
    const char* lower;
    const char* upper;
    int storage;
    bool report;
};

constexpr KindRow kKinds[kFileKindCount] = {
    {".pop", ".POP", 0, true},     {".lmp", ".LMP", 0, true},   {".lmf", ".LMF", 0, true},
    {".spop", ".SPOP", 2, true},   {".slmp", ".SLMP", 2, true}, {".slmf", ".SLMF", 2, true},
    {".spc", ".SPC", 2, true},     {".cbl", ".CBL", 2, false},  {".json", ".JSON", 4, true},
    {".slf", ".SLF", 2, true},     {".pln", ".PLN", 2, false},  {".cspc", ".CSPC", 2, true},
    {".cpop", ".CPOP", 2, false},  {".ccsf", ".CCSF", 2, false}, {".ccsp", ".CCSP", 2, false},
    {".ccsn", ".CCSN", 2, true},   {".cfav", ".CFAV", 2, false}, {".ccon", ".CCON", 2, false},
    {".clim", ".CLIM", 2, false},  {".cfg", ".CFG", 2, false},  {".log", ".LOG", 2, false},
    {".spln", ".SPLN", 2, false},  {".slim", ".SLIM", 2, false}, {".tran", ".TRAN", 2, true},
    {".scrp", ".SCRP", 3, false},  {".csv", ".CSV", 2, true},   {".txt", ".TXT", 2, false},
};

}  // namespace

int FileKindOf(const std::string& name) {
    for (int k = 0; k < kFileKindCount; ++k) {
        if (name.find(kKinds[k].lower) != std::string::npos || name.find(kKinds[k].upper) != std::string::npos)
            return k;
    }
    if (name.find("LOGFILE") != std::string::npos) return kKindLog;
    return kUnknownKind;
}

// A name without a known extension is how the meter lists its older record streams.
int KindClass(int kind) { return kind >= 0 && kind < kFileKindCount ? kKinds[kind].storage : kClassTransponders; }

bool KindReport(int kind) { return kind >= 0 && kind < kFileKindCount && kKinds[kind].report; }

const char* KindExtension(int kind, bool upper) {
    if (kind < 0 || kind >= kFileKindCount) return "";
    return upper ? kKinds[kind].upper : kKinds[kind].lower;
}

}  // namespace transfer
