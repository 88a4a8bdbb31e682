/*
 * Names the three level units, maps them to and from text and integer codes, and converts levels
 * between them by going through dBm: the source unit's offset is subtracted and the target's
 * added. Integer tenths and floating dB each use their own offset table.
 */
#include "table/level_units.h"

#include <limits>

namespace table {

namespace {

// dBm has offset 0, so dBmV to dBuV in tenths adds 1088 - 488 = 600: 100 tenths (10.0 dBmV) become
// 700 (70.0 dBuV).
int OffsetTenths(LevelUnits u) {
    switch (u) {
        case LevelUnits::dBmV: return 488;
        case LevelUnits::dBuV: return 1088;
        default: return 0;
    }
}

double OffsetDb(LevelUnits u) {
    switch (u) {
        case LevelUnits::dBmV: return 48.75;
        case LevelUnits::dBuV: return 108.75;
        default: return 0.0;
    }
}

}  // namespace

const char* LevelUnitsName(LevelUnits u) {
    switch (u) {
        case LevelUnits::dBmV: return "dBmV";
        case LevelUnits::dBuV: return "dBuV";
        default: return "dBm";
    }
}

bool LevelUnitsFromName(std::string_view name, LevelUnits* out) {
    LevelUnits u;
    if (name == "dBm") {
        u = LevelUnits::dBm;
    } else if (name == "dBmV") {
        u = LevelUnits::dBmV;
    } else if (name == "dBuV") {
        u = LevelUnits::dBuV;
    } else {
        return false;
    }
    // A null `out` still returns true, so a caller can only test a name.
    if (out) *out = u;
    return true;
}

LevelUnits LevelUnitsFromInt(int v) {
    if (v == 1) return LevelUnits::dBmV;
    if (v == 2) return LevelUnits::dBuV;
    return LevelUnits::dBm;
}

int LevelToDbm(int tenths, LevelUnits from) {
    return tenths - OffsetTenths(from);
}

int LevelFromDbm(int tenths, LevelUnits to) {
    return tenths + OffsetTenths(to);
}

float ConvertLevel(double dB, LevelUnits from, LevelUnits to) {
    // `dB != dB` holds only for NaN, which therefore also passes through unchanged.
    if (dB < -3275.0 || dB > 3275.0 || dB != dB) {
        constexpr double kFloatMax = std::numeric_limits<float>::max();
        if (dB > kFloatMax) return std::numeric_limits<float>::infinity();
        if (dB < -kFloatMax) return -std::numeric_limits<float>::infinity();
        return static_cast<float>(dB);
    }
    return static_cast<float>(dB - OffsetDb(from) + OffsetDb(to));
}

}  // namespace table
