// Intel HEX reader: any text either loads or is refused; a loaded image runs the header completion
// and hands out records that stay inside their page and end.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "updater/flash/hex_data.h"

namespace {

// Inputs whose first byte is odd get every line's checksum set right before loading, so the
// fuzzer also reaches what lies behind the checksum test: placement, pages, header and iteration.
std::string RepairChecksums(std::string_view in, bool srec) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static flash::HexData image;  // 1 MiB, allocated once as the updater does per component
    std::string_view raw(reinterpret_cast<const char*>(data), size);
    const std::string repaired =
        size > 0 && (data[0] & 1) ? RepairChecksums(raw.substr(1), false) : std::string();
    const std::string_view text = size > 0 && (data[0] & 1) ? std::string_view(repaired) : raw;
    if (!image.ReadText(text, "input")) {
        if (image.SlotCount() != 0 || image.HighestLinear() != 0) std::abort();
        return 0;
    }
    if (image.SlotCount() > flash::HexData::kSlots) std::abort();
    image.FixHeader();
    static const uint16_t kLengths[] = {256, 128, 64, 16, 100, 1};
    const uint16_t n = kLengths[size % 6];
    image.CountRecords(n);
    image.InitDownload(n);
    for (int i = 0; i < 16 * 0x10000 + 1; ++i) {
        auto rec = image.NextRecord();
        if (!rec) return 0;
        if (rec->length == 0 || rec->length > n) std::abort();
        if (rec->address + rec->length > flash::HexData::kPageSize) std::abort();
        bool inside = false;
        for (int s = 0; s < image.SlotCount(); ++s)
            if (rec->bytes == image.SlotBytes(s) + rec->address && rec->page == image.SlotPage(s))
                inside = true;
        if (!inside) std::abort();
    }
    std::abort();  // the iteration does not end
}
