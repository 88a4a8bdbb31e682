#pragma once
// The logic of the spectrum properties dialog ("Spectrum Properties") and of its twin with the
// cable test layout ("Cable Test Options"): the members the Qt dialog exchanges with its
// controls, and the conversion of the level range when the user picks other units.
#include <cstdint>

namespace views {

// Control and resource numbers the dialogs keep, so traces and tests read the same.
inline constexpr int kIddSpcProp = 141;
inline constexpr int kIddCblTestProp = 144;
inline constexpr int kIdcViewFirst = 1019;
inline constexpr int kIdcRefLine = 1021;     // "With reference line", greyed without reference
inline constexpr int kIdcNormalized = 1022;  // "Normalized to reference line", likewise
inline constexpr int kIdcCursorOn = 1025;
inline constexpr int kIdcGridOn = 1026;
inline constexpr int kIdcCursorOff = 1027;
inline constexpr int kIdcGridOff = 1028;
inline constexpr int kIdcDbm = 1029;
inline constexpr int kIdcDbmv = 1030;
inline constexpr int kIdcDbuv = 1031;
inline constexpr int kIdcMinLevel = 1017;
inline constexpr int kIdcMaxLevel = 1018;

class SpcPropDlg {
public:
    // `layout` is kIddSpcProp or kIddCblTestProp. Out-of-range view choices and units become 0.
    SpcPropDlg(int viewChoice, int referenceAvailable, int cursor, int grid, float minLevel, float maxLevel,
               int units, int layout = kIddSpcProp);

    int Layout() const { return layout_; }
    const char* Caption() const;
    // The view choice texts of this layout, in radio-button order.
    int ViewChoiceCount() const;
    const char* ViewChoiceText(int i) const;
    // Controls 1021 and 1022 are disabled when no reference data exists (spectrum layout only).
    bool ReferenceChoicesEnabled() const { return referenceAvailable_ != 0; }

    // The user clicked a unit button: the limits shown in the edits are converted from the
    // units selected before to `newUnits`, in tenths of a dB through dBm, as the meters do.
    void OnUnitChange(int newUnits);

    int viewChoice;
    int cursor;
    int grid;
    int units;
    float minLevel;
    float maxLevel;

private:
    int referenceAvailable_;
    int layout_;
};

// One limit from `from` units to `to` units: rounded to tenths (half away from zero), shifted by
// 488 / 1088 tenths through dBm in 16-bit arithmetic (held at the 16-bit limits), back in dB.
float ConvertLimitTenths(float limit, int from, int to);

}  // namespace views
