#pragma once
// Small text helpers used all over the programs: trimming, prefixes and suffixes, case. Byte-wise
// and locale-free (files and the meter speak ASCII; the desktop locale must not change a reading).
#include <string>
#include <string_view>

namespace platform {

// The white space of the C locale: blank, tab, CR, LF, vertical tab, form feed.
constexpr bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

constexpr std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    return s;
}
constexpr std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}
constexpr std::string_view Trim(std::string_view s) {
    return TrimLeft(TrimRight(s));
}

// Trims only the characters in `set` (e.g. " " for fixed-width fields padded with blanks).
constexpr std::string_view TrimChars(std::string_view s, std::string_view set) {
    while (!s.empty() && set.find(s.front()) != set.npos) s.remove_prefix(1);
    while (!s.empty() && set.find(s.back()) != set.npos) s.remove_suffix(1);
    return s;
}
constexpr std::string_view TrimRightChars(std::string_view s, std::string_view set) {
    while (!s.empty() && set.find(s.back()) != set.npos) s.remove_suffix(1);
    return s;
}

constexpr bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}
constexpr bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

inline std::string ToUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}
inline std::string ToLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

}  // namespace platform
