#pragma once
// Signal level units of the meters and the conversions between them.
//
// Integer levels are tenths of a dB and convert with 488 / 1088 tenths; floating levels convert
// with 48.75 / 108.75 dB. The two offsets differ on purpose: the instrument's tables round them
// that way and stored files depend on it.
#include <string_view>

namespace table {

enum class LevelUnits : int { dBm = 0, dBmV = 1, dBuV = 2 };

// "dBm", "dBmV", "dBuV".
const char* LevelUnitsName(LevelUnits u);
// Exact, case-sensitive match of one of the three names.
bool LevelUnitsFromName(std::string_view name, LevelUnits* out);
// 0, 1, 2 give the units; anything else gives dBm.
LevelUnits LevelUnitsFromInt(int v);

// Tenths of a dB in `from` units to tenths of a dB in dBm (minus 488 for dBmV, minus 1088 for
// dBuV). Computed in int, so values near the 16-bit limits do not wrap around.
int LevelToDbm(int tenths, LevelUnits from);
// Tenths of a dB in dBm to `to` units (plus 488 / 1088).
int LevelFromDbm(int tenths, LevelUnits to);

// A floating level in dB from `from` units to `to` units. Values outside -3275..3275 are special
// codes of the 16-bit levels and pass unchanged. The result is rounded to single precision.
float ConvertLevel(double dB, LevelUnits from, LevelUnits to);

}  // namespace table
