/*
 * Tests two things. The first is the company header for printed reports, loaded from and saved to
 * a `platform::Profile` settings file. The second is the job details kept in a sidecar text file
 * beside a document: their text form, how hand-edited sidecar text is parsed, saving and loading
 * beside the document, the reasons given when a save cannot happen, and the labelled lines built
 * from the filled fields. Each test works in its own temporary folder, and a fresh `Profile` is
 * opened wherever the test must prove what reached the disk rather than what sits in memory.
 */
#include "viewer/shell/report_header.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/profile.h"
#include "test_util.h"

namespace {

// With no settings file at all, `Load` gives the defaults: printing off, empty name and logo, no
// address lines, so `Shown` is false.
TEST(CompanyHeader, OffAndEmptyWithoutSettings) {
    testutil::TempDir dir;
    platform::Profile p(dir.File("Lumatrace.ini"));
    const shell::CompanyHeader h = shell::CompanyHeader::Load(p);
    EXPECT_FALSE(h.print);
    EXPECT_EQ(h.name, "");
    EXPECT_TRUE(h.address.empty());
    EXPECT_EQ(h.logo, "");
    EXPECT_FALSE(h.Shown());
}

// Read from a file written by hand (empty address lines between are left out), written back in one
// go with the other sections untouched, and read again the same.
TEST(CompanyHeader, ReadWrittenAndReadBack) {
    testutil::TempDir dir;
    // The hand-written file uses CR LF line ends and carries a `[Properties]` section, which the
    // later `Save` must leave in place.
    testutil::WriteFile(dir.File("Lumatrace.ini"),
                        "[Properties]\r\nAllFields=1\r\n[Report]\r\nPrintCompany=1\r\n"
                        "CompanyName=Vireo Signal Services Ltd\r\nAddress1=14 Harbour Road\r\nAddress2=\r\n"
                        "Address3=Kingsport KP4 2AB\r\nLogo=/srv/logo.svg\r\n");
    platform::Profile p(dir.File("Lumatrace.ini"));
    shell::CompanyHeader h = shell::CompanyHeader::Load(p);
    EXPECT_TRUE(h.print);
    EXPECT_TRUE(h.Shown());
    EXPECT_EQ(h.name, "Vireo Signal Services Ltd");
    // `Address2` is blank in the file, so only two lines come back; a blank in between is dropped
    // rather than kept as an empty entry.
    EXPECT_EQ(h.address, (std::vector<std::string>{"14 Harbour Road", "Kingsport KP4 2AB"}));
    EXPECT_EQ(h.logo, "/srv/logo.svg");

    h.print = false;
    // Non-ASCII letters, an ampersand and a comma in the name check that the text is written and
    // read back byte for byte.
    h.name = "Ørsted & Søn, Antennen";
    h.address = {"Line 1", "Line 2", "Line 3", "Line 4"};
    h.logo = "";
    ASSERT_TRUE(h.Save(p));
    const std::string text = testutil::ReadFile(dir.File("Lumatrace.ini"));
    // `AllFields=1` still being present proves `Save` rewrote only its own section.
    EXPECT_NE(text.find("AllFields=1"), std::string::npos);
    EXPECT_NE(text.find("PrintCompany=0"), std::string::npos);
    EXPECT_NE(text.find("CompanyName=Ørsted & Søn, Antennen"), std::string::npos);
    EXPECT_NE(text.find("Address4=Line 4"), std::string::npos);

    // A second `Profile` rereads the file from disk, so the round trip does not depend on the
    // state held in `p`.
    platform::Profile again(dir.File("Lumatrace.ini"));
    const shell::CompanyHeader back = shell::CompanyHeader::Load(again);
    EXPECT_FALSE(back.print);
    EXPECT_EQ(back.name, "Ørsted & Søn, Antennen");
    EXPECT_EQ(back.address, (std::vector<std::string>{"Line 1", "Line 2", "Line 3", "Line 4"}));
    EXPECT_EQ(back.logo, "");

    // Fewer lines later: the keys of the lines gone are removed, not left to come back.
    h.address = {"Only line"};
    // Saving one address line after four must delete the `Address2`–`Address4` keys, or `Load`
    // would bring the old lines back.
    ASSERT_TRUE(h.Save(p));
    EXPECT_EQ(shell::CompanyHeader::Load(platform::Profile(dir.File("Lumatrace.ini"))).address,
              (std::vector<std::string>{"Only line"}));
    EXPECT_EQ(testutil::ReadFile(dir.File("Lumatrace.ini")).find("Address2"), std::string::npos);
}

TEST(CompanyHeader, PrintSwitchOutsideItsRangeIsRefused) {
    testutil::TempDir dir;
    // `PrintCompany` accepts only 0 or 1; with 7, `Load` treats printing as off and records
    // exactly one problem in the profile.
    testutil::WriteFile(dir.File("Lumatrace.ini"), "[Report]\nPrintCompany=7\nCompanyName=X\n");
    platform::Profile p(dir.File("Lumatrace.ini"));
    EXPECT_FALSE(shell::CompanyHeader::Load(p).print);
    ASSERT_EQ(p.Problems().size(), 1u);
}

TEST(JobFields, SidecarTextBothWays) {
    // The site field holds a CR LF; `JobFieldsText` turns it into two spaces so each field stays
    // on one `key=value` line.
    const shell::JobFields job{"Hotel Miramar", "Via Roma 3\r\nfloor 2", "J-2291", "A. Berg"};
    EXPECT_EQ(shell::JobFieldsText(job),
              "customer=Hotel Miramar\nsite=Via Roma 3  floor 2\njob=J-2291\ntechnician=A. Berg\n");
    // Empty fields are left out of the text, so an all-empty `JobFields` gives an empty string.
    EXPECT_EQ(shell::JobFieldsText({}), "");
    // The sidecar path is the document path with `.job` appended, extension kept.
    EXPECT_EQ(shell::JobSidecarPath("/data/ROOF1.SPOP"), "/data/ROOF1.SPOP.job");

    struct Case {
        const char* text;
        shell::JobFields want;
    } cases[] = {
        {"customer=Hotel Miramar\nsite=Via Roma 3\njob=J-2291\ntechnician=A. Berg\n",
         {"Hotel Miramar", "Via Roma 3", "J-2291", "A. Berg"}},
        // Written by hand on another system: a byte-order mark, CR LF, blanks, case, comments.
        {"\xEF\xBB\xBF# for the invoice\r\n  Customer = Hotel = Miramar \r\n\r\nJOB=7\r\nnotes=keep\r\n",
         {"Hotel = Miramar", "", "7", ""}},
        // A last line without its line end, a line without "=", an empty value.
        {"technician=\ngarbage\nsite=Pier 9", {"", "Pier 9", "", ""}},
        {"", {}},
    };
    // Taken together, the cases show the parser's rules. A leading byte-order mark, CR, blank
    // lines and `#` lines are skipped. Keys match regardless of case and surrounding blanks. The
    // value starts after the first `=` and is trimmed, so `Customer = Hotel = Miramar ` gives
    // `Hotel = Miramar`. Unknown keys and lines without `=` are ignored, and a last line with no
    // line end is still read.
    for (const Case& c : cases) EXPECT_EQ(shell::ParseJobFields(c.text), c.want) << c.text;
    // The flattened site text parses back unchanged, since it no longer holds a line end.
    EXPECT_EQ(shell::ParseJobFields(shell::JobFieldsText(job)).siteAddress, "Via Roma 3  floor 2");
}

// Written beside the document, which stays as it was; lines of keys unknown here survive a save.
TEST(JobFields, SavedBesideTheDocumentAndLoaded) {
    testutil::TempDir dir;
    const std::string doc = dir.File("ROOF1.SPOP");
    testutil::WriteFile(doc, "meter bytes");
    shell::JobFields job;
    // With no sidecar yet, `LoadJobFields` returns false.
    EXPECT_FALSE(shell::LoadJobFields(doc, &job));

    // A pre-existing sidecar with an unknown key checks that the save merges with it rather than
    // overwriting it.
    testutil::WriteFile(doc + ".job", "customer=Old\nmarker1=11766.000\n");
    std::string why;
    ASSERT_TRUE(shell::SaveJobFields(doc, {"Hotel Miramar", "", "J-2291", ""}, &why)) << why;
    // The saved text holds the known keys in fixed order with empty ones omitted; the old
    // `customer` value is replaced and the unknown `marker1` line follows unchanged.
    EXPECT_EQ(testutil::ReadFile(doc + ".job"), "customer=Hotel Miramar\njob=J-2291\nmarker1=11766.000\n");
    EXPECT_EQ(testutil::ReadFile(doc), "meter bytes");
    ASSERT_TRUE(shell::LoadJobFields(doc, &job));
    EXPECT_EQ(job, (shell::JobFields{"Hotel Miramar", "", "J-2291", ""}));
    // No temporary file is left beside them.
    int files = 0;
    // Only the document and its sidecar may remain; any temporary file used for the save must be
    // gone.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
    EXPECT_EQ(files, 2);
}

// A folder that takes no new file: a reason for the user, nothing written, the document untouched.
TEST(JobFields, UnwritableFolderGivesAReason) {
    std::string why;
    // `/proc` accepts no new file, so the save fails and nothing is created there.
    EXPECT_FALSE(shell::SaveJobFields("/proc/version", {"Hotel Miramar", "", "", ""}, &why));
    // `rfind` from position 0 tests for a prefix: the reason names the folder, then carries
    // further text.
    EXPECT_EQ(why.rfind("the job details cannot be written beside the document in /proc: ", 0), 0u) << why;
    EXPECT_FALSE(std::filesystem::exists("/proc/version.job"));

    why.clear();
    // An empty document path means an unsaved document, and it gets its own fixed reason.
    EXPECT_FALSE(shell::SaveJobFields("", {"Hotel Miramar", "", "", ""}, &why));
    EXPECT_EQ(why, "the document has not been saved yet");

    // Root ignores directory permissions, so the read-only folder case runs only for other users.
    if (::geteuid() != 0) {
        testutil::TempDir dir;
        const std::string doc = dir.File("ROOF1.SPOP");
        testutil::WriteFile(doc, "meter bytes");
        ::chmod(dir.Path().c_str(), 0555);
        why.clear();
        // With the folder at mode 0555 the sidecar cannot be created, and the reason carries the
        // system's error text.
        EXPECT_FALSE(shell::SaveJobFields(doc, {"Hotel Miramar", "", "", ""}, &why));
        EXPECT_NE(why.find("Permission denied"), std::string::npos) << why;
        ::chmod(dir.Path().c_str(), 0755);
    }
}

TEST(JobFields, LinesCarryTheNonEmptyFieldsWithTheirLabels) {
    // `JobLines` skips empty fields, so the empty site gives three lines, each with its fixed
    // label.
    const std::vector<shell::JobLine> lines = shell::JobLines({"Hotel Miramar", "", "J-2291", "A. Berg"});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].label, "Customer");
    EXPECT_EQ(lines[1].label, "Job number");
    EXPECT_EQ(lines[2].label, "Technician");
    EXPECT_EQ(lines[2].value, "A. Berg");
}

}  // namespace
