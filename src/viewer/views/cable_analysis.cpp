/*
 * Parses the per-band analysis headers of a cable test file into scaled integers and decides each
 * band's verdict from them. It also supplies the curve arithmetic the cable test view draws: level
 * minus reference, windowed means and a least-squares trend. AnalysisOfBand runs each header
 * through CommaField and then ScaledField. CableVerdict checks bands in order through BandVerdict
 * and stops at the first verdict. The series functions work on plain Curve vectors and share no
 * state.
 */
#include "viewer/views/cable_analysis.h"

#include <algorithm>
#include <cstdlib>

#include "table/tbl_file.h"

namespace views {

std::string CommaField(std::string_view text, int k) {
    // With "a,b,c" and k = 1 the loop drops "a," and "b" is returned. With k = 5 it drops "a," and
    // "b,", then stops because no comma is left, so "c" is returned.
    for (int i = 0; i < k; ++i) {
        size_t comma = text.find(',');
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    size_t comma = text.find(',');
    return std::string(comma == std::string_view::npos ? text : text.substr(0, comma));
}

std::int16_t ScaledField(std::string_view text, int decimals) {
    // The point is removed before parsing, and the fraction is cut or zero-padded to `decimals`
    // digits. So "-3.05" with 1 becomes "-30", which gives -30. strtol reads only the leading
    // number, so a text with no digits gives 0.
    std::string digits;
    size_t point = text.find('.');
    if (point == std::string_view::npos) {
        digits = std::string(text);
        digits.append(static_cast<size_t>(decimals), '0');
    } else {
        digits = std::string(text.substr(0, point));
        std::string frac(text.substr(point + 1, static_cast<size_t>(decimals)));
        frac.resize(static_cast<size_t>(decimals), '0');
        digits += frac;
    }
    // The clamp pins values past 16 bits to the limits instead of letting the cast wrap them. For
    // example, "4000.0" with 1 gives 40000, which is kept as 32767.
    long v = std::strtol(digits.c_str(), nullptr, 10);
    return static_cast<std::int16_t>(std::clamp(v, -32768L, 32767L));
}

CableAnalysis AnalysisOfBand(const table::TblFile& t, int band) {
    // Each key's header holds one comma-separated value per band. The lambda picks field `band`
    // and scales it: tenths for losses, spikes, dips and humps, whole units for the two lengths.
    auto field = [&](const char* key, int decimals) {
        return ScaledField(CommaField(t.HeaderText(key), band), decimals);
    };
    CableAnalysis a;
    a.minLoss = field("MinLoss", 1);
    a.maxLoss = field("MaxLoss", 1);
    a.refLoss = field("RefLoss", 1);
    a.length = field("Length", 0);
    a.negSpike = field("NegSpike", 1);
    a.posSpike = field("PosSpike", 1);
    a.maxDip = field("MaxDip", 1);
    a.maxHump = field("MaxHump", 1);
    a.length2 = field("Length2", 0);
    return a;
}

const char* BandVerdict(const CableAnalysis& a) {
    // The sums run in int, so there is no 16-bit overflow. length2 > 0 guards the division. With
    // length2 = 20, a length of 31 gives 310 / 20 = 15 and no slope verdict, while 32 gives 16 and
    // a slope verdict. The hump and dip limits of 20 are tenths, so they mean 2.0 dB.
    if (a.length2 > 0 && a.length * 10 / a.length2 > 15) return kVerdictSlope;
    if (a.maxHump > 20 || a.maxDip < -20) return kVerdictHumpDip;
    return nullptr;
}

std::string CableVerdict(const table::TblFile& t, int bandCount) {
    // The clamp keeps the check within the three bands. A count of 0 or less checks no band, so
    // the verdict is empty.
    for (int b = 0; b < std::clamp(bandCount, 0, 3); ++b)
        if (const char* v = BandVerdict(AnalysisOfBand(t, b))) return v;
    return "";
}

int CableBandCount(const table::TblFile& t) {
    int n = 1;
    // The checks are independent, so a non-empty Band3Used alone already gives 3.
    if (!t.HeaderText("Band2Used").empty()) n = 2;
    if (!t.HeaderText("Band3Used").empty()) n = 3;
    return n;
}

Curve Difference(const Curve& a, const Curve& b) {
    Curve out;
    // Points are paired by index, not by x. The extra points of the longer curve are dropped.
    const size_t n = std::min(a.size(), b.size());
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back({a[i].x, a[i].y - b[i].y});
    return out;
}

Curve MovingAverage(const Curve& a, int n) {
    Curve out;
    const int count = static_cast<int>(a.size());
    if (count == 0) return out;
    // An n below 1 becomes 1, which copies the curve. With 10 points and n = 8, point 0 averages
    // points 0..7 and point 5 averages 1..8. Point 9 would start at 5, but its window is moved
    // back to start at 2 so that it ends at 9.
    n = std::clamp(n, 1, count);
    out.reserve(a.size());
    for (int i = 0; i < count; ++i) {
        int start = std::max(i - n / 2, 0);
        if (start + n > count) start = count - n;
        double sum = 0;
        for (int j = start; j < start + n; ++j) sum += a[static_cast<size_t>(j)].y;
        out.push_back({a[static_cast<size_t>(i)].x, sum / n});
    }
    return out;
}

Trend TrendOf(const Curve& a) {
    Trend t;
    if (a.empty()) return t;
    // The products are taken around the midpoint of the first and last x, which keeps the float
    // sums small. The intercept is mean y minus slope times mean x, so slope * x + intercept
    // applies to uncentred x.
    const float m = static_cast<float>((a.front().x + a.back().x) / 2);
    float sxy = 0, sxx = 0, sy = 0, sx = 0;
    for (const XY& p : a) {
        const float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
        sxy += y * (x - m);
        sxx += (x - m) * (x - m);
        sy += y;
        sx += x;
    }
    const float count = static_cast<float>(a.size());
    t.slope = sxx == 0 ? 0.0f : sxy / sxx;
    t.intercept = (sy - t.slope * sx) / count;
    return t;
}

}  // namespace views
