// The content hash against the published test vectors, fed whole and in uneven pieces.
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each vector is checked twice, once hashed in a single call and once fed through Update in
// pieces.
TEST(Sha256, PublishedVectors) {
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "pqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::Sha256Hex(c.message), c.digest) << c.message.size() << " bytes";
        // Pieces that cross the 64-byte blocks at every offset.
        platform::Sha256 h;
        // For the empty message the loop never runs, so HexDigest must give the right digest with
        // no Update call at all.
        size_t at = 0, step = 1;
        while (at < c.message.size()) {
            size_t n = std::min(step, c.message.size() - at);
            h.Update(c.message.data() + at, n);
            at += n;
            // The sizes run 1, 4, 13, 40, 24, 73, 26 and so on, always from 1 to 97. Pieces
            // therefore begin and end at changing offsets within the 64-byte blocks.
            step = step * 3 % 97 + 1;
        }
        EXPECT_EQ(h.HexDigest(), c.digest) << c.message.size() << " bytes in pieces";
    }
}

}  // namespace
