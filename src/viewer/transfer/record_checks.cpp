/*
 * Structural checks on data arriving from the meter, each a pure function with no state between
 * calls. StreamRecordWhole reads the type byte of an older record stream's record and asks for the
 * minimum length or closing zero that type needs. TableRecordWhole compares each typed-table
 * record with a floor size and with the first record's size. JsonWellFormed strips a byte order
 * mark and runs a small recursive-descent syntax checker over the whole text.
 */
#include "viewer/transfer/record_checks.h"

#include <algorithm>

namespace transfer {
namespace {

// The text from `from` ends with a zero byte inside the record.
bool TextClosed(std::span<const std::uint8_t> r, std::size_t from) {
    // False when `from` lies past the end; otherwise a zero byte at or after `from` is needed,
    // e.g. bytes {2,'A','B',0} pass with from 2 and {2,'A','B'} fail.
    return from <= r.size() && std::find(r.begin() + static_cast<std::ptrdiff_t>(std::min(from, r.size())),
                                         r.end(), 0) != r.end();
}

// A syntax-only checker: i_ moves forward through t_, and each method either consumes its
// construct and returns true or returns false with i_ left wherever it stopped; no values are
// kept.
class Json {
public:
    explicit Json(std::string_view t) : t_(t) {}
    bool Document() {
        if (!Value(0)) return false;
        Blanks();
        // An end-of-file mark or zero padding after the value, as older tools write them.
        while (i_ < t_.size() && (t_[i_] == '\x1A' || t_[i_] == '\0' || t_[i_] == ' ' || t_[i_] == '\n' ||
                                  t_[i_] == '\r' || t_[i_] == '\t'))
            ++i_;
        return i_ == t_.size();
    }

private:
    // Nesting deeper than this is refused, which bounds the recursion of Value.
    static constexpr int kMaxDepth = 64;
    void Blanks() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
    }
    bool Take(char c) {
        Blanks();
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool Word(std::string_view w) {
        if (t_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }
    bool Digits() {
        std::size_t from = i_;
        while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') ++i_;
        return i_ > from;
    }
    bool Number() {
        if (i_ < t_.size() && t_[i_] == '-') ++i_;
        // A leading zero stands alone, so in "012" only "0" is taken and the remaining digits then
        // fail the enclosing check.
        if (i_ < t_.size() && t_[i_] == '0') {
            ++i_;
        } else if (!Digits()) {
            return false;
        }
        if (i_ < t_.size() && t_[i_] == '.') {
            ++i_;
            if (!Digits()) return false;
        }
        if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
            ++i_;
            if (i_ < t_.size() && (t_[i_] == '+' || t_[i_] == '-')) ++i_;
            if (!Digits()) return false;
        }
        return true;
    }
    bool String() {
        if (i_ >= t_.size() || t_[i_] != '"') return false;
        for (++i_; i_ < t_.size(); ++i_) {
            unsigned char c = static_cast<unsigned char>(t_[i_]);
            if (c == '"') {
                ++i_;
                return true;
            }
            // Raw control bytes below 0x20 must be escaped inside a string.
            if (c < 0x20) return false;
            if (c == '\\') {
                if (++i_ >= t_.size()) return false;
                char e = t_[i_];
                if (e == 'u') {
                    for (int k = 0; k < 4; ++k) {
                        char h = ++i_ < t_.size() ? t_[i_] : 0;
                        if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F')))
                            return false;
                    }
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    return false;
                }
            }
        }
        return false;
    }
    bool Value(int depth) {
        if (depth > kMaxDepth) return false;
        Blanks();
        if (i_ >= t_.size()) return false;
        switch (t_[i_]) {
            case '{':
                ++i_;
                if (Take('}')) return true;
                do {
                    // String does not skip blanks itself, so they are skipped before each key.
                    Blanks();
                    if (!String() || !Take(':') || !Value(depth + 1)) return false;
                } while (Take(','));
                return Take('}');
            case '[':
                ++i_;
                // An empty container is accepted at once; after that a trailing comma fails,
                // because Value finds no value before the closing bracket.
                if (Take(']')) return true;
                do {
                    if (!Value(depth + 1)) return false;
                } while (Take(','));
                return Take(']');
            case '"': return String();
            case 't': return Word("true");
            case 'f': return Word("false");
            case 'n': return Word("null");
            default: return Number();
        }
    }

    std::string_view t_;
    std::size_t i_ = 0;
};

}  // namespace

bool StreamRecordWhole(std::span<const std::uint8_t> r) {
    if (r.empty()) return false;
    switch (r[0]) {
        case 0: return r.size() >= 8;
        // Transponder measurements: the short form ends with the average limit at bytes 42-43.
        case 1:
        case 22: return r.size() >= 44;
        case 2:
        case 3:
        case 4:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return TextClosed(r, 2);
        // The satellite name is cut at byte 23 when it has no end of its own.
        case 16: return r.size() >= 24 || TextClosed(r, 2);
        case 17:
        case 18: return TextClosed(r, 1);
        case 19: return r.size() >= 16 && TextClosed(r, 2);
        case 20: return r.size() >= 5 && TextClosed(r, 4);
        case 21: return r.size() >= 3;
        // Record types not listed here have no check and pass at any length.
        default: return true;
    }
}

bool TableRecordWhole(std::span<const std::uint8_t> r, int firstSize, int recordLength) {
    const int n = static_cast<int>(r.size());
    // Every record needs at least 32 bytes and at least the announced row; e.g. with recordLength
    // 20, firstSize 0 passes any size from 32 up, while firstSize 40 passes only a 40-byte record.
    if (n < std::max(32, recordLength)) return false;
    return firstSize == 0 || n == firstSize;
}

bool JsonWellFormed(std::string_view text) {
    // A byte order mark may lead a file written on a PC.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return Json(text).Document();
}

}  // namespace transfer
