#include "updater/flash/hex_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/trace.h"
#include "test_util.h"
#include "unit/flash/records.h"

using namespace flashtest;
using flash::HexData;

namespace {

struct Rec {
    uint8_t page;
    uint16_t address, length;
    bool operator==(const Rec&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rec& r) {
    return os << "{" << int(r.page) << "," << std::hex << r.address << "," << r.length << std::dec << "}";
}

std::vector<Rec> Records(HexData& img, uint16_t n) {
    img.InitDownload(n);
    std::vector<Rec> out;
    while (auto r = img.NextRecord()) {
        out.push_back({r->page, r->address, r->length});
        if (out.size() > 100000) break;
    }
    return out;
}

std::string Ext(uint16_t upper) {
    return IHex(4, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)});
}
std::string Seg(uint16_t seg) {
    return IHex(2, 0, {static_cast<uint8_t>(seg >> 8), static_cast<uint8_t>(seg)});
}
const std::string kEof = ":00000001FF";

// A whole file: the lines and the end-of-file record.
std::string File(std::vector<std::string> lines) {
    lines.push_back(kEof);
    return Lines(lines);
}

}  // namespace

TEST(HexData, DataBeforeAnyExtendedAddressGoesToSlot0Page0) {
    HexData img;
    ASSERT_TRUE(img.ReadText(File({IHex(0, 0x0120, {1, 2, 3}), IHex(0, 0x0010, {4})}), "a.hex"));
    EXPECT_EQ(img.SlotCount(), 1);
    EXPECT_EQ(img.Page0(), 0);
    EXPECT_EQ(img.SlotLow(0), 0x10);
    EXPECT_EQ(img.SlotHigh(0), 0x122);
    EXPECT_EQ(img.LowestLinear(), 0x10u);
    EXPECT_EQ(img.HighestLinear(), 0x122u);
    EXPECT_EQ(img.SlotBytes(0)[0x121], 2);
    EXPECT_EQ(img.SlotPage(1), HexData::kUnusedPage);
}

TEST(HexData, EveryExtendedAddressRecordOpensASlot) {
    HexData img;
    // The same page twice, a segment address and a segment back to page 0 after another page:
    // each starts a slot of its own, so no data lands in another page's slot.
    ASSERT_TRUE(
        img.ReadText(Lines({Ext(1), IHex(0, 0x10, {1}), Ext(1), IHex(0, 0x20, {2}), Seg(0x3000),
                            IHex(0, 0x30, {3}), Seg(0), IHex(0, 0x40, {4}), kEof, IHex(0, 0x50, {5})}),
                     "a.hex"));
    ASSERT_EQ(img.SlotCount(), 4);
    const uint8_t pages[] = {1, 1, 3, 0};
    const uint16_t lows[] = {0x10, 0x20, 0x30, 0x40};
    const uint16_t highs[] = {0x10, 0x20, 0x30, 0x50};  // reading goes on after the end record
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(img.SlotPage(s), pages[s]);
        EXPECT_EQ(img.SlotLow(s), lows[s]);
        EXPECT_EQ(img.SlotHigh(s), highs[s]);
    }
    EXPECT_EQ(img.LowestLinear(), 0x40u);
    EXPECT_EQ(img.HighestLinear(), 0x30030u);
}

TEST(HexData, LinearPagesAboveFFKeepTheirLow8BitsAsPage) {
    HexData img;
    ASSERT_TRUE(img.ReadText(File({Ext(0x0801), IHex(0, 0x4000, {1, 2})}), "a.hex"));
    EXPECT_EQ(img.Page0(), 0x01);
    EXPECT_EQ(img.LowestLinear(), 0x08014000u);
    EXPECT_EQ(img.HighestLinear(), 0x08014001u);
}

TEST(HexData, RefusesTheWholeFileForOneBadLine) {
    std::string badSum = IHex(0, 0x200, {5});
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    std::string badDigit = IHex(0, 0x200, {5, 6});
    badDigit[3] = 'x';
    // The data line before them already holds slot 0, so the 16th of these asks for a 17th slot.
    std::vector<std::string> sixteen;
    for (int p = 0; p < 16; ++p) sixteen.push_back(Ext(static_cast<uint16_t>(p)));
    struct Case {
        std::vector<std::string> lines;
        size_t line;
        std::string why;
    } cases[] = {
        {{badSum}, 3, "bad checksum"},
        {{badDigit}, 3, "bad hexadecimal digit"},
        {{"0300300002337A1E"}, 3, "not an Intel HEX record"},
        {{":0000"}, 3, "record too short"},
        {{IHex(0, 0x200, {5, 6}) + "0"}, 3, "length does not match"},
        {{IHex(0, 0xFFFF, {1, 2})}, 3, "past the end of its 64 KiB page"},
        {{IHex(6, 0, {})}, 3, "unknown record type"},
        {{IHex(1, 0, {0})}, 3, "bad end-of-file record"},
        {{IHex(4, 0, {0})}, 3, "bad extended linear address record"},
        {{IHex(2, 0, {0, 0, 0})}, 3, "bad extended segment address record"},
        {{IHex(5, 0, {0, 0})}, 3, "bad start address record"},
        {{Seg(0x0800)}, 3, "not on a 64 KiB page boundary"},
        {sixteen, 18, "more than 16 pages"},
        {{":" + std::string(1100, '0')}, 3, "line too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testutil::TempDir dir;
        const std::string path = dir.File("bad.hex");
        std::vector<std::string> lines{IHex(0, 0x100, {1, 2}), ""};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        lines.push_back(kEof);
        testutil::WriteFile(path, Lines(lines));
        HexData img(path);
        EXPECT_TRUE(img.Error());
        EXPECT_EQ(img.ErrorText().rfind(path + ": line " + std::to_string(c.line) + ": ", 0), 0u)
            << img.ErrorText();
        EXPECT_NE(img.ErrorText().find(c.why), std::string::npos) << img.ErrorText();
        EXPECT_EQ(img.SlotCount(), 0);
        EXPECT_EQ(img.SlotBytes(0)[0x100], 0xFF);
        EXPECT_EQ(img.HighestLinear(), 0u);
        EXPECT_EQ(Records(img, 64).size(), 0u);
    }
}

// Blanks before a record, blank lines and a DOS end-of-file mark (Ctrl-Z) after the last line, alone
// or on it, as makers' tools write them: the same whole image as the plain file.
TEST(HexData, ReadsBlanksAndCtrlZIntoTheSameImage) {
    const std::string d1 = IHex(0, 0x0000, {1, 2, 3}), ext = Ext(1), d2 = IHex(0, 0xFFFE, {0x5A, 0xA5});
    const std::string plain = File({d1, ext, d2});
    const std::string cases[] = {
        plain + "\x1A",
        plain + "\r\n\x1A\x1A\r\n",
        plain.substr(0, plain.size() - 1) + "\x1A",
        "\r\n  " + d1 + "\r\n\r\n\t" + ext + "\n  \n" + d2 + "\n \t" + kEof + "\n\n",
    };
    HexData want;
    ASSERT_TRUE(want.ReadText(plain, "a.hex")) << want.ErrorText();
    for (const std::string& text : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        testutil::TempDir dir;
        testutil::WriteFile(dir.File("m.hex"), text);
        HexData img(dir.File("m.hex"));
        ASSERT_FALSE(img.Error()) << img.ErrorText();
        EXPECT_EQ(img.SlotCount(), 2);
        EXPECT_EQ(img.LowestLinear(), 0u);
        EXPECT_EQ(img.HighestLinear(), 0x1FFFFu);
        const auto got = img.LinearBytes(), expect = want.LinearBytes();
        ASSERT_EQ(got.size(), 0x20000u);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expect.begin()));
        EXPECT_EQ(got[0x1FFFF], 0xA5);
    }
    // A Ctrl-Z in the middle of the text is not an end mark: the line it stands on is refused.
    HexData img;
    EXPECT_FALSE(img.ReadText(d1 + "\n\x1A" + d2 + "\n" + kEof + "\n", "a.hex"));
    EXPECT_EQ(img.ErrorText(), "a.hex: line 2: not an Intel HEX record");
}

TEST(HexData, MissingFileSetsTheErrorFlag) {
    testutil::TempDir dir;
    HexData img(dir.File("none.hex"));
    EXPECT_TRUE(img.Error());
    EXPECT_NE(img.ErrorText().find("none.hex: cannot open"), std::string::npos);
}

TEST(HexData, RecordsAreAlignedSkipBlankPairsAndFollowTheSlots) {
    platform::SetTraceEnabled(true);
    std::string trace;
    platform::SetTraceSink(&trace);
    HexData img;
    ASSERT_TRUE(img.ReadText(
        File({Ext(2), IHex(0, 0xFFF0, Fill(16, 0x22)), Ext(3), IHex(0, 0x0000, Fill(0x40, 0x33)),
              IHex(0, 0x0040, Fill(0x40, 0x33)), IHex(0, 0x0080, {1, 0xFF, 0xFF, 4}), IHex(0, 0x0204, {5})}),
        "a.hex"));
    EXPECT_EQ(Records(img, 64),
              (std::vector<Rec>{
                  {2, 0xFFC0, 64}, {3, 0x0000, 64}, {3, 0x0040, 64}, {3, 0x0080, 64}, {3, 0x0200, 5}}));
    EXPECT_EQ(trace, "InitDownload recLen = 64\n");
    platform::SetTraceSink(nullptr);
    platform::SetTraceEnabled(false);
    EXPECT_EQ(img.CountRecords(64), 1u + (0x204 + 63) / 64);
    EXPECT_EQ(Records(img, 256), (std::vector<Rec>{{2, 0xFF00, 256}, {3, 0x0000, 256}, {3, 0x0200, 5}}));
    EXPECT_EQ(img.CountRecords(256), 1u + 3u);
}

TEST(HexData, EmptySlotsYieldNoBlankRecords) {
    HexData img;
    ASSERT_TRUE(img.ReadText(File({Ext(1), Ext(2), IHex(0, 0x10, {7}), Ext(5), Ext(6), IHex(0, 0x20, {8})}),
                             "a.hex"));
    EXPECT_EQ(img.SlotCount(), 4);
    EXPECT_EQ(Records(img, 64), (std::vector<Rec>{{2, 0x00, 64}, {6, 0x00, 0x21}}));
}

namespace {

// Page 1 holds 0x100 bytes of code and, at 0x0FE0, a header covering 0x10000..0x100DF.
std::vector<std::string> HeaderImage(uint16_t mark, uint16_t check, uint32_t start = 0x10000,
                                     uint16_t highest = 0x0FFF) {
    std::vector<std::string> lines{Ext(1)};
    for (uint16_t a = 0; a < 0x100; a += 16) {
        Bytes b;
        for (int i = 0; i < 16; ++i) b.push_back(static_cast<uint8_t>(a * 7 + i * 13));
        lines.push_back(IHex(0, a, b));
    }
    Bytes h{'A', 'P', 'P', 0};
    h.resize(16, 0xFF);
    Bytes tail{2,
               7,
               uint8_t(start),
               uint8_t(start >> 8),
               uint8_t(start >> 16),
               uint8_t(start >> 24),
               0x42,
               0x00,
               0x01,
               0x00,
               0xFF,
               0xFF,
               uint8_t(check),
               uint8_t(check >> 8),
               uint8_t(mark),
               uint8_t(mark >> 8)};
    h.insert(h.end(), tail.begin(), tail.end());
    const uint16_t at = static_cast<uint16_t>(highest - 31);
    lines.push_back(IHex(0, at, Bytes(h.begin(), h.begin() + 16)));
    lines.push_back(IHex(0, static_cast<uint16_t>(at + 16), Bytes(h.begin() + 16, h.end())));
    return lines;
}

}  // namespace

TEST(HexData, FixHeaderCompletesTheChecksum) {
    HexData img;
    ASSERT_TRUE(img.ReadText(File(HeaderImage(0x0621, 0x1234)), "a.hex"));
    ASSERT_EQ(img.FixHeader(), 0);
    const uint8_t* page = img.SlotBytes(0);
    const uint8_t* h = page + 0x0FE0;
    EXPECT_EQ(h[22], 0xDF);  // end address 0x000100DF
    uint16_t sum = 0;
    for (uint32_t a = 0; a <= 0xDF; a += 2) sum = static_cast<uint16_t>(sum + (page[a] | page[a + 1] << 8));
    sum = static_cast<uint16_t>(sum + (h[28] | h[29] << 8));
    EXPECT_EQ(sum, 1);
    EXPECT_EQ(h[16], 2);
    EXPECT_EQ(h[30], 0x21);
    EXPECT_EQ(h[31], 0x06);
}

// The checksummed area runs from an odd address in one 64 KiB page into the next, so one word
// straddles the two pages' slots; the words of the area and the checksum add up to 1.
TEST(HexData, FixHeaderSumsAnAreaAcrossTwoPages) {
    Bytes low(0x100), high(0x1000);
    for (size_t i = 0; i < low.size(); ++i) low[i] = static_cast<uint8_t>(i * 31 + 7);
    for (size_t i = 0; i < high.size(); ++i) high[i] = static_cast<uint8_t>(i * 17 + 3);
    LongHeader(high, 0xFE0, "APP", 2, 7, 0xFF01);  // area 0xFF01 .. end, end's low byte forced to DF
    high[0xFE0 + 22] = 0x00;
    high[0xFE0 + 23] = 0x01;  // end 0x00010100 -> 0x000101DF
    std::vector<std::string> lines;
    for (size_t i = 0; i < low.size(); i += 32)
        lines.push_back(
            IHex(0, static_cast<uint16_t>(0xFF00 + i), Bytes(low.begin() + i, low.begin() + i + 32)));
    lines.push_back(Ext(1));
    for (size_t i = 0; i < high.size(); i += 32)
        lines.push_back(IHex(0, static_cast<uint16_t>(i), Bytes(high.begin() + i, high.begin() + i + 32)));
    HexData img;
    ASSERT_TRUE(img.ReadText(File(lines), "a.hex")) << img.ErrorText();
    ASSERT_EQ(img.FixHeader(), 0);
    const std::vector<uint8_t> b = img.LinearBytes();  // from 0xFF00
    ASSERT_EQ(b.size(), 0x1100u);
    uint16_t sum = 0;
    for (uint32_t a = 0xFF01; a <= 0x101DF; a += 2)
        sum = static_cast<uint16_t>(sum + (b[a - 0xFF00] | b[a + 1 - 0xFF00] << 8));
    const uint8_t* h = b.data() + 0x10FE0 - 0xFF00;
    EXPECT_EQ(h[22], 0xDF);
    EXPECT_EQ(static_cast<uint16_t>(sum + (h[28] | h[29] << 8)), 1);
    // Everything but the end address and the checksum is as the file has it.
    EXPECT_TRUE(std::equal(low.begin(), low.end(), b.begin()));
    EXPECT_TRUE(std::equal(high.begin(), high.begin() + 0xFE0 + 22, b.begin() + 0x100));
    EXPECT_TRUE(
        std::equal(high.begin() + 0xFE0 + 23, high.begin() + 0xFE0 + 28, b.begin() + 0x100 + 0xFE0 + 23));
    EXPECT_TRUE(std::equal(high.begin() + 0xFE0 + 30, high.end(), b.begin() + 0x100 + 0xFE0 + 30));
}

TEST(HexData, FixHeaderLeavesTheImageAloneWhenItCannotComplete) {
    struct Case {
        std::vector<std::string> lines;
        int result;
    } cases[] = {
        {HeaderImage(0x0621, 0x1234, 0x10000, 0x0FFE), -1},
        {HeaderImage(0x2106, 0x1234), -2},
        {HeaderImage(0x0621, 0x0000), -3},
        {HeaderImage(0x0621, 0x1234, 0x0F000), -4},  // area starts below the image
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        HexData img;
        ASSERT_TRUE(img.ReadText(File(c.lines), "a.hex"));
        std::vector<uint8_t> before(img.SlotBytes(0), img.SlotBytes(0) + HexData::kPageSize);
        EXPECT_EQ(img.FixHeader(), c.result);
        EXPECT_EQ(std::memcmp(before.data(), img.SlotBytes(0), before.size()), 0);
    }
}

// A file that is not whole is refused, not programmed in part: a download cut short loses its end
// record, and an empty file holds nothing to program.
TEST(HexData, RefusesAnInputThatIsNotAWholeImage) {
    struct Case {
        std::string text, why;
    } cases[] = {
        {"", "a.hex: no data records"},
        {Lines({kEof}), "a.hex: no data records"},
        {Lines({Ext(1), kEof}), "a.hex: no data records"},
        {Lines({Ext(1), IHex(0, 0x10, {7})}), "a.hex: no end-of-file record: the file is not complete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        HexData img;
        EXPECT_FALSE(img.ReadText(c.text, "a.hex"));
        EXPECT_TRUE(img.Error());
        EXPECT_EQ(img.ErrorText(), c.why);
        EXPECT_EQ(img.SlotCount(), 0);
        EXPECT_EQ(img.SlotBytes(0)[0x10], 0xFF);
    }
    // The end record may come anywhere; data after it still counts.
    HexData img;
    EXPECT_TRUE(img.ReadText(Lines({kEof, IHex(0, 0x10, {7})}), "a.hex")) << img.ErrorText();
}

// One image object read again (the updater reads each component file into the same one): nothing
// of an earlier file, refused or not, shows through the blank fill of the next.
TEST(HexData, ReadingAgainStartsFromABlankImage) {
    HexData img;
    ASSERT_TRUE(img.ReadText(File({IHex(0, 0x20, {0x11, 0x22})}), "a.hex"));
    std::string bad = IHex(0, 0x40, {0x33});
    bad.back() = bad.back() == '0' ? '1' : '0';
    EXPECT_FALSE(img.ReadText(File({IHex(0, 0x30, {0x44}), bad}), "b.hex"));
    ASSERT_TRUE(img.ReadText(File({IHex(0, 0x10, {0}), IHex(0, 0x50, {0})}), "c.hex"));
    const std::vector<uint8_t> bytes = img.LinearBytes();
    ASSERT_EQ(bytes.size(), 0x41u);
    for (size_t i = 1; i < 0x40; ++i) ASSERT_EQ(bytes[i], 0xFF) << "at 0x" << std::hex << 0x10 + i;
    EXPECT_EQ(bytes.front(), 0);
    EXPECT_EQ(bytes.back(), 0);
    for (size_t i = 0; i < HexData::kPageSize; ++i) {
        if (i != 0x10 && i != 0x50) {
            ASSERT_EQ(img.SlotBytes(0)[i], 0xFF) << "at 0x" << std::hex << i;
        }
    }
}
