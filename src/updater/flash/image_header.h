#pragma once
// The identification block a component carries at the end of its flash area. The image readers
// complete it before programming; the instrument reports the same 32 bytes back.
#include <cstdint>

namespace flash {

// Erased flash reads 0xFF: image buffers start filled with it and records skip it.
constexpr uint8_t kBlank = 0xFF;

constexpr uint32_t kImageHeaderSize = 32;
constexpr uint16_t kHeaderMark = 0x0621;

// Offsets inside the block.
constexpr uint32_t kHeaderName = 0;  // 16 bytes, ends at a zero or 0xFF byte
constexpr uint32_t kHeaderMajor = 16;
constexpr uint32_t kHeaderMinor = 17;
constexpr uint32_t kHeaderFirst = 18;    // S-record: 16-bit first address; HEX: 32-bit area start
constexpr uint32_t kHeaderLast = 20;     // S-record: 16-bit last address
constexpr uint32_t kHeaderAreaEnd = 22;  // HEX: 32-bit area end
constexpr uint32_t kHeaderChecksum = 28;
constexpr uint32_t kHeaderMarkAt = 30;

}  // namespace flash
