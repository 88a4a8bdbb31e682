/*
 * Checks a file reader that reports the file's size and hands its bytes out through repeated Read
 * calls. Each call fills at most the given buffer, and a running count of bytes handed is kept.
 * Read returns 0 once the file is exhausted. An empty or missing file sets an error whose text
 * contains the file name, and Read then returns 0 at once.
 */
#include "updater/flash/bin_data.h"

#include <gtest/gtest.h>

#include "test_util.h"

using flash::BinData;

TEST(BinData, HandsOutTheFileInChunks) {
    testutil::TempDir dir;
    std::string content;
    // Casting i·31 to char yields every kind of byte value, zero at i = 0 among them, so the round
    // trip fails unless the content is read as raw binary.
    for (int i = 0; i < 600; ++i) content += static_cast<char>(i * 31);
    testutil::WriteFile(dir.File("m.BIN"), content);
    BinData bin(dir.File("m.BIN"));
    ASSERT_FALSE(bin.Error());
    EXPECT_EQ(bin.Size(), 600u);
    uint8_t buf[256];
    std::string back;
    std::vector<size_t> sizes;
    size_t got;
    while ((got = bin.Read(buf, sizeof buf)) > 0) {
        sizes.push_back(got);
        back.append(reinterpret_cast<char*>(buf), got);
    }
    // 600 bytes through a 256-byte buffer come out as 256, 256 and the remaining 88.
    EXPECT_EQ(sizes, (std::vector<size_t>{256, 256, 88}));
    EXPECT_EQ(back, content);
    EXPECT_EQ(bin.Handed(), 600u);
    EXPECT_EQ(bin.Read(buf, sizeof buf), 0u);
}

TEST(BinData, EmptyOrMissingFilesAreErrors) {
    testutil::TempDir dir;
    testutil::WriteFile(dir.File("empty.bin"), "");
    for (const char* name : {"empty.bin", "missing.bin"}) {
        SCOPED_TRACE(name);
        BinData bin(dir.File(name));
        EXPECT_TRUE(bin.Error());
        EXPECT_NE(bin.ErrorText().find(name), std::string::npos);
        uint8_t buf[4];
        EXPECT_EQ(bin.Read(buf, 4), 0u);
    }
}
