// The checks on what arrives beyond the link's sum: both ends of every length, and JSON.
#include "viewer/transfer/record_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace transfer;

namespace {

// Byte 0 holds the type, the other bytes are 'a', and a zero goes at zeroAt only when it lies
// inside the record. For example, Record(2, 3, 2) is {2, 'a', 0}.
std::vector<std::uint8_t> Record(int type, std::size_t size, std::size_t zeroAt = std::string::npos) {
    std::vector<std::uint8_t> r(size, 'a');
    if (size) r[0] = static_cast<std::uint8_t>(type);
    if (zeroAt < size) r[zeroAt] = 0;
    return r;
}

// Each type is tried at its accepted size and just below it. Types 2, 16, 19 and 20 also depend on
// where a zero falls: for type 2, a zero at index 1 fails while one in the last byte passes. Types
// 5 and 99 pass with the type byte alone, and an empty record never does.
TEST(RecordChecks, StreamRecordsCarryTheirTypesFields) {
    struct {
        int type;
        std::size_t size, zeroAt;
        bool whole;
    } cases[] = {
        {0, 8, std::string::npos, true},
        {0, 7, std::string::npos, false},
        {22, 44, std::string::npos, true},
        {22, 43, std::string::npos, false},
        {1, 52, std::string::npos, true},
        {1, 26, std::string::npos, false},
        {2, 3, 2, true},
        {2, 11, 10, true},
        {2, 11, std::string::npos, false},
        {2, 11, 1, false},  // the zero before the text
        {17, 2, 1, true},
        {18, 6, std::string::npos, false},
        {16, 24, std::string::npos, true},
        {16, 23, std::string::npos, false},
        {16, 10, 9, true},
        {19, 16, 11, true},
        {19, 15, 11, false},
        {19, 16, std::string::npos, false},
        {20, 6, 5, true},
        {20, 5, 4, true},
        {20, 5, std::string::npos, false},
        {21, 3, std::string::npos, true},
        {21, 2, std::string::npos, false},
        {5, 1, std::string::npos, true},
        {99, 1, std::string::npos, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " size " << c.size << " zero at " << c.zeroAt);
        EXPECT_EQ(StreamRecordWhole(Record(c.type, c.size, c.zeroAt)), c.whole);
    }
    EXPECT_FALSE(StreamRecordWhole({}));
}

// With a second argument of 40, only a 40-byte record passes, neither 38 nor 42. With 0, a 32-byte
// record passes against 20 while 31 fails.
TEST(RecordChecks, TypedTableRecordsAreOneSizeAndHoldARow) {
    EXPECT_TRUE(TableRecordWhole(Record(0, 32), 0, 20));
    EXPECT_FALSE(TableRecordWhole(Record(0, 31), 0, 20));
    EXPECT_TRUE(TableRecordWhole(Record(0, 250), 0, 250));
    EXPECT_FALSE(TableRecordWhole(Record(0, 248), 0, 249));
    EXPECT_TRUE(TableRecordWhole(Record(0, 40), 40, 20));
    EXPECT_FALSE(TableRecordWhole(Record(0, 42), 40, 20));
    EXPECT_FALSE(TableRecordWhole(Record(0, 38), 40, 20));
}

// A UTF-8 byte-order mark, surrounding white space, a trailing 0x1A and trailing NUL bytes are all
// accepted. Rejected inputs include leading zeros, "1." or a lone "-", a raw tab or unknown escape
// in a string, a partial literal, and two top-level values. Nesting 100 deep is refused.
TEST(RecordChecks, JsonThatParses) {
    const char* good[] = {
        "{}", " {\"a\": [1, -2.5e3, 0.25, true, false, null, \"x\\\"\\u00e9\"], \"b\": {}}\r\n",
        "\xEF\xBB\xBF{\"Version\": 9}",
        "{\"Version\": 9}\x1A",  // an end-of-file mark
    };
    for (const char* t : good) EXPECT_TRUE(JsonWellFormed(t)) << t;
    EXPECT_TRUE(JsonWellFormed(std::string_view("[1]\0\0", 5)));
    const char* bad[] = {
        "",     "{",   "{\"a\": 1", "{\"a\" 1}", "{\"a\": 1,}", "[1 2]", "{a: 1}",       "[01]",
        "[1.]", "[-]", "[\"\t\"]",  "[\"\\x\"]", "[tru]",       "{} {}", "{\"a\": \"b}",
    };
    for (const char* t : bad) EXPECT_FALSE(JsonWellFormed(t)) << t;
    EXPECT_FALSE(JsonWellFormed(std::string(100, '[') + std::string(100, ']')));  // nested too deep
}

}  // namespace
