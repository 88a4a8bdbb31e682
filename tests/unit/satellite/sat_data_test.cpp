/*
 * Tests the satellite scan document, CSatData, through its three ways in: Open on a file,
 * ReadExport on export text, and SetKind followed by AddTransponder with a raw value array. The
 * tests cover export round trips, the reader rules for each column and each format version, value
 * texts and the no-value codes, the level summary, open refusals, the storage classes, the save
 * prompt, and the conversion of JSON remote limit scans into a typed table. SortTransponders,
 * BuildGroups and ComputeSummary are called before the order, the groups or the summary they
 * produce is checked. A ScriptedPrompter replaces message boxes, so tests queue answers and read
 * back every title and text shown.
 */
#include "viewer/satellite/sat_data.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/prompter.h"
#include "table/tbl_file.h"
#include "table/txt_table.h"
#include "test_util.h"

namespace {

using namespace satellite;

// Fixture folder taken from the LUMA_TEST_DATA macro. The trailing slash lets a file name be
// appended directly.
const std::string kData = std::string(LUMA_TEST_DATA) + "/satellite/";

// Builds a kValueCount-long value row for AddTransponder with the six fields most tests need. Lock
// and polarisation default to 1, which is locked and polarisation 1.
struct Values {
    // Zero-initialised, so any index a test leaves alone reads 0. That is a real reading for
    // several columns, such as band 0 or grade 0.
    double v[kValueCount] = {};
    Values(double orbit, double tran, double freq, double level, double lock = 1, double polar = 1) {
        v[kOrbit] = orbit;
        v[kTran] = tran;
        v[kFreq] = freq;
        v[kLevel] = level;
        v[kLock] = lock;
        v[kPolar] = polar;
    }
};

// Golden round trip. scan.pop must read without marking the document modified and export back byte
// for byte. Saving it under an upper-case ".POP" then writes the same bytes to a lower-case path,
// which becomes the document's own path.
TEST(SatExport, GoldenFileReadsAndWritesBackUnchanged) {
    CSatData doc;
    ASSERT_TRUE(doc.Open(kData + "scan.pop"));
    EXPECT_EQ(doc.Kind(), 0);
    EXPECT_EQ(doc.TransponderCount(), 4);
    EXPECT_EQ(doc.Model(), 4);
    EXPECT_EQ(doc.FileVersion(), 9);
    EXPECT_DOUBLE_EQ(doc.OrbitPosition(), 101.0);
    EXPECT_TRUE(doc.Numbering());
    EXPECT_FALSE(doc.IsModified());
    // Row 2's level holds the kUnder code rather than a number, yet the export still matches the
    // file, so the code survives the round trip.
    EXPECT_EQ(doc.ValueAt(2, kLevel), kUnder);
    EXPECT_EQ(doc.PairValue("Technician"), "Jo Smith");
    EXPECT_EQ(doc.CodeRateName(1), "2/3");
    // The export must equal the file exactly, so any change to field widths, order or line ends in
    // ExportText breaks this check.
    EXPECT_EQ(doc.ExportText(), testutil::ReadFile(kData + "scan.pop"));

    testutil::TempDir dir;
    ASSERT_TRUE(doc.Save(dir.File("COPY.POP")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("COPY.pop")));  // the extension goes lower case
    EXPECT_EQ(doc.PathName(), dir.File("COPY.pop"));             // the document is the file written
    EXPECT_EQ(testutil::ReadFile(dir.File("COPY.pop")), testutil::ReadFile(kData + "scan.pop"));
}

// Builds a document by hand with model 0 and no Band column. This exercises band assignment by
// frequency, the printing of the special level codes, the grade -1, and the "Meter" line written
// when no Model pair exists.
TEST(SatExport, EdgeCasesOfTheExport) {
    CSatData doc;
    doc.SetKind(0);
    doc.SetModel(0);
    // Transponder 1 gets the kUnder level and transponder 3 the meter's 999, which has no reading.
    // Transponder 2 holds the only real level, -40.
    Values a(101.0, 1, 800, kUnder), b(101.0, 2, 950, -40), c(101.0, 3, 1200, 999);
    // A grade of -1 prints as "Fail" here. Read back from the export it becomes grade 0, shown as
    // "FAIL".
    a.v[kGrade] = -1;
    doc.AddTransponder("1", a.v);
    doc.AddTransponder("2", b.v);
    doc.AddTransponder("3", c.v);
    // AddTransponder marks the document modified, unlike a fresh Open, which the golden test shows
    // as unmodified.
    EXPECT_TRUE(doc.IsModified());
    doc.SortTransponders();
    // Without a "Band" column the 800 MHz transponder is band 1 and sorts after the others.
    EXPECT_EQ(doc.ValueAt(0, kTran), 2);
    EXPECT_EQ(doc.ValueAt(2, kTran), 1);
    EXPECT_EQ(doc.ValueText(2, kLevel), "Under");
    EXPECT_EQ(doc.ValueText(2, kGrade), "Fail");
    // After the sort the order is transponders 2, 3, 1, so row 1 is transponder 3, whose level of
    // 999 has no reading and prints ".".
    EXPECT_EQ(doc.ValueText(1, kLevel), ".");  // 999 prints as 999.0
    std::string text = doc.ExportText();
    EXPECT_NE(text.find("Meter\tVireomatic\n"), std::string::npos);

    CSatData back;
    // Reads the document's own export back into a fresh document, so every field written above
    // must be readable again.
    ASSERT_TRUE(back.ReadExport(text));
    EXPECT_EQ(back.Model(), 1);  // model 0 is written as the first model's word
    ASSERT_EQ(back.TransponderCount(), 3);
    EXPECT_EQ(back.ValueAt(2, kLevel), kUnder);
    // The -1 grade written as "Fail" comes back as index 0, and its text is then the upper-case
    // "FAIL".
    EXPECT_EQ(back.ValueAt(2, kGrade), 0);
    EXPECT_EQ(back.ValueText(2, kGrade), "FAIL");

    // Once a "Model" info pair exists, the export writes no "Meter" line at all; find returns
    // npos.
    CSatData withModel;
    withModel.SetKind(0);
    withModel.AddInfoPair("Model", "VM-9");
    EXPECT_EQ(withModel.ExportText().find("Meter"), std::string::npos);
}

// An old-layout export, format 2.0 with no Orbit column, written with a space after "Format". It
// has a padded name/value pair, a line with three cells, a non-numeric transponder name, a row
// with extra cells, and a row after an empty line that must never be read.
TEST(SatExport, ReaderRulesPerColumn) {
    const std::string text =
        "Format 2.0\nOrbit\t119.0\nVersion\t2\nModel\tKestrelS2\n  Name  \t  value\nNot\ta\tpair\n"
        "Tran\tFrequency\tLevel\tC/N\tIRD\tEb/No\tEs/No\tLock\tPolar\tId\tDnLink\tFreqErr\tMod\n"
        "Tr 12\t1200\tOver\t.\t5\t1\t2\tLOCKED\tR\tID\t1\t0\tDVB\n"
        "7\t1300\t-41\t10\t5\t1\t2\tUnlock\tX\t.\t1\t0\tnope\textra\tcells\n"
        "\n"
        "99\t1\t1\n";
    CSatData doc;
    ASSERT_TRUE(doc.ReadExport(text));
    // The format version is compared through a float cast because the reader keeps it at float
    // precision. A double 2.0 would also pass here, but other versions such as 2.01 would not.
    EXPECT_DOUBLE_EQ(doc.FormatVersion(), static_cast<double>(2.0f));
    // The Model word "KestrelS2" maps to model 2, and "Version" sets FileVersion rather than the
    // format.
    EXPECT_EQ(doc.Model(), 2);
    EXPECT_EQ(doc.FileVersion(), 2);
    // The pair is found under "Name  ", with its trailing blanks kept and its leading blanks
    // dropped. Its value "  value" has its leading blanks dropped.
    EXPECT_EQ(doc.PairValue("Name  "), "value");
    ASSERT_EQ(doc.TransponderCount(), 2);  // the empty line ends the list
    EXPECT_FALSE(doc.Numbering());         // "Tr 12" is no pure number
    // Sorted by number: 7, then 12. The old layout takes the document's orbit.
    EXPECT_EQ(doc.ValueAt(0, kTran), 7);
    EXPECT_EQ(doc.ValueAt(1, kTran), 12);
    EXPECT_EQ(doc.ValueAt(1, kOrbit), 119.0);
    // Transponder "Tr 12" is row 1 after sorting. Its "Over" becomes the kOver code, "LOCKED"
    // counts as lock 1, "R" is polarisation 4 and "ID" is 1.
    EXPECT_EQ(doc.ValueAt(1, kLevel), kOver);
    EXPECT_TRUE(IsNone(doc.ValueAt(1, kCN)));  // "." holds no reading
    EXPECT_EQ(doc.ValueAt(1, kLock), 1);
    EXPECT_EQ(doc.ValueAt(1, kPolar), 4);
    EXPECT_EQ(doc.ValueAt(1, kID), 1);
    EXPECT_EQ(doc.ValueAt(1, kSigType), 1);  // "DVB"
    // Row 0 is transponder 7. Its "nope" modulation is not a known word, so it takes 8, the
    // model's limit. Its "X" polarisation is 0.
    EXPECT_EQ(doc.ValueAt(0, kSigType), 8);  // unknown: the model's limit
    EXPECT_EQ(doc.ValueAt(0, kPolar), 0);
    // The header has 13 columns and no code-rate column. The code rate therefore stays 0, and the
    // two extra cells of row 0 are ignored.
    EXPECT_EQ(doc.ValueAt(0, kCodRate), 0);  // beyond the column count
    // ValueAt gives the number 12 drawn from "Tr 12", while ValueText returns the original text.
    EXPECT_EQ(doc.ValueText(1, kTran), "Tr 12");

    // Each refusal has no usable Format line: the text is empty, has only a Version pair, has
    // "Format" without a number, or misspells the word.
    for (const char* bad : {"", "Version\t2\n", "Format\n", "Form 2.4\n"}) {
        CSatData d;
        EXPECT_FALSE(d.ReadExport(bad)) << bad;
    }
}

// A data row with 600 blanks between "-40" and "9". The reader cuts long lines, so the level cell
// is read as -40 and the tail never reaches it.
TEST(SatExport, LongLinesAreCut) {
    std::string text = "Format\t2.4\n\nOrbit\tTran\tFrequency\tLevel\n101.0\t1\t12000\t-40" +
                       std::string(600, ' ') + "9\tmore\n";
    CSatData doc;
    ASSERT_TRUE(doc.ReadExport(text));
    ASSERT_EQ(doc.TransponderCount(), 1);
    EXPECT_EQ(doc.ValueAt(0, kLevel), -40);
}

// Version 9 is above 2, so polarisation picks the side. Polarisations 1 and 3 land in side 0,
// polarisation 2 in side 1, and polarisation 4 belongs to transponder 4, which is unlocked.
// Transponder 5 sits at orbit 119.0.
TEST(SatSummary, StepsAndLockedList) {
    CSatData doc;
    doc.SetKind(0);
    doc.AddInfoPair("Version", "9");
    // Polarisation decides the side with a file version above 2.
    Values t1(101.0, 1, 12000, -45, 1, 1), t2(101.0, 2, 12100, -50, 1, 2), t3(101.0, 3, 12200, -40, 1, 3),
        t4(101.0, 4, 12300, -47, 0, 4), t5(119.0, 5, 12400, -10, 1, 1);
    t5.v[kOrbit] = 119.0;
    for (const Values* v : {&t1, &t2, &t3, &t4, &t5})
        doc.AddTransponder(std::to_string(static_cast<int>(v->v[1])), v->v);
    doc.SortTransponders();
    doc.ComputeSummary(101.0);
    const SatSummary& s = doc.Summary();
    ASSERT_TRUE(s.computed);
    EXPECT_EQ(s.locked, (std::vector<int>{1, 2, 3}));  // orbit 119.0 takes no part
    // Side 0 holds transponders 1 (-45) and 3 (-40). The minimum is therefore -45 at Tr 1, the
    // maximum -40 at Tr 3, and the co-polar step from 1 to 3 is |-45 - (-40)| = 5.
    EXPECT_EQ(s.side[0][0].min, -45);
    EXPECT_EQ(s.side[0][0].minTr, 1);
    EXPECT_EQ(s.side[0][0].max, -40);
    EXPECT_EQ(s.side[0][0].maxTr, 3);
    EXPECT_EQ(s.side[1][0].minTr, 2);
    EXPECT_EQ(s.coStep[0], 5);
    EXPECT_EQ(s.coFrom[0], 1);
    EXPECT_EQ(s.coTo[0], 3);
    // The cross step runs from the last level of one side to the next on the other: -50 at Tr 2,
    // then -40 at Tr 3, gives 10.
    EXPECT_EQ(s.crossStep, 10);  // -40 after -50 on the other side
    EXPECT_EQ(s.crossFrom, 2);
    EXPECT_EQ(s.crossTo, 3);
    // The even side has no odd partner: its extremes are written as 0 for Tr -1.
    doc.ComputeSummary(0);
    EXPECT_EQ(doc.Summary().locked.size(), 4u);

    // A document with no transponders still writes every extreme row, each with Tr -1 and a value
    // of 0.0.
    CSatData empty;
    empty.SetKind(0);
    empty.ComputeSummary(0);
    EXPECT_NE(empty.ExportText().find("\tTr -1\t  0.0\tTr -1\t  0.0\tTr -1\t  0.0\tTr -1\t  0.0\tLevel\n"),
              std::string::npos);
}

// Nine locked transponders. The found list writes eight numbers per line, each followed by a tab,
// then starts a new line for the ninth, and ends with two blank lines.
TEST(SatSummary, LockedNumbersWrapEveryEight) {
    CSatData doc;
    doc.SetKind(0);
    for (int i = 1; i <= 9; ++i) {
        Values v(101.0, i, 12000 + i, -40);
        doc.AddTransponder(std::to_string(i), v.v);
    }
    doc.ComputeSummary(0);
    EXPECT_NE(doc.ExportText().find("\tTransponders Found:\t9\n\t1\t2\t3\t4\t5\t6\t7\t8\t\n\t9\t\n\n\n"),
              std::string::npos);
}

// Values outside each column's range, or holding special codes, must print as a code word or ".";
// a real value prints with its own number of places. Indices outside the row or the value list
// give "".
TEST(SatValues, TextsAndLookups) {
    CSatData doc;
    doc.SetKind(0);
    Values v(101.0, 1, 12000, -40);
    // 32766 in the LNB voltage prints "Under". The LNB current of -2000 is below the readable
    // range and prints ".".
    v.v[kLnbV] = 32766;
    v.v[kLnbI] = -2000;
    // The baud rate is cut, not rounded: 27500.9 prints "27500".
    v.v[kBaud] = 27500.9;
    v.v[kCodRate] = 7;   // a number from the meter, not an index
    v.v[kSigType] = 40;  // 40 & 31 = 8
    v.v[kCN] = 4000;     // out of range
    doc.AddTransponder("Tr 1", v.v);
    EXPECT_EQ(doc.ValueText(0, kLnbV), "Under");
    EXPECT_EQ(doc.ValueText(0, kLnbI), ".");
    EXPECT_EQ(doc.ValueText(0, kBaud), "27500");
    EXPECT_EQ(doc.ValueText(0, kCodRate), "7");
    EXPECT_EQ(doc.ValueText(0, kSigType), "Other");
    EXPECT_EQ(doc.ValueText(0, kCN), ".");
    EXPECT_EQ(doc.ValueText(0, kFreq), "12000.000");
    EXPECT_EQ(doc.ValueText(0, kBand), "0");
    // The Column value prints two characters wide, so 0 becomes " 0". The band prints without
    // padding.
    EXPECT_EQ(doc.ValueText(0, kColumn), " 0");
    // Row 1 does not exist and value index 25 is past the row, so both give an empty text.
    EXPECT_EQ(doc.ValueText(1, kLevel), "");
    EXPECT_EQ(doc.ValueText(0, 25), "");

    struct Sig {
        int model;
        double value;
        const char* name;
    };
    // Signal-type names depend on the model. The same value 11 gives "S2acm" for model 0 but "Err"
    // for model 3. Model 2 masks 33 to 1 ("Dvb-S") but names 9 "Other".
    const Sig sigs[] = {{0, 9, "S2acm"},  {0, 11, "S2acm"}, {3, 11, "Err"},  {6, 10, "S2vcm"},
                        {1, 5, "DVB/NL"}, {1, 20, "Err"},   {2, 9, "Other"}, {2, 33, "Dvb-S"}};
    for (const auto& s : sigs)
        EXPECT_STREQ(SignalTypeName(s.model, s.value), s.name) << s.model << " " << s.value;

    // CodeRateIndex adds each unknown name at the next free index. "r0" getting 0 means a fresh
    // kind-0 document starts with no code rates, and a second lookup of "r5" returns the same 5.
    for (int i = 0; i < kCodeRateMax; ++i) EXPECT_EQ(doc.CodeRateIndex("r" + std::to_string(i)), i);
    EXPECT_EQ(doc.CodeRateIndex("r5"), 5);
    // Once the loop has filled the list, each new name, "new" and then "newer", gets index 99.
    // That index reads "Error", and the count stays at 100.
    EXPECT_EQ(doc.CodeRateIndex("new"), 99);
    EXPECT_EQ(doc.CodeRateName(99), "Error");
    EXPECT_EQ(doc.CodeRateIndex("newer"), 99);
    EXPECT_EQ(doc.CodeRateCount(), 100);
}

// Twelve orbits, 0.0 to 110.0 in steps of 10. BuildGroups stops at ten groups, so the last one is
// orbit 90.0, while all twelve transponders stay in the document.
TEST(SatValues, GroupsStopAtTen) {
    CSatData doc;
    doc.SetKind(0);
    for (int s = 0; s < 12; ++s) {
        Values v(10.0 * s, 1, 12000, -40);
        doc.AddTransponder("1", v.v);
    }
    doc.SortTransponders();
    doc.BuildGroups();
    ASSERT_EQ(doc.Groups().size(), 10u);
    EXPECT_EQ(doc.Groups()[9].orbit, 90.0);
    EXPECT_EQ(doc.TransponderCount(), 12);
}

// Only unknown extensions show the "Note" message; a missing or malformed file fails silently with
// its own OpenError. bad.pop lacks a Format line, and zero.spop is a typed table whose Version is
// 0.
TEST(SatOpen, RefusalsAndFailures) {
    testutil::TempDir dir;
    testutil::WriteFile(dir.File("a.cbl"), "Table\t3\n");
    testutil::WriteFile(dir.File("bad.pop"), "Version\t3\n");
    testutil::WriteFile(dir.File("zero.spop"),
                        "Table\t3\nVersion\t0\nColumn\tType\tLength\tPlaces\nA\tInt\t2\t0\n\nA\n1\n");
    struct Case {
        std::string path;
        SatOpenError error;
        size_t messages;
    };
    // ".cbl" and ".xyz" are refused before the file is read, which is why a file that does not
    // exist still gives NoReport. A missing .pop or .slmp gives CannotOpen.
    const Case cases[] = {
        {dir.File("a.cbl"), SatOpenError::NoReport, 1},
        {dir.File("unknown.xyz"), SatOpenError::NoReport, 1},
        {dir.File("missing.pop"), SatOpenError::CannotOpen, 0},
        {dir.File("bad.pop"), SatOpenError::BadFormat, 0},
        {dir.File("zero.spop"), SatOpenError::BadFormat, 0},
        {dir.File("missing.slmp"), SatOpenError::CannotOpen, 0},
    };
    for (const auto& c : cases) {
        platform::ScriptedPrompter p;
        CSatData doc(&p);
        EXPECT_FALSE(doc.Open(c.path)) << c.path;
        EXPECT_EQ(doc.OpenError(), c.error) << c.path;
        ASSERT_EQ(p.Shown().size(), c.messages) << c.path;
        if (c.messages) {
            EXPECT_EQ(p.Shown()[0].title, "Note");
            EXPECT_EQ(p.Shown()[0].text, "No report defined for selected file type.");
        }
    }
}

// A typed table with header pairs, a column block of name, type, length and places, a blank line,
// then column names and rows. Its Band column decides the band even for an 800 MHz row.
TEST(SatOpen, TypedTableDocument) {
    testutil::TempDir dir;
    testutil::WriteFile(dir.File("s.spop"),
                        "Table\t3\nVersion\t9\nOrbit\t101.0W\nModel\tLNM-4QB\nnLnbs\t2\n"
                        "Column\tType\tLength\tPlaces\nOrbit\tInt\t2\t1\nTran\tChar\t8\t0\nFreq\tUint\t4\t3\n"
                        "Level\tLevel\t2\t1\nCodRate\tChar\t10\t0\nBand\tUint\t1\t0\n\n"
                        "Orbit\tTran\tFreq\tLevel\tCodRate\tBand\n"
                        "101.0\tTr 7\t800.000\t-45.6\t 3/4\t0\n101.0\t2\t12000.000\tUnder\t3/4\t1\n");
    CSatData doc;
    ASSERT_TRUE(doc.Open(dir.File("s.spop")));
    EXPECT_EQ(doc.StorageClass(), kSatClassTypedTable);
    // The Model word "LNM-4QB" maps to model 5, and nLnbs sets LnbCount to 2. BandCount stays 0
    // for this file.
    EXPECT_EQ(doc.Model(), 5);
    EXPECT_EQ(doc.FileVersion(), 9);
    EXPECT_EQ(doc.LnbCount(), 2);
    EXPECT_EQ(doc.BandCount(), 0);
    EXPECT_EQ(doc.RecordCount(), 2);
    ASSERT_EQ(doc.TransponderCount(), 2);
    // The "Band" column wins over the frequency rule: 800 MHz stays band 0 and sorts first.
    EXPECT_EQ(doc.ValueAt(0, kTran), 7);
    EXPECT_EQ(doc.ValueText(0, kTran), "Tr 7");
    EXPECT_EQ(doc.ValueAt(1, kLevel), kUnder);
    // The table has no C/N column, so the value holds the missing-column code -9999, printed ".".
    EXPECT_EQ(doc.ValueAt(0, kCN), -9999);  // missing column
    EXPECT_EQ(doc.ValueText(0, kCN), ".");
    // " 3/4" and "3/4" give the same code-rate index, so leading blanks are dropped before the
    // lookup.
    EXPECT_EQ(doc.ValueAt(0, kCodRate), doc.ValueAt(1, kCodRate));  // leading blanks dropped
    EXPECT_EQ(doc.PairValue("Model"), "LNM-4QB");
    // nLnbs is pair 3 after Version, Orbit and Model, so the "Table" line is not stored as a pair.
    EXPECT_EQ(doc.PairIndex("nLnbs"), 3);
    EXPECT_FALSE(doc.IsModified());
    // The export carries the table's headers.
    EXPECT_EQ(
        doc.ExportText().rfind("Format\t2.4\nVersion\t9\nOrbit\t101.0W\nModel\tLNM-4QB\nnLnbs\t2\n\n", 0),
        0u);
    // Saving keeps the class: a typed table again.
    ASSERT_TRUE(doc.Save(dir.File("t.spop")));
    // A typed table is saved with CRLF line ends and starts with "Table\t3".
    EXPECT_EQ(testutil::ReadFile(dir.File("t.spop")).rfind("Table\t3\r\n", 0), 0u);
}

// The reading follows the file's extension only, never an extension met earlier in the name.
TEST(SatOpen, KindComesFromTheExtensionAlone) {
    // Version 3 is above 0, so the same typed table opens whenever the final extension is slmp or
    // spop, in any letter case.
    testutil::TempDir dir;
    const std::string typed =
        "Table\t3\nVersion\t3\nColumn\tType\tLength\tPlaces\nOrbit\tInt\t2\t1\nTran\tChar\t8\t0\n\n"
        "Orbit\tTran\n101.0\t7\n";
    struct Case {
        const char* name;
        bool opens;
        int storageClass;
        SatOpenError error;
    };
    // The storage class reads kSatClassTypedTable in every case, refused opens included. A name
    // with no dot at all, "lmp", is refused like a wrong extension.
    const Case cases[] = {
        {"x.pop.slmp", true, kSatClassTypedTable, SatOpenError::None},
        {"x.SLMP", true, kSatClassTypedTable, SatOpenError::None},
        {"x.Spop", true, kSatClassTypedTable, SatOpenError::None},
        {"x.lmp.bak", false, kSatClassTypedTable, SatOpenError::NoReport},
        {"x.spop.cbl", false, kSatClassTypedTable, SatOpenError::NoReport},
        {"lmp", false, kSatClassTypedTable, SatOpenError::NoReport},
    };
    for (const auto& c : cases) {
        testutil::WriteFile(dir.File(c.name), typed);
        platform::ScriptedPrompter p;
        CSatData doc(&p);
        EXPECT_EQ(doc.Open(dir.File(c.name)), c.opens) << c.name;
        EXPECT_EQ(doc.OpenError(), c.error) << c.name;
        EXPECT_EQ(doc.StorageClass(), c.storageClass) << c.name;
        if (c.opens) {
            EXPECT_EQ(doc.TransponderCount(), 1) << c.name;
        }
        EXPECT_EQ(p.Texts(), c.opens ? std::vector<std::string>{}
                                     : std::vector<std::string>{"No report defined for selected file type."})
            << c.name;
    }
}

// The text-table class for kind 6 keeps a text table instead of a typed one, so Text() is set and
// Table() is null. Columns and rows are added directly, and each call returns 0.
TEST(SatOpen, TextTableClassForUploads) {
    testutil::TempDir dir;
    CSatData doc;
    doc.SetKind(6);
    doc.SetStorageClass(kSatClassTextTable);
    ASSERT_NE(doc.Text(), nullptr);
    EXPECT_EQ(doc.Table(), nullptr);
    doc.AddInfoPair("Version", "4");
    EXPECT_EQ(doc.FileVersion(), 4);
    EXPECT_EQ(doc.AddTableColumn("Chan", table::kTxtUint8, 1, 0), 0);
    const uint8_t row[] = {42};
    EXPECT_EQ(doc.AddTableRow(row, 1), 0);
    EXPECT_EQ(doc.RecordCount(), 1);
    // The upper-case ".SPC" name is kept as given. The file holds the Version pair, one line per
    // column (Col0, name, type, length, places), a blank line, the header and the row, each ended
    // by CRLF.
    ASSERT_TRUE(doc.Save(dir.File("u.SPC")));
    EXPECT_EQ(testutil::ReadFile(dir.File("u.SPC")),
              "Version\t4\r\nCol0\tChan\tUINT8\t1\t0\r\n\r\nChan\r\n42\r\n");
}

// Unmodified, SaveModified returns true without asking. Once modified, Cancel returns false, Yes
// runs the save command and returns true, and No returns true without saving, so the command runs
// once.
TEST(SatOpen, AskToSave) {
    platform::ScriptedPrompter p;
    CSatData doc(&p);
    doc.SetKind(0);
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_TRUE(p.Shown().empty());
    doc.SetModifiedFlag();
    int saves = 0;
    doc.SetSaveCommand([&] { ++saves; });
    p.Push(platform::Answer::Cancel);
    EXPECT_FALSE(doc.SaveModified());
    p.Push(platform::Answer::Yes);
    EXPECT_TRUE(doc.SaveModified());
    p.Push(platform::Answer::No);
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(p.Shown().size(), 3u);
    // The prompt carries the application's title and offers Yes, No and Cancel.
    EXPECT_EQ(p.Shown()[0].title, "Caldrune");
    EXPECT_EQ(p.Shown()[0].text, "Do you want to SAVE the changes made to the document?");
    EXPECT_EQ(p.Shown()[0].buttons, platform::Buttons::YesNoCancel);
}

// Fixture for JSON scans. Each test gets a temporary data folder, a prompter, and a document bound
// to that prompter.
class SatScan : public ::testing::Test {
protected:
    testutil::TempDir dir;
    platform::ScriptedPrompter p;
    CSatData doc{&p};
    // The data folder must be set before Open, because converting a JSON scan writes
    // kConvertJsonName into it and then loads the transponders from that file.
    void SetUp() override { doc.SetDataFolder(dir.Path()); }
    // Reads a cell by column name. It assumes Table() is not null and that the column exists.
    std::string Cell(int row, const char* column) const {
        const table::TblFile* t = doc.Table();
        return t->CellText(row, t->FindColumn(column));
    }
};

// The fixture scan becomes a typed table. Its header pairs keep file order, including "Notes"
// placed after the tables, and it has 23 columns, 25 enumeration entries and 8 rows.
TEST_F(SatScan, ConvertsTheFixture) {
    ASSERT_TRUE(doc.Open(kData + "scan.json"));
    EXPECT_EQ(doc.Kind(), kSatJsonKind);
    EXPECT_EQ(doc.StorageClass(), kSatClassTypedTable);
    const table::TblFile* t = doc.Table();
    ASSERT_NE(t, nullptr);
    std::vector<std::pair<std::string, std::string>> headers;
    for (int i = 0; i < t->HeaderCount(); ++i) headers.emplace_back(t->HeaderName(i), t->HeaderValue(i));
    const std::vector<std::pair<std::string, std::string>> want = {{"Version", "3"},
                                                                   {"Orbit", "101.0W"},
                                                                   {"Model", "VM-9"},
                                                                   {"Notes", "after the tables"},
                                                                   {"Satellite1", "101.0W,SES-1"}};
    EXPECT_EQ(headers, want);
    EXPECT_EQ(t->ColumnCount(), 23);
    EXPECT_EQ(t->EnumCount(), 25);
    ASSERT_EQ(t->RowCount(), 8);
    // A west orbit such as "97.0W" becomes negative, giving "-97.0".
    EXPECT_EQ(Cell(0, "Orbit"), "-97.0");
    EXPECT_EQ(Cell(1, "Orbit"), "119.0");
    EXPECT_EQ(Cell(2, "Orbit"), "101.5");
    const char* locks[] = {"1", "1", "1", "1", "0", "0", "0", "0"};
    for (int r = 0; r < 8; ++r) EXPECT_EQ(Cell(r, "Lock"), locks[r]) << r;
    EXPECT_EQ(Cell(0, "C/N"), "12.1");
    EXPECT_EQ(Cell(1, "C/N"), ".");  // only "CN" is read; without it the cell holds no value
    EXPECT_EQ(Cell(1, "Level"), "Under");
    EXPECT_EQ(Cell(0, "Freq"), "12224.000");
    EXPECT_EQ(Cell(0, "CodRate"), "3/4");
    // Row 2 has no code-rate key, and its cell reads "x".
    EXPECT_EQ(Cell(2, "CodRate"), "x");

    // The typed table was written to the data folder and the transponders loaded from it.
    table::TblFile written;
    EXPECT_EQ(written.OpenTable(dir.File(kConvertJsonName)), 0);
    EXPECT_EQ(written.RowCount(), 8);
    ASSERT_EQ(doc.TransponderCount(), 8);
    EXPECT_EQ(doc.Model(), 4);
    // The loaded transponders sort band 0 first by orbit, so row 0 is the -97.0 orbit. Transponder
    // 2, band 1 at 950.5 MHz, comes last.
    EXPECT_EQ(doc.ValueAt(0, kOrbit), -97.0);  // band 0 first, by orbit
    EXPECT_EQ(doc.ValueAt(7, kTran), 2);       // band 1 last
    EXPECT_EQ(doc.ValueText(7, kLevel), "Under");
    EXPECT_TRUE(p.Shown().empty());

    // Saved again it is a typed table.
    ASSERT_TRUE(doc.Save(dir.File("again.json")));
    EXPECT_EQ(testutil::ReadFile(dir.File("again.json")).rfind("Table\t3\r\n", 0), 0u);
}

// One scan row with a different value under every key: each of the 23 columns has its name,
// type, length and places, and takes the value of its own key (and no other).
TEST_F(SatScan, EveryColumnTakesItsOwnKey) {
    // One row in which each key has its own value, so a column fed by the wrong key would show
    // another column's value. The key names differ from some column names: CN becomes C/N, EbNo
    // becomes Eb/No and CodeRate becomes CodRate.
    const std::string text =
        "{\"Version\":3,\"SatTable\":[{\"Orbit\":\"97.0W\",\"Tran\":\"12\",\"Level\":-45.6,\"Freq\":12224.5,"
        "\"CN\":12.1,\"IRD\":7,\"EbNo\":8.2,\"EsNo\":9.3,\"Lock\":\"LOCK\",\"Polar\":2,\"ID\":1,\"SigType\":"
        "4,"
        "\"DnLink\":1234.567,\"FreqErr\":-1.25,\"CodeRate\":\"3/"
        "4\",\"Baud\":27500,\"LnbV\":18.1,\"LnbI\":250,"
        "\"LNB\":3,\"Grade\":2,\"MinLim\":6.5,\"AvgLim\":7.5,\"Band\":1}]}";
    // Converts text directly, with no file involved.
    doc.ConvertRemoteLimitScanText(text);
    const table::TblFile* t = doc.Table();
    ASSERT_NE(t, nullptr);
    const struct {
        const char* column;
        const char* type;
        int length;
        int places;
        const char* cell;
    } want[] = {
        {"Orbit", "INT16", 2, 1, "-97.0"},
        {"Tran", "STRING", 8, 0, "12"},
        {"Level", "LEVEL", 2, 1, "-45.6"},
        {"Freq", "UINT32", 4, 3, "12224.500"},
        {"C/N", "INT16", 2, 1, "12.1"},
        {"IRD", "INT16", 2, 0, "7"},
        {"Eb/No", "INT16", 2, 1, "8.2"},
        {"Es/No", "INT16", 2, 1, "9.3"},
        {"Lock", "ENUM", 1, 2, "1"},
        {"Polar", "ENUM", 1, 7, "2"},
        {"ID", "ENUM", 1, 2, "1"},
        {"SigType", "ENUM", 1, 10, "4"},
        {"DnLink", "INT32", 4, 3, "1234.567"},
        {"FreqErr", "INT16", 2, 3, "-1.250"},
        {"CodRate", "STRING", 10, 0, "3/4"},
        {"Baud", "UINT16", 2, 0, "27500"},
        {"LnbV", "INT16", 2, 1, "18.1"},
        {"LnbI", "INT16", 2, 0, "250"},
        {"LNB", "UINT8", 1, 0, "3"},
        {"Grade", "ENUM", 1, 4, "2"},
        {"MinLim", "INT16", 4, 1, "6.5"},
        {"AvgLim", "INT16", 4, 1, "7.5"},
        {"Band", "UINT8", 1, 0, "1"},
    };
    // For each ENUM column the places field equals its number of enumeration entries: Lock 2,
    // Polar 7, ID 2, SigType 10, Grade 4. Together these give the 25 entries.
    ASSERT_EQ(t->ColumnCount(), 23);
    ASSERT_EQ(t->RowCount(), 1);
    for (int c = 0; c < 23; ++c) {
        const auto& w = want[c];
        const table::TblColumn* col = t->Column(c);
        ASSERT_NE(col, nullptr) << c;
        EXPECT_EQ(t->ColumnName(c), w.column) << c;
        EXPECT_STREQ(table::TypeName(col->type), w.type) << w.column;
        EXPECT_EQ(col->length, w.length) << w.column;
        EXPECT_EQ(col->places, w.places) << w.column;
        EXPECT_EQ(t->CellText(0, c), w.cell) << w.column;
    }
    // The enumerations in their order: value and name per column.
    std::vector<std::string> enums;
    for (int i = 0; i < t->EnumCount(); ++i) {
        const table::TblEnum* e = t->Enum(i);
        // Each entry is rendered as column, value and name, so both the order of the enumeration
        // list and each name are pinned.
        enums.push_back(t->ColumnName(e->column) + ":" + std::to_string(e->value) + "=" + e->name.data());
    }
    const std::vector<std::string> wantEnums = {
        "Lock:0=Unlock",    "Lock:1=LOCK",     "Polar:0=X",       "Polar:1=H",        "Polar:2=V",
        "Polar:3=L",        "Polar:4=R",       "Polar:5=B",       "Polar:6=C",        "ID:0=.",
        "ID:1=ID",          "SigType:0=DSS",   "SigType:1=DVB-S", "SigType:2=DC2",    "SigType:3=Turbo",
        "SigType:4=DVB-S2", "SigType:5=T-ACM", "SigType:6=DTVS2", "SigType:7=DTVS2B", "SigType:8=Other",
        "SigType:9=S2-ACM", "Grade:0=Fail",    "Grade:1=Good",    "Grade:2=Low",      "Grade:3=.",
    };
    EXPECT_EQ(enums, wantEnums);
}

// A scan without a positive "Version" opens empty, as the converted table has nothing to load; a
// file that is missing, is no scan, or stops before its end is refused and says why.
TEST_F(SatScan, UnreadableInputsAreRefusedAndAScanWithoutVersionIsEmpty) {
    // The scan has no Version key, so it converts to a 23-column table but loads no transponders,
    // and Open still succeeds.
    testutil::WriteFile(dir.File("noversion.json"), "{\"SatTable\":[{\"Tran\":\"1\"}]}");
    {
        CSatData d(&p);
        d.SetDataFolder(dir.Path());
        EXPECT_TRUE(d.Open(dir.File("noversion.json")));
        EXPECT_EQ(d.TransponderCount(), 0);
        ASSERT_NE(d.Table(), nullptr);
        EXPECT_EQ(d.Table()->ColumnCount(), 23);
    }
    struct Refused {
        const char* name;
        const char* text;  // nullptr: no file
        SatOpenError error;
        const char* problem;
    };
    // A refusal sets OpenError and an OpenProblem text, with no message box shown. A missing file
    // leaves the problem text empty.
    const Refused cases[] = {
        {"missing.json", nullptr, SatOpenError::CannotOpen, ""},
        {"list.json", "[{\"Version\":3}]", SatOpenError::Damaged,
         "it is not a remote limit scan: it does not begin with \"{\""},
        {"cut.json", "{\"Version\":3,\"SatTable\":[{\"Tran\":\"1\",\"Level\":-4", SatOpenError::Damaged,
         "the file is cut short: it ends before the scan is closed"},
        {"unclosed.json", "{\"Version\":3,\"SatTable\":[{\"Tran\":\"1\"}]", SatOpenError::Damaged,
         "the file is cut short: it ends before the scan is closed"},
        {"words.json", "{\"Version\":3,\"Live\":true}", SatOpenError::Damaged,
         "it is damaged: it cannot be read beyond byte 21"},
        {"empty.json", "", SatOpenError::Damaged, "the file is empty"},
    };
    for (const Refused& r : cases) {
        if (r.text) testutil::WriteFile(dir.File(r.name), r.text);
        CSatData d(&p);
        d.SetDataFolder(dir.Path());
        EXPECT_FALSE(d.Open(dir.File(r.name))) << r.name;
        EXPECT_EQ(d.OpenError(), r.error) << r.name;
        EXPECT_EQ(d.OpenProblem(), r.problem) << r.name;
        EXPECT_EQ(d.TransponderCount(), 0) << r.name;
    }
    // Every refusal above recorded its problem without showing a message.
    EXPECT_TRUE(p.Shown().empty());
    // Nothing of a refused scan is written as the converted table.
    EXPECT_FALSE(std::filesystem::exists(dir.File("ConvertJson.txt")) &&
                 testutil::ReadFile(dir.File("ConvertJson.txt")).find("Live") != std::string::npos);
}

// 2050 rows exceed table::kMaxRows. The extra rows are dropped, the transponders load up to the
// limit, and a single "Too many rows" message is shown.
TEST_F(SatScan, RowsBeyondTheTableAreDropped) {
    std::string text = "{\"Version\":3,\"SatTable\":[";
    for (int i = 0; i < 2050; ++i)
        text += std::string(i ? "," : "") + "{\"Tran\":\"" + std::to_string(i) + "\"}";
    text += "]}";
    doc.ConvertRemoteLimitScanText(text);
    EXPECT_EQ(doc.Table()->RowCount(), table::kMaxRows);
    EXPECT_EQ(doc.TransponderCount(), table::kMaxRows);
    EXPECT_EQ(p.Texts(), std::vector<std::string>{"Too many rows in table file."});
}

// Both sides of each version boundary the export reader has: up to format 2.01 the first column
// is the transponder and the orbit is the document's; from 2.02 on the orbit comes first. The
// "Version" pair turns "Pass" into "Good" from 9 on and lets the polarisation pick the side above 2.
TEST(SatExport, BothSidesOfEveryVersionBoundary) {
    // Formats 2.0 and 2.01 use the old layout, with the orbit from the header (19.2). Formats 2.02
    // and 2.4 read the orbit column (28.2). The orbit is compared within 1e-4, allowing for stored
    // precision.
    struct Case {
        const char* format;
        bool oldLayout;
    } formats[] = {{"2.0", true}, {"2.01", true}, {"2.02", false}, {"2.4", false}};
    for (const auto& c : formats) {
        const std::string row = c.oldLayout ? "Tr 5\t12188.000\t-41.5\n" : "28.2\tTr 5\t12188.000\t-41.5\n";
        CSatData doc;
        ASSERT_TRUE(doc.ReadExport(std::string("Format\t") + c.format + "\nOrbit\t19.2\n\n" +
                                   (c.oldLayout ? "" : "Orbit\t") + "Tran\tFrequency\tLevel\n" + row))
            << c.format;
        ASSERT_EQ(doc.TransponderCount(), 1) << c.format;
        EXPECT_NEAR(doc.ValueAt(0, kOrbit), c.oldLayout ? 19.2 : 28.2, 1e-4) << c.format;
        EXPECT_EQ(doc.ValueText(0, kTran), "Tr 5") << c.format;
        EXPECT_EQ(doc.ValueAt(0, kFreq), 12188.0) << c.format;
        EXPECT_EQ(doc.ValueAt(0, kLevel), -41.5) << c.format;
    }
    struct VersionCase {
        int version;
        const char* grade;
        int side;  // of an even transponder received vertically
    } versions[] = {{2, "Pass", 0}, {3, "Pass", 1}, {8, "Pass", 1}, {9, "Good", 1}};
    for (const auto& v : versions) {
        CSatData doc;
        ASSERT_TRUE(
            doc.ReadExport("Format\t2.4\nVersion\t" + std::to_string(v.version) +
                           "\n\nOrbit\tTran\tFrequency\tLevel\tC/N\tIRD\tEb/No\tEs/No\tLock\tPolar\tId\t"
                           "DnLink\tFreqErr\tMod\tCode\tBaud\tLnbV\tLnbI\tReqLim\tGrade\n"
                           "19.2\t4\t1200\t-40\t10\t5\t9\t9\tLOCK\tV\tID\t1\t0\tDvb-S\t3/4\t27500\t13\t"
                           "100\t8\tGood\n"))
            << v.version;
        EXPECT_STREQ(doc.GradeText(0), v.grade) << v.version;
        EXPECT_EQ(doc.PolarSide(0), v.side) << v.version;
    }
}

}  // namespace

namespace {

// ---- Values the file does not hold ---------------------------------------------------------------

// The whole text export of a remote limit scan whose rows lack keys, and of a typed table whose
// cells hold the table's no-value forms (".", "..", "None", the grade's "." entry). Every value
// the file does not hold reads ".", and the summary is made of the readings alone.
TEST(SatNoValue, WholeExportsShowNoInventedValue) {
    // The rows are in sorted order, and the locked list follows that row order: 1, 3, 4, 2. Rows 5
    // to 8 are unlocked. A side with no readings writes Tr -1 and 0.0.
    const struct {
        const char* file;
        const char* text;
    } cases[] = {
        {"scan.json",
         "Format\t2.4\n"
         "Version\t3\n"
         "Orbit\t101.0W\n"
         "Model\tVM-9\n"
         "Notes\tafter the tables\n"
         "Satellite1\t101.0W,SES-1\n"
         "\n"
         "Orbit\tTran\tFrequency\tLevel\tC/N \tIRD\tEb/No\tEs/No\t Lock "
         "\tPolar\tId\tDnLink\tFreqError\tMod\tCode\t"
         "Baud\tLnbV\tLnbI\tReqLim\tGrade\tBand\tManual\tAvgLim\tColumn\tMargin\t\n"
         "-97.0\t1\t12224.000\t-45.6\t12.1\t.\t8.0\t.\tLOCK\tH\t.\t.\t.\tDvbS2\t3/"
         "4\t27500\t.\t.\t.\tPass\t0\t1\t.\t."
         "\t.\t\n"
         "101.5\t3\t.\t.\t.\t.\t.\t.\tLOCK\tErr\t.\t.\t.\tDSS\tX\t.\t.\t.\t.\tUnknown\t0\t3\t.\t.\t.\t\n"
         "101.5\t4\t.\t.\t.\t.\t.\t.\tLOCK\tErr\t.\t.\t.\tDSS\tX\t.\t.\t.\t.\tUnknown\t0\t4\t.\t.\t.\t\n"
         "101.5\t5\t.\t.\t.\t.\t.\t.\tUnlock\tErr\t.\t.\t.\tDSS\tX\t.\t.\t.\t.\tUnknown\t0\t5\t.\t.\t.\t\n"
         "101.5\t6\t.\t.\t.\t.\t.\t.\tUnlock\tErr\t.\t.\t.\tDSS\tX\t.\t.\t.\t.\tUnknown\t0\t6\t.\t.\t.\t\n"
         "101.5\t7\t.\t.\t.\t.\t.\t.\tUnlock\tErr\t.\t.\t.\tDSS\tX\t.\t.\t.\t.\tUnknown\t0\t7\t.\t.\t.\t\n"
         "101.5\t8\t.\t.\t.\t.\t.\t.\tUnlock\tErr\t.\t.\t.\tDSS\tX\t.\t.\t.\t.\tUnknown\t0\t8\t.\t.\t.\t\n"
         "119.0\t2\t "
         "950.500\tUnder\t.\t.\t.\t.\tLOCK\tErr\t.\t.\t.\tDSS\tX\t.\t.\t.\t.\tUnknown\t1\t2\t.\t.\t.\t\n"
         "\n"
         "\n"
         "\tLeft(even)\t\t\t\tRight(odd)\n"
         "\tMin\t\tMax\t\tMin\t\tMax\t\tMeasure\n"
         "\tTr 1\t-45.6\tTr 1\t-45.6\tTr -1\t  0.0\tTr -1\t  0.0\tLevel\n"
         "\tTr 1\t 12.1\tTr 1\t 12.1\tTr -1\t  0.0\tTr -1\t  0.0\tC/N \n"
         "\tTr -1\t  0.0\tTr -1\t  0.0\tTr -1\t  0.0\tTr -1\t  0.0\tIRD\n"
         "\tTr 1\t  8.0\tTr 1\t  8.0\tTr -1\t  0.0\tTr -1\t  0.0\tEb/No\n"
         "\tTr -1\t  0.0\tTr -1\t  0.0\tTr -1\t  0.0\tTr -1\t  0.0\tEs/No\n"
         "\n"
         "\tTransponders Found:\t4\n"
         "\t1\t3\t4\t2\t\n"
         "\n"
         "\n"
         "\t Left Co-Polar:\tTr -1\tTr -1\t0.0 dB\n"
         "\tRight Co-Polar:\tTr -1\tTr -1\t0.0 dB\n"
         "\t   Cross Polar:\tTr -1\tTr -1\t0.0 dB\n"},
        {"novalue.slmp",
         "Format\t2.4\n"
         "Version\t9\n"
         "Orbit\t101.0\n"
         "Model\tVM-9\n"
         "Site\tRoof mast\n"
         "\n"
         "Orbit\tTran\tFrequency\tLevel\tC/N \tIRD\tEb/No\tEs/No\t Lock "
         "\tPolar\tId\tDnLink\tFreqError\tMod\tCode\t"
         "Baud\tLnbV\tLnbI\tReqLim\tGrade\tBand\tManual\tAvgLim\tColumn\tMargin\t\n"
         "101.0\t1\t11000.000\t-40.0\t12.0\t80\t9.0\t10.0\tLOCK\tH\tID\t10750.000\t  "
         "-1.250\tDvbS2\t3/4\t27500\t18.0\t"
         "250\t60\tGood\t0\t1\t70.0\t.\t.\t\n"
         "101.0\t2\t.\t.\t.\t.\t.\t.\tLOCK\tV\t.\t.\t.\tDvbS2\t2/3\t.\t.\t.\t.\tUnknown\t0\t2\t.\t.\t.\t\n"
         "101.0\t3\t11100.000\t-50.0\t8.0\t65\t5.0\t6.0\tLOCK\tH\tID\t10850.000\t   "
         "0.500\tDvb-S\t2/3\t30000\tUnder\t"
         "300\t60\tLow\t0\t3\t70.0\t.\t.\t\n"
         "101.0\t4\t11200.000\t-35.5\t14.0\t90\t11.0\t12.0\tLOCK\tV\tID\t10950.000\t.\tDvbS2\t3/"
         "4\t22000\t13.0\t200\t"
         "60\tGood\t0\t4\t70.0\t.\t.\t\n"
         "101.0\t5\t.\t.\t.\t.\t.\t.\tUnlock\tH\t.\t.\t.\tDSS\t3/4\t.\t.\t.\t.\tUnknown\t0\t5\t.\t.\t.\t\n"
         "\n"
         "\n"
         "\tLeft(even)\t\t\t\tRight(odd)\n"
         "\tMin\t\tMax\t\tMin\t\tMax\t\tMeasure\n"
         "\tTr 3\t-50.0\tTr 1\t-40.0\tTr 4\t-35.5\tTr 4\t-35.5\tLevel\n"
         "\tTr 3\t  8.0\tTr 1\t 12.0\tTr 4\t 14.0\tTr 4\t 14.0\tC/N \n"
         "\tTr 3\t 65.0\tTr 1\t 80.0\tTr 4\t 90.0\tTr 4\t 90.0\tIRD\n"
         "\tTr 3\t  5.0\tTr 1\t  9.0\tTr 4\t 11.0\tTr 4\t 11.0\tEb/No\n"
         "\tTr 3\t  6.0\tTr 1\t 10.0\tTr 4\t 12.0\tTr 4\t 12.0\tEs/No\n"
         "\n"
         "\tTransponders Found:\t4\n"
         "\t1\t2\t3\t4\t\n"
         "\n"
         "\n"
         "\t Left Co-Polar:\tTr 1\tTr 3\t10.0 dB\n"
         "\tRight Co-Polar:\tTr -1\tTr -1\t0.0 dB\n"
         "\t   Cross Polar:\tTr 3\tTr 4\t14.5 dB\n"},
    };
    // In novalue.slmp, side 0 holds the H rows 1, 3 and 5, and side 1 holds the V rows 2 and 4.
    // Row 2 has no level, so side 1 has a single reading and no co-polar step. The cross step from
    // Tr 3 (-50.0) to Tr 4 (-35.5) is 14.5 dB.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        testutil::TempDir dir;
        platform::ScriptedPrompter p;
        CSatData doc(&p);
        doc.SetDataFolder(dir.Path());
        // The data folder is a temporary one, so converting scan.json writes only there.
        ASSERT_TRUE(doc.Open(kData + c.file));
        EXPECT_EQ(doc.ExportText(), c.text);
        EXPECT_TRUE(p.Shown().empty());

        // Read back, every measurement shows the same: a "." stays no value (no frequency of
        // 999.000, no LNB supply of 0.0).
        CSatData back;
        // Reads the export back and compares only the measured values, since other fields, such as
        // grades, are shown differently after a read-back.
        ASSERT_TRUE(back.ReadExport(doc.ExportText()));
        ASSERT_EQ(back.TransponderCount(), doc.TransponderCount());
        for (int t = 0; t < back.TransponderCount(); ++t)
            for (int i = 0; i < kValueCount; ++i)
                if (IsMeasuredValue(i)) {
                    EXPECT_EQ(back.ValueText(t, i), doc.ValueText(t, i)) << t << " " << i;
                }
        // Row 1 has no frequency and no LNB voltage. Both must read back as no value, not as 999
        // or 0.
        EXPECT_TRUE(IsNone(back.ValueAt(1, kFreq)));
        EXPECT_TRUE(IsNone(back.ValueAt(1, kLnbV)));
    }
}

// The converted table holds the no-value code where a key was missing, and the saved
// "ConvertJson.txt" reads back to the same values (its 4-byte limit columns come back as 32-bit).
TEST(SatNoValue, ConvertedTableKeepsNoValueThroughItsFile) {
    // In the converted table, row 2 shows "None" for level, ".." for numeric cells, "." for grade,
    // "x" for code rate and "X" for polarisation. LNB and band show 0.
    testutil::TempDir dir;
    CSatData doc;
    doc.SetDataFolder(dir.Path());
    ASSERT_TRUE(doc.Open(kData + "scan.json"));
    const table::TblFile* t = doc.Table();
    ASSERT_NE(t, nullptr);
    // Transponder 3 (row 2) has only its orbit, number and lock.
    const struct {
        const char* column;
        const char* display;
    } cells[] = {
        {"Level", "None"}, {"Freq", ".."},   {"C/N", ".."},     {"IRD", ".."},  {"Eb/No", ".."},
        {"Es/No", ".."},   {"DnLink", ".."}, {"FreqErr", ".."}, {"Baud", ".."}, {"LnbV", ".."},
        {"LnbI", ".."},    {"MinLim", ".."}, {"AvgLim", ".."},  {"Grade", "."}, {"Lock", "LOCK"},
        {"CodRate", "x"},  {"Polar", "X"},   {"LNB", "0"},      {"Band", "0"},
    };
    for (const auto& c : cells) EXPECT_EQ(t->CellDisplay(2, t->FindColumn(c.column)), c.display) << c.column;

    // Reopening the written conversion under a .slmp name must give the same export as the
    // document made from the scan.
    std::filesystem::copy_file(dir.File(kConvertJsonName), dir.File("converted.slmp"));
    CSatData reopened;
    ASSERT_TRUE(reopened.Open(dir.File("converted.slmp")));
    EXPECT_EQ(reopened.ExportText(), doc.ExportText());
}

// What counts as a reading: statistics, grades and graphs ask HasNumber.
TEST(SatNoValue, HasNumberPerValue) {
    // Each case adds a new transponder whose value at one index is replaced. HasNumber is false
    // for codes and out-of-range values, and the text shows the code word or ".".
    CSatData doc;
    doc.SetKind(0);
    doc.SetModel(4);
    const struct {
        int index;
        double value;
        bool number;
        const char* text;
    } cases[] = {
        {kLevel, -45.6, true, "-45.6"},    {kLevel, kNone, false, "."},
        {kLevel, kUnder, false, "Under"},  {kLevel, kOver, false, "Over"},
        {kLevel, kNoValue, false, "."},    {kLevel, 999, false, "."},
        {kLevel, 998.9, true, "998.9"},    {kLevel, -1000, true, "-1000.0"},
        {kLevel, -1000.5, false, "."},     {kIRD, 999, false, "."},
        {kIRD, 998, true, "998"},          {kFreq, 999, true, " 999.000"},
        {kFreq, kNone, false, "."},        {kBaud, 27500, true, "27500"},
        {kBaud, kNone, false, "."},        {kBaud, kMissingColumn, false, "."},
        {kLnbV, 18, true, "18.0"},         {kLnbV, kNone, false, "."},
        {kLnbV, kNoValue, false, "Under"}, {kLnbI, -1001, false, "."},
        {kMinLim, kNone, false, "."},      {kAvgLim, kMissingColumn, false, "."},
        {kLock, 1, false, "LOCK"},         {kCodRate, kMissingColumn, false, "."},
    };
    for (const auto& c : cases) {
        Values v(101.0, doc.TransponderCount() + 1, 12000, -40);
        v.v[c.index] = c.value;
        doc.AddTransponder(std::to_string(doc.TransponderCount() + 1), v.v);
        const int t = doc.TransponderCount() - 1;
        EXPECT_EQ(doc.HasNumber(t, c.index), c.number) << c.index << " " << c.value;
        EXPECT_EQ(doc.ValueText(t, c.index), c.text) << c.index << " " << c.value;
    }
}

// Minima, maxima and level steps take readings only: a level of none, "Under" or the meter's 999
// neither wins nor makes a step, and the chain of a side goes on from the last level read.
TEST(SatNoValue, SummarySkipsWhatHasNoReading) {
    // No Version pair is given. The extremes still put the polarisation-1 rows 1, 2, 3 and 6 in
    // side 0 and the polarisation-2 rows 4 and 5 in side 1. Only -40, -45 and -30 are readings.
    CSatData doc;
    doc.SetKind(0);
    Values a(101.0, 1, 12000, -40), b(101.0, 2, 12000, kNone), c(101.0, 3, 12000, -45),
        d(101.0, 4, 12000, kUnder, 1, 2), e(101.0, 5, 12000, -30, 1, 2), f(101.0, 6, 12000, 999);
    for (const Values* v : {&a, &b, &c, &d, &e, &f})
        doc.AddTransponder(std::to_string(static_cast<int>(v->v[kTran])), v->v);
    doc.ComputeSummary(0);
    const SatSummary& s = doc.Summary();
    const SatExtremes& even = s.side[0][0];
    const SatExtremes& odd = s.side[1][0];
    EXPECT_EQ(std::vector<double>({even.min, even.max, odd.min, odd.max}),
              std::vector<double>({-45, -40, -30, -30}));
    EXPECT_EQ(std::vector<int>({even.minTr, even.maxTr, odd.minTr, odd.maxTr}),
              std::vector<int>({3, 1, 5, 5}));
    EXPECT_EQ(s.locked, std::vector<int>({1, 2, 3, 4, 5, 6}));
    // Side 0 steps from Tr 1 (-40) to Tr 3 (-45), skipping transponder 2, so the step is 5. Side 1
    // has one reading and reports 0 from -1 to -1. The cross step runs from Tr 3 (-45) to Tr 5
    // (-30), giving 15.
    EXPECT_EQ(std::vector<double>({s.coStep[0], s.coStep[1], s.crossStep}), std::vector<double>({5, 0, 15}));
    EXPECT_EQ(std::vector<int>({s.coFrom[0], s.coTo[0], s.coFrom[1], s.coTo[1], s.crossFrom, s.crossTo}),
              std::vector<int>({1, 3, -1, -1, 3, 5}));
}

}  // namespace
