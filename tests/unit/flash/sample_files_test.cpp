// The sample component files under tests/data/flash, as the update run would load them.
#include <gtest/gtest.h>

#include "updater/flash/hex_data.h"
#include "updater/flash/mot_data.h"

// The module image spans 0x100 to 0x15F in six records. Once its end is widened to 0x1FFF, the
// header goes to (0x1FFF & 0xFE00) | 0x1A0 = 0x1FA0. The erased range at 0x120 is not handed out,
// which gives 7 records of at most 16 bytes.
TEST(SampleFiles, ModuleImageGetsAHeaderAndSkipsItsErasedGap) {
    flash::MotData img(LUMA_TEST_DATA "/flash/module.s19");
    ASSERT_FALSE(img.Error()) << img.ErrorText();
    EXPECT_EQ(img.AdrFirst(), 0x100u);
    EXPECT_EQ(img.AdrLast(), 0x15Fu);
    EXPECT_EQ(img.RecordCount(), 6u);
    img.SetAdrLast(0x1FFF);  // the end of the component's flash area
    ASSERT_TRUE(img.AddChecksum((img.AdrLast() & 0xFE00) | 0x1A0));
    EXPECT_EQ(img.InitDownload(16), 7u);
    std::vector<std::pair<uint32_t, uint16_t>> recs;
    while (auto r = img.NextRecord()) recs.emplace_back(r->address, r->length);
    const std::vector<std::pair<uint32_t, uint16_t>> expect{
        {0x100, 16}, {0x110, 16}, {0x130, 16}, {0x140, 16}, {0x150, 16}, {0x1FA0, 7}, {0x1FB0, 16}};
    EXPECT_EQ(recs, expect);
}

// FixHeader completes page 0 so that the little-endian 16-bit words at 0 to 0x1DF, plus the word
// at 0xFFC, add up to 1 modulo 0x10000. Records of 256 bytes over the 0xFFF-byte page count as
// (0xFFF + 255) / 256 = 16.
TEST(SampleFiles, ApplicationImageHeaderIsCompleted) {
    flash::HexData img(LUMA_TEST_DATA "/flash/app.hex");
    ASSERT_FALSE(img.Error()) << img.ErrorText();
    EXPECT_EQ(img.SlotCount(), 1);
    EXPECT_EQ(img.Page0(), 1);
    EXPECT_EQ(img.HighestLinear(), 0x10FFFu);
    ASSERT_EQ(img.FixHeader(), 0);
    const uint8_t* page = img.SlotBytes(0);
    uint16_t sum = 0;
    for (uint32_t a = 0; a <= 0x1DF; a += 2) sum = static_cast<uint16_t>(sum + (page[a] | page[a + 1] << 8));
    EXPECT_EQ(static_cast<uint16_t>(sum + (page[0xFFC] | page[0xFFD] << 8)), 1);
    EXPECT_EQ(img.CountRecords(256), (0xFFFu + 255) / 256);
}
