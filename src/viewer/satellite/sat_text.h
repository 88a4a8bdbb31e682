#pragma once
// Number and line reading shared by the satellite document's readers (its own text export, the
// typed tables it is derived from). Locale-free: a desktop with decimal commas reads the same files.
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace satellite::detail {

// The first run of decimal digits in a text, 0 when there is none.
int FirstNumber(std::string_view s);
// True when the text is one or more decimal digits and nothing else.
bool PureNumber(std::string_view s);

// "%f" of a text: leading white space and a sign allowed, then a float. Read without the
// process locale, so a GUI running under a locale with decimal commas reads the same files.
template <typename T>
inline bool ScanNumber(std::string_view s, T* out) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    s.remove_prefix(i);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s[0] == '+' || s[0] == '-') return false;
    T v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec == std::errc::invalid_argument) return false;
    if (r.ec == std::errc::result_out_of_range) {
        // Too large a text still reads as the largest value, as "%f" does; too small as zero.
        std::string_view digits(s.data(), static_cast<size_t>(r.ptr - s.data()));
        size_t e = digits.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
        v = tiny ? T(0) : std::numeric_limits<T>::infinity();
    }
    *out = negative ? -v : v;
    return true;
}

// "%f" read into a float, widened: 0 for a text that is not a number.
double ScanFloat(std::string_view s);
// The same in double precision, as typed-table cells are read.
double ScanDouble(std::string_view s);

// Lines of the text export: at most 511 characters each (the rest of a longer line is
// dropped), without the line end.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    bool Next(std::string_view* line) {
        if (pos_ >= text_.size()) return false;
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view l = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        *line = l.substr(0, 511);
        return true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace satellite::detail
