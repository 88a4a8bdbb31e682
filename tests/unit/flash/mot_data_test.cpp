/*
 * Tests MotData, which reads S-record text from a path or from ReadText into a 64 KiB image of
 * 0xFF bytes and tracks AdrFirst, AdrLast and a count of data records. Each test builds lines with
 * SRec and Lines, reads them, then checks image bytes, error text or captured trace output. After
 * a read, InitDownload takes a record length and NextRecord hands out records until it yields
 * nothing. AddChecksum writes a 32-byte identification block and may raise AdrLast to cover it. A
 * refused file leaves the image blank, with AdrFirst 0xFFFF and AdrLast 0.
 */
#include "updater/flash/mot_data.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/trace.h"
#include "test_util.h"
#include "unit/flash/records.h"

using namespace flashtest;
using flash::MotData;

namespace {

// Turns tracing on and points the sink at text for the object's lifetime; the destructor detaches
// the sink first, so later trace output never writes into a destroyed string.
struct TraceCapture {
    std::string text;
    TraceCapture() {
        platform::SetTraceEnabled(true);
        platform::SetTraceSink(&text);
    }
    ~TraceCapture() {
        platform::SetTraceSink(nullptr);
        platform::SetTraceEnabled(false);
    }
};

// A whole file: the lines and the termination record.
std::string File(std::vector<std::string> lines) {
    // Without this S9 trailer the reader refuses the file as cut short, so every test that uses
    // File gets a whole file.
    lines.push_back(SRec('9', 0, {}));
    return Lines(lines);
}

// The defaulted == lets whole record sequences be compared in one EXPECT_EQ.
struct Rec {
    uint32_t address;
    uint16_t length;
    bool operator==(const Rec&) const = default;
};

// Reads records from wherever iteration stands; every caller here calls InitDownload first.
std::vector<Rec> Records(MotData& img) {
    std::vector<Rec> out;
    while (auto r = img.NextRecord()) out.push_back({r->address, r->length});
    return out;
}

}  // namespace

// A file that is not whole is refused, not programmed in part: a data record damaged into a count
// record would drop its bytes, a download cut short loses its trailer, an empty file holds nothing.
TEST(MotData, RefusesAnInputThatIsNotAWholeImage) {
    const std::string d1 = SRec('1', 0x0100, {1, 2, 3, 4}), d2 = SRec('1', 0x0110, {5, 6});
    // As an S5 the 16-bit address field 0x0110 becomes the count, 272, checked against the one
    // record (d1) read so far.
    std::string d2AsCount = d2;
    d2AsCount[1] = '5';  // one bit: '1' is 0x31, '5' is 0x35; the line checksum stays right
    struct Case {
        std::string text, why;
    } cases[] = {
        {"", "a.s19: no data records"},
        {Lines({SRec('0', 0, {'h', 'd', 'r'}), SRec('9', 0, {})}), "a.s19: no data records"},
        {Lines({SRec('1', 0x0120, {}), SRec('9', 0, {})}), "a.s19: no data records"},
        {Lines({d1, d2}),
         "a.s19: no termination record (S7, S8 or S9) and no record count (S5, S6): the file is not "
         "complete"},
        {Lines({d1, d2AsCount, SRec('9', 0, {})}),
         "a.s19: line 2: record count 272 does not match the 1 data records read"},
        {Lines({d1, d2, SRec('5', 3, {}), SRec('9', 0, {})}),
         "a.s19: line 3: record count 3 does not match the 2 data records read"},
        {Lines({d1, d2, SRec('6', 1, {}), SRec('9', 0, {})}),
         "a.s19: line 3: record count 1 does not match the 2 data records read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MotData img;
        EXPECT_FALSE(img.ReadText(c.text, "a.s19"));
        EXPECT_TRUE(img.Error());
        EXPECT_EQ(img.ErrorText().substr(0, c.why.size()), c.why);
        // These are the reader's blank-state values: AdrFirst starts high and AdrLast low, so the
        // first data record lowers one and raises the other.
        EXPECT_EQ(img.AdrFirst(), 0xFFFFu);
        EXPECT_EQ(img.AdrLast(), 0u);
        EXPECT_EQ(img.RecordCount(), 0u);
        EXPECT_EQ(img.Image()[0x100], 0xFF);
    }
    // Matching counts (an empty data record counts too) and any of the three trailers load.
    for (char trailer : {'7', '8', '9'}) {
        // The S5 value 3 counts d1, the empty S1 and d2, yet RecordCount reports 2, so an empty
        // record counts toward S5 but not toward RecordCount.
        MotData img;
        EXPECT_TRUE(img.ReadText(
            Lines({d1, SRec('1', 0x0120, {}), d2, SRec('5', 3, {}), SRec(trailer, 0, {})}), "a.s19"))
            << img.ErrorText();
        EXPECT_EQ(img.RecordCount(), 2u);
    }
}

// The S2 address 0x010080 is placed at 0x0080, its low 16 bits, which pulls AdrFirst below the
// first S1's 0x0100.
TEST(MotData, LoadsS1AndLow16BitsOfS2WithTraceLines) {
    TraceCapture trace;
    MotData img;
    ASSERT_TRUE(img.ReadText(SRec('1', 0x0100, {1, 2, 3, 4}) + "\n" + SRec('2', 0x010080, {9, 8}) + "\n" +
                                 SRec('1', 0x0200, {7}) + "\n" + SRec('8', 0x010080, {}) + "\n",
                             "a.s19"));
    EXPECT_EQ(img.AdrFirst(), 0x80u);
    EXPECT_EQ(img.AdrLast(), 0x200u);
    EXPECT_EQ(img.RecordCount(), 3u);
    EXPECT_EQ(img.Image()[0x80], 9);
    EXPECT_EQ(img.Image()[0x103], 4);
    EXPECT_EQ(img.Image()[0x104], 0xFF);
    // One line at the start of a read, then one each time a record lowers adrFirst: 0x0100 below
    // 0xFFFF, then 0x0080 below 0x0100; 0x0200 adds none.
    EXPECT_EQ(trace.text, "MotData Read, adrFirst = FFFF\nadrfirst > address\nadrfirst > address\n");
}

// 0x010010 and 0x020010 both land at 0x0010: the later record overwrites 0x10 and 0x11, and 0x12
// keeps the 3 of the first.
TEST(MotData, S2RecordsDifferingAboveBit15LandOnTheSameBytes) {
    MotData img;
    ASSERT_TRUE(img.ReadText(File({SRec('2', 0x010010, {1, 2, 3}), SRec('2', 0x020010, {5, 6})}), "a.s19"));
    EXPECT_EQ(img.Image()[0x10], 5);
    EXPECT_EQ(img.Image()[0x11], 6);
    EXPECT_EQ(img.Image()[0x12], 3);
    EXPECT_EQ(img.RecordCount(), 2u);
}

TEST(MotData, ReadsFilesWithCrLfBlankLinesAndNoFinalLineEnd) {
    testutil::TempDir dir;
    const std::string path = dir.File("c.s19");
    // CRLF endings, an empty line, trailing spaces and no line end after the S9 must all be
    // accepted.
    testutil::WriteFile(path, SRec('1', 0x10, {1}) + "\r\n\r\n" + SRec('1', 0x20, {2}) + "  \r\n" +
                                  SRec('1', 0x30, {3}) + "\n" + SRec('9', 0, {}));
    MotData img(path);
    ASSERT_FALSE(img.Error()) << img.ErrorText();
    EXPECT_EQ(img.RecordCount(), 3u);
    EXPECT_EQ(img.AdrLast(), 0x30u);
    EXPECT_EQ(img.Image()[0x30], 3);
}

// What makers' tools write beside plain S1 lines: blanks before a record, blank lines, S3 records
// (32-bit addresses, placed by their low 16 bits as S2 is), and a DOS end-of-file mark (Ctrl-Z)
// after the last line, alone or on it. Each file loads into the same whole image as the plain one.
TEST(MotData, ReadsBlanksCtrlZAndS3RecordsIntoTheSameImage) {
    const Bytes a{1, 2, 3, 4}, b{0xFF, 0xEE}, c{0x5A};
    const std::string plain = Lines({SRec('0', 0, {'h'}), SRec('1', 0x0100, a), SRec('1', 0x0FFE, b),
                                     SRec('1', 0xFFFF, c), SRec('9', 0, {})});
    // 0x00010FFE and 0x8000FFFF land at 0x0FFE and 0xFFFF by their low 16 bits, matching the plain
    // S1 file; S5 and S7 close it.
    const std::string s3 = Lines({SRec('3', 0x00000100, a), SRec('3', 0x00010FFE, b),
                                  SRec('3', 0x8000FFFF, c), SRec('5', 3, {}), SRec('7', 0x00000100, {})});
    const std::string cases[] = {
        plain + "\x1A",
        plain + "\x1A\x1A\r\n",
        plain.substr(0, plain.size() - 1) + "\x1A",
        plain.substr(0, plain.size() - 1) + "\r\n\x1A",
        "\n\r\n  " + SRec('1', 0x0100, a) + "\n\t" + SRec('1', 0x0FFE, b) + "\n \n\n" + SRec('1', 0xFFFF, c) +
            "\n \t" + SRec('9', 0, {}) + "\n\n",
        s3,
        " " + s3 + "\x1A",
    };
    MotData want;
    ASSERT_TRUE(want.ReadText(plain, "a.s19")) << want.ErrorText();
    for (const std::string& text : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        testutil::TempDir dir;
        testutil::WriteFile(dir.File("m.s19"), text);
        MotData img(dir.File("m.s19"));
        ASSERT_FALSE(img.Error()) << img.ErrorText();
        EXPECT_EQ(img.AdrFirst(), 0x0100u);
        EXPECT_EQ(img.AdrLast(), 0xFFFFu);
        EXPECT_EQ(img.RecordCount(), 3u);
        // The whole image is compared byte for byte, not only the written bytes, so a stray write
        // anywhere would fail.
        EXPECT_TRUE(std::equal(img.Image(), img.Image() + MotData::kImageSize, want.Image()));
        EXPECT_EQ(img.Image()[0x0FFF], 0xEE);
        EXPECT_EQ(img.Image()[0xFFFF], 0x5A);
    }
}

TEST(MotData, RefusesTheWholeFileForOneBadLine) {
    const std::string good = SRec('1', 0x0100, {1, 2, 3, 4});
    std::string badSum = SRec('1', 0x0200, {5});
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    std::string badDigit = SRec('1', 0x0200, {5, 6});
    // Index 8 is the first data digit: S, type, two count digits and four address digits come
    // before it.
    badDigit[8] = 'G';
    struct Case {
        std::string line, why;
    } cases[] = {
        {badSum, "bad checksum"},
        {badDigit, "bad hexadecimal digit"},
        {SRec('1', 0x0200, {5, 6}).substr(0, 12), "length does not match"},
        {SRec('1', 0x0200, {5, 6}) + "00", "length does not match"},
        {"hello", "not an S-record"},
        {"S1", "record too short"},
        {"S4030000FC", "unknown record type"},
        {"S1020000", "byte count too small"},
        {SRec('3', 0x0001FFFE, {1, 2, 3}), "past the end of the 64 KiB image"},
        {SRec('1', 0x0200, {5}) + "\x1A" + SRec('1', 0x0300, {6}), "length does not match"},
        {SRec('1', 0xFFFE, {1, 2, 3}), "past the end of the 64 KiB image"},
        {SRec('2', 0x03FFFF, {1, 2}), "past the end of the 64 KiB image"},
        {"S1" + std::string(2000, '0'), "line too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        testutil::TempDir dir;
        const std::string path = dir.File("bad.s19");
        testutil::WriteFile(path, Lines({good, SRec('0', 0, {}), c.line, good}));
        MotData img(path);
        EXPECT_TRUE(img.Error());
        EXPECT_EQ(img.ErrorText().rfind(path + ": line 3: ", 0), 0u) << img.ErrorText();
        EXPECT_NE(img.ErrorText().find(c.why), std::string::npos) << img.ErrorText();
        // Nothing of the good lines is kept.
        EXPECT_EQ(img.Image()[0x100], 0xFF);
        EXPECT_EQ(img.AdrLast(), 0u);
        EXPECT_EQ(img.RecordCount(), 0u);
        // A refused read gives nothing to download, so InitDownload reports zero records.
        EXPECT_EQ(img.InitDownload(16), 0u);
    }
}

TEST(MotData, MissingFileSetsTheErrorFlag) {
    testutil::TempDir dir;
    MotData img(dir.File("none.s19"));
    EXPECT_TRUE(img.Error());
    EXPECT_NE(img.ErrorText().find("none.s19: cannot open"), std::string::npos) << img.ErrorText();
}

// 0x100..0x10F are all 0xFF; the mixed record ends in four 0xFF; 0x120..0x124 are never written.
TEST(MotData, RecordsSkipBlankRangesAndDropTrailingBlanks) {
    TraceCapture trace;
    MotData img;
    Bytes mixed{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(img.ReadText(File({SRec('1', 0x100, Fill(16, 0xFF)), SRec('1', 0x110, mixed),
                                   SRec('1', 0x125, {0xAA, 0xBB, 0xFF, 0xCC})}),
                             "a.s19"));
    EXPECT_EQ(img.AdrFirst(), 0x100u);
    EXPECT_EQ(img.AdrLast(), 0x128u);
    trace.text.clear();
    // The returned count, 2, matches the records the walk below yields.
    EXPECT_EQ(img.InitDownload(16), 2u);
    // The all-blank range yields nothing, the trailing blanks are cut, blanks inside stay, and the
    // next record starts where data resumes rather than on a multiple of 16.
    EXPECT_EQ(Records(img), (std::vector<Rec>{{0x110, 12}, {0x125, 4}}));
    // The second line marks the walk passing AdrLast 0x128.
    EXPECT_EQ(trace.text, "InitDownload\nAdrNExt > AdrLast\n");
}

// The data runs to 0x27, but SetAdrLast(0x1F) stops the walk after exactly two 16-byte records.
TEST(MotData, IterationStopsAtAdrLastSetByTheCaller) {
    MotData img;
    ASSERT_TRUE(img.ReadText(File({SRec('1', 0x0000, Fill(40, 0x11))}), "a.s19"));
    img.SetAdrLast(0x1F);
    EXPECT_EQ(img.InitDownload(16), 2u);
    EXPECT_EQ(Records(img), (std::vector<Rec>{{0x00, 16}, {0x10, 16}}));
    // An end past the image is kept inside it.
    img.SetAdrLast(0x2FFFF);
    img.InitDownload(32);
    // With the end held at 0xFFFF, everything after 0x27 is blank, so the last record is cut to 8
    // bytes.
    EXPECT_EQ(Records(img), (std::vector<Rec>{{0x00, 32}, {0x20, 8}}));
}

// Data starts at odd 0x0101, so AdrFirst is rounded down to 0x0100; the block at 0x01A0 ends at
// 0x01BF, which becomes AdrLast.
TEST(MotData, AddChecksumWritesANewBlock) {
    TraceCapture trace;
    MotData img;
    ASSERT_TRUE(img.ReadText(File({SRec('1', 0x0101, {1, 2, 3})}), "a.s19"));
    trace.text.clear();
    ASSERT_TRUE(img.AddChecksum(0x1A0));
    EXPECT_EQ(trace.text, "MotData:AddChecksum\nadrFirst &= fffE\n");
    EXPECT_EQ(img.AdrFirst(), 0x100u);
    EXPECT_EQ(img.AdrLast(), 0x1BFu);
    const uint8_t* h = img.Image() + 0x1A0;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h)), "NoName");
    // Major 1, minor 0, start 0x0100 and end 0x01BF high byte first, six 0xFF, two zero bytes,
    // then the mark 06 21.
    const Bytes expect{1, 0, 0x01, 0x00, 0x01, 0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x06, 0x21};
    EXPECT_EQ(Bytes(h + 16, h + 32), expect);
    // The header is programmed with the rest of the image.
    img.InitDownload(16);
    // 0x100 to 0x103 holds the blank byte at 0x100 and the three data bytes; "NoName" plus its
    // zero is 7 bytes, the blanks after it dropped; 0x1B0 to 0x1BF is the block's second half.
    EXPECT_EQ(Records(img), (std::vector<Rec>{{0x100, 4}, {0x1A0, 7}, {0x1B0, 16}}));
}

// The name, major 3 and minor 4 survive; the addresses become 0x0100 and 0x0501, the two bytes at
// 28..29 become zero and the mark is rewritten as 06 21.
TEST(MotData, AddChecksumKeepsANamedBlockButRewritesItsAddresses) {
    Bytes block = {'K', 'V', '9', 0};
    block.resize(16, 0xFF);
    Bytes tail = {3, 4, 0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xAB, 0xCD, 0x21, 0x06};
    block.insert(block.end(), tail.begin(), tail.end());
    for (uint16_t pos : {0x0400, 0x0100}) {  // above AdrLast, and inside the image
        SCOPED_TRACE(pos);
        MotData img;
        ASSERT_TRUE(img.ReadText(File({SRec('1', 0x0100, Bytes(block.begin(), block.begin() + 16)),
                                       SRec('1', 0x0110, Bytes(block.begin() + 16, block.end())),
                                       SRec('1', 0x0400, block), SRec('1', 0x0501, {0x42})}),
                                 "a.s19"));
        ASSERT_TRUE(img.AddChecksum(pos));
        EXPECT_EQ(img.AdrLast(), 0x501u);
        const uint8_t* h = img.Image() + pos;
        EXPECT_EQ(Bytes(h, h + 18), Bytes(block.begin(), block.begin() + 18));
        const Bytes expect{0x01, 0x00, 0x05, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x06, 0x21};
        EXPECT_EQ(Bytes(h + 18, h + 32), expect);
    }
}

TEST(MotData, AddChecksumRefusesABlockPastTheImage) {
    MotData img;
    ASSERT_TRUE(img.ReadText(File({SRec('1', 0x0100, {1})}), "a.s19"));
    // 0xFFF0 plus 32 bytes runs past 0xFFFF, so the block is refused and neither AdrLast nor the
    // image changes.
    EXPECT_FALSE(img.AddChecksum(0xFFF0));
    EXPECT_EQ(img.AdrLast(), 0x100u);
    EXPECT_EQ(img.Image()[0xFFFF], 0xFF);
    // 0xFFE0 plus 31 is exactly 0xFFFF, the last byte that fits, and AdrLast rises to it.
    EXPECT_TRUE(img.AddChecksum(0xFFE0));
    EXPECT_EQ(img.AdrLast(), 0xFFFFu);
}
