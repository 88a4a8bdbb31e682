#pragma once
// Parsing the display choices that the command line passes to the graph views by name.
#include <initializer_list>
#include <string>

namespace table {
class TblFile;
}

namespace views {

// A level the file gives in its header as tenths of a dB in its own units (a floor, a cursor),
// in dB of the table's display units: the tenths rule of the cells and the property dialogs.
float HeaderLevelShown(const table::TblFile& t, double tenths);
// The same for a level already in dB of the file's units.
inline float FileLevelShown(const table::TblFile& t, double dB) {
    return HeaderLevelShown(t, dB * 10.0);
}

// Why a table cannot be shown as `what` (for example "a satellite spectrum"): the first group of
// column names of which the table has none ("it is not a satellite spectrum: it has no column
// \"LEVEL\""); "" when it has one of each group. A file of another kind renamed is refused so.
std::string MissingColumns(const table::TblFile* t, const char* what,
                           std::initializer_list<std::initializer_list<const char*>> groups);

// "dBm", "dBmV", "dBuV" (any case) -> 0, 1, 2; -1 otherwise.
int ParseUnitsName(const std::string& text);
// "on" / "off" (any case); false when neither.
bool ParseOnOff(const std::string& text, bool* on);
// "LOW:HIGH" with two numbers, LOW below HIGH; false otherwise.
bool ParseLevelRange(const std::string& text, float* low, float* high);

}  // namespace views
