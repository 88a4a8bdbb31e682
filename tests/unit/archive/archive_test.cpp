// The measurement archive on a real SQLite file in a temporary folder: adding, refusing, listing,
// comparing, checking, migrating, and two processes adding at once.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/comparison.h"
#include "archive/listing.h"
#include "archive/measurement_archive.h"
#include "platform/sha256.h"
#include "test_util.h"

namespace fs = std::filesystem;
using archive::AddStatus;
using archive::MeasurementArchive;

namespace {

// 2024-05-01 12:00:00 in UTC; the tests run with TZ=UTC so that the texts are fixed.
constexpr std::time_t kClock = 1714564800;

// Runs with the file's other globals, before the tests, so every date the archive turns into text
// is in UTC. tzset is needed because the C library reads TZ again only when it is called.
struct UtcZone {
    UtcZone() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
} utcZone;

// The column headings of a satellite report, 25 names each followed by a TAB. Every line made by
// Tr must give its fields in this same order.
const char* kHeadings =
    "Orbit\tTran\tFrequency\tLevel\tC/N \tIRD\tEb/No\tEs/No\t Lock "
    "\tPolar\tId\tDnLink\tFreqError\tMod\tCode\t"
    "Baud\tLnbV\tLnbI\tReqLim\tGrade\tBand\tManual\tAvgLim\tColumn\tMargin\t\n";

// One transponder line of a satellite text export.
std::string Tr(const std::string& tran, const char* freq, const char* level, const char* cn, const char* ebno,
               const char* lock, const char* grade, const char* polar = "H") {
    // Only the arguments vary. Es/No is always 11.5 and Margin always 0.0, which is why tr2.esno
    // is 11.5 and EntryText shows a margin of 0.0. IRD, modulation and the LNB fields are fixed
    // text the tests never read back.
    return std::string("19.2\t") + tran + "\t" + freq + "\t" + level + "\t" + cn + "\t70\t" + ebno +
           "\t11.5\t" + lock + "\t" + polar + "\tID\t10714.000\t0.100\tDvb-S\t3/4\t27500\t18.2\t145\t8\t" +
           grade + "\t0\t" + tran + "\t10.0\t0\t0.0\t\n";
}

// Header lines are "name TAB value", followed by a blank line, the headings and the rows. The date
// is month/day/year, so 03/14/2024 with 10:42:07 is stored as "2024-03-14 10:42:07".
std::string Report(const std::string& site, const char* date, const char* time, const std::string& rows) {
    return "Format\t2.4\nVersion\t9\nModel\tVM-9\nSerial\t804213\nLocation\t" + site + "\nDate\t" + date +
           "\nTime\t" + time + "\n\n" + kHeadings + rows + "\n";
}

// The site measured in March, and again in June after a storm moved the dish.
const std::string kMarch = Report("Roof, block C", "03/14/2024", "10:42:07",
                                  Tr("Tr 1", "1176.000", "-42.1", "11.0", "9.0", "LOCK", "Good") +
                                      Tr("Tr 2", "1214.360", "-44.0", "10.0", "8.0", "LOCK", "Good", "V") +
                                      Tr("Tr 3", "1252.720", "-40.0", "12.0", "10.0", "LOCK", "Fail") +
                                      Tr("Tr 4", "1291.080", "-41.5", "11.2", "9.1", "LOCK", "Good", "V"));
// Against March: Tr 2 loses lock and turns Fail, Tr 3 turns from Fail to Good, Tr 4 is gone, Tr 5
// is new and Tr 1 only drifts. Each change the comparison counts therefore occurs once, except
// regained lock.
const std::string kJune = Report("Roof, block C", "06/02/2024", "09:10:00",
                                 Tr("Tr 1", "1176.000", "-43.0", "10.5", "8.6", "LOCK", "Good") +
                                     Tr("Tr 2", "1214.360", "-47.3", "4.1", "2.0", "Unlock", "Fail", "V") +
                                     Tr("Tr 3", "1252.720", "-39.5", "12.4", "10.3", "LOCK", "Good") +
                                     Tr("Tr 5", "1329.440", "-45.0", "9.5", "7.7", "LOCK", "Good"));

// Each test gets its own TempDir. The archive path lies in data/lumatrace, which does not exist
// when a test first opens it, so Open succeeds without that folder being made beforehand.
class Archive : public ::testing::Test {
protected:
    // Creates whatever folders a name like "visits/march/SCAN1.pop" needs, and returns the full
    // path that Add stores and Check looks at again.
    std::string Write(const std::string& name, const std::string& content) {
        std::string path = tmp_.File(name);
        fs::create_directories(fs::path(path).parent_path());
        testutil::WriteFile(path, content);
        return path;
    }
    // Every archive in a test, including Dump's and the forked children's, opens the same db_.
    // Each one sees what the others wrote to that file.
    bool Open(MeasurementArchive& a) { return a.Open(db_); }

    // Everything the archive holds, as text, to show that a refused file changed nothing.
    std::string Dump() {
        // Uses a separate archive object, so the text reflects what is stored in the file and not
        // state held by the test's own object.
        MeasurementArchive a([] { return kClock; });
        EXPECT_TRUE(Open(a));
        std::string out;
        // Id, hash, path, kind, site and row count for each entry, then each value's key and
        // level. Any added entry or row would change this text.
        for (const auto& e : a.List({})) {
            out += std::to_string(e.id) + " " + e.sha256 + " " + e.path + " " + e.kind + " " + e.site + " " +
                   std::to_string(e.rows) + "\n";
            for (const auto& m : a.Measurements(e.id))
                out += "  " + m.key + " " + archive::ValueText(m.level) + "\n";
        }
        return out;
    }

    // Must stay declared before db_. Members are built in declaration order, and db_'s initializer
    // calls tmp_.File.
    testutil::TempDir tmp_;
    std::string db_ = tmp_.File("data/lumatrace/archive.sqlite");
};

TEST_F(Archive, AddsAReportWithItsValuesSiteAndMeter) {
    // The archive takes "now" from this function, so the added time is kClock as text, "2024-05-01
    // 12:00:00".
    MeasurementArchive a([] { return kClock; });
    ASSERT_TRUE(Open(a)) << a.Error();
    const std::string path = Write("visits/march/SCAN1.pop", kMarch);
    auto r = a.Add(path);
    ASSERT_EQ(r.status, AddStatus::Added) << r.message;
    // Get returns an empty optional for an unknown id, hence the ASSERT before dereferencing.
    auto e = a.Get(r.id);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->path, path);
    EXPECT_EQ(e->sha256, platform::Sha256Hex(kMarch));
    EXPECT_EQ(e->kind, "proof-of-performance");
    EXPECT_EQ(e->extension, "pop");
    EXPECT_EQ(e->size, static_cast<std::int64_t>(kMarch.size()));
    EXPECT_EQ(e->site, "Roof, block C");
    EXPECT_EQ(e->model, "VM-9");
    EXPECT_EQ(e->serial, "804213");
    EXPECT_EQ(e->measured, "2024-03-14 10:42:07");
    EXPECT_EQ(e->added, "2024-05-01 12:00:00");
    EXPECT_EQ(e->source, "added");
    auto rows = a.Measurements(r.id);
    ASSERT_EQ(rows.size(), 4u);
    // Rows come back in file order, so rows[1] is the second transponder line, Tr 2.
    const auto& tr2 = rows[1];
    EXPECT_EQ(tr2.key, "19.2|Tr 2|0");
    EXPECT_EQ(tr2.tran, "Tr 2");
    EXPECT_DOUBLE_EQ(*tr2.orbit, 19.2);
    EXPECT_DOUBLE_EQ(*tr2.freq, 1214.36);
    EXPECT_EQ(tr2.polar, "V");
    EXPECT_DOUBLE_EQ(*tr2.level, -44.0);
    EXPECT_DOUBLE_EQ(*tr2.cn, 10.0);
    EXPECT_DOUBLE_EQ(*tr2.ebno, 8.0);
    EXPECT_DOUBLE_EQ(*tr2.esno, 11.5);
    // The report has no MER column, so the value stays empty rather than becoming 0.
    EXPECT_FALSE(tr2.mer);
    // "LOCK" reads as 1, and the grade "Good" gives pass 1.
    EXPECT_EQ(*tr2.lock, 1);
    EXPECT_EQ(tr2.grade, "Good");
    EXPECT_EQ(*tr2.pass, 1);
    // The file's "Fail" is read back as "FAIL", while "Good" stays as written.
    EXPECT_EQ(rows[2].grade, "FAIL");
    EXPECT_EQ(*rows[2].pass, 0);
    // The user's files are only read.
    EXPECT_EQ(testutil::ReadFile(path), kMarch);
}

TEST_F(Archive, TheSameContentTwiceKeepsOneEntry) {
    // Entries are identified by the SHA-256 of their bytes, so neither the name nor the folder
    // makes a second entry.
    MeasurementArchive a([] { return kClock; });
    ASSERT_TRUE(Open(a));
    auto first = a.Add(Write("SCAN1.pop", kMarch));
    ASSERT_EQ(first.status, AddStatus::Added);
    // The same bytes under another name and in another folder, and the same file again.
    for (const std::string& p : {Write("copy/OTHER.pop", kMarch), tmp_.File("SCAN1.pop")}) {
        auto again = a.Add(p);
        EXPECT_EQ(again.status, AddStatus::Known);
        // Known returns the first entry's id, and the stored path stays that of the first file
        // added (checked below).
        EXPECT_EQ(again.id, first.id);
    }
    // A folder holding both is idempotent as well.
    auto all = a.AddPaths({tmp_.Path()}, {});
    for (const auto& r : all) EXPECT_EQ(r.status, AddStatus::Known) << r.path;
    auto list = a.List({});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, tmp_.File("SCAN1.pop"));
    EXPECT_EQ(list[0].rows, 4);
}

// The block closes the first archive before Dump opens its own.
TEST_F(Archive, ADamagedOrForeignFileIsRefusedAndChangesNothing) {
    {
        MeasurementArchive a([] { return kClock; });
        ASSERT_TRUE(Open(a));
        ASSERT_EQ(a.Add(Write("SCAN1.pop", kMarch)).status, AddStatus::Added);
    }
    // Taken after one good report is stored, so the final comparison also shows that the existing
    // entry was not touched.
    const std::string before = Dump();
    // The name's extension chooses the reader. The content fails one check of that reader, and
    // message is the exact text Add must give.
    struct Case {
        const char* name;
        std::string content;
        const char* message;
    } cases[] = {
        {"CUT.pop", "Orbit\tTran\n19.2\tTr 1\n", "damaged: its first line names no \"Format\""},
        {"CUT.SPOP", "Version\t9\nLocation\tRoof\n",
         "damaged: first line begins neither with Table nor with StartFreq"},
        {"NOVER.SPOP",
         "Table\t3\nLocation\tRoof\nColumn\tType\tLength\tPlaces\nLevel\tLevel\t2\t1\n\nLevel\n-40.0\n",
         "damaged: it has no \"Version\" header"},
        {"SCAN.json", "[ \"Version\", 3 ]", "damaged: it does not begin with \"{\""},
        {"holiday.jpg", "\xFF\xD8\xFF\xE0", "not a file the meter makes"},
    };
    MeasurementArchive a([] { return kClock; });
    ASSERT_TRUE(Open(a));
    // An unknown extension such as .jpg is "not a file the meter makes". A known extension with
    // bad content is "damaged: ...".
    for (const Case& c : cases) {
        auto r = a.Add(Write(c.name, c.content));
        EXPECT_EQ(r.status, AddStatus::Refused) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
    }
    EXPECT_EQ(Dump(), before);
}

// CUT.pop has a meter extension, so it is read and refused with a result. notes.doc only
// increments the skipped count and gets no result, which is why there are 3 results.
TEST_F(Archive, AFolderIsAddedRecursivelyPassingOverForeignFiles) {
    Write("site/march/SCAN1.pop", kMarch);
    Write("site/june/SCAN1.pop", kJune);
    Write("site/june/notes.doc", "not a meter file");
    Write("site/june/CUT.pop", "Orbit\n");
    MeasurementArchive a([] { return kClock; });
    ASSERT_TRUE(Open(a));
    // Starts at -1 so the check of 1 proves that AddPaths wrote the count.
    int skipped = -1;
    auto results = a.AddPaths({tmp_.File("site")}, {}, &skipped);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(skipped, 1);
    // In name order: june/CUT.pop, june/SCAN1.pop, march/SCAN1.pop.
    EXPECT_EQ(results[0].status, AddStatus::Refused);
    EXPECT_EQ(results[1].status, AddStatus::Added);
    EXPECT_EQ(results[2].status, AddStatus::Added);
}

TEST_F(Archive, ListsFilterBySiteKindSerialAndDates) {
    MeasurementArchive a([] { return kClock; });
    ASSERT_TRUE(Open(a));
    // March and June are ids 1 and 2, and the scan is 3. Each V literal below lists ids in the
    // order List returns them.
    const auto march = a.Add(Write("m/SCAN1.pop", kMarch)).id;
    const auto june = a.Add(Write("j/SCAN1.pop", kJune)).id;
    archive::AddOptions mast;
    mast.site = "Mast 4";
    // LUMA_TEST_DATA is supplied by the build. AddOptions.site gives this entry the site the
    // filters below look for.
    const auto scan = a.Add(std::string(LUMA_TEST_DATA) + "/views/SCAN1.CCSF", mast).id;
    // Runs List with a filter and keeps only the ids, so each case is a single comparison.
    auto ids = [&a](archive::ListFilter f) {
        std::vector<std::int64_t> out;
        for (const auto& e : a.List(f)) out.push_back(e.id);
        return out;
    };
    using V = std::vector<std::int64_t>;
    archive::ListFilter f;
    f.site = "Roof, block C";
    EXPECT_EQ(ids(f), (V{march, june}));
    f = {};
    f.site = "Mast 4";
    EXPECT_EQ(ids(f), (V{scan}));
    f = {};
    f.kind = "channel-scan";
    EXPECT_EQ(ids(f), (V{scan}));
    f.kind = "CCSF";  // the extension names the kind as well
    EXPECT_EQ(ids(f), (V{scan}));
    f = {};
    f.serial = "804213";
    EXPECT_EQ(ids(f), (V{march, june}));
    // Both ends of a date range are whole days.
    f = {};
    // Both ends include the whole day. Until 2024-06-02 keeps June's 09:10:00, since 2024-03-15
    // drops March's 10:42:07, and until 2024-06-01 drops June.
    f.since = "2024-03-14";
    f.until = "2024-06-02";
    f.site = "Roof, block C";
    EXPECT_EQ(ids(f), (V{march, june}));
    f.since = "2024-03-15";
    EXPECT_EQ(ids(f), (V{june}));
    f.since = "2024-03-14";
    f.until = "2024-06-01";
    EXPECT_EQ(ids(f), (V{march}));

    // Two sites, with "Roof, block C" second. first and last are its earliest and latest measured
    // times.
    auto sites = a.Sites();
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[1].site, "Roof, block C");
    EXPECT_EQ(sites[1].count, 2);
    EXPECT_EQ(sites[1].first, "2024-03-14 10:42:07");
    EXPECT_EQ(sites[1].last, "2024-06-02 09:10:00");
    // LastTwo lists the older entry first. A site with one entry returns just that one rather than
    // nothing.
    auto two = a.LastTwo("Roof, block C");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].id, march);
    EXPECT_EQ(two[1].id, june);
    EXPECT_EQ(a.LastTwo("Mast 4").size(), 1u);
}

TEST_F(Archive, CompareGivesTheDifferencesAndStateChangesWorstFirst) {
    MeasurementArchive a([] { return kClock; });
    ASSERT_TRUE(Open(a));
    const std::string pm = Write("march/SCAN1.pop", kMarch), pj = Write("june/SCAN1.pop", kJune);
    // The ids are 1 for March and 2 for June, and they appear in the Older and Newer lines.
    auto ea = *a.Get(a.Add(pm).id);
    auto eb = *a.Get(a.Add(pj).id);
    auto c = archive::Compare(ea, a.Measurements(ea.id), eb, a.Measurements(eb.id));
    // Rows are ordered worst first: lost lock with pass to fail, then disappeared, then unchanged
    // Tr 1, then appeared, then fail to pass. Diff is newer minus older, for example -47.3 -
    // (-44.0) = -3.3 and 4.1 - 10.0 = -5.9. A "." marks a side with no value.
    EXPECT_EQ(archive::CompareText(c),
              "Older:\t1\t2024-03-14 10:42:07\tproof-of-performance\tVM-9 804213\t" + pm +
                  "\n"
                  "Newer:\t2\t2024-06-02 09:10:00\tproof-of-performance\tVM-9 804213\t" +
                  pj +
                  "\n"
                  "Site:\tRoof, block C\n"
                  "Changes:\tlost lock 1, pass to fail 1, disappeared 1, appeared 1, regained lock 0, fail "
                  "to pass 1\n"
                  "\n"
                  " Orbit Tran            Freq  Pol   Level   Level   Diff    C/N    C/N   Diff  Eb/No  "
                  "Eb/No   Diff Lock   Lock   Change\n"
                  "  19.2 Tr 2        1214.360    V   -44.0   -47.3   -3.3   10.0    4.1   -5.9    8.0    "
                  "2.0   -6.0 LOCK   Unlock lost lock, pass to fail\n"
                  "  19.2 Tr 4        1291.080    V   -41.5       .      .   11.2      .      .    9.1      "
                  ".      . LOCK   .      disappeared\n"
                  "  19.2 Tr 1        1176.000    H   -42.1   -43.0   -0.9   11.0   10.5   -0.5    9.0    "
                  "8.6   -0.4 LOCK   LOCK\n"
                  "  19.2 Tr 5        1329.440    H       .   -45.0      .      .    9.5      .      .    "
                  "7.7      . .      LOCK   appeared\n"
                  "  19.2 Tr 3        1252.720    H   -40.0   -39.5   +0.5   12.0   12.4   +0.4   10.0   "
                  "10.3   +0.3 LOCK   LOCK   fail to pass\n");
    // The CSV has the same rows in the same order. A missing value is an empty field, pass is
    // written as pass/fail, and a change containing a comma is quoted.
    EXPECT_EQ(archive::CompareCsv(c),
              "orbit,transponder,frequency,polarisation,level_older,level_newer,level_diff,cn_older,cn_newer,"
              "cn_diff,"
              "ebno_older,ebno_newer,ebno_diff,lock_older,lock_newer,pass_older,pass_newer,change\n"
              "19.2,Tr 2,1214.360,V,-44.0,-47.3,-3.3,10.0,4.1,-5.9,8.0,2.0,-6.0,LOCK,Unlock,pass,fail,\"lost "
              "lock, pass to fail\"\n"
              "19.2,Tr 4,1291.080,V,-41.5,,,11.2,,,9.1,,,LOCK,,pass,,disappeared\n"
              "19.2,Tr 1,1176.000,H,-42.1,-43.0,-0.9,11.0,10.5,-0.5,9.0,8.6,-0.4,LOCK,LOCK,pass,pass,\n"
              "19.2,Tr 5,1329.440,H,,-45.0,,,9.5,,,7.7,,,LOCK,,pass,appeared\n"
              "19.2,Tr 3,1252.720,H,-40.0,-39.5,+0.5,12.0,12.4,+0.4,10.0,10.3,+0.3,LOCK,LOCK,fail,pass,fail "
              "to pass\n");
}

// Two IDs that cannot be compared, and a site without two measurements of one kind, are refused
// with a reason instead of printing an empty table as "no changes".
TEST_F(Archive, ComparisonsWithoutTwoSetsOfValuesAreRefused) {
    MeasurementArchive a([] { return kClock; });
    ASSERT_TRUE(Open(a));
    const auto march = a.Add(Write("m/SCAN1.pop", kMarch)).id;
    archive::AddOptions mast;
    mast.site = "Mast 4";
    const auto spectrum = a.Add(std::string(LUMA_TEST_DATA) + "/views/SPEC1.SPC", mast).id;
    const auto scan = a.Add(std::string(LUMA_TEST_DATA) + "/views/SCAN1.CCSF", mast).id;
    // The error texts below name ids 2 and 9, so the ids must be exactly these.
    ASSERT_EQ(march, 1);
    ASSERT_EQ(spectrum, 2);
    ASSERT_EQ(scan, 3);
    struct Case {
        std::optional<std::string> site;
        std::int64_t first, second;
        const char* error;
    } cases[] = {
        {std::nullopt, 1, 2, "entry 2 (spectrum) holds no measured values to compare"},
        {std::nullopt, 2, 3, "entry 2 (spectrum) holds no measured values to compare"},
        {std::nullopt, 1, 9, "the archive has no entry 9"},
        {"Mast 4", 0, 0, "the site \"Mast 4\" has only one measurement with values in the archive"},
        {"Nowhere", 0, 0, "the site \"Nowhere\" has no measurement with values in the archive"},
    };
    for (const Case& c : cases) {
        archive::Comparison out;
        std::string error;
        EXPECT_FALSE(archive::LoadComparison(a, c.site, c.first, c.second, &out, &error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
    // Two with values compare, whatever their kinds.
    archive::Comparison out;
    std::string error;
    // A channel scan and a satellite report have different kinds but both hold values, so they
    // compare.
    EXPECT_TRUE(archive::LoadComparison(a, std::nullopt, scan, march, &out, &error)) << error;
}

// A site, a transponder, a meter's name and a path come from files and meters: printed, no escape
// sequence of theirs reaches the terminal and no TAB of theirs splits a column.
TEST_F(Archive, PrintedLinesKeepTheirColumnsAndPassNoEscapeSequence) {
    // Escape sequences in the model, the location and a transponder name, and one in the folder
    // name below. All four must be printed as text.
    const std::string report =
        "Format\t2.4\nVersion\t9\nModel\tVM-9\x1b]0;owned\x07\nSerial\t804213\n"
        "Location\tRoof\x1b[2J, block C\nDate\t03/14/2024\nTime\t10:42:07\n\n" +
        std::string(kHeadings) + Tr("Tr\x1b[31m 1", "1176.000", "-42.1", "11.0", "9.0", "LOCK", "Good") +
        "\n";
    const std::string path = Write("esc\x1b[1m/SCAN1.pop", report);
    // The ESC byte is printed as the four characters \x1B, and every other byte is kept.
    const std::string shown = tmp_.Path() + "esc\\x1B[1m/SCAN1.pop";
    MeasurementArchive a([] { return kClock; });
    ASSERT_TRUE(Open(a));
    auto r = a.Add(path);
    ASSERT_EQ(r.status, AddStatus::Added) << r.message;
    const auto e = *a.Get(r.id);
    // TAB-separated fields: id, measured, site, kind, model, serial, row count and path.
    EXPECT_EQ(archive::EntryLine(e),
              "1\t2024-03-14 10:42:07\tRoof\\x1B[2J, block C\tproof-of-performance\t"
              "VM-9\\x1B]0;owned\\x07\t804213\t1\t" +
                  shown + "\n");
    ASSERT_EQ(a.Sites().size(), 1u);
    EXPECT_EQ(archive::SiteLine(a.Sites()[0]),
              "Roof\\x1B[2J, block C\t1\t2024-03-14 10:42:07\t2024-03-14 10:42:07\n");
    // MER has no value in this report, so its column prints ".".
    EXPECT_EQ(archive::EntryText(e, a.Measurements(e.id)),
              "ID\t1\nPath\t" + shown + "\nSHA-256\t" + platform::Sha256Hex(report) +
                  "\nKind\tproof-of-performance\nSize\t" + std::to_string(report.size()) +
                  "\nSite\tRoof\\x1B[2J, block C\nModel\tVM-9\\x1B]0;owned\\x07\nSerial\t804213\nVersion\t-\n"
                  "Measured\t2024-03-14 10:42:07\nAdded\t2024-05-01 12:00:00\nSource\tadded\n\n"
                  "Orbit\tTran\tFreq\tPolar\tLevel\tC/N\tEb/No\tEs/No\tMER\tLock\tGrade\tMargin\tPass\n"
                  "19.2\tTr\\x1B[31m 1\t1176.000\tH\t-42.1\t11.0\t9.0\t11.5\t.\tLOCK\tGood\t0.0\tpass\n");
    // An entry without values prints its fields only, "-" where the file names nothing.
    archive::AddOptions mast;
    mast.site = "Mast 4";
    // A spectrum holds no rows, and its measured time is not fixed by the test, so the expected
    // text takes it from Get.
    auto spectrum = a.Add(std::string(LUMA_TEST_DATA) + "/views/SPEC1.SPC", mast);
    ASSERT_EQ(spectrum.status, AddStatus::Added) << spectrum.message;
    const std::string text = archive::EntryText(*a.Get(spectrum.id), {});
    EXPECT_EQ(text.substr(text.find("Kind")),
              "Kind\tspectrum\nSize\t" +
                  std::to_string(fs::file_size(std::string(LUMA_TEST_DATA) + "/views/SPEC1.SPC")) +
                  "\nSite\tMast 4\nModel\t-\nSerial\t-\nVersion\t-\nMeasured\t" +
                  a.Get(spectrum.id)->measured + "\nAdded\t2024-05-01 12:00:00\nSource\tadded\n");

    // The comparison's text as well.
    const std::string june = report.substr(0, report.find("Date")) + "Date\t06/02/2024\nTime\t09:10:00\n\n" +
                             kHeadings +
                             Tr("Tr\x1b[31m 1", "1176.000", "-43.0", "10.5", "8.6", "LOCK", "Good") + "\n";
    const auto later = a.Add(Write("june/SCAN1.pop", june)).id;
    archive::Comparison c;
    std::string error;
    // The newer id is passed first, yet Older below is entry 1. Which side is older does not
    // follow from the argument order.
    ASSERT_TRUE(archive::LoadComparison(a, std::nullopt, later, r.id, &c, &error)) << error;
    const std::string compared = archive::CompareText(c);
    EXPECT_EQ(compared.find('\x1b'), std::string::npos) << compared;
    EXPECT_EQ(compared.substr(0, compared.find("\n\n")),
              "Older:\t1\t2024-03-14 10:42:07\tproof-of-performance\tVM-9\\x1B]0;owned\\x07 804213\t" +
                  shown +
                  "\n"
                  "Newer:\t3\t2024-06-02 09:10:00\tproof-of-performance\tVM-9\\x1B]0;owned\\x07 804213\t" +
                  tmp_.File("june/SCAN1.pop") +
                  "\n"
                  "Site:\tRoof\\x1B[2J, block C\n"
                  "Changes:\tlost lock 0, pass to fail 0, disappeared 0, appeared 0, regained lock 0, fail "
                  "to pass 0");
    // The escaped name is wider than the transponder column. The fields after it shift right
    // instead of being cut.
    EXPECT_EQ(
        compared.substr(compared.rfind("\n  19.2") + 1),
        "  19.2 Tr\\x1B[31m 1  1176.000    H   -42.1   -43.0   -0.9   11.0   10.5   -0.5    9.0    8.6   "
        "-0.4 LOCK   LOCK\n");
}

TEST_F(Archive, CheckReportsMissingAndChangedFiles) {
    MeasurementArchive a([] { return kClock; });
    ASSERT_TRUE(Open(a));
    // The cable test is copied into the folder, so editing it leaves the shared test data alone.
    const std::string keep = Write("a/SCAN1.pop", kMarch), gone = Write("b/SCAN1.pop", kJune),
                      edited = Write("c/CBL.CBL",
                                     testutil::ReadFile(std::string(LUMA_TEST_DATA) + "/views/DROP1.CBL"));
    for (const auto& p : {keep, gone, edited}) ASSERT_EQ(a.Add(p).status, AddStatus::Added) << p;
    int checked = 0;
    EXPECT_TRUE(a.Check(&checked).empty());
    EXPECT_EQ(checked, 3);
    fs::remove(gone);
    // One appended newline changes the hash, so the entry is "changed" even though its values
    // would read the same.
    testutil::WriteFile(edited, testutil::ReadFile(edited) + "\n");
    auto problems = a.Check(&checked);
    // Problems are reported in id order: entry 2 missing, then entry 3 changed. Entry 1 is
    // unchanged and gives none.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].what, "missing");
    EXPECT_EQ(problems[0].id, 2);
    EXPECT_EQ(problems[0].path, gone);
    EXPECT_EQ(problems[1].what, "changed");
    EXPECT_EQ(problems[1].id, 3);
}

// A measurement the file does not hold is stored as no value (NULL), never as 0, and a grade
// of no value is neither pass nor fail.
TEST_F(Archive, NoReadingIsStoredAsNoValue) {
    // Reads a file from its name and bytes without an archive. The .SLMP extension in the name
    // chooses the reader.
    auto lim = archive::ReadMeasuredFile(
        "NOVALUE.SLMP", testutil::ReadFile(std::string(LUMA_TEST_DATA) + "/satellite/novalue.slmp"));
    ASSERT_EQ(lim.outcome, archive::ReadOutcome::Ok);
    ASSERT_EQ(lim.file.rows.size(), 5u);
    const auto& tr1 = lim.file.rows[0];
    EXPECT_DOUBLE_EQ(*tr1.freq, 11000.0);
    EXPECT_DOUBLE_EQ(*tr1.level, -40.0);
    EXPECT_EQ(*tr1.pass, 1);
    // Rows 1 and 4, transponders "2" and "5", hold no readings. Every value must be empty rather
    // than 0.
    for (size_t r : {1u, 4u}) {
        const auto& m = lim.file.rows[r];
        EXPECT_EQ(m.tran, std::to_string(r + 1));
        EXPECT_FALSE(m.freq) << r;
        EXPECT_FALSE(m.level) << r;
        EXPECT_FALSE(m.cn) << r;
        EXPECT_FALSE(m.ebno) << r;
        EXPECT_FALSE(m.esno) << r;
        EXPECT_FALSE(m.pass) << r;
        // An "Unknown" grade leaves pass empty, neither 1 nor 0.
        EXPECT_EQ(m.grade, "Unknown") << r;
    }
    // Stored and read back through the archive, the missing values stay empty.
    MeasurementArchive a([] { return kClock; });
    ASSERT_TRUE(Open(a)) << a.Error();
    auto added = a.Add(
        Write("NOVALUE.SLMP", testutil::ReadFile(std::string(LUMA_TEST_DATA) + "/satellite/novalue.slmp")));
    ASSERT_EQ(added.status, AddStatus::Added) << added.message;
    auto rows = a.Measurements(added.id);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_DOUBLE_EQ(*rows[0].level, -40.0);
    EXPECT_FALSE(rows[1].level);
    EXPECT_FALSE(rows[1].freq);
    EXPECT_FALSE(rows[1].pass);
}

TEST_F(Archive, ChannelScansAndCableTestsKeepTheirValues) {
    auto scan = archive::ReadMeasuredFile(
        "SCAN1.CCSF", testutil::ReadFile(std::string(LUMA_TEST_DATA) + "/views/SCAN1.CCSF"));
    ASSERT_EQ(scan.outcome, archive::ReadOutcome::Ok);
    EXPECT_EQ(scan.file.kind, "channel-scan");
    ASSERT_EQ(scan.file.rows.size(), 128u);
    // The first row is channel 2, keyed "ch|2", at 57.0 with level 8.4. The next row at -3.8
    // fails.
    const auto& ch2 = scan.file.rows[0];
    EXPECT_EQ(ch2.key, "ch|2");
    EXPECT_DOUBLE_EQ(*ch2.freq, 57.0);
    EXPECT_DOUBLE_EQ(*ch2.level, 8.4);
    EXPECT_EQ(*ch2.pass, 1);
    EXPECT_EQ(*scan.file.rows[1].pass, 0);
    EXPECT_DOUBLE_EQ(*scan.file.rows[1].level, -3.8);

    auto cbl = archive::ReadMeasuredFile(
        "DROP1.CBL", testutil::ReadFile(std::string(LUMA_TEST_DATA) + "/views/DROP1.CBL"));
    ASSERT_EQ(cbl.outcome, archive::ReadOutcome::Ok);
    EXPECT_EQ(cbl.file.kind, "cable-test");
    ASSERT_EQ(cbl.file.rows.size(), 3u);
    // Per band: its start (kHz in the file), its largest loss and its score.
    const double start[] = {7, 54, 550}, loss[] = {2.0, 5.8, 9.9};
    const char* score[] = {"PASS", "PASS", "FAIL"};
    // Each band's pass follows its score: PASS gives 1 and FAIL gives 0.
    for (int b = 0; b < 3; ++b) {
        const auto& m = cbl.file.rows[b];
        EXPECT_EQ(m.tran, "Band " + std::to_string(b + 1));
        EXPECT_DOUBLE_EQ(*m.freq, start[b]);
        EXPECT_DOUBLE_EQ(*m.level, loss[b]);
        EXPECT_EQ(m.grade, score[b]);
        EXPECT_EQ(*m.pass, b < 2 ? 1 : 0);
    }
}

// The first release's archive, written as that release wrote it (schema version 1).
const char* kFirstRelease =
    "CREATE TABLE files(id INTEGER PRIMARY KEY, sha256 TEXT NOT NULL UNIQUE, path TEXT NOT NULL,"
    " kind TEXT NOT NULL, extension TEXT NOT NULL, size INTEGER NOT NULL, site TEXT NOT NULL DEFAULT '',"
    " model TEXT NOT NULL DEFAULT '', serial TEXT NOT NULL DEFAULT '', version TEXT NOT NULL DEFAULT '',"
    " added TEXT NOT NULL, source TEXT NOT NULL);"
    "CREATE INDEX files_site ON files(site);"
    "CREATE TABLE measurements(file_id INTEGER NOT NULL REFERENCES files(id), seq INTEGER NOT NULL,"
    " key TEXT NOT NULL, orbit REAL, tran TEXT NOT NULL, freq REAL, polar TEXT NOT NULL, level REAL, cn REAL,"
    " ebno REAL, esno REAL, mer REAL, lock INTEGER, grade TEXT NOT NULL, margin REAL, pass INTEGER,"
    " PRIMARY KEY(file_id, seq)) WITHOUT ROWID;"
    "INSERT INTO files VALUES(7, 'ab12', '/data/POP1.SPOP', 'proof-of-performance', 'spop', 2120,"
    " 'Roof, block C', 'VM-9', '804213', '2.10', '2024-03-14 11:00:00', 'upload');"
    "INSERT INTO measurements VALUES(7, 0, '19.2|Tr 1|0', 19.2, 'Tr 1', 1176.0, 'H', -42.1, 11.0, 9.0, 11.5,"
    " NULL, 1, 'Good', NULL, 1);"
    "PRAGMA application_id=1280658753; PRAGMA user_version=1;";

// Builds a database with plain SQLite, so the archive meets a file it did not create itself.
void MakeDatabase(const std::string& path, const char* sql) {
    fs::create_directories(fs::path(path).parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A version 0 file is brought up to schema 2 and then works like a new archive.
TEST_F(Archive, OlderSchemasAreMigratedAndForeignOrNewerFilesRefusedUnchanged) {
    // Version 0: an empty database, as a first run that stopped before its schema leaves it.
    MakeDatabase(db_, "PRAGMA user_version=0;");
    {
        MeasurementArchive a([] { return kClock; });
        ASSERT_TRUE(Open(a)) << a.Error();
        EXPECT_EQ(a.SchemaVersion(), 2);
        EXPECT_EQ(a.Add(Write("SCAN1.pop", kMarch)).status, AddStatus::Added);
        EXPECT_EQ(a.List({}).size(), 1u);
    }
    // Version 1 keeps its entries and values; the new date column takes the time they were added.
    const std::string v1 = tmp_.File("v1/archive.sqlite");
    MakeDatabase(v1, kFirstRelease);
    {
        MeasurementArchive a([] { return kClock; });
        ASSERT_TRUE(a.Open(v1)) << a.Error();
        EXPECT_EQ(a.SchemaVersion(), 2);
        auto e = a.Get(7);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->measured, "2024-03-14 11:00:00");
        EXPECT_EQ(e->serial, "804213");
        EXPECT_EQ(e->rows, 1);
        archive::ListFilter f;
        f.site = "Roof, block C";
        EXPECT_EQ(a.List(f).size(), 1u);
        // The migrated file holds only the hash 'ab12', so March's report is new here.
        EXPECT_EQ(a.Add(Write("v1/SCAN1.pop", kMarch)).status, AddStatus::Added);
    }
    struct Case {
        const char* name;
        const char* sql;
        const char* error;
    } refused[] = {
        {"foreign.sqlite", "CREATE TABLE contacts(name TEXT); INSERT INTO contacts VALUES('Avery');",
         "not a measurement archive (it holds other data)"},
        {"newer.sqlite", "PRAGMA application_id=1280658753; PRAGMA user_version=9;",
         "the archive was written by a newer version of the program (schema 9, this program knows up to 2)"},
    };
    for (const Case& c : refused) {
        const std::string path = tmp_.File(c.name);
        MakeDatabase(path, c.sql);
        // The bytes are read before Open, so the check after it shows that a refused file was not
        // written to.
        const std::string bytes = testutil::ReadFile(path);
        // No clock is needed, as nothing is added.
        MeasurementArchive a;
        EXPECT_FALSE(a.Open(path)) << c.name;
        EXPECT_EQ(a.Error(), c.error);
        EXPECT_EQ(testutil::ReadFile(path), bytes) << c.name;
    }
    // Not a database at all.
    const std::string text = Write("notes.sqlite", "meeting at the roof on Monday\n");
    MeasurementArchive a;
    // A text file named .sqlite must be refused and left byte for byte as it was.
    EXPECT_FALSE(a.Open(text));
    EXPECT_EQ(testutil::ReadFile(text), "meeting at the roof on Monday\n");
}

TEST_F(Archive, TwoProcessesAddingAtOnceLoseNothing) {
    // Each process adds its own 30 reports and the same 10 shared ones, into a new archive.
    auto report = [](int n) {
        char level[16];
        std::snprintf(level, sizeof level, "-%d.%d", 40 + n / 10, n % 10);
        return Report("Site " + std::to_string(n % 3), "03/14/2024", "10:42:07",
                      Tr("Tr 1", "1176.000", level, "11.0", "9.0", "LOCK", "Good") +
                          Tr("Tr 2", "1214.360", "-44.0", "10.0", "8.0", "LOCK", "Good"));
    };
    std::vector<std::string> own[2], shared;
    // n below 10 is shared. The rest split by n%2, giving 30 each: even numbers 10..68 and odd
    // numbers 11..69.
    for (int n = 0; n < 70; ++n) {
        std::string p = Write("r" + std::to_string(n) + ".pop", report(n));
        (n < 10 ? shared : own[n % 2]).push_back(p);
    }
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        // Each child starts with copies of the paths built above and opens db_ on its own.
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            MeasurementArchive a;
            // Exit code 10 means Open failed, and 11 means some Add gave an unexpected status.
            if (!a.Open(db_)) _exit(10);
            int bad = 0;
            for (size_t i = 0; i < own[c].size(); ++i) {
                // Interleaved with the shared files, so both processes race for them.
                auto r = a.Add(own[c][i]);
                bad += r.status != AddStatus::Added;
                if (i < shared.size()) {
                    // The second child takes the shared files in reverse order, so the two meet in
                    // the middle and contend for the same files.
                    auto s = a.Add(shared[c ? shared.size() - 1 - i : i]);
                    bad += s.status != AddStatus::Added && s.status != AddStatus::Known;
                }
            }
            // _exit skips destructors and gtest's shutdown in the child, so its TempDir copy does
            // not delete the folder the parent still checks.
            _exit(bad ? 11 : 0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    MeasurementArchive a;
    ASSERT_TRUE(Open(a));
    auto list = a.List({});
    // 70 entries means each shared report is stored once despite two adds. Two rows each means no
    // entry was stored without its values.
    ASSERT_EQ(list.size(), 70u);
    for (const auto& e : list) EXPECT_EQ(e.rows, 2) << e.path;
}

}  // namespace
