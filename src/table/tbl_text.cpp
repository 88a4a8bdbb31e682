#include "table/tbl_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace table::text {

namespace {

constexpr long kLongMax = std::numeric_limits<long>::max();

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// One more digit, saturating as strtol does.
constexpr long AddDigit(long v, int d) {
    return v > (kLongMax - d) / 10 ? kLongMax : v * 10 + d;
}

// The run of digits from text[*k] on, saturating; *k ends after it.
long DigitRun(std::string_view text, size_t* k) {
    size_t i = *k;
    long v = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) v = AddDigit(v, text[i] - '0');
    *k = i;
    return v;
}

// strtol's form from text[*k] on: white space, an optional sign, then digits (saturating). False
// when there is no digit; otherwise *k ends after the digits.
bool SignedRun(std::string_view text, size_t* k, long* out) {
    size_t i = *k;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
    const size_t first = i;
    const long v = DigitRun(text, &i);
    if (i == first) return false;
    *k = i;
    *out = neg ? -v : v;
    return true;
}

}  // namespace

// strtol-like: optional white space and sign, then digits; saturates instead of overflowing.
// False when there is no digit.
bool LeadingLong(std::string_view s, long* out) {
    size_t k = 0;
    return SignedRun(s, &k, out);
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
// cut, not rounded. Walks that concatenation in place; the number ends at its first non-digit.
long ScaledInteger(std::string_view text, int places) {
    if (text.empty()) return 0;
    const char c0 = text[0];
    // A zero byte passes too, as it did when this was a look-up in a C string.
    if (!IsDigit(c0) && c0 != '-' && c0 != '+' && c0 != '.' && c0 != '\0') return 0;
    size_t dot = text.find('.');
    std::string_view before = text.substr(0, dot);
    std::string_view after = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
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
    if (k >= total || !IsDigit(at(k))) return 0;
    long v = 0;
    for (; k < total; ++k) {
        char c = at(k);
        if (!IsDigit(c)) break;
        v = AddDigit(v, c - '0');
    }
    return neg ? -v : v;
}

// Fixed-point text of v with p places: at least p + 1 digits, "." before the last p.
void AppendFixedPoint(std::string& out, int64_t v, int p) {
    p = std::max(p, 0);
    // Built from the end: the places (zero-filled), ".", the whole part (at least "0"), the sign.
    // A column's places go up to 255.
    char small[64];
    std::string large;
    char* end = small + sizeof small;
    if (p > 40) {
        large.resize(static_cast<size_t>(p) + 24);
        end = large.data() + large.size();
    }
    char* o = end;
    uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    for (int i = 0; i < p; ++i) {
        *--o = static_cast<char>('0' + a % 10);
        a /= 10;
    }
    if (p > 0) *--o = '.';
    do {
        *--o = static_cast<char>('0' + a % 10);
        a /= 10;
    } while (a != 0);
    if (v < 0) *--o = '-';
    out.append(o, end);
}

std::string FixedPoint(int64_t v, int p) {
    std::string out;
    AppendFixedPoint(out, v, p);
    return out;
}

void AppendPadded(std::string& out, int v, int width) {
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(std::max(width, 0)) + 11);
    out.resize(static_cast<size_t>(PutPadded(out.data() + start, v, width) - out.data()));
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
    size_t k = 0;
    for (int i = 0; i < 3; ++i) {
        long v = 0;
        if (!SignedRun(text, &k, &v)) return;
        out[i] = static_cast<int16_t>(v);
        if (i < 2) {
            if (k >= text.size() || text[k] != sep) return;
            ++k;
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

}  // namespace table::text
