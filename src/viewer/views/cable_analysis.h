#pragma once
// The arithmetic of the cable test view, kept apart from the drawing: the comma-separated band
// fields of the analysis headers, their scaled integers, the verdict line, and the series
// functions that turn measured and reference levels into loss curves.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace table {
class TblFile;
}

namespace views {

inline constexpr const char* kVerdictSlope = "Slope = possible device or impairment.";
inline constexpr const char* kVerdictHumpDip = "Hump/dip = possible faulty cable.";

// Field k of a comma-separated text: k times the text up to and including the first comma is
// dropped (while a comma is left), then the text up to the next comma is kept. A text with
// fewer fields gives its last field to the later bands.
std::string CommaField(std::string_view text, int k);

// A number text as an integer with exactly `decimals` digits after the point (cut or padded
// with zeros): "12.34" with 1 gives 123, "12" gives 120. Kept within 16 bits.
std::int16_t ScaledField(std::string_view text, int decimals);

// One band's analysis figures from the header, in tenths of a dB (lengths in whole units).
struct CableAnalysis {
    std::int16_t minLoss = 0, maxLoss = 0, refLoss = 0, length = 0;
    std::int16_t negSpike = 0, posSpike = 0, maxDip = 0, maxHump = 0, length2 = 0;
};
CableAnalysis AnalysisOfBand(const table::TblFile& t, int band);

// The band's verdict, or nullptr when it has none.
const char* BandVerdict(const CableAnalysis& a);
// The verdict of the first band in use (of `bandCount`) that has one; "" when none has.
std::string CableVerdict(const table::TblFile& t, int bandCount);

// Bands in use: 1, 2 when "Band2Used" is not empty, 3 when "Band3Used" is not empty.
int CableBandCount(const table::TblFile& t);

// ---- Series functions --------------------------------------------------------------------------
struct XY {
    double x = 0;
    double y = 0;
    bool operator==(const XY&) const = default;
};
using Curve = std::vector<XY>;

// (x of a[i], a[i].y - b[i].y) for the points both curves have.
Curve Difference(const Curve& a, const Curve& b);
// For each point, the mean of an n-point window starting n / 2 points before it (not before the
// first point, and moved back so it ends at the last point at most). A curve of fewer than n
// points is averaged over all its points.
Curve MovingAverage(const Curve& a, int n);

struct Trend {
    float slope = 0;
    float intercept = 0;
};
// Least-squares line, sums in 32-bit floats around the middle of the x range. All x equal (one
// point, say) gives a flat line at the mean of y; an empty curve gives 0, 0.
Trend TrendOf(const Curve& a);

}  // namespace views
