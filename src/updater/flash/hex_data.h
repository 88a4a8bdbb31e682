#pragma once
// An Intel HEX component file loaded into up to 16 pages of 64 KiB and handed out again as records
// aligned to the record length.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updater/flash/text_image.h"

namespace flash {

struct HexRecord {
    uint8_t page = 0;      // the slot's page value
    uint16_t address = 0;  // within the page
    uint16_t length = 0;
    const uint8_t* bytes = nullptr;  // into the image; valid while the image lives
};

class HexData : public TextImage {
public:
    static constexpr int kSlots = 16;
    static constexpr uint32_t kPageSize = 0x10000;
    static constexpr uint8_t kUnusedPage = 0xFF;

    // An empty image (all blank); Read or ReadText loads one.
    HexData();
    // Reads the file at once; Error() tells whether it was refused.
    explicit HexData(const std::string& path);

    // Read/ReadText refuse the whole input (image left empty, Error() set, ErrorText() naming the
    // file and the line) for a line that is not a well-formed record with a correct checksum, data
    // that would run past its 64 KiB page, an extended segment address off a page boundary, a 17th
    // page, and an input without data records or without its end-of-file record.

    // Completes the identification block that ends at the highest address. 0 when completed;
    // -1 highest address does not end in 0xFFF, -2 no header mark, -3 checksum word already 0,
    // -4 header or checksummed area outside the image. The image is unchanged unless 0 is returned.
    int FixHeader();

    // A copy of the bytes from the lowest to the highest linear address as FixHeader sees them
    // (slots hold consecutive 64 KiB pages from the lowest page on), blank (0xFF) where nothing was
    // written. Empty for an empty image and for one whose addresses reach beyond the 16 slots from
    // the lowest page (pages far apart), which no single stretch of 1 MiB holds.
    std::vector<uint8_t> LinearBytes() const;

    void InitDownload(uint16_t recLen);
    // Records the iteration will yield with this record length (the progress range).
    uint32_t CountRecords(uint16_t recLen) const;
    std::optional<HexRecord> NextRecord();

    int SlotCount() const { return slotCount_; }
    uint8_t SlotPage(int slot) const { return page_[Index(slot)]; }
    uint16_t SlotLow(int slot) const { return low_[Index(slot)]; }
    uint16_t SlotHigh(int slot) const { return high_[Index(slot)]; }
    // A slot's 64 KiB; all blank for a slot nothing was written to.
    const uint8_t* SlotBytes(int slot) const;
    uint8_t Page0() const { return page_[0]; }
    uint32_t LowestLinear() const { return lowest_; }
    uint32_t HighestLinear() const { return highest_; }
    uint16_t RecordLength() const { return recLen_; }

private:
    static size_t Index(int slot) { return slot >= 0 && slot < kSlots ? static_cast<size_t>(slot) : 0; }
    bool HasData(int slot) const { return slot < slotCount_ && low_[slot] <= high_[slot]; }
    void Clear() override;
    bool Load(LineReader& lines) override;
    bool Complete(size_t lastLine) override;
    bool SelectSlot(uint8_t page);
    // The slot's bytes for writing, allocated blank on first use.
    uint8_t* Touch(int slot);
    // Offset of a linear address from `base` under the header's rule (slots hold consecutive pages
    // from the lowest page on): slot (offset >> 16), byte (offset & 0xFFFF). False outside the
    // 16 slots.
    static bool Offset(uint32_t base, uint32_t linear, uint32_t* offset);
    uint8_t ByteAt(uint32_t offset) const {
        return SlotBytes(static_cast<int>(offset >> 16))[offset & 0xFFFF];
    }

    // Each slot's 64 KiB, allocated when a record first writes to it: a small file costs one.
    std::unique_ptr<uint8_t[]> data_[kSlots];
    uint8_t page_[kSlots];
    uint16_t low_[kSlots];
    uint16_t high_[kSlots];
    int slotCount_ = 0;
    int cur_ = 0;
    uint32_t upper_ = 0;
    uint32_t lowest_ = 0xFFFFFFFF;
    uint32_t highest_ = 0;

    uint16_t recLen_ = 0;
    int state_ = 0;  // 0 before the first record, 1 running, 2 finished
    uint32_t cursor_ = 0;
    bool ended_ = false;  // the end-of-file record was read
};

}  // namespace flash
