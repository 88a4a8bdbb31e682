#pragma once
// Checks on what arrives from the meter, beyond the link's 8-bit sum: a record cut short or made
// longer on the line, or a file whose own structure does not hold, is caught here before it is
// saved. What these cannot see (a byte of a measurement or of a text changed into another valid
// one, with a sum that still fits) is listed in the README.
#include <cstdint>
#include <span>
#include <string_view>

namespace transfer {

// One record of an older record stream carries what its type says: the fixed fields of its
// type, and the closing zero byte of its text.
bool StreamRecordWhole(std::span<const std::uint8_t> record);

// The records of a typed table after its first: the meter stores them all at one size (the size
// given when the file was created, at least 32 bytes and at least a row). `firstSize` is the size
// of the first of them (0 while that one is checked), `recordLength` the row length that record 0
// announced.
bool TableRecordWhole(std::span<const std::uint8_t> record, int firstSize, int recordLength);

// The text is one JSON value and nothing after it but blanks (RFC 8259 syntax; what the values
// mean is the remote scan reader's business).
bool JsonWellFormed(std::string_view text);

}  // namespace transfer
