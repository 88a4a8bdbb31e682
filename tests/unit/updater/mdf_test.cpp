// The model description: SECTOR prefixes, the hardware filter, the marker rows, the limits and
// the names that may become paths.
#include "updater/app/mdf.h"

#include <gtest/gtest.h>

#include "test_util.h"
#include "updater/flash/flash_geometry.h"

using flash::SectorSpec;
using updater::Mdf;

namespace {

// One SECTOR text paired with the SectorSpec that ParseSectorSpec must return for it.
struct SectorCase {
    const char* text;
    SectorSpec spec;
};

// The fourth field is the first sector taken from the trailing digits, and the fifth is that
// prefix's limit. A number outside 0..limit becomes -1: "Lm27" keeps 27, "Lm28" and "B-1" give -1,
// and "WiFi1" gives -1 because the WiFi limit is 0. The third field is a distinct kind per prefix:
// "TmA" is 5 and "Tm" is 6, while the digit after "T" picks kind 8, 9 or 10 and the rest is the
// sector ("T316" is sector 16). Unknown, empty and lowercase texts all give the catch-all {6, 2,
// 17, 0, 0}.
TEST(SectorSpecTest, EveryPrefixWithItsLimits) {
    const SectorCase cases[] = {
        {"B0", {0, 0, 0, 0, 4}},
        {"B4", {0, 0, 0, 4, 4}},
        {"B5", {0, 0, 0, -1, 4}},
        {"B-1", {0, 0, 0, -1, 4}},
        {"M8", {0, 1, 1, 8, 8}},
        {"M9", {0, 1, 1, -1, 8}},
        {"Lb2", {1, 1, 2, 2, 8}},
        {"Lm0", {1, 0, 2, 0, 27}},
        {"Lm27", {1, 0, 2, 27, 27}},
        {"Lm28", {1, 0, 2, -1, 27}},
        {"TmA3", {1, 0, 5, 3, 16}},
        {"Sp18", {1, 0, 3, 18, 18}},
        {"Sp19", {1, 0, 3, -1, 18}},
        {"S08B0", {2, 0, 7, 0, 128}},
        {"S08M128", {2, 1, 7, 128, 128}},
        {"S08M129", {2, 1, 7, -1, 128}},
        {"Tm3", {1, 0, 6, 3, 16}},
        {"Tm17", {1, 0, 6, -1, 16}},
        {"St34", {1, 0, 4, 34, 34}},
        {"St35", {1, 0, 4, -1, 34}},
        {"T20", {1, 0, 8, 0, 16}},
        {"T316", {1, 0, 9, 16, 16}},
        {"T41", {1, 0, 10, 1, 16}},
        {"WiFi", {3, 0, 11, 0, 0}},
        {"WiFi1", {3, 0, 11, -1, 0}},
        {"Ether0", {3, 0, 12, 0, 0}},
        {"XM16384", {4, 1, 13, 16384, 16384}},
        {"XM16385", {4, 1, 13, -1, 16384}},
        {"XB8192", {4, 0, 14, 8192, 8192}},
        {"HB0", {5, 1, 15, 0, 8192}},
        {"HM32768", {5, 0, 16, 32768, 32768}},
        {"HM32769", {5, 0, 16, -1, 32768}},
        {"Q1", {6, 2, 17, 0, 0}},
        {"", {6, 2, 17, 0, 0}},
        {"b0", {6, 2, 17, 0, 0}},
    };
    for (const SectorCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(flash::ParseSectorSpec(c.text), c.spec);
    }
}

// Kinds 5 and 6 share module 0, kinds 8 to 12 map to modules 1 to 5, and every other kind has no
// module (-1).
TEST(SectorSpecTest, ModuleOfEveryKind) {
    const int expected[18] = {-1, -1, -1, -1, -1, 0, 0, -1, 1, 2, 3, 4, 5, -1, -1, -1, -1, -1};
    for (int kind = 0; kind < 18; ++kind) EXPECT_EQ(flash::ModuleOfKind(kind), expected[kind]) << kind;
}

class MdfTest : public ::testing::Test {
protected:
    std::string Write(const std::string& body) {
        const std::string path = dir.File("VM-9.txt");
        testutil::WriteFile(path, "MODEL\tVM-9\r\n\r\n" + body);
        return path;
    }
    testutil::TempDir dir;
};

// The HDW column holds the lowest hardware a row applies to. At 4.9 the 5.0 row is skipped and M1
// stays the main program. At 5.0 the Lm3 row replaces M1, bringing its own sector and length. Read
// returns the number of components.
TEST_F(MdfTest, HardwareLevelsPickTheRowsOfTheMeter) {
    const std::string path = Write(
        "SECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\n"
        "B0\tBoot Program\tVM-9Boot\t1.02\t1\t0\r\n"
        "M1\tMain Program\tVM-9Main\t2.05\t6\t0\r\n"
        "Lm3\tMain Program\tVM-9MainB\t3.10\t20\t5.0\r\n");
    struct Case {
        float hardware;
        const char* sector;
        const char* identifier;
        const char* version;
        int length;
    };
    const Case cases[] = {{4.9f, "M1", "VM-9Main", "2.05", 6}, {5.0f, "Lm3", "VM-9MainB", "3.10", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hardware);
        Mdf m;
        ASSERT_EQ(m.Read(path, c.hardware), 2);
        ASSERT_EQ(m.VersionCount(), 2);
        // The LENGTH cell is copied to both the component and its version.
        const auto& main = m.Component(1);
        EXPECT_EQ(main.name, "Main Program");
        EXPECT_EQ(main.sector, c.sector);
        EXPECT_EQ(main.spec, flash::ParseSectorSpec(c.sector));
        EXPECT_EQ(main.length, c.length);
        ASSERT_EQ(main.versionCount, 1);
        EXPECT_EQ(m.VersionOf(1, 0).identifier, c.identifier);
        EXPECT_EQ(m.VersionOf(1, 0).version, c.version);
        EXPECT_EQ(m.VersionOf(1, 0).length, c.length);
    }
}

// At hardware 4.0 the two 3.5 rows replace both HDW-0 tuner rows instead of joining them, and the
// component takes the newer rows' sector "Tm2". Versions are held in one flat list: tuner versions
// at 0 and 1, so the boot component's firstVersion is 2 and VersionCount is 3.
TEST_F(MdfTest, NewerHardwareRowReplacesEveryEarlierVersion) {
    const std::string path = Write(
        "SECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\n"
        "Tm0\tTuner code\tZarav-Ira\t1.00\t4\t0\r\n"
        "Tm0\tTuner code\tKestrel-S2\t1.10\t4\t0\r\n"
        "Tm2\tTuner code\tTSAT-ACM\t2.00\t5\t3.5\r\n"
        "Tm2\tTuner code\tTSAT-ACM2\t2.01\t5\t3.5\r\n"
        "B0\tBoot Program\tB\t1.00\t1\t0\r\n");
    Mdf m;
    ASSERT_EQ(m.Read(path, 4.0f), 2);
    EXPECT_EQ(m.VersionCount(), 3);
    EXPECT_EQ(m.Component(0).versionCount, 2);
    EXPECT_EQ(m.Component(0).sector, "Tm2");
    EXPECT_EQ(m.VersionOf(0, 0).identifier, "TSAT-ACM");
    EXPECT_EQ(m.VersionOf(0, 1).identifier, "TSAT-ACM2");
    EXPECT_EQ(m.Component(1).firstVersion, 2);
    EXPECT_EQ(m.VersionOf(1, 0).identifier, "B");
}

// "SEGMENT" is accepted as the sector column's name. The PC, BMP and MSG rows are markers, not
// components, and only their VERSION cell is read. PC "2.41" gives ProgramVersion 241, BMP gives
// picture version 7 and MSG gives message count 4. Without a LENGTH column the length is 0, and
// without HDW the row applies at hardware 1.0.
TEST_F(MdfTest, MarkerRowsAndSegmentColumnWithoutLengthOrHardware) {
    const std::string path = Write(
        "SEGMENT\tCOMPONENT\tIDENTIFIER\tVERSION\r\n"
        "PC\t\t\t2.41\r\n"
        "BMP\tignored\tx\t7\r\n"
        "MSG\t\t\t4\r\n"
        "St2\tField guide\tGuide\t1.5\r\n");
    Mdf m;
    ASSERT_EQ(m.Read(path, 1.0f), 1);
    EXPECT_EQ(m.ProgramVersion(), 241);
    EXPECT_EQ(m.PictureVersion(), 7);
    EXPECT_EQ(m.MessageCount(), 4);
    EXPECT_EQ(m.Component(0).spec, (SectorSpec{1, 0, 4, 2, 34}));
    EXPECT_EQ(m.Component(0).length, 0);
}

// The value is major * 100 + minor as integers, so "2.5" is 205 rather than 250, and "3" with no
// dot is 3.
TEST(ProgramVersionTest, MajorAndMinor) {
    EXPECT_EQ(updater::ProgramVersionValue("2.41"), 241);
    EXPECT_EQ(updater::ProgramVersionValue("2.40"), 240);
    EXPECT_EQ(updater::ProgramVersionValue("3"), 3);
    EXPECT_EQ(updater::ProgramVersionValue("2.5"), 205);
}

// One component or version past 30 refuses the whole file and empties the Mdf, even one that had
// just read 30 components.
TEST_F(MdfTest, MoreThanThirtyComponentsOrVersionsIsRefusedWhole) {
    std::string many = "SECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\r\n";
    for (int i = 0; i < 30; ++i) many += "St1\tC" + std::to_string(i) + "\tX\t1.00\r\n";
    Mdf m;
    EXPECT_EQ(m.Read(Write(many), 1.0f), 30);
    EXPECT_EQ(m.Read(Write(many + "St1\tC30\tX\t1.00\r\n"), 1.0f), 0);
    EXPECT_EQ(m.VersionCount(), 0);

    std::string versions = "SECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\r\n";
    for (int i = 0; i < 31; ++i) versions += "St1\tOne\tX" + std::to_string(i) + "\t1.00\r\n";
    EXPECT_EQ(m.Read(Write(versions), 1.0f), 0);
    EXPECT_EQ(m.VersionCount(), 0);
}

TEST_F(MdfTest, DescriptionThatDoesNotParseIsRefusedNamingFileAndLine) {
    const std::string head = "SECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\n";
    const std::string boot = "B0\tBoot Program\tVM-9Boot\t1.02\t1\t0\r\n";
    const std::string path = dir.File("VM-9.txt");
    const std::string refused = "The model description " + path + " cannot be used: ";
    const struct {
        std::string body;
        float hardware;
        std::string problem;  // empty: read
    } cases[] = {
        {"SECTION\tCOMPONENT\tIDENTIFIER\tVERSION\r\n" + boot, 1.0f, refused + "it has no SECTOR column."},
        // Line 4 is the first row; blank lines between rows still count.
        {head + boot + "\r\n" + "Q3\tMain Program\tVM-9Main\t2.05\t6\t0\r\n", 1.0f,
         refused + "line 6 has the SECTOR \"Q3\", which names no kind of memory."},
        {head + "\tBoot Program\tVM-9Boot\t1.02\t1\t0\r\n", 1.0f,
         refused + "line 4 has the SECTOR \"\", which names no kind of memory."},
        {head + "B5\tBoot Program\tVM-9Boot\t1.02\t1\t0\r\n", 1.0f,
         refused + "line 4 has the SECTOR \"B5\", whose first sector is outside 0..4."},
        {head + "B-1\tBoot Program\tVM-9Boot\t1.02\t1\t0\r\n", 1.0f,
         refused + "line 4 has the SECTOR \"B-1\", whose first sector is outside 0..4."},
        // The columns alone, and a page served in the description's place.
        {head, 1.0f, refused + "it holds no table of components."},
        {"<!DOCTYPE html>\r\n<html><body>Maintenance</body></html>\r\n", 1.0f,
         refused + "it has no SECTOR column."},
        {head + "B4\tBoot Program\tVM-9Boot\t1.02\t1\t0\r\nHM32768\tMain\tM\t1\t1\t0\r\n", 1.0f, ""},
        // Only the SECTOR texts the rows use are read: a later version's own cell, and rows for
        // other hardware, are not.
        {head + boot + "Zz\tBoot Program\tVM-9Boot2\t1.03\t1\t0\r\nQ1\tMain\tM\t1\t1\t9.0\r\n", 1.0f, ""},
        // A row for newer hardware brings its own SECTOR.
        {head + boot + "Q1\tBoot Program\tVM-9Boot\t1.05\t1\t5.0\r\n", 5.0f,
         refused + "line 5 has the SECTOR \"Q1\", which names no kind of memory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        testutil::WriteFile(path, "MODEL\tVM-9\r\n\r\n" + c.body);
        Mdf m;
        // Read returns 0 exactly when a problem is expected, and Problem() is empty after every
        // successful read.
        EXPECT_EQ(m.Read(path, c.hardware) == 0, !c.problem.empty());
        EXPECT_EQ(m.Problem(), c.problem);
        if (!c.problem.empty()) {
            EXPECT_EQ(m.VersionCount(), 0);
        }
    }

    std::string many = head;
    for (int i = 0; i < 31; ++i) many += "St1\tC" + std::to_string(i) + "\tX\t1.00\r\n";
    Mdf m;
    EXPECT_EQ(m.Read(Write(many), 1.0f), 0);
    EXPECT_EQ(m.Problem(), refused + "line 34 starts component 31; at most 30 are held.");
    // The next good read forgets the problem.
    EXPECT_EQ(m.Read(Write(head + boot), 1.0f), 1);
    EXPECT_EQ(m.Problem(), "");
}

// Both a missing file and a header with no rows read as 0 components. Out-of-range Component and
// VersionOf calls return empty entries.
TEST_F(MdfTest, MissingOrEmptyFileHasNoComponents) {
    Mdf m;
    EXPECT_EQ(m.Read(dir.File("absent.txt"), 1.0f), 0);
    EXPECT_EQ(m.Read(Write("SECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\r\n"), 1.0f), 0);
    EXPECT_EQ(m.Component(3).name, "");
    EXPECT_EQ(m.VersionOf(0, 0).identifier, "");
}

// At hardware 5.0 and above, "B" is appended for VM-9 (4.99 gives "VM-9.txt", 5.0 gives
// "VM-9B.txt") but not for KestrelS2 at 6.0. Names containing "..", slashes, tabs, newlines, DEL
// or non-ASCII bytes are refused, while spaces and a single dot are kept.
TEST(DescriptionNameTest, FileChoiceAndSafeNames) {
    EXPECT_EQ(updater::DescriptionFileName("VM-9", 4.99f), "VM-9.txt");
    EXPECT_EQ(updater::DescriptionFileName("VM-9", 5.0f), "VM-9B.txt");
    EXPECT_EQ(updater::DescriptionFileName("KestrelS2", 6.0f), "KestrelS2.txt");
    for (const char* ok : {"VM-9", "LNM-4QB", "Kestrel S2", "A.B"})
        EXPECT_TRUE(updater::IsSafeModelName(ok)) << ok;
    for (const char* bad : {"", "..", "a/b", "a\\b", "x..y", "a\tb", "a\nb", "\x7f", "caf\xc3\xa9"})
        EXPECT_FALSE(updater::IsSafeModelName(bad)) << bad;
}

}  // namespace

// Descriptions as makers' tools leave them: a DOS editor's Ctrl-Z after the last line or on it,
// blank lines and rows of empty cells at the end. Each is read whole, not refused.
TEST_F(MdfTest, PaddingAfterTheLastRowIsNotARow) {
    // The last row has no CRLF of its own, so each tail supplies the file's ending.
    const std::string rows =
        "SECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\n"
        "B0\tBoot Program\tVM-9Boot\t1.02\t1\t0\r\n"
        "M1\tMain Program\tVM-9Main\t2.05\t6\t0";
    // The tails are: a Ctrl-Z after CRLF, a Ctrl-Z in CRLF's place, several Ctrl-Zs, blank lines,
    // a row of empty cells, and a row of spaces.
    const char* tails[] = {"\r\n\x1a",           "\x1a",       "\r\n\x1a\x1a\x1a", "\r\n\r\n\r\n",
                           "\r\n\t\t\t\t\t\r\n", "\r\n   \r\n"};
    for (const char* tail : tails) {
        SCOPED_TRACE(testing::PrintToString(std::string(tail)));
        Mdf m;
        ASSERT_EQ(m.Read(Write(rows + tail), 1.0f), 2) << m.Problem();
        EXPECT_EQ(m.Problem(), "");
        // Every check uses the last row, so a tail glued to its final cell must leave the sector,
        // identifier, version and length of 6 intact.
        EXPECT_EQ(m.Component(1).sector, "M1");
        EXPECT_EQ(m.VersionOf(1, 0).identifier, "VM-9Main");
        EXPECT_EQ(m.VersionOf(1, 0).version, "2.05");
        EXPECT_EQ(m.VersionOf(1, 0).length, 6);
    }
}
