/*
 * Maps file names to kinds through one table. Each row gives a lower- and upper-case extension, a
 * storage class and whether a report exists, and the row's index is the kind number, so the row
 * order must match the viewer's kind table. SatKindOf finds an extension anywhere in the name,
 * trying rows in order. SatKindOfExtension compares only the last extension, without regard to
 * case. Model words pass through the link's instrument-model table.
 */
#include "viewer/satellite/sat_kinds.h"

#include <cctype>

#include "link/instrument_model.h"

namespace satellite {
namespace {

struct KindRow {
    const char* lower;
    const char* upper;
    int storage;
    bool report;
};

// Row index is the kind: row 8, ".json", is kSatJsonKind with the remote-scan class 4.
constexpr KindRow kKinds[kSatUnknownKind] = {
    {".pop", ".POP", 0, true},    {".lmp", ".LMP", 0, true},    {".lmf", ".LMF", 0, true},
    {".spop", ".SPOP", 2, true},  {".slmp", ".SLMP", 2, true},  {".slmf", ".SLMF", 2, true},
    {".spc", ".SPC", 2, true},    {".cbl", ".CBL", 2, false},   {".json", ".JSON", 4, true},
    {".slf", ".SLF", 2, true},    {".pln", ".PLN", 2, false},   {".cspc", ".CSPC", 2, true},
    {".cpop", ".CPOP", 2, false}, {".ccsf", ".CCSF", 2, false}, {".ccsp", ".CCSP", 2, false},
    {".ccsn", ".CCSN", 2, true},  {".cfav", ".CFAV", 2, false}, {".ccon", ".CCON", 2, false},
    {".clim", ".CLIM", 2, false}, {".cfg", ".CFG", 2, false},   {".log", ".LOG", 2, false},
    {".spln", ".SPLN", 2, false}, {".slim", ".SLIM", 2, false}, {".tran", ".TRAN", 2, true},
    {".scrp", ".SCRP", 3, false}, {".csv", ".CSV", 2, true},    {".txt", ".TXT", 2, false},
};
// The ".log" row, returned for "LOGFILE" names.
constexpr int kLogKind = 20;

constexpr int kModelCount = 7;  // the instrument models, unknown (0) included

}  // namespace

int SatKindOf(std::string_view name) {
    for (int k = 0; k < kSatUnknownKind; ++k)
        if (name.find(kKinds[k].lower) != name.npos || name.find(kKinds[k].upper) != name.npos) return k;
    if (name.find("LOGFILE") != name.npos) return kLogKind;
    return kSatUnknownKind;
}

int SatKindOfExtension(std::string_view name) {
    // Dropping the folder part keeps a dot in a folder name from being taken for the extension.
    size_t slash = name.find_last_of('/');
    if (slash != name.npos) name.remove_prefix(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != name.npos) {
        std::string_view ext = name.substr(dot);
        for (int k = 0; k < kSatUnknownKind; ++k) {
            std::string_view lower = kKinds[k].lower;
            if (lower.size() != ext.size()) continue;
            bool same = true;
            for (size_t i = 0; i < ext.size() && same; ++i)
                same = std::tolower(static_cast<unsigned char>(ext[i])) == lower[i];
            if (same) return k;
        }
    }
    // This comparison is case-sensitive, and it is reached only when the extension matched no row.
    if (name.find("LOGFILE") != name.npos) return kLogKind;
    return kSatUnknownKind;
}

int SatKindClass(int kind) {
    // Kinds outside the table, unknown included, get the typed-table class.
    return kind >= 0 && kind < kSatUnknownKind ? kKinds[kind].storage : kSatClassTypedTable;
}

bool SatKindReport(int kind) {
    return kind >= 0 && kind < kSatUnknownKind && kKinds[kind].report;
}

const char* SatKindExtension(int kind, bool upper) {
    if (kind < 0 || kind >= kSatUnknownKind) return "";
    return upper ? kKinds[kind].upper : kKinds[kind].lower;
}

const char* SatModelWord(int model) {
    // Model 0 (unknown) is written with the word of model 1, as the link's table says.
    return comm::DataFileWord(model > 0 && model < kModelCount ? static_cast<comm::InstrumentModel>(model)
                                                               : comm::UnknownModel);
}

bool SatModelFromWord(std::string_view word, int* model) {
    comm::InstrumentModel m = comm::UnknownModel;
    // *model is written only after a successful match.
    if (!comm::ModelFromDataFileWord(word, &m)) return false;
    *model = static_cast<int>(m);
    return true;
}

}  // namespace satellite
