#include "viewer/satellite/sat_text.h"

namespace satellite::detail {

// The first run of decimal digits in a text, 0 when there is none.
int FirstNumber(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] < '0' || s[i] > '9')) ++i;
    long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 2147483647L) v = 2147483647L;
    }
    return static_cast<int>(v);
}

bool PureNumber(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

double ScanFloat(std::string_view s) {
    float v = 0;
    return ScanNumber(s, &v) ? static_cast<double>(v) : 0.0;
}

// The same in double precision, as typed-table cells are read.
double ScanDouble(std::string_view s) {
    double v = 0;
    return ScanNumber(s, &v) ? v : 0.0;
}

}  // namespace satellite::detail
