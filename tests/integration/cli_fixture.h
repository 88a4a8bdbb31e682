#pragma once
// The command-line fixture: small files written into a fresh folder, and each case run with its
// whole standard output, standard error and exit code compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim_harness.h"
#include "test_util.h"

namespace clitest {

struct CliCase {
    const char* name;
    std::vector<std::string> args;  // "{D}" stands for the fixture folder (with its trailing '/')
    int exit;
    std::string out;  // "{D}" as above
    std::string err;
};

inline std::string Expand(std::string s, const std::string& dir) {
    for (std::size_t at; (at = s.find("{D}")) != std::string::npos;) s.replace(at, 3, dir);
    return s;
}

// A typed table: two headers, three integer columns of 2, 1 and 2 bytes, one row.
inline const std::string kSmall =
    "Table\t3\r\nA\t1\r\nB\t2\r\nColumn\tType\tLength\tPlaces\r\na\tInt\t2\t0\r\nb\tInt\t1\t0\r\nc\tInt\t2\t0"
    "\r\n"
    "\r\na\tb\tc\r\n1\t2\t3\r\n";

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        testutil::WriteFile(dir_.File("small.csv"), kSmall);
        testutil::WriteFile(
            dir_.File("norows.csv"),
            "Table\t3\r\nModel\tVM-9\r\nColumn\tType\tLength\tPlaces\r\na\tInt\t2\t0\r\n\r\na\r\n");
        testutil::WriteFile(dir_.File("firstline.csv"), "Model\tVM-9\r\n");
        // Cut short inside its only row, which would read as 1, 2 and an invented 0.
        testutil::WriteFile(dir_.File("cut.csv"), kSmall.substr(0, kSmall.size() - 3));
        std::string noise;
        for (unsigned v = 7; noise.size() < 28 * 1024; v = v * 1103515245u + 12345u)
            noise.push_back(static_cast<char>(v >> 16));
        testutil::WriteFile(dir_.File("random.bin"), noise);
        testutil::WriteFile(dir_.File("random.csv"), noise);
        std::filesystem::create_directories(dir_.Path() + "home");
        std::filesystem::create_directories(dir_.Path() + "folder.csv");
        std::filesystem::create_directories(dir_.Path() + "runtime");  // Qt's private runtime folder
        std::filesystem::permissions(dir_.Path() + "runtime", std::filesystem::perms::owner_all);
    }
    // Runs one case of `program` and compares all three results.
    void Check(const std::string& program, const CliCase& c, const std::vector<std::string>& env = {}) {
        const std::string d = dir_.Path();
        std::vector<std::string> argv = {program, "--home", d + "home"};
        for (const auto& a : c.args) argv.push_back(Expand(a, d));
        std::string out, err;
        int rc = testsim::RunCommand(argv, &out, &err, env);
        EXPECT_EQ(rc, c.exit) << c.name << "\n" << err;
        EXPECT_EQ(out, Expand(c.out, d)) << c.name;
        EXPECT_EQ(err, Expand(c.err, d)) << c.name;
    }
    testutil::TempDir dir_;
};

}  // namespace clitest
