/*
 * Maps InstrumentModel values to and from their name forms through one table: the ten-character
 * identity word, the data-file word and the enum name, plus the Tamsel alias that reads as Vm9.
 * Each lookup walks the table in order and takes the first matching row. The file-set helpers map
 * a model or an index to the transfer dialog's set, button text and section name.
 */
#include "link/instrument_model.h"

#include "platform/text.h"

namespace comm {

namespace {
struct ModelRow {
    InstrumentModel model;
    // Identity words are padded with blanks to ten characters; nullptr means no identity names
    // that model.
    const char* identity;  // ten characters, or nullptr
    const char* dataWord;
    const char* enumName;
};
// The UnknownModel row lends "Vireomatic" to unknown models when writing. The reverse lookups skip
// that row, so "Vireomatic" reads back as Vireomatic.
const ModelRow kModels[] = {
    {UnknownModel, nullptr, "Vireomatic", "UnknownModel"},
    {Vireomatic, "Vireomatic", "Vireomatic", "Vireomatic"},
    {KestrelS2, "KESTREL S2", "KestrelS2", "KestrelS2"},
    {Tsat3260, nullptr, "TSAT3260", "Tsat3260"},
    {Vm9, "VM-9      ", "VM-9", "Vm9"},
    {Lnm4qb, "LNM-4QB   ", "LNM-4QB", "Lnm4qb"},
    {Ln4qbPt, "LN4QB-PT  ", "LN4QB-PT", "Ln4qbPt"},
};
constexpr const char* kTamselWord = "Tamsel    ";
}  // namespace

std::string IdentityWord(InstrumentModel m) {
    for (const auto& r : kModels)
        if (r.model == m && r.identity) return r.identity;
    return {};
}

InstrumentModel ModelFromIdentityWord(std::string_view ten) {
    // Any length other than ten gives UnknownModel at once, so an unpadded "VM-9" does not match
    // here.
    if (ten.size() != 10) return UnknownModel;
    for (const auto& r : kModels)
        if (r.identity && ten == r.identity) return r.model;
    if (ten == kTamselWord) return Vm9;
    return UnknownModel;
}

const char* DataFileWord(InstrumentModel m) {
    for (const auto& r : kModels)
        if (r.model == m) return r.dataWord;
    return "Vireomatic";
}

bool ModelFromDataFileWord(std::string_view word, InstrumentModel* model) {
    for (const auto& r : kModels) {
        if (r.model != UnknownModel && word == r.dataWord) {
            *model = r.model;
            return true;
        }
    }
    return false;
}

const char* FileSetButton(int fileSet) {
    static const char* const kButtons[] = {"Satellite", "CATV /Terrestrial", "LNM-4QB Monitor", "LNM-4QB-PT"};
    // Indexes outside 0 to 3 give an empty string, and so does FileSetSection.
    return fileSet >= 0 && fileSet < 4 ? kButtons[fileSet] : "";
}

const char* FileSetSection(int fileSet) {
    static const char* const kSections[] = {"SATELLITE", "CATV", "LNM-4QB", "LN4QB-PT"};
    return fileSet >= 0 && fileSet < 4 ? kSections[fileSet] : "";
}

// Vm9, UnknownModel and any other value give -1, and no model selects CatvSet.
int FileSetForModel(InstrumentModel m) {
    switch (m) {
        case Vireomatic:
        case KestrelS2:
        case Tsat3260: return SatelliteSet;
        case Lnm4qb: return Lnm4qbSet;
        case Ln4qbPt: return Ln4qbPtSet;
        default: return -1;
    }
}

bool ModelFromAnyWord(std::string_view word, InstrumentModel* model) {
    for (const auto& r : kModels) {
        if (r.model == UnknownModel) continue;
        // Trailing blanks are trimmed from the identity word and case is ignored, so "vm-9"
        // matches "VM-9      ".
        if ((r.identity && platform::EqualNoCase(word, platform::TrimRightChars(r.identity, " "))) ||
            platform::EqualNoCase(word, r.dataWord) || platform::EqualNoCase(word, r.enumName)) {
            *model = r.model;
            return true;
        }
    }
    if (platform::EqualNoCase(word, "Tamsel")) {
        *model = Vm9;
        return true;
    }
    return false;
}

const char* ModelEnumName(InstrumentModel m) {
    for (const auto& r : kModels)
        if (r.model == m) return r.enumName;
    return "UnknownModel";
}

}  // namespace comm
