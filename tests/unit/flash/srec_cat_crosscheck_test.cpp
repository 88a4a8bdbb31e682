// Images written by an independent tool (srec_cat) from a random binary must come back byte for
// byte through our readers' record iteration, with every non-blank byte handed out exactly once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "test_util.h"
#include "updater/flash/hex_data.h"
#include "updater/flash/mot_data.h"

using flash::HexData;
using flash::MotData;

namespace {

// Asks the shell's which for srec_cat and keeps the first output line without its line end. An
// empty result means the tool was not found, and the fixture then skips.
std::string SrecCat() {
    std::string path;
    if (FILE* p = ::popen("which srec_cat 2>/dev/null", "r")) {
        char buf[512];
        if (std::fgets(buf, sizeof buf, p)) path = buf;
        ::pclose(p);
    }
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    return path;
}

// Random bytes with runs of 0xFF in them, as erased gaps in real firmware.
std::string RandomImage(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (size_t i = 0; i < size;) {
        // About one step in eight starts a run of 1 to 300 bytes of 0xFF, cut short at the image's
        // end, so an image holds both short and long blank gaps.
        if (rng() % 8 == 0) {
            size_t run = 1 + rng() % 300;
            for (; run > 0 && i < size; --run) s[i++] = '\xFF';
        } else {
            s[i++] = static_cast<char>(rng());
        }
    }
    return s;
}

// Paths are single-quoted for the shell, and srec_cat places the binary at `offset`. A failed
// ASSERT here leaves only this helper, so the caller still goes on.
void Convert(const std::string& tool, const std::string& bin, uint32_t offset, const std::string& out,
             const std::string& options) {
    const std::string cmd = "'" + tool + "' '" + bin + "' -Binary -offset " + std::to_string(offset) +
                            " -o '" + out + "' " + options;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Checks one record against the binary placed at `base`; marks the bytes it covers.
void CheckRecord(const std::string& bin, uint32_t base, uint32_t linear, const uint8_t* bytes,
                 uint32_t length, std::vector<uint8_t>& covered) {
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t a = linear + i;
        // A record may run past the binary only over bytes of 0xFF. Only bytes inside the binary
        // count toward coverage.
        const uint8_t expect =
            (a >= base && a - base < bin.size()) ? static_cast<uint8_t>(bin[a - base]) : 0xFF;
        ASSERT_EQ(bytes[i], expect) << std::hex << "at 0x" << a;
        if (a >= base && a - base < bin.size()) {
            // A byte inside the binary met a second time means two records overlap.
            ASSERT_EQ(covered[a - base], 0) << std::hex << "handed out twice: 0x" << a;
            covered[a - base] = 1;
        }
    }
}

// Bytes of 0xFF may be left out by the readers as blank, so only the other bytes must have been
// handed out.
void CheckAllCovered(const std::string& bin, uint32_t base, const std::vector<uint8_t>& covered) {
    for (size_t i = 0; i < bin.size(); ++i) {
        if (static_cast<uint8_t>(bin[i]) != 0xFF) {
            ASSERT_TRUE(covered[i]) << std::hex << "missed 0x" << (base + i);
        }
    }
}

// Every test of this fixture is skipped when srec_cat cannot be found. dir_ gives each test its
// own folder for the binary and the converted image.
class SrecCatCrossCheck : public ::testing::Test {
protected:
    void SetUp() override {
        tool_ = SrecCat();
        if (tool_.empty()) GTEST_SKIP() << "srec_cat is not installed";
    }
    std::string tool_;
    testutil::TempDir dir_;
};

}  // namespace

TEST_F(SrecCatCrossCheck, SRecordImagesMatchTheBinary) {
    // The 0xE000-byte image placed at 0x1000 must read back with first address 0x1000 and last
    // address 0x1000 + 0xE000 - 1 = 0xEFFF, whatever address length, line ends or block size
    // srec_cat writes.
    const uint32_t base = 0x1000;
    const std::string bin = RandomImage(0xE000, 7);
    testutil::WriteFile(dir_.File("in.bin"), bin);
    for (const char* options :
         {"-Motorola", "-Motorola -address-length=3 -CRLF", "-Motorola -Output_Block_Size 250"}) {
        SCOPED_TRACE(options);
        Convert(tool_, dir_.File("in.bin"), base, dir_.File("out.s19"), options);
        MotData img(dir_.File("out.s19"));
        ASSERT_FALSE(img.Error()) << img.ErrorText();
        EXPECT_EQ(img.AdrFirst(), base);
        EXPECT_EQ(img.AdrLast(), base + bin.size() - 1);
        for (uint16_t n : {16, 64, 250}) {
            SCOPED_TRACE(n);
            std::vector<uint8_t> covered(bin.size(), 0);
            // InitDownload restarts the iteration, so the same image is walked again for each
            // record size, with a fresh coverage map each time.
            img.InitDownload(n);
            while (auto r = img.NextRecord()) {
                ASSERT_LE(r->length, n);
                CheckRecord(bin, base, r->address, r->bytes, r->length, covered);
            }
            CheckAllCovered(bin, base, covered);
        }
    }
}

TEST_F(SrecCatCrossCheck, IntelHexImagesMatchTheBinary) {
    // The third case fills 0x100000 bytes from address 0, which spans sixteen 64 KiB pages. Each
    // case's random seed is its size.
    struct Case {
        uint32_t base;
        size_t size;
        const char* options;
    } cases[] = {
        {0x10000, 0x38000, "-Intel"},
        {0x10000, 0x38000, "-Intel -address-length=3 -CRLF"},
        {0x00000, 0x100000, "-Intel -Output_Block_Size 32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string bin = RandomImage(c.size, static_cast<unsigned>(c.size));
        testutil::WriteFile(dir_.File("in.bin"), bin);
        Convert(tool_, dir_.File("in.bin"), c.base, dir_.File("out.hex"), c.options);
        HexData img(dir_.File("out.hex"));
        ASSERT_FALSE(img.Error()) << img.ErrorText();
        EXPECT_EQ(img.LowestLinear(), c.base);
        EXPECT_EQ(img.HighestLinear(), c.base + c.size - 1);
        for (uint16_t n : {256, 128, 64}) {
            SCOPED_TRACE(n);
            std::vector<uint8_t> covered(bin.size(), 0);
            img.InitDownload(n);
            while (auto r = img.NextRecord()) {
                ASSERT_LE(r->length, n);
                // Intel HEX records must also start on a multiple of the record size within their
                // page. The page times 0x10000 plus the address gives the linear address that is
                // checked.
                ASSERT_EQ(r->address % n, 0);
                CheckRecord(bin, c.base, r->page * 0x10000u + r->address, r->bytes, r->length, covered);
            }
            CheckAllCovered(bin, c.base, covered);
        }
    }
}
