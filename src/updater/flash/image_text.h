#pragma once
// Line reading and hexadecimal field decoding shared by the S-record and Intel HEX readers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace flash {

namespace detail {
struct HexTable {
    int8_t v[256];
    constexpr HexTable() : v{} {
        for (int i = 0; i < 256; ++i) v[i] = -1;
        for (int i = 0; i < 10; ++i) v['0' + i] = static_cast<int8_t>(i);
        for (int i = 0; i < 6; ++i) {
            v['A' + i] = static_cast<int8_t>(10 + i);
            v['a' + i] = static_cast<int8_t>(10 + i);
        }
    }
};
inline constexpr HexTable kHex;
}  // namespace detail

// Value of two hexadecimal digits (either case), or -1 when one of them is not a digit. Inline:
// a 1 MiB image is two million of them.
inline int HexPair(const char* p) {
    const int hi = detail::kHex.v[static_cast<unsigned char>(p[0])];
    const int lo = detail::kHex.v[static_cast<unsigned char>(p[1])];
    if ((hi | lo) < 0) return -1;
    return (hi << 4) | lo;
}

// Hands out the lines of a text file or of text in memory, without their line ends ("\n", "\r\n"),
// leading and trailing blanks and a trailing Ctrl-Z (0x1A): a line of nothing else is empty. A
// last line without a line end is a line like any other. Files are read in blocks, so a long file
// never sits in memory as a whole.
class LineReader {
public:
    // No record of either format needs a line this long; a longer one is refused, not split.
    static constexpr size_t kMaxLine = 1024;

    explicit LineReader(std::string_view text);
    // Reads from an open file; `file` must outlive the reader.
    explicit LineReader(std::FILE* file);

    // Returns false at the end of the input or on a failure (see Failure()).
    bool Next(std::string_view& line);
    // 1-based number of the line last returned.
    size_t LineNumber() const { return lineNo_; }
    // Empty unless reading stopped early: "line too long" or a read error.
    const std::string& Failure() const { return failure_; }

private:
    bool Fill();

    std::FILE* file_ = nullptr;
    std::string_view text_;
    std::vector<char> buf_;
    size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
    size_t lineNo_ = 0;
    std::string failure_;
};

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file for reading in binary mode (line ends are handled by LineReader).
FilePtr OpenForReading(const std::string& path, std::string& error);

// The refusal text every reader gives: "FILE: line N: reason", or "FILE: reason" for line 0.
std::string RefusalText(const std::string& file, size_t line, const std::string& why);

}  // namespace flash
