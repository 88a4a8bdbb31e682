#pragma once
// The file kinds the viewer knows by extension, with how each kind is held and whether the
// satellite report can open it.
#include <string>

namespace transfer {

constexpr int kFileKindCount = 27;
constexpr int kUnknownKind = 27;

// Well-known kinds used by name in the transfer.
enum FileKindId {
    kKindPop = 0,
    kKindLmp = 1,
    kKindLmf = 2,
    kKindSpc = 6,
    kKindJson = 8,
    kKindLog = 20,
    kKindScrp = 24,
    kKindTxt = 26,
};

// Storage classes: how a file of a kind is held and converted.
enum StorageClass {
    kClassTransponders = 0,  // older record stream, saved as the satellite text export
    kClassTextTable = 1,     // ".SPC" fall-back when a file is not a typed table
    kClassTypedTable = 2,
    kClassPlainText = 3,
    kClassRemoteScan = 4,
};

// First row whose lower- or upper-case extension occurs anywhere in the name; a name containing
// "LOGFILE" is a log; otherwise kUnknownKind.
int FileKindOf(const std::string& name);
// For kUnknownKind (or anything out of range) the class is the older record stream.
int KindClass(int kind);
bool KindReport(int kind);
// ".spc" / ".SPC"; "" for unknown.
const char* KindExtension(int kind, bool upper = false);

}  // namespace transfer
