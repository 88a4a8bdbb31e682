// S-record reader: any text either loads or is refused; a loaded image completes its header and
// hands out records that stay inside the image, in address order, and end.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/repair_checksums.h"
#include "updater/flash/mot_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static flash::MotData image;  // allocated once, as the updater does per component
    std::string_view raw(reinterpret_cast<const char*>(data), size);
    const std::string repaired =
        size > 0 && (data[0] & 1) ? fuzzhelp::RepairChecksums(raw.substr(1), true) : std::string();
    const std::string_view text = size > 0 && (data[0] & 1) ? std::string_view(repaired) : raw;
    if (!image.ReadText(text, "input")) {
        if (image.RecordCount() != 0 || image.AdrLast() != 0) std::abort();
        return 0;
    }
    const uint16_t pos = size >= 2 ? static_cast<uint16_t>(data[0] << 8 | data[1]) : 0x1A0;
    if (size & 1) image.AddChecksum(pos);
    const uint16_t n = size ? static_cast<uint16_t>(data[size - 1] % 80 + 1) : 16;
    image.InitDownload(n);
    const uint8_t* begin = image.Image();
    uint32_t previous = 0;
    bool first = true;
    for (int i = 0; i < 0x10001; ++i) {
        auto rec = image.NextRecord();
        if (!rec) return 0;
        if (rec->length == 0 || rec->length > n) std::abort();
        if (rec->bytes != begin + rec->address) std::abort();
        if (rec->address + rec->length > flash::MotData::kImageSize) std::abort();
        if (!first && rec->address < previous) std::abort();
        if (rec->bytes[rec->length - 1] == 0xFF) std::abort();  // trailing blanks are dropped
        previous = rec->address + rec->length;
        first = false;
    }
    std::abort();  // more records than bytes: the iteration does not end
}
