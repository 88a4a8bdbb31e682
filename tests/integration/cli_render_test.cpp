// lumatrace-cli render end to end: pictures and PDFs of every kind of file, read back, with the
// whole standard output, standard error and exit code of each case.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "table/file_helpers.h"
#include "test_util.h"

namespace {

#if defined(LUMATRACE_CLI_EXE) && defined(OSTRAVANE_CLI_EXE)

using clitest::Cli;
using clitest::CliCase;
using clitest::Expand;

// Each case is checked for its whole stdout, stderr and exit code; the written files are inspected
// afterwards.
TEST_F(Cli, Render) {
    // Appended to every usage error; a page of 0 or an unparsable page prints only this text, with
    // no message line before it.
    const std::string usage =
        "usage: lumatrace-cli render FILE -o OUT.png|OUT.svg|OUT.pdf [--units dBm|dBmV|dBuV] [--width PX] "
        "[--page N]\n"
        "       [--mode table|standard|reference|normalized|graph|analysis|raw] [--sort freq|chan] "
        "[--range LOW:HIGH]\n"
        "       [--grid on|off] [--markers on|off] [--compare OTHER [--difference]]\n"
        "       [--fields all|results] [--summary on|off] [--adjacent on|off] [--sort-by-freq on|off] "
        "[--graph on|off]\n";
    // On success stdout is the output path, a tab and the page count; a page beyond the count
    // exits 64 and writes nothing; unreadable input exits 2 and a missing one 1.
    const CliCase cases[] = {
        {"picture", {"render", "{D}small.csv", "-o", "{D}small.png"}, 0, "{D}small.png\t1 page(s)\n", ""},
        {"printed pages",
         {"render", "{D}small.csv", "-o", "{D}small.pdf"},
         0,
         "{D}small.pdf\t1 page(s)\n",
         ""},
        {"one printed page",
         {"render", "{D}small.csv", "-o", "{D}page.png", "--page", "1", "--width", "380"},
         0,
         "{D}page.png\t1 page(s)\n",
         ""},
        {"one printed page as SVG",
         {"render", "{D}small.csv", "-o", "{D}page.svg", "--page", "1", "--width", "380"},
         0,
         "{D}page.svg\t1 page(s)\n",
         ""},
        {"one printed page as PDF",
         {"render", "{D}small.csv", "-o", "{D}page.pdf", "--page", "1"},
         0,
         "{D}page.pdf\t1 page(s)\n",
         ""},
        {"a page the job does not print",
         {"render", "{D}small.csv", "-o", "{D}page2.png", "--page", "2"},
         64,
         "",
         "lumatrace-cli: --page: the document prints 1 page(s)\n" + usage},
        {"a page PDF does not print",
         {"render", "{D}small.csv", "-o", "{D}page2.pdf", "--page", "2"},
         64,
         "",
         "lumatrace-cli: --page: the document prints 1 page(s)\n" + usage},
        {"page 0", {"render", "{D}small.csv", "-o", "{D}page0.png", "--page", "0"}, 64, "", usage},
        {"page not a number",
         {"render", "{D}small.csv", "-o", "{D}pagex.png", "--page", "1x"},
         64,
         "",
         usage},
        {"no output", {"render", "{D}small.csv"}, 64, "", usage},
        {"no file", {"render"}, 64, "", usage},
        // Refused, as show refuses them, with the file and the reason.
        {"cut short",
         {"render", "{D}cut.csv", "-o", "{D}cut.png"},
         2,
         "",
         "lumatrace-cli: cannot open {D}cut.csv: the file is cut short: it ends inside row 1 (line 10)\n"},
        {"random bytes",
         {"render", "{D}random.csv", "-o", "{D}random.png"},
         2,
         "",
         "lumatrace-cli: cannot open {D}random.csv: it is not a table file: it holds binary data\n"},
        {"missing file",
         {"render", "{D}none.csv", "-o", "{D}none.png"},
         1,
         "",
         "lumatrace-cli: cannot open {D}none.csv: No such file or directory\n"},
    };
    // Without a runtime folder Qt would warn on stderr; every case above wants stderr exactly.
    for (const auto& c : cases)
        Check(LUMATRACE_CLI_EXE, c, {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR="});
    // A PNG file starts with the byte 0x89 followed by "PNG", hence bytes 1 to 3.
    EXPECT_EQ(testutil::ReadFile(dir_.File("small.png")).substr(1, 3), "PNG");
    EXPECT_EQ(testutil::ReadFile(dir_.File("small.pdf")).substr(0, 5), "%PDF-");
    // The page keeps the proportions of the printed area of an A4 page (190 x 277 mm): 380 x 554.
    const std::string png = testutil::ReadFile(dir_.File("page.png"));
    ASSERT_GE(png.size(), 24u);
    // Bytes 16 to 23 are the big-endian width and height in the PNG header chunk: 0x17c is 380 and
    // 0x22a is 554, since 380 x 277 / 190 = 553.99.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x01\x7c\0\0\x02\x2a", 8));
    // The SVG page has the same 380 x 554 size.
    EXPECT_NE(testutil::ReadFile(dir_.File("page.svg")).find("viewBox=\"0 0 380 554\""), std::string::npos);
    EXPECT_EQ(testutil::ReadFile(dir_.File("page.pdf")).substr(0, 5), "%PDF-");
    // Refused pages and refused inputs leave no output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("page2.png")));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("page2.pdf")));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("cut.png")));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("random.png")));
}

// The texts of an SVG picture, in drawing order.
std::vector<std::string> SvgTexts(const std::string& svg) {
    // Collects the content of each <text> element as one string.
    std::vector<std::string> out;
    // Each search starts one past the last hit, so every element is visited once.
    for (size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
        // open ends the start tag and close starts the end tag, both searched from the same
        // "<text".
        size_t open = svg.find('>', at), close = svg.find("</text>", at);
        // A missing or misplaced end stops the scan, keeping the texts found so far.
        if (open == std::string::npos || close == std::string::npos || close < open) break;
        // Only the content strictly between the start tag's '>' and "</text>".
        std::string t = svg.substr(open + 1, close - open - 1);
        // Surrounding white space and entities the writer may use.
        while (!t.empty() && (t.back() == ' ' || t.back() == '\n')) t.pop_back();
        while (!t.empty() && (t.front() == ' ' || t.front() == '\n')) t.erase(0, 1);
        // Only &amp; is decoded; any other entity stays as written.
        for (size_t a; (a = t.find("&amp;")) != std::string::npos;) t.replace(a, 5, "&");
        out.push_back(t);
    }
    return out;
}

// Whole-string match: "-20" does not match "-20.0" or "Power (dBm)".
bool Has(const std::vector<std::string>& texts, const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
}

// Every level a spectrum shows is in the units asked for: the axis, its title, the cursor table
// and the marker table; none is left in the file's units.
TEST_F(Cli, RenderConvertsEveryLevelToTheUnits) {
    // Both files come from the test data; the cases below state their levels.
    const std::string spc = std::string(LUMA_TEST_DATA) + "/views/SPEC1.SPC";
    const std::string cspc = std::string(LUMA_TEST_DATA) + "/views/SPEC1.CSPC";
    // One file drawn in one unit, with texts that must and must not appear.
    struct UnitCase {
        std::string file, units;
        std::vector<std::string> shown;     // every one of these texts is drawn
        std::vector<std::string> notShown;  // and none of these
    };
    // The file's level range is -80 to -20 dBm, its cursor -38.5 dBm at 1220 MHz.
    const UnitCase cases[] = {
        {spc,
         "dBm",
         {"-80", "-70", "-30", "-20", "Power (dBm)", "-38.5", "dBm", "1220.00", "MHz"},
         {"28.8", "70.3"}},
        {spc,
         "dBuV",
         {"30", "40", "50", "60", "70", "80", "Power (dBuV)", "70.3", "dBuV", "1220.00"},
         {"-80", "-20", "-38.5", "28.8", "88.8", "dBm", "Power (dBm)"}},
        {spc,
         "dBmV",
         {"-30", "-20", "-10", "0", "10", "20", "Power (dBmV)", "10.3", "dBmV", "1220.00"},
         {"-80", "-38.5", "-31.2", "28.8", "dBm", "Power (dBm)"}},
        // The cable spectrum's markers at 61 and 555 MHz read 8.4 and 3.0 dBmV in the file, 5.4 dB
        // and 494 MHz apart.
        {cspc,
         "dBmV",
         {"Power (dBmV)", "dBmV", "8.4", "3.0", "61.00", "555.00", "-5.4 dB", "494.00 MHz"},
         {"Power (dBuV)", "68.4"}},
        {cspc,
         "dBuV",
         {"Power (dBuV)", "dBuV", "68.4", "63.0", "61.00", "555.00", "-5.4 dB", "494.00 MHz"},
         {"8.4", "3.0", "dBmV", "Power (dBmV)"}},
    };
    // Every case writes the same units.svg, overwriting the last, and reads it back.
    for (const UnitCase& c : cases) {
        const std::string out = dir_.File("units.svg");
        std::string stdout_, stderr_;
        // A failed render stops the test, since there would be nothing to read.
        ASSERT_EQ(testsim::RunCommand({LUMATRACE_CLI_EXE, "--home", dir_.File("home"), "render", c.file,
                                       "--units", c.units, "-o", out},
                                      &stdout_, &stderr_, {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR="}),
                  0)
            << stderr_;
        // From the case numbers: -38.5 dBm is 70.3 dBuV (+108.8) and 10.3 dBmV (+48.8), and 8.4
        // dBmV is 68.4 dBuV (+60); so -80 to -20 dBm spans 28.8 to 88.8 dBuV and -31.2 to 28.8
        // dBmV, whose ends are asserted absent.
        const std::vector<std::string> texts = SvgTexts(testutil::ReadFile(out));
        // Differences do not depend on the unit: the markers' -5.4 dB and 494.00 MHz are expected
        // for dBmV and dBuV alike.
        for (const std::string& t : c.shown)
            EXPECT_TRUE(Has(texts, t)) << c.file << " " << c.units << ": " << t;
        for (const std::string& t : c.notShown)
            EXPECT_FALSE(Has(texts, t)) << c.file << " " << c.units << ": " << t;
    }
}

// Satellite spectra of 12 rows: levels `base` + 2 r (dBm) from `start` to `stop` kHz, measured on
// `date` at 10:00.
std::string SatSpectrum(int base, const char* date, const char* start = "950000",
                        const char* stop = "2150000") {
    // StartFreq and StopFreq are in kHz, as the function comment says; the one level column has a
    // single decimal place.
    std::string s = "Table\t3\r\nStartFreq\t" + std::string(start) + "\r\nStopFreq\t" + stop +
                    "\r\nType\t0\r\nUnits\tdBm\r\nMinPwr\t-800\r\nMaxPwr\t-100\r\nOffset\t0\r\nDate\t" +
                    date +
                    "\r\nTime\t10:00\r\nColumn\tType\tLength\tPlaces\r\nLEVEL\tLevel\t2\t1\r\n\r\nLEVEL\r\n";
    // Rows base, base+2, ..., base+22: a base of -60 gives -60.0 to -38.0.
    for (int r = 0; r < 12; ++r) s += std::to_string(base + 2 * r) + ".0\r\n";
    return s;
}

// render --compare lays a second spectrum over the first, or subtracts it, with the legend naming
// both files; files that cannot be compared are refused with the reason.
TEST_F(Cli, RenderComparesTwoSpectra) {
    // A and B differ by 5 dB at every row, B being the lower.
    testutil::WriteFile(dir_.File("A.spc"), SatSpectrum(-60, "2026-12-01"));
    testutil::WriteFile(dir_.File("B.spc"), SatSpectrum(-65, "2026-12-02"));
    // From 1450 MHz with the same step: 1450 to 2550 MHz.
    testutil::WriteFile(dir_.File("late.spc"), SatSpectrum(-70, "2026-12-03", "1450000", "2650000"));
    // A cable spectrum, used only as a file of another kind.
    testutil::WriteFile(dir_.File("C.cspc"),
                        "Table\t3\r\nStart Freq\t5400\r\nStop Freq\t86000\r\nUnits\tdBm"
                        "\r\nColumn\tType\tLength\tPlaces\r\nLevel\tLevel\t2\t1\r\n\r\n"
                        "Level\r\n-20.0\r\n-21.0\r\n");
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR="};
    // Legend labels: file name, two spaces, the date as table::LocaleDate formats it, and the
    // time, so the check follows the running locale.
    const std::string a = "A.spc  " + table::LocaleDate("2026-12-01") + " 10:00";
    const std::string b = "B.spc  " + table::LocaleDate("2026-12-02") + " 10:00";
    const std::string late = "late.spc  " + table::LocaleDate("2026-12-03") + " 10:00";
    struct Drawn {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> shown, notShown;
    };
    // Twelve rows over 1200 MHz give a 100 MHz step, so A covers 950 to 2050 MHz and late.spc 1450
    // to 2550; their overlap is the 1450 to 2050 MHz the common-span note names.
    const Drawn drawn[] = {
        {"overlay", {"--compare", "{D}B.spc"}, {a, b, "Power (dBm)"}, {"Difference (dB)"}},
        {"difference",
         {"--compare", "{D}B.spc", "--difference"},
         {"Difference: " + a, "minus " + b, "Difference (dB)"},
         {"Power (dBm)"}},
        {"common span",
         {"--compare", "{D}late.spc"},
         {a, late, "Spans differ: compared from 1450.00 to 2050.00 MHz only, at the nearest frequency"},
         {}},
        {"no comparison", {}, {"Power (dBm)"}, {a, b}},
    };
    for (const Drawn& d : drawn) {
        const std::string out = dir_.File("cmp.svg");
        std::vector<std::string> argv = {
            LUMATRACE_CLI_EXE, "--home", dir_.File("home"), "render", dir_.File("A.spc"), "-o", out};
        // The comparison options follow -o; {D} is replaced by the fixture folder.
        for (const std::string& w : d.args) argv.push_back(Expand(w, dir_.Path()));
        std::string o, e;
        ASSERT_EQ(testsim::RunCommand(argv, &o, &e, env), 0) << d.name << ": " << e;
        const std::vector<std::string> texts = SvgTexts(testutil::ReadFile(out));
        for (const std::string& t : d.shown) EXPECT_TRUE(Has(texts, t)) << d.name << ": " << t;
        for (const std::string& t : d.notShown) EXPECT_FALSE(Has(texts, t)) << d.name << ": " << t;
    }
    // The same usage text as in Render.
    const std::string usage =
        "usage: lumatrace-cli render FILE -o OUT.png|OUT.svg|OUT.pdf [--units dBm|dBmV|dBuV] [--width PX] "
        "[--page N]\n"
        "       [--mode table|standard|reference|normalized|graph|analysis|raw] [--sort freq|chan] "
        "[--range LOW:HIGH]\n"
        "       [--grid on|off] [--markers on|off] [--compare OTHER [--difference]]\n"
        "       [--fields all|results] [--summary on|off] [--adjacent on|off] [--sort-by-freq on|off] "
        "[--graph on|off]\n";
    // Option mistakes exit 64 with the usage text; files that cannot be compared or opened exit 2
    // without it.
    const CliCase cases[] = {
        {"difference alone",
         {"render", "{D}A.spc", "-o", "{D}x.svg", "--difference"},
         64,
         "",
         "lumatrace-cli: --difference needs a file to compare with (--compare OTHER)\n" + usage},
        {"compare without a name",
         {"render", "{D}A.spc", "-o", "{D}x.svg", "--compare="},
         64,
         "",
         "lumatrace-cli: --compare needs a file name\n" + usage},
        {"another kind",
         {"render", "{D}A.spc", "-o", "{D}x.svg", "--compare", "{D}C.cspc"},
         2,
         "",
         "lumatrace-cli: --compare: cannot compare A.spc with C.cspc: C.cspc is not a satellite spectrum\n"},
        {"a second file that is missing",
         {"render", "{D}A.spc", "-o", "{D}x.pdf", "--compare", "{D}far.spc"},
         2,
         "",
         "lumatrace-cli: --compare: cannot open {D}far.spc: No such file or directory\n"},
        {"a view without comparisons",
         {"render", "{D}small.csv", "-o", "{D}x.svg", "--compare", "{D}B.spc"},
         64,
         "",
         "lumatrace-cli: --compare: this view has no choice \"compare\"\n" + usage},
    };
    for (const auto& c : cases) Check(LUMATRACE_CLI_EXE, c, env);
    // No refused comparison wrote its output.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("x.svg")));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("x.pdf")));
}

// A channel scan and a cable test compare with a second file of their kind as the spectra do: the
// drawing names both files, says what was not compared and draws the difference on request.
TEST_F(Cli, RenderComparesChannelScansAndCableTests) {
    // Channel scan builder: columns Chan, Freq, Level, Ch Type and P/F, one tab-separated row per
    // string.
    auto scan = [](const char* date, std::initializer_list<const char*> rows) {
        std::string s =
            std::string("Table\t3\r\nUnits\tdBmV\r\nDate\t") + date +
            "\r\nTime\t10:00\r\nColumn\tType\tLength\tPlaces\r\nChan\tUint\t2\t0\r\nFreq\tUint\t4\t2\r\n"
            "Level\tLevel\t2\t1\r\nCh Type\tUint\t1\t0\r\nP/F\tUint\t1\t0\r\n\r\n"
            "Chan\tFreq\tLevel\tCh Type\tP/F\r\n";
        for (const char* r : rows) s += std::string(r) + "\r\n";
        return s;
    };
    // Cable test builder with a BAND1 and a REF1 level column, StartFreq 10000 and StopFreq 50000.
    auto cable = [](const char* date, std::initializer_list<const char*> rows) {
        std::string s =
            std::string("Table\t3\r\nStartFreq\t10000\r\nStopFreq\t50000\r\nUnits\tdBm\r\nDate\t") + date +
            "\r\nTime\t10:00\r\nColumn\tType\tLength\tPlaces\r\nBAND1\tLevel\t2\t1\r\nREF1\tLevel\t2\t1\r\n"
            "\r\nBAND1\tREF1\r\n";
        for (const char* r : rows) s += std::string(r) + "\r\n";
        return s;
    };
    // A has channels 2, 3 and 4, B only 2 and 3, so channel 4 is the one channel of A.ccsf named
    // as not compared.
    testutil::WriteFile(dir_.File("A.ccsf"), scan("2026-12-01", {"2\t55.25\t8.0\t0\t1", "3\t61.25\t6.0\t0\t1",
                                                                 "4\t67.25\t5.0\t0\t1"}));
    testutil::WriteFile(dir_.File("B.ccsf"),
                        scan("2026-12-02", {"2\t55.25\t7.0\t0\t1", "3\t61.25\t7.5\t0\t1"}));
    // Both cable tests have three rows, so every row pairs up.
    testutil::WriteFile(dir_.File("A.cbl"),
                        cable("2026-12-01", {"-12.0\t-10.0", "-13.0\t-10.0", "-14.0\t-10.0"}));
    testutil::WriteFile(dir_.File("B.cbl"),
                        cable("2026-12-02", {"-11.0\t-10.0", "-12.0\t-10.0", "-15.0\t-10.0"}));
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR="};
    // Legend label as for the spectra: name, two spaces, locale date, time.
    auto named = [](const char* name, const char* date) {
        return std::string(name) + "  " + table::LocaleDate(date) + " 10:00";
    };
    struct Drawn {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> shown, notShown;
    };
    const Drawn drawn[] = {
        {"scans",
         {"{D}A.ccsf", "--compare", "{D}B.ccsf"},
         {named("A.ccsf", "2026-12-01"), named("B.ccsf", "2026-12-02"), "Level (dBmV)",
          "Channels in one file only (not compared): 1 channel of A.ccsf"},
         {"Difference (dB)"}},
        {"scans, difference",
         {"{D}A.ccsf", "--compare", "{D}B.ccsf", "--difference"},
         {"Difference: " + named("A.ccsf", "2026-12-01"), "minus " + named("B.ccsf", "2026-12-02"),
          "Difference (dB)"},
         {"Level (dBmV)"}},
        {"cable tests",
         {"{D}A.cbl", "--compare", "{D}B.cbl"},
         {named("A.cbl", "2026-12-01"), named("B.cbl", "2026-12-02"), "Power (dB)"},
         {"Difference (dB)"}},
        {"cable tests, difference",
         {"{D}A.cbl", "--compare", "{D}B.cbl", "--difference"},
         {"Difference: " + named("A.cbl", "2026-12-01"), "minus " + named("B.cbl", "2026-12-02"),
          "Difference (dB)"},
         {}},
    };
    // Here the input file is part of args, and -o is appended after them.
    for (const Drawn& d : drawn) {
        const std::string out = dir_.File("cmp.svg");
        std::vector<std::string> argv = {LUMATRACE_CLI_EXE, "--home", dir_.File("home"), "render"};
        for (const std::string& w : d.args) argv.push_back(Expand(w, dir_.Path()));
        argv.insert(argv.end(), {"-o", out});
        std::string o, e;
        ASSERT_EQ(testsim::RunCommand(argv, &o, &e, env), 0) << d.name << ": " << e;
        const std::vector<std::string> texts = SvgTexts(testutil::ReadFile(out));
        for (const std::string& t : d.shown) EXPECT_TRUE(Has(texts, t)) << d.name << ": " << t;
        for (const std::string& t : d.notShown) EXPECT_FALSE(Has(texts, t)) << d.name << ": " << t;
    }
    // The kind of the second file is checked: a channel scan given to a cable test is refused with
    // exit 2.
    Check(LUMATRACE_CLI_EXE,
          {"a cable test against a channel scan",
           {"render", "{D}A.cbl", "-o", "{D}x.svg", "--compare", "{D}A.ccsf"},
           2,
           "",
           "lumatrace-cli: --compare: cannot compare A.cbl with A.ccsf: A.ccsf is not a cable test\n"},
          env);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("x.svg")));
}

// Without the drawing program beside it, render says what is missing instead of failing silently.
TEST_F(Cli, RenderWithoutTheDrawingProgram) {
    // A lone copy of the CLI in its own folder has no lumatrace-render beside it.
    const std::string copy = dir_.File("lonely/lumatrace-cli");
    std::filesystem::create_directories(dir_.File("lonely"));
    std::filesystem::copy_file(LUMATRACE_CLI_EXE, copy);
    // No extra environment: the expected message is the whole of stderr, with exit 2.
    Check(copy.c_str(),
          {"missing",
           {"render", "{D}small.csv", "-o", "{D}lonely.png"},
           2,
           "",
           "lumatrace-cli: render needs lumatrace-render beside lumatrace-cli; it comes with the Qt build "
           "(LUMA_GUI=ON)\n"},
          {});
}

#endif

}  // namespace
