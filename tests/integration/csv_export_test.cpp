// The CSV export read back with Python's csv module: every value equals the text the viewer shows
// (the "show" verb for tables, the text export for satellite reports), behind the meter's details.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim_harness.h"
#include "test_util.h"

namespace {

#ifdef LUMATRACE_CLI_EXE
using Rows = std::vector<std::vector<std::string>>;
// Table files that the viewer shows, under the shared test data.
const std::string kViews = std::string(LUMA_TEST_DATA) + "/views/";
const std::string kSat = std::string(LUMA_TEST_DATA) + "/satellite/";

// Always starts with one empty field, so n separators give n + 1 fields. An empty string gives
// {""}, and a trailing separator gives a trailing empty field, which the callers pop.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out{""};
    for (char c : s) {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// Strips spaces only, not tabs, from both ends; the text export pads its columns with spaces.
std::string Trim(std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

struct CsvExport : ::testing::Test {
    // Each run gets the fresh temporary folder as its home, so no user settings reach the program.
    int Cli(std::vector<std::string> words, std::string* out, std::string* err) {
        std::vector<std::string> argv = {LUMATRACE_CLI_EXE, "--home", dir.Path()};
        argv.insert(argv.end(), words.begin(), words.end());
        return testsim::RunCommand(argv, out, err);
    }
    // Exports `file` to a CSV file and parses it with Python's csv module.
    Rows Export(const std::string& file, std::vector<std::string> extra = {}) {
        const std::string csv = dir.Path() + "out.csv";
        std::vector<std::string> words = {"export", "--format", "csv"};
        words.insert(words.end(), extra.begin(), extra.end());
        words.insert(words.end(), {file, "-o", csv});
        std::string out, err;
        EXPECT_EQ(Cli(words, &out, &err), 0) << err;
        EXPECT_EQ(out, "");
        // The decimal comma is detected only when the extra words are exactly "--decimal comma".
        // Python then reads with ';' as the separator, which the raw check in
        // QuotingAndDecimalComma shows the export uses.
        const bool comma = extra.size() == 2 && extra[1] == "comma";
        // strict=True makes bad quoting a Python error, so the exit-code check fails. Fields are
        // joined with 0x1F and rows with 0x1E, so commas, quotes and line ends inside fields
        // survive the return trip.
        const std::string script =
            "import csv,sys\n"
            "f=open(sys.argv[1],newline='',encoding='utf-8')\n"
            "rows=list(csv.reader(f,delimiter=sys.argv[2],strict=True))\n"
            "sys.stdout.write('\\x1e'.join('\\x1f'.join(r) for r in rows))\n";
        EXPECT_EQ(testsim::RunCommand({"/usr/bin/python3", "-c", script, csv, comma ? ";" : ","}, &out, &err),
                  0)
            << err;
        Rows rows;
        // Without this, Split would turn empty output into one row holding one empty field.
        if (out.empty()) return rows;
        for (const std::string& line : Split(out, '\x1e')) rows.push_back(Split(line, '\x1f'));
        return rows;
    }
    // The table as the viewer shows it: column names and rows of cell texts.
    Rows Shown(const std::string& file) {
        std::string out, err;
        EXPECT_EQ(Cli({"show", file}, &out, &err), 0) << err;
        // The show output is a block of pairs, an empty line, then the table. For
        // "A\t1\nB\t2\n\na\tb\tc\n1\t2\t3\n" the rows are {a, b, c} and {1, 2, 3}.
        size_t body = out.find("\n\n");
        EXPECT_NE(body, std::string::npos);
        Rows rows;
        for (const std::string& line : Split(out.substr(body + 2), '\n'))
            if (!line.empty()) rows.push_back(Split(line, '\t'));
        return rows;
    }
    testutil::TempDir dir;
};

// The five meter-detail columns that lead every CSV export.
const std::vector<std::string> kDetails = {"Model", "Serial Number", "Firmware Version", "File Date", "Site"};

// Gives an empty row, not an iterator past the end, when the row is shorter than the starting
// column.
std::vector<std::string> Tail(const std::vector<std::string>& row, size_t from) {
    return from <= row.size() ? std::vector<std::string>(row.begin() + static_cast<long>(from), row.end())
                              : std::vector<std::string>{};
}

TEST_F(CsvExport, TablesCarryEveryShownCellBehindTheMeterDetails) {
    const struct {
        const char* file;
        std::vector<std::string> extraNames;  // columns the view derives, before the table's own
        std::string firstFrequency;           // the start frequency in MHz, as the graph starts
    } cases[] = {
        {"STD.PLN", {}, ""},
        {"QAM256.CCON", {}, ""},
        {"SCAN1.CCSF", {}, ""},
        {"SCAN2.CCSP", {}, ""},
        {"SCAN3.CCSN", {}, ""},
        {"FAV1.CFAV", {}, ""},
        {"SPEC1.SPC", {"Frequency (MHz)"}, "950.000"},
        {"SPEC1.CSPC", {"Frequency (MHz)"}, "54.000"},
        {"../shell/MonitorSat.csv", {}, ""},
        {"../shell/limits.clim", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Rows csv = Export(kViews + c.file);
        Rows shown = Shown(kViews + c.file);
        ASSERT_FALSE(shown.empty());
        ASSERT_EQ(csv.size(), shown.size());
        // Details plus derived columns; for example SPEC1.SPC has 5 + 1 = 6 columns before the
        // table's own.
        const size_t lead = kDetails.size() + c.extraNames.size();
        EXPECT_EQ(std::vector<std::string>(csv[0].begin(), csv[0].begin() + 5), kDetails);
        for (size_t i = 0; i < c.extraNames.size(); ++i) EXPECT_EQ(csv[0][5 + i], c.extraNames[i]);
        // Column names as shown, level columns with their units.
        ASSERT_EQ(csv[0].size(), lead + shown[0].size());
        // rfind at 0 is a prefix test: the CSV name must begin with the shown name, which lets
        // level columns add " (dBm)" or similar.
        for (size_t k = 0; k < shown[0].size(); ++k) EXPECT_EQ(csv[0][lead + k].rfind(shown[0][k], 0), 0u);
        for (size_t r = 1; r < shown.size(); ++r) {
            EXPECT_EQ(Tail(csv[r], lead), shown[r]) << "row " << r;
            // The details are the same in every row, copied from row 1.
            EXPECT_EQ(std::vector<std::string>(csv[r].begin(), csv[r].begin() + 5),
                      std::vector<std::string>(csv[1].begin(), csv[1].begin() + 5));
        }
        if (!c.firstFrequency.empty()) {
            // The derived frequency is the first column after the details.
            EXPECT_EQ(csv[1][5], c.firstFrequency);
        }
    }
}

TEST_F(CsvExport, MeterDetailsComeFromTheFilesPairs) {
    Rows csv = Export(std::string(LUMA_TEST_DATA) + "/shell/MonitorSat.csv");
    // Header and at least two data rows, so the loop compares several rows.
    ASSERT_GE(csv.size(), 3u);
    for (size_t r = 1; r < csv.size(); ++r)
        EXPECT_EQ(std::vector<std::string>(csv[r].begin(), csv[r].begin() + 5),
                  (std::vector<std::string>{"LNM-4QB", "LN4-20931", "", "05/07/2023 14:00:00",
                                            "Roof, building B"}));
    // Under a decimal comma the exponent form turns too; texts and dates stay.
    Rows comma = Export(std::string(LUMA_TEST_DATA) + "/shell/MonitorSat.csv", {"--decimal", "comma"});
    ASSERT_GE(comma.size(), 2u);
    // The columns after the details in the first data row. Decimal fractions and the exponent form
    // use the comma, while dates, times and names keep their texts.
    EXPECT_EQ(Tail(comma[1], 5),
              (std::vector<std::string>{"05/07/23", "14:00:00", "Astra 11362H", "11362,00", "58,9", "10,6",
                                        "10,1", "6,2E-04", "0,0E+00", "Yes"}));
}

TEST_F(CsvExport, LevelColumnsNameTheirUnits) {
    Rows csv = Export(kViews + "SPEC1.CSPC");
    ASSERT_GE(csv.size(), 2u);
    EXPECT_EQ(Tail(csv[0], 5), (std::vector<std::string>{"Frequency (MHz)", "Level (dBmV)", "Ref Lvl (dBmV)",
                                                         "PeakLvl (dBmV)"}));
    // The first row's frequency and levels, as shown.
    EXPECT_EQ(Tail(csv[1], 5), (std::vector<std::string>{"54.000", "7.7", "7.6", "8.9"}));
}

TEST_F(CsvExport, CableTestsGiveOneRowPerBandAndPoint) {
    Rows csv = Export(kViews + "DROP1.CBL");
    Rows shown = Shown(kViews + "DROP1.CBL");
    ASSERT_GT(shown.size(), 1u);
    // One shown row per point, after the column-name row.
    const size_t points = shown.size() - 1;
    // Each shown row holds three bands side by side, and the CSV gives each band its own row.
    ASSERT_EQ(csv.size(), 1 + 3 * points);
    EXPECT_EQ(Tail(csv[0], 5),
              (std::vector<std::string>{"Band", "Frequency (MHz)", "Level (dBm)", "Reference (dBm)"}));
    for (size_t b = 0; b < 3; ++b)
        for (size_t r = 0; r < points; ++r) {
            // Band b's points follow one another. With 10 points, band 2, point 0 sits at CSV row
            // 1 + 1 × 10 + 0 = 11.
            const auto& row = csv[1 + b * points + r];
            // Five details, then band, frequency, level and reference.
            ASSERT_EQ(row.size(), 9u);
            EXPECT_EQ(row[5], std::to_string(b + 1));
            // Shown row r holds level and reference for band b in columns 2b and 2b + 1.
            EXPECT_EQ(row[7], shown[1 + r][2 * b]) << "band " << b + 1 << " point " << r;
            EXPECT_EQ(row[8], shown[1 + r][2 * b + 1]);
        }
    // Both ends of each band's first point: 7, 54 and 550 MHz.
    EXPECT_EQ(csv[1][6], "7.000");
    EXPECT_EQ(csv[1 + points][6], "54.000");
    EXPECT_EQ(csv[1 + 2 * points][6], "550.000");
}

TEST_F(CsvExport, SatelliteReportsGiveOneRowPerTransponderWithEveryValue) {
    for (const char* file : {"scan.pop", "scan.json"}) {
        SCOPED_TRACE(file);
        Rows csv = Export(kSat + file);
        std::string text, err;
        ASSERT_EQ(Cli({"export", kSat + file}, &text, &err), 0) << err;
        // The text export: pairs, an empty line, headings, one line per transponder, an empty line.
        auto lines = Split(text, '\n');
        // h ends on the empty line after the pairs; the headings follow it.
        size_t h = 0;
        while (h < lines.size() && !lines[h].empty()) ++h;
        auto headings = Split(lines[h + 1], '\t');
        // Every heading and value line ends with a tab, so Split leaves an empty last field.
        headings.pop_back();
        // Five details, the satellite column, then one column per heading.
        ASSERT_EQ(csv[0].size(), 6 + headings.size());
        EXPECT_EQ(csv[0][5], "Satellite");
        for (size_t i = 0; i < headings.size(); ++i) EXPECT_EQ(csv[0][6 + i], Trim(headings[i]));
        size_t n = 0;
        for (size_t l = h + 2; l < lines.size() && !lines[l].empty(); ++l, ++n) {
            ASSERT_LT(1 + n, csv.size());
            auto values = Split(lines[l], '\t');
            values.pop_back();
            for (size_t i = 0; i < values.size(); ++i) {
                std::string v = Trim(values[i]);
                // A "." in the text export becomes an empty CSV field.
                EXPECT_EQ(csv[1 + n][6 + i], v == "." ? "" : v) << "transponder " << n << " " << headings[i];
            }
        }
        // There are no CSV rows beyond the transponders of the text export.
        EXPECT_EQ(csv.size(), 1 + n);
    }
    Rows pop = Export(kSat + "scan.pop");
    // The header and four transponders.
    ASSERT_EQ(pop.size(), 5u);
    EXPECT_EQ(pop[1][0], "VM-9");  // the "Meter" pair
    // Values the meter did not measure are empty, never a number.
    EXPECT_EQ(pop[3][6 + 4], "");
    EXPECT_EQ(pop[3][6 + 3], "Under");

    // A remote limit scan row with only its orbit, number and lock: every measurement empty.
    Rows json = Export(kSat + "scan.json");
    ASSERT_EQ(json.size(), 9u);
    EXPECT_EQ(json[2],
              (std::vector<std::string>{"VM-9", "", "", json[2][3], "",    "",  "101.5", "3", "",    "",  "",
                                        "",     "", "", "LOCK",     "Err", "",  "",      "",  "DSS", "X", "",
                                        "",     "", "", "Unknown",  "0",   "3", "",      "",  ""}));

    // The satellite's name from the pairs, matched by orbit as the report's heading does.
    std::string text = testutil::ReadFile(kSat + "scan.pop");
    // Two satellite pairs go in before the Meter pair. Every row takes the name whose orbit
    // matches, and its quotes and comma also test the quoting.
    text.insert(text.find("Meter\t"), "Satellite1\t97.0,Other\nSatellite2\t101.0,Sky \"One\", 1N\n");
    testutil::WriteFile(dir.Path() + "named.pop", text);
    Rows named = Export(dir.Path() + "named.pop");
    ASSERT_EQ(named.size(), 5u);
    for (size_t r = 1; r < named.size(); ++r) EXPECT_EQ(named[r][5], "Sky \"One\", 1N");
}

TEST_F(CsvExport, QuotingAndDecimalComma) {
    const std::string file = dir.Path() + "quoted.slf";
    // The Location value holds a comma, quotes and a semicolon, and the two names hold ';' and
    // ','. Each of them needs quoting under one of the two separators.
    testutil::WriteFile(file,
                        "Table\t3\r\nModel\tVM-9\r\nSerial\t00123\r\nSoftware\t2.10\r\nDate\t03/04/2026\r\n"
                        "Location\tDep, \"N\";2\r\nUnits\tdBm\r\n"
                        "Column\tType\tLength\tPlaces\r\nName\tChar\t16\t0\r\nLevel\tLevel\t2\t1\r\n\r\n"
                        "Name\tLevel\r\nA;B\t-45.5\r\nC,D\t3.0\r\n");
    const std::vector<std::string> header = {"Model", "Serial Number", "Firmware Version", "File Date",
                                             "Site",  "Name",          "Level (dBm)"};
    Rows point = Export(file);
    EXPECT_EQ(point, (Rows{header,
                           {"VM-9", "00123", "2.10", "03/04/2026", "Dep, \"N\";2", "A;B", "-45.5"},
                           {"VM-9", "00123", "2.10", "03/04/2026", "Dep, \"N\";2", "C,D", "3.0"}}));
    // Under the decimal comma only the level values change; the software version "2.10" and the
    // other texts stay as they are.
    Rows comma = Export(file, {"--decimal", "comma"});
    EXPECT_EQ(comma, (Rows{header,
                           {"VM-9", "00123", "2.10", "03/04/2026", "Dep, \"N\";2", "A;B", "-45,5"},
                           {"VM-9", "00123", "2.10", "03/04/2026", "Dep, \"N\";2", "C,D", "3,0"}}));
    // The raw bytes: CRLF line ends, quotes doubled, only fields that need it quoted.
    std::string raw = testutil::ReadFile(dir.Path() + "out.csv");
    // With ';' as the separator, "A;B" and the site need quotes while -45,5 does not.
    EXPECT_NE(raw.find("\r\nVM-9;00123;2.10;03/04/2026;\"Dep, \"\"N\"\";2\";\"A;B\";-45,5\r\n"),
              std::string::npos)
        << raw;
}

TEST_F(CsvExport, BadOptionsAndFilesAreRefusedWithoutOutput) {
    const std::string out = dir.Path() + "never.csv";
    const struct {
        std::vector<std::string> words;
        int exit;
    } cases[] = {
        {{"export", "--format", "xlsx", kViews + "STD.PLN", "-o", out}, 64},
        {{"export", "--format", "csv", "--decimal", "dot", kViews + "STD.PLN", "-o", out}, 64},
        {{"export", "--format", "csv", dir.Path() + "missing.pln", "-o", out}, 1},
    };
    for (const auto& c : cases) {
        std::string o, err;
        EXPECT_EQ(Cli(c.words, &o, &err), c.exit) << err;
        EXPECT_FALSE(err.empty());
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}
#endif

}  // namespace
