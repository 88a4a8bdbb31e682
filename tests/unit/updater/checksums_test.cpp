// SHA-256 against published and independently computed sums, and the checksum list's form.
#include "updater/app/checksums.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

// Adds the whole string in one call; the expected digests show HexDigest gives lower-case hex.
std::string Sum(const std::string& s) {
    updater::Sha256 h;
    h.Add(s.data(), s.size());
    return h.HexDigest();
}

TEST(Sha256Test, PublishedVectors) {
    EXPECT_EQ(Sum(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sum("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sum("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A million bytes span many 64-byte blocks.
    EXPECT_EQ(Sum(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// 55 bytes plus the 0x80 byte and the 8-byte length fill exactly one 64-byte block, while 56 needs
// a second; 119 and 120 do the same at 128. Lengths 63, 64 and 65 straddle a block boundary.
TEST(Sha256Test, LengthsAroundTheBlockAndPaddingEdgesInPieces) {
    // Sums from another implementation of bytes 0, 1, 2, ... (mod 251).
    const struct {
        std::size_t n;
        const char* sum;
    } cases[] = {
        {55, "463eb28e72f82e0a96c0a4cc53690c571281131f672aa229e0d45ae59b598b59"},
        {56, "da2ae4d6b36748f2a318f23e7ab1dfdf45acdc9d049bd80e59de82a60895f562"},
        {63, "29af2686fd53374a36b0846694cc342177e428d1647515f078784d69cdb9e488"},
        {64, "fdeab9acf3710362bd2658cdc9a29e8f9c757fcf9811603a8c447cd1d9151108"},
        {65, "4bfd2c8b6f1eec7a2afeb48b934ee4b2694182027e6d0fc075074f2fabb31781"},
        {119, "da18797ed7c3a777f0847f429724a2d8cd5138e6ed2895c3fa1a6d39d18f7ec6"},
        {120, "f52b23db1fbb6ded89ef42a23ce0c8922c45f25c50b568a93bf1c075420bbb7c"},
    };
    for (const auto& c : cases) {
        std::string bytes;
        for (std::size_t i = 0; i < c.n; ++i) bytes += static_cast<char>(i % 251);
        EXPECT_EQ(Sum(bytes), c.sum) << c.n;
        // The same bytes added in uneven pieces.
        updater::Sha256 h;
        // The pieces grow as 1, 3, 7, 15, …, and min clips the last one. For n = 55: 1 + 3 + 7 +
        // 15 = 26, and the next piece of 31 is cut to 29.
        for (std::size_t at = 0, step = 1; at < c.n; at += step, step = step * 2 + 1)
            h.Add(bytes.data() + at, std::min(step, c.n - at));
        EXPECT_EQ(h.HexDigest(), c.sum) << c.n;
        testutil::TempDir dir;
        testutil::WriteFile(dir.File("f"), bytes);
        EXPECT_EQ(updater::Sha256OfFile(dir.File("f")), c.sum) << c.n;
    }
    // A file that cannot be read gives an empty sum.
    EXPECT_EQ(updater::Sha256OfFile("/nonexistent/f"), "");
}

TEST(ChecksumListTest, TheSumToolsFormsAndWhatIsRefused) {
    const std::string a(64, 'a'), b = "B" + std::string(63, '0');
    updater::ChecksumList l;
    // The file covers both line forms: "sum  name", and "sum *name" with "./" dropped. A name
    // keeps its spaces and '&', CRLF and blank and '#' lines are accepted, and an upper-case sum
    // is stored in lower case.
    ASSERT_TRUE(
        l.Parse("# made by the site\r\n" + a + "  Main Prog&#V205.hex\r\n\r\n" + b + " *./tables.s19\n"))
        << l.Problem();
    EXPECT_EQ(l.Size(), 2u);
    EXPECT_EQ(l.SumOf("Main Prog&#V205.hex"), a);
    EXPECT_EQ(l.SumOf("tables.s19"), "b" + std::string(63, '0'));
    EXPECT_EQ(l.SumOf("absent.hex"), "");
    // The same name twice with one sum is harmless.
    EXPECT_TRUE(l.Parse(a + "  x.hex\n" + a + "  x.hex\n"));

    const struct {
        std::string text;
        const char* problem;
    } bad[] = {
        {a + "  x.hex\n" + a.substr(1) + "  y.hex\n",
         "SHA256SUMS line 2 is not a SHA-256 sum followed by a file name."},
        {a + " x.hex\n", "SHA256SUMS line 1 is not a SHA-256 sum followed by a file name."},
        {a + "  \n", "SHA256SUMS line 1 is not a SHA-256 sum followed by a file name."},
        {"\n\n" + std::string(63, 'a') + "g  x.hex\n",
         "SHA256SUMS line 3 is not a SHA-256 sum followed by a file name."},
        {a + "  x.hex\n" + b + "  x.hex\n", "SHA256SUMS line 2 lists x.hex a second time with another sum."},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(l.Parse(c.text)) << c.text;
        EXPECT_EQ(l.Problem(), c.problem);
        EXPECT_EQ(l.Size(), 0u);
    }
}

}  // namespace
