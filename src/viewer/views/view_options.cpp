/*
 * Turns the text of view options into values: a units name into 0 to 2, an on/off switch into a
 * bool, and "LOW:HIGH" into two ordered levels. Each parser returns false or -1 and leaves its
 * outputs untouched when the text does not fit. Lower and ParseNumber are the shared helpers
 * behind them. HeaderLevelShown converts header tenths into display units, and MissingColumns
 * names the first column group a table lacks.
 */
#include "viewer/views/view_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "table/level_units.h"
#include "table/tbl_file.h"

namespace views {

namespace {
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The whole string must be read by strtod, be finite and lie within ±3000. So "12dB", "inf" and
// "5000" are refused, and *out keeps its old value.
bool ParseNumber(const std::string& s, float* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v) || std::fabs(v) > 3000) return false;
    *out = static_cast<float>(v);
    return true;
}
}  // namespace

int ParseUnitsName(const std::string& text) {
    std::string t = Lower(text);
    if (t == "dbm") return 0;
    if (t == "dbmv") return 1;
    if (t == "dbuv") return 2;
    return -1;
}

bool ParseOnOff(const std::string& text, bool* on) {
    std::string t = Lower(text);
    if (t != "on" && t != "off") return false;
    *on = t == "on";
    return true;
}

bool ParseLevelRange(const std::string& text, float* low, float* high) {
    // The search starts at index 1, so a colon in first place is not taken: ":5" fails here.
    // "-3:4" splits into "-3" and "4", and "1:2:3" fails because "2:3" is not a number.
    size_t colon = text.find(':', 1);
    if (colon == std::string::npos) return false;
    float lo = 0, hi = 0;
    if (!ParseNumber(text.substr(0, colon), &lo) || !ParseNumber(text.substr(colon + 1), &hi)) return false;
    // Equal ends such as "5:5" are refused as well. NaN cannot reach this point, because
    // ParseNumber already rejects it.
    if (!(lo < hi)) return false;
    *low = lo;
    *high = hi;
    return true;
}

float HeaderLevelShown(const table::TblFile& t, double tenths) {
    // Clamping before lround keeps the int cast in range, so 1e9 tenths becomes 32767. The result
    // comes back in tenths of the display units, and the division by 10 turns it into dB.
    const double clamped = std::clamp(tenths, -32767.0, 32767.0);
    const int dbm = table::LevelToDbm(static_cast<int>(std::lround(clamped)), t.FileUnits());
    return static_cast<float>(table::LevelFromDbm(dbm, t.DisplayUnits())) / 10.0f;
}

std::string MissingColumns(const table::TblFile* t, const char* what,
                           std::initializer_list<std::initializer_list<const char*>> groups) {
    // With no table there is nothing to refuse, so the answer is "".
    if (!t) return "";
    for (const auto& group : groups) {
        bool found = false;
        // Any one name of a group is enough. Once found is true, the lookups for the remaining
        // names of that group are skipped.
        for (const char* name : group) found = found || t->FindColumn(name) >= 0;
        // The message names only the first name of the group, even when the group lists several.
        if (!found) return std::string("it is not ") + what + ": it has no column \"" + *group.begin() + "\"";
    }
    return "";
}

}  // namespace views
