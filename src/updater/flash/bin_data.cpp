/*
 * Reads the component file through once in 64 KiB blocks to count its size, then opens it afresh
 * and keeps that handle for Read. Read hands the bytes out in order and adds each count to
 * Handed().
 */
#include "updater/flash/bin_data.h"

#include <vector>

namespace flash {

BinData::BinData(const std::string& path) : fileName_(path) {
    std::string why;
    FilePtr f = OpenForReading(path, why);
    if (f) {
        std::vector<uint8_t> block(64 * 1024);
        size_t got;
        while ((got = std::fread(block.data(), 1, block.size(), f.get())) > 0) size_ += got;
        if (std::ferror(f.get())) why = "read error";
        f.reset();
        if (why.empty()) {
            file_ = OpenForReading(path, why);
            if (file_ && size_ == 0) why = "file is empty";
        }
    }
    // Any failure leaves no handle and a zero size, so Read returns 0, and the refusal text names
    // the path.
    if (!why.empty()) {
        file_.reset();
        size_ = 0;
        error_ = true;
        errorText_ = RefusalText(path, 0, why);
    }
}

size_t BinData::Read(uint8_t* buffer, size_t n) {
    if (!file_ || n == 0) return 0;
    const size_t got = std::fread(buffer, 1, n, file_.get());
    handed_ += got;
    return got;
}

}  // namespace flash
