#pragma once
// A Motorola S-record component file loaded into a 64 KiB image and handed out again as records.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "updater/flash/text_image.h"

namespace flash {

struct MotRecord {
    uint32_t address = 0;
    uint16_t length = 0;
    const uint8_t* bytes = nullptr;  // into the image; valid while the image lives
};

class MotData : public TextImage {
public:
    static constexpr uint32_t kImageSize = 0x10000;

    // An empty image (all blank); Read or ReadText loads one.
    MotData();
    // Reads the file at once; Error() tells whether it was refused.
    explicit MotData(const std::string& path);

    // Read/ReadText refuse the whole input (image left empty, Error() set, ErrorText() naming the
    // file and the line) for a line that is not a well-formed record with a correct checksum, data
    // that would fall outside the 64 KiB image, an input without data records, an input with
    // neither a termination record (S7, S8 or S9) nor a record count (S5, S6), and a count that
    // differs from the data records read before it.

    // Writes the identification block at `pos`. Refused (false, image unchanged) when the block
    // would not fit inside the image.
    bool AddChecksum(uint16_t pos);

    // Sets the record length and rewinds; returns how many records the image will yield.
    uint32_t InitDownload(uint16_t recLen);
    std::optional<MotRecord> NextRecord();

    uint32_t AdrFirst() const { return adrFirst_; }
    uint32_t AdrLast() const { return adrLast_; }
    void SetAdrLast(uint32_t last) { adrLast_ = last; }
    uint32_t RecordCount() const { return recordCount_; }
    uint16_t RecordLength() const { return recLen_; }

    const uint8_t* Image() const { return image_.data(); }

private:
    void Clear() override;
    bool Load(LineReader& lines) override;
    bool Complete(size_t lastLine) override;
    void OnReadStart() override;
    // Highest address the iteration may touch: AdrLast, kept inside the image.
    uint32_t Last() const { return adrLast_ < kImageSize ? adrLast_ : kImageSize - 1; }

    std::vector<uint8_t> image_;
    uint32_t adrFirst_ = 0xFFFF;
    uint32_t adrLast_ = 0;
    uint32_t recordCount_ = 0;
    uint16_t recLen_ = 0;
    uint32_t adrNext_ = 0;
    // Whole-file checks: every S1/S2/S3 line (empty ones too, as S5 counts them) and the trailer.
    uint32_t dataLines_ = 0;
    bool terminated_ = false;
};

}  // namespace flash
