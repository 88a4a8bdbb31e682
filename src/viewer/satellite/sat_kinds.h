#pragma once
// What the satellite document needs to know about file kinds and meter models, kept here so the
// document does not depend on the transfer or link layers (which depend on it). The rows must
// match the viewer's file-kind table and the models' data-file words.
#include <string>
#include <string_view>

namespace satellite {

inline constexpr int kSatUnknownKind = 27;
inline constexpr int kSatJsonKind = 8;

// Storage classes of the kinds.
enum SatClass : int {
    kSatClassTransponders = 0,  // the satellite text export
    kSatClassTextTable = 1,
    kSatClassTypedTable = 2,
    kSatClassPlainText = 3,
    kSatClassRemoteScan = 4,
};

// First kind whose lower- or upper-case extension occurs in the name; "LOGFILE" names give the
// log kind; otherwise kSatUnknownKind.
int SatKindOf(std::string_view name);
// The kind of a file on the PC, decided by its extension alone (the text from the last "." of
// the name, compared without regard to case): "x.pop.slmp" is a typed-table limit scan,
// "x.lmp.bak" no known kind. A name without a known extension that contains "LOGFILE" gives
// the log kind; otherwise kSatUnknownKind.
int SatKindOfExtension(std::string_view name);
int SatKindClass(int kind);
bool SatKindReport(int kind);
// The kind's extension with its dot, in lower or upper case; "" outside the table.
const char* SatKindExtension(int kind, bool upper);

// Model word written into data files ("Model"/"Meter"); model 0 is written as "Vireomatic".
const char* SatModelWord(int model);
// Exact comparison with the data-file words; false leaves *model unchanged.
bool SatModelFromWord(std::string_view word, int* model);

}  // namespace satellite
