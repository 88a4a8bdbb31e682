// The measurement archive from the command line, against the simulated meter: an upload records
// each file with the identity of the meter it came from; the archive verbs list, show, compare and
// check what was recorded, with their exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive/measurement_archive.h"
#include "sim_harness.h"
#include "table/file_helpers.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

#ifdef LUMATRACE_CLI_EXE

// Runs the built command line in a fresh temporary home, so uploads, the default archive and
// settings stay out of the real user's folders.
class ArchiveCli : public ::testing::Test {
protected:
    // Each call clears out_ and err_ first, so every check reads only the output of the latest
    // run; the exit code is returned.
    int Cli(std::vector<std::string> words) {
        out_.clear();
        err_.clear();
        // Started through env: -u drops any LUMATRACE_HOME inherited from the test runner, HOME
        // and both XDG folders point into home_, and TZ=UTC keeps the run independent of the
        // machine's time zone. home_ ends in '/', so the XDG paths become home/.config and
        // home/.local/share.
        std::vector<std::string> argv = {"/usr/bin/env",
                                         "-u",
                                         "LUMATRACE_HOME",
                                         "HOME=" + home_,
                                         "XDG_CONFIG_HOME=" + home_ + ".config",
                                         "XDG_DATA_HOME=" + home_ + ".local/share",
                                         "TZ=UTC",
                                         LUMATRACE_CLI_EXE};
        argv.insert(argv.end(), words.begin(), words.end());
        return testsim::RunCommand(argv, &out_, &err_);
    }

    testutil::TempDir tmp_;
    // Built from tmp_, so tmp_ must stay declared before home_: members are initialised in
    // declaration order.
    std::string home_ = tmp_.Path() + "home/";
    std::string out_, err_;
};

TEST_F(ArchiveCli, AnUploadRecordsEveryFileWithTheMetersIdentity) {
    const std::string meter = tmp_.Path() + "meter";
    fs::copy(std::string(LUMA_TEST_DATA) + "/transfer/content/satellite", meter, fs::copy_options::recursive);
    // Every file gets the same fixed time, so the upload sees identical file times on every run.
    for (const auto& e : fs::recursive_directory_iterator(meter))
        if (e.is_regular_file()) table::SetFileTimes(e.path().string(), "03/14/2024 09:26:53");
    testsim::SimConfig cfg;
    cfg.model = "VM-9";
    cfg.folder = meter;
    // The serial and version handed to the simulator are what each archive entry must carry below.
    cfg.extra = {"--serial", "804213", "--version", "2.10"};
    testsim::SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(cfg, &error)) << error;
    // The CLI's HOME must exist before the upload; the default archive is read from under its
    // .local/share below.
    fs::create_directories(home_);
    const std::string files = tmp_.Path() + "files";
    // Uploads every file from the simulated meter, reached through its pseudo-terminal, into
    // files; stderr must stay empty.
    ASSERT_EQ(Cli({"--port", sim.PtyPath(), "get", "--all", "--to", files}), 0) << err_;
    EXPECT_EQ(err_, "");

    // Without --archive, the archive is the default one in the data folder.
    archive::MeasurementArchive a;
    ASSERT_TRUE(a.Open(home_ + ".local/share/lumatrace/archive.sqlite")) << a.Error();
    std::map<std::string, archive::Entry> byName;
    // Entries are keyed by file name alone; two entries with one name would collapse to one key,
    // which the size check below would catch.
    for (const auto& e : a.List({})) byName[fs::path(e.path).filename().string()] = e;
    // For each file, the kind the archive must give it and the row count it must record.
    const std::map<std::string, std::pair<std::string, int>> expected = {
        {"ASTRA.TRAN", {"custom-transponders", 0}},
        {"CUST1.SLF", {"custom-limits", 0}},
        {"LIM1.SLMP", {"limit-scan", 10}},
        {"LIM2.SLMF", {"limit-scan", 10}},
        {"LOGFILE1.log", {"log", 0}},
        {"OLD1.SPC", {"spectrum", 0}},
        {"POP1.SPOP", {"proof-of-performance", 14}},
        {"REMOTE1.JSON", {"remote-limit-scan", 12}},
        {"SCAN1.pop", {"proof-of-performance", 16}},
        {"SCAN2.lmp", {"limit-scan", 16}},
        {"SCAN3.lmf", {"limit-scan", 16}},
        {"SPEC1.SPC", {"spectrum", 0}},
    };
    // Equal sizes plus each expected name being present means the archive holds exactly these
    // twelve files.
    ASSERT_EQ(byName.size(), expected.size());
    for (const auto& [name, kindRows] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(byName.count(name));
        const archive::Entry& e = byName[name];
        // The recorded path is where the upload wrote the file, not where it was on the meter.
        EXPECT_EQ(e.path, files + "/" + name);
        EXPECT_EQ(e.kind, kindRows.first);
        EXPECT_EQ(e.rows, kindRows.second);
        EXPECT_EQ(e.model, "VM-9");
        EXPECT_EQ(e.serial, "804213");
        EXPECT_EQ(e.version, "2.10");
        EXPECT_EQ(e.source, "upload");
    }
    // Only these two files are checked for a site.
    EXPECT_EQ(byName["POP1.SPOP"].site, "Roof, block C");
    EXPECT_EQ(byName["SCAN1.pop"].site, "Mast 4, north side");

    // The same upload again, overwriting: the same contents keep their entries.
    ASSERT_EQ(Cli({"--port", sim.PtyPath(), "get", "--all", "--overwrite", "--to", files}), 0) << err_;
    // Still twelve: uploading unchanged contents again adds no second entry for any file.
    EXPECT_EQ(a.List({}).size(), expected.size());

    // Check finds them all; a removed upload is reported with exit code 2.
    EXPECT_EQ(Cli({"archive", "check"}), 0) << err_;
    EXPECT_EQ(out_, "");
    // A clean check prints nothing on stdout and only the summary on stderr; its 12 is
    // expected.size().
    EXPECT_EQ(err_, "lumatrace-cli: 12 files checked, 0 missing or changed\n");
    fs::remove(files + "/SCAN2.lmp");
    // With one uploaded file removed, check returns 2 and lists it on stdout as missing,
    // tab-separated with its entry id and path.
    EXPECT_EQ(Cli({"archive", "check"}), 2);
    EXPECT_EQ(out_, "missing\t" + std::to_string(byName["SCAN2.lmp"].id) + "\t" + files + "/SCAN2.lmp\n");
}

TEST_F(ArchiveCli, VerbsListShowCompareWithStableOutputAndExitCodes) {
    // A separate archive named by --archive, so this test never touches the default one.
    const std::string db = tmp_.Path() + "a.sqlite";
    const std::string data = std::string(LUMA_TEST_DATA);
    const std::string scan = data + "/views/SCAN1.CCSF", pass = data + "/views/SCAN2.CCSP";
    // Ids follow argument order: the scan becomes 1, the pass file 2.
    ASSERT_EQ(Cli({"archive", "--archive", db, "add", "--site", "Mast 4", scan, pass}), 0) << err_;
    EXPECT_EQ(out_, "added\t1\t" + scan + "\nadded\t2\t" + pass + "\n");
    EXPECT_EQ(err_, "lumatrace-cli: 2 added, 0 already archived, 0 refused, 0 not meter files passed over\n");
    const std::string bad = tmp_.Path() + "CUT.CCSF";
    // A header line only, so its first line begins with neither Table nor StartFreq.
    testutil::WriteFile(bad, "Chan\tFreq\n");
    // One refused file makes the whole run return 2, although the scan beside it is merely already
    // known.
    EXPECT_EQ(Cli({"archive", "--archive", db, "add", scan, bad}), 2);
    EXPECT_EQ(out_, "known\t1\t" + scan + "\n");
    EXPECT_EQ(err_,
              "lumatrace-cli: refused " + bad +
                  ": damaged: first line begins neither with Table nor with StartFreq\n"
                  "lumatrace-cli: 0 added, 1 already archived, 1 refused, 0 not meter files passed over\n");

    EXPECT_EQ(Cli({"archive", "--archive", db, "sites"}), 0);
    EXPECT_EQ(out_.substr(0, 9), "Mast 4\t2\t");
    EXPECT_EQ(Cli({"archive", "--archive", db, "ls", "--kind", "channel-scan", "--site", "Mast 4"}), 0);
    // Two lines, the first for entry 1; one of them carries the site, the kind, two '-' fields,
    // 128 rows and the path.
    ASSERT_EQ(std::count(out_.begin(), out_.end(), '\n'), 2);
    EXPECT_EQ(out_.substr(0, 2), "1\t");
    EXPECT_NE(out_.find("\tMast 4\tchannel-scan\t-\t-\t128\t" + scan + "\n"), std::string::npos) << out_;

    // Without ids, compare takes the site's entries; the first CSV line is skipped and the next 45
    // characters are checked.
    EXPECT_EQ(Cli({"archive", "--archive", db, "compare", "--site", "Mast 4", "--format", "csv"}), 0) << err_;
    // Worst first: no channel changed state, channel 86 dropped most.
    EXPECT_EQ(out_.substr(out_.find('\n') + 1, 45), ",86,597.000,,7.0,5.3,-1.7,,,,,,,,,pass,pass,\n");

    // The PDF: the 128 channels on 4 pages (19 after the graphs, then 52 a page), read back.
    const std::string pdf = tmp_.Path() + "mast.pdf";
    ASSERT_EQ(Cli({"archive", "--archive", db, "compare", "1", "2", "--format", "pdf", "-o", pdf}), 0)
        << err_;
    EXPECT_EQ(out_, pdf + "\t4 page(s)\n");
    std::string text, textErr;
    // pdftotext -layout writes the text to stdout ("-") and ends each page with a form feed, so
    // four '\f' mean four pages.
    ASSERT_EQ(testsim::RunCommand({"/usr/bin/pdftotext", "-layout", pdf, "-"}, &text, &textErr), 0)
        << textErr;
    EXPECT_NE(text.find("Measurement Comparison"), std::string::npos);
    EXPECT_NE(text.find("SCAN1.CCSF"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 4);
    // Every channel is printed once: the frequency column holds the 128 frequencies ("57.000").
    int frequencies = 0;
    // Each search restarts one past the last hit, so every occurrence is counted once; the count
    // relies on no other text containing ".000".
    for (size_t at = text.find(".000"); at != std::string::npos; at = text.find(".000", at + 1))
        ++frequencies;
    EXPECT_EQ(frequencies, 128);

    // Exit 64 goes with wrong usage (a non-number id, a foreign date, a single id, an unknown
    // format or verb); 2 with a lookup that finds nothing.
    struct Case {
        std::vector<std::string> words;
        int exit;
    } cases[] = {
        {{"show", "99"}, 2},
        {{"show", "x"}, 64},
        {{"ls", "--since", "14.03.2024"}, 64},
        {{"compare", "1"}, 64},
        {{"compare", "1", "2", "--format", "xls"}, 64},
        {{"compare", "--site", "Nowhere"}, 2},
        {{"frobnicate"}, 64},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"archive", "--archive", db};
        words.insert(words.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(Cli(words), c.exit) << c.words[0] << " " << err_;
    }
    const std::string foreign = tmp_.Path() + "notes.sqlite";
    testutil::WriteFile(foreign, "not a database\n");
    // A file that is not a database gives exit 1, and its bytes are left as they were.
    EXPECT_EQ(Cli({"archive", "--archive", foreign, "ls"}), 1);
    EXPECT_EQ(testutil::ReadFile(foreign), "not a database\n");
}

#endif

}  // namespace
