// Intel HEX reader: any text either loads or is refused; a loaded image runs the header completion
// and hands out records that stay inside their page and end.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/repair_checksums.h"
#include "updater/flash/hex_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static flash::HexData image;  // 1 MiB, allocated once as the updater does per component
    std::string_view raw(reinterpret_cast<const char*>(data), size);
    const std::string repaired =
        size > 0 && (data[0] & 1) ? fuzzhelp::RepairChecksums(raw.substr(1), false) : std::string();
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
