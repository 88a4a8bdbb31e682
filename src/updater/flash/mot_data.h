#pragma once
// A Motorola S-record component file loaded into a 64 KiB image and handed out again as records.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flash {

struct MotRecord {
    uint32_t address = 0;
    uint16_t length = 0;
    const uint8_t* bytes = nullptr;  // into the image; valid while the image lives
};

class MotData {
public:
    static constexpr uint32_t kImageSize = 0x10000;

    // An empty image (all blank); Read or ReadText loads one.
    MotData();
    // Reads the file at once; Error() tells whether it was refused.
    explicit MotData(const std::string& path);

    // Load a file or text. A line that is not a well-formed record with a correct checksum, or data
    // that would fall outside the 64 KiB image, refuses the whole input: the image is left empty,
    // Error() is set and ErrorText() names the file and the line. Returns !Error().
    bool Read(const std::string& path);
    bool ReadText(std::string_view text, const std::string& name);

    bool Error() const { return error_; }
    const std::string& ErrorText() const { return error_text_; }
    const std::string& FileName() const { return file_name_; }

    // Writes the identification block at `pos`. Refused (false, image unchanged) when the block
    // would not fit inside the image.
    bool AddChecksum(uint16_t pos);

    // Sets the record length and rewinds; returns how many records the image will yield.
    uint32_t InitDownload(uint16_t recLen);
    std::optional<MotRecord> NextRecord();

    uint32_t adrFirst() const { return adr_first_; }
    uint32_t AdrLast() const { return adr_last_; }
    void SetAdrLast(uint32_t last) { adr_last_ = last; }
    uint32_t RecordCount() const { return record_count_; }
    uint16_t RecordLength() const { return rec_len_; }

    const uint8_t* Image() const { return image_.data(); }

private:
    void Reset();
    bool Refuse(size_t line, const std::string& why);
    template <class Source>
    bool Load(Source& lines);
    // Highest address the iteration may touch: AdrLast, kept inside the image.
    uint32_t Last() const { return adr_last_ < kImageSize ? adr_last_ : kImageSize - 1; }

    std::vector<uint8_t> image_;
    uint32_t adr_first_ = 0xFFFF;
    uint32_t adr_last_ = 0;
    uint32_t record_count_ = 0;
    uint16_t rec_len_ = 0;
    uint32_t adr_next_ = 0;
    std::string file_name_;
    bool error_ = false;
    std::string error_text_;
};

}  // namespace flash
