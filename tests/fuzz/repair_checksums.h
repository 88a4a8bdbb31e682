#pragma once
// Shared by the S-record and Intel HEX fuzz targets.
#include <string>
#include <string_view>

namespace fuzzhelp {

// Inputs whose first byte is odd get every line's checksum set right before loading, so the
// fuzzer also reaches what lies behind the checksum test: placement, pages, header and iteration.
inline std::string RepairChecksums(std::string_view in, bool srec) {
    auto digit = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    std::string out(in);
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        size_t last = end;
        while (last > start && (out[last - 1] == '\r' || out[last - 1] == ' ')) --last;
        const size_t first = start + (srec ? 2 : 1);
        if (last >= first + 4 && (last - first) % 2 == 0) {
            unsigned sum = 0;
            bool hex = true;
            for (size_t i = first; i + 2 < last && hex; i += 2) {
                const int hi = digit(out[i]), lo = digit(out[i + 1]);
                hex = hi >= 0 && lo >= 0;
                sum += static_cast<unsigned>(hi * 16 + lo);
            }
            if (hex) {
                const unsigned check = (srec ? 0xFF - sum : 0x100 - sum) & 0xFF;
                static const char kDigits[] = "0123456789ABCDEF";
                out[last - 2] = kDigits[check >> 4];
                out[last - 1] = kDigits[check & 15];
            }
        }
        start = end + 1;
    }
    return out;
}

}  // namespace fuzzhelp
