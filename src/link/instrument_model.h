#pragma once
// The instrument models of the family and every form of their names.
#include <string>
#include <string_view>

namespace comm {

enum InstrumentModel {
    UnknownModel = 0,
    Vireomatic = 1,
    KestrelS2 = 2,
    Tsat3260 = 3,
    Vm9 = 4,
    Lnm4qb = 5,
    Ln4qbPt = 6,
};

// USB serial-number strings of the instruments' bridges.
inline constexpr const char* kUsbSerialVireomat = "VIREOMAT";
inline constexpr const char* kUsbSerialKorvent = "KORVENT";

// The ten-character identity word of a model as the instrument sends it ("VM-9      ");
// empty for UnknownModel and Tsat3260, which no identity names.
std::string IdentityWord(InstrumentModel m);
// Compares ten characters whole with the identity words (the "Tamsel" word gives Vm9).
InstrumentModel ModelFromIdentityWord(std::string_view tenChars);

// The word that data files carry in their "Model"/"Meter" key; UnknownModel writes as Vireomatic.
const char* DataFileWord(InstrumentModel m);
// Exact comparison with the data-file words; false (model left alone) when none matches.
bool ModelFromDataFileWord(std::string_view word, InstrumentModel* model);

// File sets of the viewer's transfer dialog.
enum FileSet { SatelliteSet = 0, CatvSet = 1, Lnm4qbSet = 2, Ln4qbPtSet = 3 };
const char* FileSetButton(int fileSet);
const char* FileSetSection(int fileSet);
// The file set an identity selects; -1 leaves the current one.
int FileSetForModel(InstrumentModel m);

// Names used by the command line and the simulator for a model: the identity word without
// trailing blanks, the data-file word, and the enum name are all accepted, case-insensitively
// ("VM-9", "Vireomatic", "KESTREL S2", "KestrelS2", "LNM-4QB", "Tamsel").
bool ModelFromAnyWord(std::string_view word, InstrumentModel* model);
const char* ModelEnumName(InstrumentModel m);

}  // namespace comm
