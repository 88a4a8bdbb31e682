#pragma once
// A binary component file handed out as it stands, in chunks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "updater/flash/image_text.h"

namespace flash {

class BinData {
public:
    // Opens the file and counts its bytes. Error() is set when it cannot be opened or is empty.
    explicit BinData(const std::string& path);

    bool Error() const { return error_; }
    const std::string& ErrorText() const { return errorText_; }
    const std::string& FileName() const { return fileName_; }

    // Reads up to `n` bytes; returns how many (fewer at the end of the file, 0 after it).
    size_t Read(uint8_t* buffer, size_t n);

    uint64_t Size() const { return size_; }
    uint64_t Handed() const { return handed_; }

private:
    std::string fileName_;
    FilePtr file_;
    uint64_t size_ = 0;
    uint64_t handed_ = 0;
    bool error_ = false;
    std::string errorText_;
};

}  // namespace flash
