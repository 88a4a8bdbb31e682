#include "table/tbl_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace table::text {

// strtol-like: optional white space and sign, then digits; saturates instead of overflowing.
// False when there is no digit.
bool LeadingLong(std::string_view s, long* out) {
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    constexpr long kMax = std::numeric_limits<long>::max();
    long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        int d = s[i] - '0';
        v = v > (kMax - d) / 10 ? kMax : v * 10 + d;
    }
    *out = neg ? -v : v;
    return true;
}

long AtoL(std::string_view s) {
    long v = 0;
    return LeadingLong(s, &v) ? v : 0;
}

int AtoI(std::string_view s) {
    long v = AtoL(s);
    return static_cast<int>(
        std::clamp<long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// atof-like, independent of the process locale (the GUI sets one with a decimal comma).
bool LeadingDouble(std::string_view s, double* out) {
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    if (i < s.size() && s[i] == '+') {
        ++i;
        if (i < s.size() && s[i] == '-') return false;
    }
    double v = 0;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // As strtod: too large saturates, too small becomes zero.
        std::string_view num(s.data() + i, static_cast<size_t>(r.ptr - (s.data() + i)));
        size_t e = num.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < num.size() && num[e + 1] == '-';
        bool neg = !num.empty() && num[0] == '-';
        *out = tiny ? (neg ? -0.0 : 0.0) : (neg ? -HUGE_VAL : HUGE_VAL);
        return true;
    }
    if (r.ec != std::errc()) return false;
    *out = v;
    return true;
}

double AtoF(std::string_view s) {
    double v = 0;
    return LeadingDouble(s, &v) ? v : 0.0;
}

// The scaled integer of a cell text: the digits before "." followed by exactly `places`
// characters after it (cut, or padded with "0"), read as a leading integer. Extra decimals are
// cut, not rounded.
long ScaledInteger(std::string_view text, int places) {
    if (text.empty() || !std::strchr("0123456789-+.", text[0])) return 0;
    size_t dot = text.find('.');
    std::string_view before = text.substr(0, dot);
    std::string_view after = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // Walks the virtual concatenation; the number ends at its first non-digit.
    size_t total = before.size() + static_cast<size_t>(places);
    auto at = [&](size_t k) -> char {
        if (k < before.size()) return before[k];
        k -= before.size();
        return k < after.size() ? after[k] : '0';
    };
    size_t k = 0;
    while (k < total && IsSpace(at(k))) ++k;
    bool neg = false;
    if (k < total && (at(k) == '-' || at(k) == '+')) neg = at(k++) == '-';
    if (k >= total || at(k) < '0' || at(k) > '9') return 0;
    constexpr long kMax = std::numeric_limits<long>::max();
    long v = 0;
    for (; k < total; ++k) {
        char c = at(k);
        if (c < '0' || c > '9') break;
        int d = c - '0';
        v = v > (kMax - d) / 10 ? kMax : v * 10 + d;
    }
    return neg ? -v : v;
}

// Fixed-point text of v with p places: at least p + 1 digits, "." before the last p.
void AppendFixedPoint(std::string& out, int64_t v, int p) {
    p = std::max(p, 0);
    char digits[32];
    uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    auto r = std::to_chars(digits, digits + sizeof digits, a);
    size_t n = static_cast<size_t>(r.ptr - digits);
    size_t places = static_cast<size_t>(p);
    size_t zeros = n < places + 1 ? places + 1 - n : 0;
    // sign, padding zeros, then the digits with "." before the last p of the padded run
    size_t start = out.size();
    out.resize(start + (v < 0 ? 1 : 0) + zeros + n + (places > 0 ? 1 : 0));
    char* o = out.data() + start;
    if (v < 0) *o++ = '-';
    size_t whole = zeros + n - places;  // characters of the padded run before the point
    for (size_t i = 0; i < zeros + n; ++i) {
        if (places > 0 && i == whole) *o++ = '.';
        *o++ = i < zeros ? '0' : digits[i - zeros];
    }
}

std::string FixedPoint(int64_t v, int p) {
    std::string out;
    AppendFixedPoint(out, v, p);
    return out;
}

void AppendPadded(std::string& out, int v, int width) {
    char digits[16];
    const unsigned a = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    const auto r = std::to_chars(digits, digits + sizeof digits, a);
    const int n = static_cast<int>(r.ptr - digits);
    if (v < 0) out.push_back('-');
    const int pad = width - n - (v < 0 ? 1 : 0);
    if (pad > 0) out.append(static_cast<size_t>(pad), '0');
    out.append(digits, static_cast<size_t>(n));
}

// printf "%.*f" / "%.*E" without the process locale.
void AppendFloat(std::string& out, double v, int places, bool exponent) {
    char buf[512];
    auto r = exponent ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, places)
                      : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, places);
    if (r.ec != std::errc()) {
        out.push_back('0');
        return;
    }
    if (exponent) {
        for (char* c = buf; c != r.ptr; ++c)
            *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    out.append(buf, r.ptr);
}

std::string FormatFloat(double v, int places, bool exponent) {
    std::string out;
    AppendFloat(out, v, places, exponent);
    return out;
}

// Reads three numbers separated by `sep` ("%hd/%hd/%hd"); numbers that are missing stay 0.
void ThreeShorts(std::string_view text, char sep, int16_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        std::string_view rest = text.substr(pos);
        size_t k = 0;
        while (k < rest.size() && IsSpace(rest[k])) ++k;
        size_t start = k;
        if (k < rest.size() && (rest[k] == '-' || rest[k] == '+')) ++k;
        size_t digits = k;
        while (k < rest.size() && rest[k] >= '0' && rest[k] <= '9') ++k;
        if (k == digits) return;
        out[i] = static_cast<int16_t>(AtoL(rest.substr(start, k - start)));
        pos += k;
        if (i < 2) {
            if (pos >= text.size() || text[pos] != sep) return;
            ++pos;
        }
    }
}

// Tab, CR and LF inside a name or text would break the line structure of the written file.
std::string Printable(std::string_view s, bool commaToo) {
    std::string out(s);
    for (char& c : out) {
        if (c == '\t' || c == '\r' || c == '\n' || (commaToo && c == ',')) c = ' ';
    }
    return out;
}

void PutLE(uint8_t* p, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t GetLE(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

}  // namespace table::text
