/*
 * Holds an Intel HEX image as sparse 64 KiB slots, each tagged with the page it stands for. Load
 * checks each record's length and checksum, writes data into the current slot, and tracks each
 * slot's lowest and highest offset as well as the overall linear range. Complete, LinearBytes and
 * FixHeader work on that loaded state. InitDownload must come before NextRecord, which then walks
 * the slots in fixed-length records aligned to the record length. Slot memory is allocated only on
 * the first write, and slots that were never written read from a shared blank page.
 */
#include "updater/flash/hex_data.h"

#include <algorithm>

#include "platform/trace.h"
#include "updater/flash/image_header.h"
#include "updater/flash/image_text.h"

namespace flash {

namespace {

// What an untouched slot reads as.
const uint8_t* BlankPage() {
    // A single shared page of kBlank bytes, so that reading an empty slot allocates nothing.
    static const std::vector<uint8_t> page(HexData::kPageSize, kBlank);
    return page.data();
}

}  // namespace

HexData::HexData() {
    Clear();
}

HexData::HexData(const std::string& path) : HexData() {
    Read(path);
}

void HexData::Clear() {
    for (auto& slot : data_) slot.reset();
    // low_ starts at 0xFFFF and high_ at 0 so that the first data record's min and max take its
    // own bounds; lowest_ > highest_ marks "no data" for Complete and LinearBytes.
    std::fill(std::begin(page_), std::end(page_), kUnusedPage);
    std::fill(std::begin(low_), std::end(low_), 0xFFFF);
    std::fill(std::begin(high_), std::end(high_), 0);
    slotCount_ = 0;
    cur_ = 0;
    upper_ = 0;
    lowest_ = 0xFFFFFFFF;
    highest_ = 0;
    recLen_ = 0;
    state_ = 0;
    cursor_ = 0;
    ended_ = false;
}

// Read-only access that never allocates: an unwritten slot yields the blank page.
const uint8_t* HexData::SlotBytes(int slot) const {
    const uint8_t* d = data_[Index(slot)].get();
    return d ? d : BlankPage();
}

// Allocates on the first write and fills the slot with kBlank, so gaps between records read as
// blank.
uint8_t* HexData::Touch(int slot) {
    auto& d = data_[Index(slot)];
    if (!d) {
        d = std::make_unique_for_overwrite<uint8_t[]>(kPageSize);
        std::fill(d.get(), d.get() + kPageSize, kBlank);
    }
    return d.get();
}

// Every extended-address record opens a slot of its own, even for a page seen before.
bool HexData::SelectSlot(uint8_t page) {
    // The first selection reuses slot 0; every later one moves to a new slot, since cur_ then
    // stays at slotCount_ - 1. The request is refused once kSlots slots are in use.
    if (cur_ < slotCount_) {
        if (slotCount_ >= kSlots) return false;
        ++cur_;
    }
    ++slotCount_;
    page_[cur_] = page;
    return true;
}

bool HexData::Load(LineReader& lines) {
    // Large enough for the longest record: a count of 255 plus the 5 fixed bytes.
    uint8_t rec[5 + 255];  // count, address (2), type, data, checksum
    std::string_view line;
    while (lines.Next(line)) {
        const size_t no = lines.LineNumber();
        if (line.empty()) continue;
        if (line[0] != ':') return Refuse(no, "not an Intel HEX record");
        // The shortest record is 11 characters: ':', count, a 4-digit address, type and checksum.
        if (line.size() < 11) return Refuse(no, "record too short");
        const int count = HexPair(line.data() + 1);
        if (count < 0) return Refuse(no, "bad hexadecimal digit");
        // Example: a count of 0x10 requires 11 + 32 = 43 characters.
        if (line.size() != 11 + 2 * static_cast<size_t>(count))
            return Refuse(no, "length does not match the byte count");
        const size_t total = 5 + static_cast<size_t>(count);
        unsigned sum = 0;
        const char* p = line.data() + 1;
        for (size_t i = 0; i < total; ++i, p += 2) {
            const int b = HexPair(p);
            if (b < 0) return Refuse(no, "bad hexadecimal digit");
            rec[i] = static_cast<uint8_t>(b);
            sum += static_cast<unsigned>(b);
        }
        // All bytes, the checksum included, must add up to 0 modulo 256.
        if ((sum & 0xFF) != 0) return Refuse(no, "bad checksum");

        const uint32_t address = (static_cast<uint32_t>(rec[1]) << 8) | rec[2];
        // The first two data bytes read big-endian; this value is used only by the
        // extended-address records.
        const uint32_t value = (static_cast<uint32_t>(rec[4]) << 8) | rec[5];
        switch (rec[3]) {
            case 0: {
                // An empty data record changes nothing and opens no slot.
                if (count == 0) break;
                const uint32_t length = static_cast<uint32_t>(count);
                // Example: address 0xFFF0 with 0x20 bytes ends at 0x1000F, past the page, and is
                // refused.
                if (address + length > kPageSize)
                    return Refuse(no, "data runs past the end of its 64 KiB page");
                // Data before any extended-address record goes to slot 0 as page 0.
                if (slotCount_ == 0) {
                    slotCount_ = 1;
                    page_[cur_] = 0;
                }
                std::copy(rec + 4, rec + 4 + length, Touch(cur_) + address);
                const uint32_t end = address + length - 1;
                low_[cur_] = static_cast<uint16_t>(std::min<uint32_t>(low_[cur_], address));
                high_[cur_] = static_cast<uint16_t>(std::max<uint32_t>(high_[cur_], end));
                // After a type 2 record upper_ holds the page number, so segment 0x2000 and linear
                // 0x0002 give the same linear range.
                const uint32_t linear = (upper_ << 16) + address;
                lowest_ = std::min(lowest_, linear);
                highest_ = std::max(highest_, linear + length - 1);
                break;
            }
            case 1:
                if (count != 0) return Refuse(no, "bad end-of-file record");
                ended_ = true;
                break;
            case 2:
                if (count != 2) return Refuse(no, "bad extended segment address record");
                if (value == 0) {
                    upper_ = 0;
                    // Back to page 0 after data of another page: the data that follows belongs to
                    // page 0, so it must not land in that other page's slot.
                    if (cur_ < slotCount_ && page_[cur_] != 0 && !SelectSlot(0))
                        return Refuse(no, "more than 16 pages");
                    break;
                }
                // Only whole pages can be placed: a segment inside a page would shift the data.
                if ((value & 0x0FFF) != 0)
                    return Refuse(no, "extended segment address not on a 64 KiB page boundary");
                // Segment 0x3000 gives page 3; only four bits are kept, so pages run 0 to 15.
                upper_ = (value >> 12) & 0x0F;
                if (!SelectSlot(static_cast<uint8_t>(upper_))) return Refuse(no, "more than 16 pages");
                break;
            case 4:
                if (count != 2) return Refuse(no, "bad extended linear address record");
                upper_ = value;
                // The slot's page is the low byte, while upper_ keeps the whole value: 0x8000
                // opens a slot for page 0 but places data at 0x80000000 in the linear range.
                if (!SelectSlot(static_cast<uint8_t>(value & 0xFF))) return Refuse(no, "more than 16 pages");
                break;
            case 3:
            case 5:
                // Start-address records are checked only for their length; their value is not
                // kept.
                if (count != 4) return Refuse(no, "bad start address record");
                break;
            default: return Refuse(no, "unknown record type");
        }
    }
    return true;
}

// The argument is ignored; only the loaded state decides the result.
bool HexData::Complete(size_t) {
    if (lowest_ > highest_) return Refuse(0, "no data records");
    // A file cut short (a broken download) loses its last records and its end record together.
    if (!ended_) return Refuse(0, "no end-of-file record: the file is not complete");
    return true;
}

// Accepts a linear address only within kSlots pages above base; *offset is written only on
// success.
bool HexData::Offset(uint32_t base, uint32_t linear, uint32_t* offset) {
    if (linear < base || linear - base >= kSlots * kPageSize) return false;
    *offset = linear - base;
    return true;
}

// Slot i is read as page base + i. Example: lowest 0x12340 and highest 0x2000F give base 0x10000,
// so offsets 0x2340..0xFFFF come from slot 0 and 0..0xF from slot 1.
std::vector<uint8_t> HexData::LinearBytes() const {
    if (lowest_ > highest_) return {};
    // Under the header's rule the slots lie one after the other from the lowest page on.
    const uint32_t base = lowest_ & 0xFFFF0000u;
    uint32_t first = 0, last = 0;
    if (!Offset(base, lowest_, &first) || !Offset(base, highest_, &last)) return {};
    std::vector<uint8_t> out;
    out.reserve(last - first + 1);
    for (uint32_t at = first; at <= last;) {
        // Clips each copy at the end of its slot, so one pass never reads across two slots.
        const uint32_t end = std::min(last, at | 0xFFFFu);  // the end of this slot's part
        const uint8_t* slot = SlotBytes(static_cast<int>(at >> 16));
        out.insert(out.end(), slot + (at & 0xFFFF), slot + (end & 0xFFFF) + 1);
        at = end + 1;
    }
    return out;
}

// Returns 0 when the header checksum was rewritten. It returns -1 when the data does not end on a
// 4 KiB boundary, -2 for a wrong mark, -3 when the stored checksum is 0, and -4 when the header or
// its area lies outside the slots. The header is the last kImageHeaderSize bytes up to highest_.
int HexData::FixHeader() {
    if ((highest_ & 0xFFF) != 0xFFF) return -1;
    const uint32_t base = lowest_ & 0xFFFF0000u;
    uint32_t at = 0, unused = 0;
    if (!Offset(base, highest_ - (kImageHeaderSize - 1), &at) || !Offset(base, highest_, &unused)) return -4;
    // The header never crosses a page: it ends on a 0xFFF boundary, so its bytes are contiguous.
    const uint8_t* h = SlotBytes(static_cast<int>(at >> 16)) + (at & 0xFFFF);
    auto word = [](const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); };
    auto dword = [&](const uint8_t* p) { return word(p) | (word(p + 2) << 16); };
    if (word(h + kHeaderMarkAt) != kHeaderMark) return -2;
    if (word(h + kHeaderChecksum) == 0) return -3;
    const uint32_t start = dword(h + kHeaderFirst);
    // The area's last byte is taken as 0xDF, which matches the byte written into the header below.
    const uint32_t end = (dword(h + kHeaderAreaEnd) & 0xFFFFFF00u) | 0xDF;
    uint32_t from = 0;
    // When start > end there is no area to sum; the sum stays 0 and the checksum becomes 1.
    if (start <= end && (!Offset(base, start, &from) || !Offset(base, end + 1, &unused))) return -4;

    // The checksum bytes are zeroed and the area end byte is set before summing, so the sum sees
    // them as written.
    uint8_t* w = Touch(static_cast<int>(at >> 16)) + (at & 0xFFFF);
    w[kHeaderAreaEnd] = 0xDF;
    w[kHeaderChecksum] = 0;
    w[kHeaderChecksum + 1] = 0;
    uint16_t sum = 0;
    if (start <= end) {
        // Words may straddle two slots, so the area is read a byte at a time.
        for (uint64_t a = from, to = from + (end - start); a <= to; a += 2) {
            const uint32_t o = static_cast<uint32_t>(a);
            sum = static_cast<uint16_t>(sum + (ByteAt(o) | (ByteAt(o + 1) << 8)));
        }
    }
    // Computed modulo 65536: a sum of 0x0005 gives 0xFFFC.
    const uint16_t check = static_cast<uint16_t>(1 - sum);
    w[kHeaderChecksum] = static_cast<uint8_t>(check);
    w[kHeaderChecksum + 1] = static_cast<uint8_t>(check >> 8);
    return 0;
}

// Resets only the walk, not the loaded data; NextRecord returns nothing until this has set a
// nonzero length.
void HexData::InitDownload(uint16_t recLen) {
    platform::trace("InitDownload recLen = %d\n", recLen);
    recLen_ = recLen;
    cur_ = 0;
    state_ = 0;
    cursor_ = 0;
}

// Example: low 0x10, high 0x8F and recLen 64 give (0x7F + 63) / 64 = 2 records for that slot.
uint32_t HexData::CountRecords(uint16_t recLen) const {
    if (recLen == 0) return 0;
    uint32_t count = 0;
    for (int s = 0; s < slotCount_; ++s)
        if (HasData(s)) count += (static_cast<uint32_t>(high_[s]) - low_[s] + recLen - 1) / recLen;
    return count;
}

// state_ is 0 before the first record, 1 while walking and 2 when done. The returned bytes point
// into the slot or the blank page and stay valid until the data changes.
std::optional<HexRecord> HexData::NextRecord() {
    if (recLen_ == 0 || state_ == 2) return std::nullopt;
    const uint32_t n = recLen_;
    uint32_t a = 0;
    uint32_t length = n;
    if (state_ == 0) {
        state_ = 1;
        cur_ = 0;
        while (cur_ < kSlots && !HasData(cur_)) ++cur_;
        if (cur_ >= kSlots) {
            state_ = 2;
            return std::nullopt;
        }
        // The first record starts at low_ rounded down to the record length: low 0x1234 with n =
        // 64 gives 0x1200.
        a = low_[cur_] - low_[cur_] % n;
    } else {
        const uint8_t* d = SlotBytes(cur_);
        const uint32_t high = high_[cur_];
        a = cursor_;
        while (a < high && d[a] == kBlank && d[a + 1] == kBlank) a += 2;
        a -= a % n;
        // Past the slot's data, the walk moves to the next slot that holds data; it ends at kSlots
        // or at slotCount_.
        if (a > high) {
            do {
                ++cur_;
                if (cur_ >= kSlots || cur_ >= slotCount_) {
                    state_ = 2;
                    return std::nullopt;
                }
            } while (!HasData(cur_));
            // The new slot starts at its low offset, rounded down first to 16 and then to the
            // record length.
            a = low_[cur_] & 0xFFF0u;
            a -= a % n;
        }
        // The last record of a slot is shortened so that it ends at high_.
        if (a + n - 1 > high_[cur_]) length = high_[cur_] - a + 1;
    }
    // No record runs past the end of the 64 KiB page.
    length = std::min(length, kPageSize - a);
    cursor_ = a + n;
    const uint8_t* bytes = SlotBytes(cur_) + a;
    return HexRecord{page_[cur_], static_cast<uint16_t>(a), static_cast<uint16_t>(length), bytes};
}

}  // namespace flash
