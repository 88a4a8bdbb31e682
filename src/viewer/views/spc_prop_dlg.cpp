/*
 * Holds the values the spectrum or cable test properties dialog edits, cleaned up on construction,
 * and converts the level limits when the units change. The constructor holds the view choice to
 * its layout's range and units to 0..2, and turns cursor and grid into 0 or 1. OnUnitChange must
 * still see the old units in `units` when it converts, because ConvertLimitTenths converts from
 * those.
 */
#include "viewer/views/spc_prop_dlg.h"

#include <algorithm>
#include <cmath>

#include "table/level_units.h"

namespace views {

namespace {
// An out-of-range value falls back to 0, not to the nearest end: -1 and 7 both give 0.
int ValidOr0(int v, int max) {
    return v < 0 || v > max ? 0 : v;
}
int16_t Clamp16(long v) {
    return static_cast<int16_t>(std::clamp<long>(v, -32767, 32767));
}
}  // namespace

SpcPropDlg::SpcPropDlg(int viewChoice_, int referenceAvailable, int cursor_, int grid_, float minLevel_,
                       float maxLevel_, int units_, int layout)
    : viewChoice(ValidOr0(viewChoice_, layout == kIddCblTestProp ? 1 : 3)),
      cursor(cursor_ ? 1 : 0),
      grid(grid_ ? 1 : 0),
      units(ValidOr0(units_, 2)),
      minLevel(minLevel_),
      maxLevel(maxLevel_),
      referenceAvailable_(referenceAvailable),
      layout_(layout == kIddCblTestProp ? kIddCblTestProp : kIddSpcProp) {}

const char* SpcPropDlg::Caption() const {
    return layout_ == kIddCblTestProp ? "Cable Test Options" : "Spectrum Properties";
}

int SpcPropDlg::ViewChoiceCount() const {
    return layout_ == kIddCblTestProp ? 2 : 4;
}

const char* SpcPropDlg::ViewChoiceText(int i) const {
    static const char* const kSpectrum[] = {"Table", "Standard", "With reference line",
                                            "Normalized to reference line"};
    static const char* const kCable[] = {"Analysis", "Raw data"};
    if (i < 0 || i >= ViewChoiceCount()) return "";
    return layout_ == kIddCblTestProp ? kCable[i] : kSpectrum[i];
}

float ConvertLimitTenths(float limit, int from, int to) {
    double scaled = static_cast<double>(limit) * 10.0;
    // A non-finite limit becomes 0. The first clamp keeps lround within long, and the 16-bit clamp
    // then holds the value at the limits: 5000.0 becomes 50000 tenths, then 32767, which reads as
    // 3276.7 before conversion.
    long t = std::isfinite(scaled) ? std::lround(std::clamp(scaled, -1e6, 1e6)) : 0;
    int16_t tenths = Clamp16(t);
    int16_t dbm = Clamp16(table::LevelToDbm(tenths, table::LevelUnitsFromInt(from)));
    int16_t out = Clamp16(table::LevelFromDbm(dbm, table::LevelUnitsFromInt(to)));
    return static_cast<float>(out) / 10.0f;
}

void SpcPropDlg::OnUnitChange(int newUnits) {
    int old = units;
    // The old units are saved first, since the limits are converted from them after `units`
    // changes.
    units = ValidOr0(newUnits, 2);
    minLevel = ConvertLimitTenths(minLevel, old, units);
    maxLevel = ConvertLimitTenths(maxLevel, old, units);
}

}  // namespace views
