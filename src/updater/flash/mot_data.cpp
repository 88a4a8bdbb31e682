#include "updater/flash/mot_data.h"

#include <algorithm>

#include "platform/trace.h"
#include "updater/flash/image_header.h"
#include "updater/flash/image_text.h"

namespace flash {

namespace {

// Address bytes of each S-record type; 0 marks a type that does not exist.
constexpr int kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

}  // namespace

MotData::MotData() : image_(kImageSize, kBlank) {}

MotData::MotData(const std::string& path) : MotData() {
    Read(path);
}

void MotData::OnReadStart() {
    platform::trace("MotData Read, adrFirst = FFFF\n");
}

void MotData::Clear() {
    std::fill(image_.begin(), image_.end(), kBlank);
    adrFirst_ = 0xFFFF;
    adrLast_ = 0;
    recordCount_ = 0;
    recLen_ = 0;
    adrNext_ = 0;
    dataLines_ = 0;
    terminated_ = false;
}

bool MotData::Load(LineReader& lines) {
    std::string_view line;
    while (lines.Next(line)) {
        const size_t no = lines.LineNumber();
        if (line.empty()) continue;
        if (line[0] != 'S') return Refuse(no, "not an S-record");
        if (line.size() < 4) return Refuse(no, "record too short");
        const char type = line[1];
        if (type < '0' || type > '9' || kAddressBytes[type - '0'] == 0)
            return Refuse(no, "unknown record type");
        const int count = HexPair(line.data() + 2);
        if (count < 0) return Refuse(no, "bad hexadecimal digit");
        if (line.size() != 4 + 2 * static_cast<size_t>(count))
            return Refuse(no, "length does not match the byte count");
        const int addrBytes = kAddressBytes[type - '0'];
        if (count < addrBytes + 1) return Refuse(no, "byte count too small");

        const char* p = line.data() + 4;
        unsigned sum = static_cast<unsigned>(count);
        uint32_t address = 0;
        for (int i = 0; i < addrBytes; ++i, p += 2) {
            const int b = HexPair(p);
            if (b < 0) return Refuse(no, "bad hexadecimal digit");
            address = (address << 8) | static_cast<uint32_t>(b);
            sum += static_cast<unsigned>(b);
        }
        const uint32_t length = static_cast<uint32_t>(count - addrBytes - 1);
        const bool data = type == '1' || type == '2' || type == '3';
        const uint32_t field = address;
        // Only the low 16 bits of an S2 or S3 address place data: the image is one 64 KiB page,
        // and a linker may place it anywhere in the processor's address space.
        address &= 0xFFFF;
        if (data && address + length > kImageSize)
            return Refuse(no, "data runs past the end of the 64 KiB image");
        uint8_t* dst = data ? image_.data() + address : nullptr;
        for (uint32_t i = 0; i < length; ++i, p += 2) {
            const int b = HexPair(p);
            if (b < 0) return Refuse(no, "bad hexadecimal digit");
            if (dst) dst[i] = static_cast<uint8_t>(b);
            sum += static_cast<unsigned>(b);
        }
        const int check = HexPair(p);
        if (check < 0) return Refuse(no, "bad hexadecimal digit");
        if (((sum + static_cast<unsigned>(check)) & 0xFF) != 0xFF) return Refuse(no, "bad checksum");
        // S5/S6 carry the number of data records before them: a data record damaged into another
        // type would otherwise drop its bytes without a word.
        if ((type == '5' || type == '6') && field != (type == '5' ? dataLines_ & 0xFFFF : dataLines_))
            return Refuse(no, "record count " + std::to_string(field) + " does not match the " +
                                  std::to_string(dataLines_) + " data records read");
        // A count record that matches vouches for the data before it as well as a trailer does:
        // srec_cat, for one, writes no trailer when the image has no start address.
        if (type == '5' || type == '6' || type == '7' || type == '8' || type == '9') terminated_ = true;
        if (data) ++dataLines_;
        if (!data || length == 0) continue;

        if (address < adrFirst_) {
            adrFirst_ = address;
            platform::trace("adrfirst > address\n");
        }
        if (address + length - 1 > adrLast_) adrLast_ = address + length - 1;
        ++recordCount_;
    }
    return true;
}

bool MotData::Complete(size_t) {
    if (recordCount_ == 0) return Refuse(0, "no data records");
    // A file cut short (a broken download) loses its last records and its trailer together.
    if (!terminated_)
        return Refuse(
            0, "no termination record (S7, S8 or S9) and no record count (S5, S6): the file is not complete");
    return true;
}

bool MotData::AddChecksum(uint16_t pos) {
    platform::trace("MotData:AddChecksum\n");
    if (pos + kImageHeaderSize > kImageSize) return false;
    if (pos > adrLast_) adrLast_ = pos + kImageHeaderSize - 1;
    uint8_t* h = image_.data() + pos;
    const uint16_t mark = static_cast<uint16_t>((h[kHeaderMarkAt] << 8) | h[kHeaderMarkAt + 1]);
    if (mark != 0x0621 && mark != 0x2106) {
        static constexpr char kName[] = "NoName";
        std::copy(kName, kName + sizeof kName, h + kHeaderName);  // with its terminating zero
        h[kHeaderMajor] = 1;
        h[kHeaderMinor] = 0;
    }
    adrFirst_ &= 0xFFFE;
    platform::trace("adrFirst &= fffE\n");
    h[kHeaderFirst] = static_cast<uint8_t>(adrFirst_ >> 8);
    h[kHeaderFirst + 1] = static_cast<uint8_t>(adrFirst_);
    h[kHeaderLast] = static_cast<uint8_t>(adrLast_ >> 8);
    h[kHeaderLast + 1] = static_cast<uint8_t>(adrLast_);
    h[kHeaderMarkAt] = kHeaderMark >> 8;
    h[kHeaderMarkAt + 1] = kHeaderMark & 0xFF;
    h[kHeaderChecksum] = 0;
    h[kHeaderChecksum + 1] = 0;
    return true;
}

uint32_t MotData::InitDownload(uint16_t recLen) {
    platform::trace("InitDownload\n");
    recLen_ = recLen;
    adrNext_ = adrFirst_;
    uint32_t count = 0;
    if (recLen == 0) return 0;
    const uint32_t last = Last();
    for (uint32_t a = adrFirst_; a < last;) {
        if (image_[a] == kBlank) {
            ++a;
        } else {
            ++count;
            a += recLen;
        }
    }
    return count;
}

std::optional<MotRecord> MotData::NextRecord() {
    const uint32_t last = Last();
    for (;;) {
        if (recLen_ == 0 || adrNext_ > last) {
            platform::trace("AdrNExt > AdrLast\n");
            return std::nullopt;
        }
        const uint32_t start = adrNext_;
        // The window never reaches past AdrLast: bytes above it are not part of the component.
        const uint32_t window = std::min<uint32_t>(recLen_, last - start + 1);
        uint32_t length = window;
        while (length > 0 && image_[start + length - 1] == kBlank) --length;
        uint32_t next = start + recLen_;
        while (next <= last && image_[next] == kBlank) ++next;
        adrNext_ = next;
        if (length > 0) return MotRecord{start, static_cast<uint16_t>(length), image_.data() + start};
    }
}

}  // namespace flash
