#pragma once
// Text and byte helpers shared by the typed table's reader, writer and display texts. They never
// depend on the process locale (the GUI sets one with a decimal comma).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace table::text {

using platform::IsSpace;
using platform::StartsWith;
using platform::TrimLeft;
using platform::TrimRight;
// strtol-like: optional white space and sign, then digits; saturates instead of overflowing.
// False when there is no digit.
bool LeadingLong(std::string_view s, long* out);
long AtoL(std::string_view s);
int AtoI(std::string_view s);
// atof-like, independent of the process locale (the GUI sets one with a decimal comma).
bool LeadingDouble(std::string_view s, double* out);
double AtoF(std::string_view s);
// The scaled integer of a cell text: the digits before "." followed by exactly `places`
// characters after it (cut, or padded with "0"), read as a leading integer. Extra decimals are
// cut, not rounded.
long ScaledInteger(std::string_view text, int places);
// Fixed-point text of v with p places: at least p + 1 digits, "." before the last p.
std::string FixedPoint(int64_t v, int p);
void AppendFixedPoint(std::string& out, int64_t v, int p);
// Writes v as printf's "%0*d" with `width` does (zero-padded to the width, the sign counted in
// it) at `o`, which has room for the width or 11 characters, whichever is more; returns the end.
// Inline: every date and time cell is three of them.
inline char* PutPadded(char* o, int v, int width) {
    char digits[12];
    char* const end = digits + sizeof digits;
    char* d = end;
    unsigned a = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    do {
        *--d = static_cast<char>('0' + a % 10);
        a /= 10;
    } while (a != 0);
    if (v < 0) *o++ = '-';
    for (long pad = width - (end - d) - (v < 0 ? 1 : 0); pad > 0; --pad) *o++ = '0';
    return std::copy(d, end, o);
}

void AppendPadded(std::string& out, int v, int width);
// printf "%.*f" / "%.*E" without the process locale.
std::string FormatFloat(double v, int places, bool exponent);
void AppendFloat(std::string& out, double v, int places, bool exponent);
// Reads three numbers separated by `sep` ("%hd/%hd/%hd"); numbers that are missing stay 0.
void ThreeShorts(std::string_view text, char sep, int16_t out[3]);
// Tab, CR and LF inside a name or text would break the line structure of the written file.
std::string Printable(std::string_view s, bool commaToo = false);
// Copies the first n (at most 4) bytes of a field: a value's bytes are that short, and a copy of
// a length known only at run time would be a call.
inline void CopyFieldBytes(uint8_t* to, const uint8_t* from, size_t n) {
    switch (n) {
        case 4: to[3] = from[3]; [[fallthrough]];
        case 3: to[2] = from[2]; [[fallthrough]];
        case 2: to[1] = from[1]; [[fallthrough]];
        case 1: to[0] = from[0]; [[fallthrough]];
        default: break;
    }
}

// Little-endian fields of n bytes (inline: every numeric cell goes through them).
inline void PutLE(uint8_t* p, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint64_t GetLE(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

// A zero-terminated fixed field as text (it may also be full without a terminator).
template <std::size_t N>
std::string_view FieldText(const std::array<char, N>& f) {
    std::size_t n = 0;
    while (n < N && f[n] != '\0') ++n;
    return std::string_view(f.data(), n);
}

// Stores at most N-1 characters so the field always ends with a zero byte; a zero byte in the
// text ends it, as it would in the meter's C strings.
template <std::size_t N>
void SetField(std::array<char, N>& f, std::string_view s) {
    f.fill('\0');
    std::size_t n = std::min(s.size(), N - 1);
    for (std::size_t i = 0; i < n && s[i] != '\0'; ++i) f[i] = s[i];
}

}  // namespace table::text
