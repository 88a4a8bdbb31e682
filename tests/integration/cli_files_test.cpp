// The command line's file verbs: refusals name the file and the reason, and an output is never
// left half written or replaced by nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim_harness.h"
#include "test_util.h"

namespace {

#ifdef LUMATRACE_CLI_EXE
// Test data folder with a trailing '/', so names are appended directly.
const std::string kData = std::string(LUMA_TEST_DATA) + "/";

// Every run gets --home set to the fixture's temporary folder; stdout is discarded and only stderr
// and the exit code come back.
struct CliFiles : ::testing::Test {
    int Cli(std::vector<std::string> words, std::string* err) {
        std::string out;
        err->clear();
        std::vector<std::string> argv = {LUMATRACE_CLI_EXE, "--home", dir.Path()};
        argv.insert(argv.end(), words.begin(), words.end());
        return testsim::RunCommand(argv, &out, err);
    }
    testutil::TempDir dir;
};

TEST_F(CliFiles, ConvertAndExportRefuseWhatGivesNoData) {
    const std::string d = dir.Path();
    testutil::WriteFile(d + "empty.json", "");
    // The length 14 takes in the literal's terminating zero byte as well, so the file ends in a
    // NUL after the two high bytes.
    testutil::WriteFile(d + "random.json", std::string("\x01\x7f garbage \xff\xfe", 14));
    // A hundred thousand opening brackets; it gets the same refusal as the random bytes, since it
    // does not begin with "{".
    testutil::WriteFile(d + "bomb.json", std::string(100000, '['));
    // A table with its column line but no data rows after the blank line.
    testutil::WriteFile(d + "norows.slf",
                        "Table\t3\r\nColumn\tType\tLength\tPlaces\r\nA\tInt\t2\t0\r\n\r\nA\r\n");
    // Exit 2 is a file the CLI read but refuses; exit 1 is an operating-system error, a missing
    // input or an output folder that does not exist.
    const struct {
        std::vector<std::string> words;
        int exit;
        std::string err;
    } cases[] = {
        {{"convert", d + "empty.json", d + "out.slmp"},
         2,
         "lumatrace-cli: cannot open " + d + "empty.json: the file is empty\n"},
        {{"convert", d + "random.json", d + "out.slmp"},
         2,
         "lumatrace-cli: cannot open " + d +
             "random.json: it is not a remote limit scan: it does not begin with \"{\"\n"},
        {{"convert", d + "bomb.json", d + "out.slmp"},
         2,
         "lumatrace-cli: cannot open " + d +
             "bomb.json: it is not a remote limit scan: it does not begin with \"{\"\n"},
        {{"export", d + "random.json", "-o", d + "out.txt"},
         2,
         "lumatrace-cli: cannot open " + d +
             "random.json: it is not a remote limit scan: it does not begin with \"{\"\n"},
        {{"export", d + "empty.json"},
         2,
         "lumatrace-cli: cannot open " + d + "empty.json: the file is empty\n"},
        {{"convert", d + "norows.slf", d + "out.slf"},
         2,
         "lumatrace-cli: cannot open " + d +
             "norows.slf: No data rows or wrong format in file. (status -2, no data row)\n"},
        {{"convert", d + "missing.slf", d + "out.slf"},
         1,
         "lumatrace-cli: cannot open " + d + "missing.slf: No such file or directory\n"},
        {{"export", d + "missing.pop"},
         1,
         "lumatrace-cli: cannot open " + d + "missing.pop: No such file or directory\n"},
        {{"convert", kData + "satellite/scan.json", d + "no/such/folder/out.slmp"},
         1,
         "lumatrace-cli: cannot write " + d + "no/such/folder/out.slmp: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        std::string err;
        // words[1] is the input file in every case, named in the failure message.
        EXPECT_EQ(Cli(c.words, &err), c.exit) << c.words[1];
        EXPECT_EQ(err, c.err) << c.words[1];
    }
    // Nothing was written for any of them.
    for (const char* name : {"out.slmp", "out.txt", "out.slf"})
        EXPECT_FALSE(std::filesystem::exists(d + name)) << name;
}

TEST_F(CliFiles, OutputsReplaceTheTargetWholeOrNotAtAll) {
    const std::string d = dir.Path();
    testutil::WriteFile(d + "random.json", "not a scan");
    testutil::WriteFile(d + "out.txt", "the user's export\n");
    testutil::WriteFile(d + "out.slmp", "the user's table\n");
    std::string err;
    // Both runs fail on the input, so the user's files already at the targets must come through
    // untouched.
    EXPECT_EQ(Cli({"export", d + "random.json", "-o", d + "out.txt"}, &err), 2);
    EXPECT_EQ(Cli({"convert", d + "random.json", d + "out.slmp"}, &err), 2);
    EXPECT_EQ(testutil::ReadFile(d + "out.txt"), "the user's export\n");
    EXPECT_EQ(testutil::ReadFile(d + "out.slmp"), "the user's table\n");

    ASSERT_EQ(Cli({"convert", kData + "satellite/scan.json", d + "out.slmp"}, &err), 0) << err;
    // rfind(prefix, 0) == 0 holds only when the file starts with the prefix.
    EXPECT_EQ(testutil::ReadFile(d + "out.slmp").rfind("Table\t3\r\n", 0), 0u);
    // The converted table is itself an input that export accepts.
    ASSERT_EQ(Cli({"export", d + "out.slmp", "-o", d + "out.txt"}, &err), 0) << err;
    EXPECT_EQ(testutil::ReadFile(d + "out.txt").rfind("Format\t2.4\n", 0), 0u);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(d))
        names.push_back(e.path().filename().string());
    // directory_iterator order is unspecified, hence the sort; exactly three names means no
    // temporary file was left beside the outputs.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out.slmp", "out.txt", "random.json"}));
}

TEST_F(CliFiles, AProgramFolderThatDoesNotExistIsSaidSo) {
    std::string out, err;
    const std::string home = dir.Path() + "nowhere";
    // Both verbs get --port /dev/null, so the refusal must come from the missing folder, and it is
    // reported for each.
    for (std::vector<std::string> verb : {std::vector<std::string>{"ls"}, {"get", "--all"}}) {
        std::vector<std::string> argv = {LUMATRACE_CLI_EXE, "--home", home, "--port", "/dev/null"};
        argv.insert(argv.end(), verb.begin(), verb.end());
        err.clear();
        EXPECT_EQ(testsim::RunCommand(argv, &out, &err), 1) << verb[0];
        EXPECT_EQ(err, "lumatrace-cli: the program folder " + home + " given by --home does not exist\n")
            << verb[0];
    }
    // Refused runs do not create the folder.
    EXPECT_FALSE(std::filesystem::exists(home));
    err.clear();
    // The same folder given only through LUMATRACE_HOME is reported with that source instead of
    // --home.
    EXPECT_EQ(testsim::RunCommand({LUMATRACE_CLI_EXE, "--port", "/dev/null", "ls"}, &out, &err,
                                  {"LUMATRACE_HOME=" + home}),
              1);
    EXPECT_EQ(err, "lumatrace-cli: the program folder " + home + " given by LUMATRACE_HOME does not exist\n");
}
#endif

}  // namespace
