/*
 * Arithmetic for axis scales. Normalise takes a power of ten out of a span, and PowTen and PowTenD
 * rebuild that power in float or double. NiceRange, AutoStep, FrequencyStep and LevelStep each
 * pick a mantissa from their own thresholds and multiply it back by the power.
 */
#include "viewer/views/graph_range.h"

#include <cmath>

namespace views {

namespace {

// Scales a positive finite span into [1, 10] and returns the power of ten taken out. Spans
// that are not positive and finite are not normalised (the caller keeps them out).
template <typename T>
int Normalise(T& s) {
    int e = 0;
    // Without this check, a zero or infinite span would never leave the loops below.
    if (!(s > 0) || !std::isfinite(s)) return 0;
    // Example: 350 goes to 35 and then 3.5, returning 2; 0.04 goes to 0.4 and then 4, returning
    // -2.
    while (s > 10) {
        s /= 10;
        ++e;
    }
    while (s < 1) {
        s *= 10;
        --e;
    }
    return e;
}

float PowTen(int e) {
    float p = 1.0f;
    for (int i = 0; i < e; ++i) p *= 10.0f;
    for (int i = 0; i > e; --i) p /= 10.0f;
    return p;
}

double PowTenD(int e) {
    return std::pow(10.0, e);
}

}  // namespace

int TruncToInt(double v) {
    // v == v is false only for NaN.
    if (!(v == v)) return 0;
    if (v >= 1e9) return 1000000000;
    if (v <= -1e9) return -1000000000;
    return static_cast<int>(v);
}

NiceSteps NiceRange(float& minimum, float& maximum, float marginPercent) {
    NiceSteps r;
    if (maximum < -3200.0f) {
        minimum = -100.0f;
        maximum = 100.0f;
        r.step = 20.0f;
        r.count = 10;
        return r;
    }
    if (marginPercent > 0) {
        float d = (maximum - minimum) * marginPercent / 100.0f;
        float lo = minimum - d;
        // The margin never pushes a limit across zero. For example, 0..50 with 10% would give
        // -5..55, and the low end is held at 0.
        if (minimum >= 0 && lo < 0) lo = 0;
        float hi = maximum + d;
        if (maximum <= 0 && hi > 0) hi = 0;
        minimum = lo;
        maximum = hi;
    }
    float s = maximum - minimum;
    if (!(s > 0) || !std::isfinite(s)) {
        // A flat series: one unit either side, so the axis still has a drawable extent.
        float mid = std::isfinite(s) ? minimum + s / 2.0f : 0.0f;
        if (!std::isfinite(mid)) mid = 0.0f;
        minimum = mid - 1.0f;
        maximum = mid + 1.0f;
        r.step = static_cast<float>(AutoStep(2.0));
        r.count = static_cast<int>(2.0f / r.step + 0.5f);
        return r;
    }
    int e = Normalise(s);
    // Example: 20..55 gives s 35, normalised to 3.5 with e 1, so m is 0.5, the step 5 and the
    // count 7. Then lo is 15 and hi 15 + 35 = 50, which is below 55, so hi becomes 55 and the
    // count 8.
    float m = s < 1.1f ? 0.1f : s < 2.2f ? 0.2f : s < 5.5f ? 0.5f : 1.0f;
    float p = PowTen(e);
    r.step = m * p;
    r.count = static_cast<int>(s / m + 0.99f);
    float lo = p * std::trunc(10.0f * (minimum / p - m)) / 10.0f;
    float hi = lo + static_cast<float>(r.count) * r.step;
    if (hi < maximum) {
        hi += r.step;
        ++r.count;
    }
    minimum = lo;
    maximum = hi;
    return r;
}

// Example: span 250 normalises to 2.5 with e 2 and m 0.2, giving step 20. A span of 7 gives step
// 1.
double AutoStep(double span) {
    if (!(span > 0) || !std::isfinite(span)) span = 2.0;
    int e = Normalise(span);
    double m = span < 1.1 ? 0.1 : span < 3 ? 0.2 : span < 5.5 ? 0.5 : 1.0;
    return m * PowTenD(e);
}

// The gap is only ever divided down, until it is at most 200. Example: 0..1000 becomes 100 with e
// 1, so m is 10 and the step 100; 0..30 gives 5.
double FrequencyStep(double start, double stop) {
    double g = stop - start;
    if (!std::isfinite(g)) return 1.0;
    int e = 0;
    while (std::fabs(g) > 200) {
        g /= 10;
        ++e;
    }
    double m = g < 1.1 ? 0.1 : g < 5.5 ? 0.5 : g < 11 ? 1 : g < 22 ? 2 : g < 55 ? 5 : 10;
    return m * PowTenD(e);
}

// Example: -10..30 gives 40, normalised to 4 with e 1, so m is 0.5 and the step 5.
double LevelStep(double low, double high) {
    double s = std::fabs(high - low);
    if (s == 0 || !std::isfinite(s)) return 1.0;
    int e = Normalise(s);
    double m = s < 3 ? 0.2 : s < 5 ? 0.5 : 1.0;
    return m * PowTenD(e);
}

}  // namespace views
