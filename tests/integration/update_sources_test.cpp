// ostravane-cli against the simulated meter with a local update site over https (the test-only
// certificate): a component whose sum does not match the site's SHA256SUMS, or a page served in
// place of a component, is refused before anything is erased and leaves the meter's memory and
// the good local copy as they were; a matching list lets the update through; plain http is
// refused unless the settings name the mirror host; a description that does not parse is
// refused at once, naming file and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "integration/sim_harness.h"
#include "test_util.h"
#include "unit/flash/records.h"
#include "unit/updater/http_server.h"
#include "updater/app/checksums.h"
#include "updater/flash/hex_data.h"

namespace {

namespace fs = std::filesystem;
using flashtest::Bytes;
using flashtest::Random;
using testutil::HttpServer;

#ifdef OSTRAVANE_CLI_EXE
// The build supplies the command line executable's path here; without it the path is empty and
// SetUp skips every test in the file.
const char* const kCli = OSTRAVANE_CLI_EXE;
#else
const char* const kCli = "";
#endif

// Gives the hex SHA-256 of text in the form written into the SHA256SUMS lines below. Summing image
// plus "x" gives a line that cannot match the served image.
std::string Sum(const std::string& text) {
    updater::Sha256 h;
    h.Add(text.data(), text.size());
    return h.HexDigest();
}

// The single row offers Main Program 2.10 with LENGTH 4. That matches the four sectors from 0x4000
// that the fixture preloads with the old program and reads back afterwards.
const char* const kDescription =
    "MODEL\tVM-9\r\n\r\nSECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\n"
    "XM4\tMain Program\tXMain\t2.10\t4\t0\r\n";

// A family-4 meter whose main program (sectors 4..7, from 0x4000) is version 2.05, and the image
// of version 2.10 the site offers.
class UpdateSources : public ::testing::Test {
protected:
    // Writes the 2.05 program to old.bin so the simulator can preload it. Turns the 2.10 program
    // into hex text for the site and derives the bytes a successful update must leave in flash.
    // Starts the meter, then writes the settings.
    void SetUp() override {
        if (!*kCli || !fs::exists(kCli)) GTEST_SKIP() << "ostravane-cli not built";
        fs::create_directories(meter.Path() + "A");
        fs::create_directories(site.Path() + "VM-9");
        old = Random(0x4000, 8);
        flashtest::LongHeader(old, 0x3FE0, "XMain", 2, 5, 0x4000);
        testutil::WriteFile(files.File("old.bin"), std::string(old.begin(), old.end()));
        Bytes img = Random(0x4000, 9);
        flashtest::LongHeader(img, 0x3FE0, "XMain", 2, 10, 0x4000);
        image = flashtest::HexText(0x4000, img);
        // The expected contents come from the hex text as HexData reads it after FixHeader, not
        // from img, so whatever FixHeader changes in the header is part of what the meter must
        // hold. Slot 0 is indexed by absolute address, so 0x4000..0x7FFF is the main program.
        flash::HexData h;
        h.ReadText(image, "x");
        h.FixHeader();
        programmed.assign(h.SlotBytes(0) + 0x4000, h.SlotBytes(0) + 0x8000);
        testutil::WriteFile(site.File("VM-9/VM-9.txt"), kDescription);

        testsim::SimConfig cfg;
        cfg.model = "VM-9";
        cfg.folder = meter.Path();
        // The preload puts old.bin at 0x4000. The dump folder is where MainProgram looks after the
        // simulator stops. The link path is what Run passes to the command line as --port.
        cfg.extra = {
            "--family", "4",    "--layout",        "13",  "--link",    home.File("meter"),
            "--dump",   dump(), "--restart-delay", "100", "--preload", "4000=" + files.File("old.bin")};
        std::string error;
        ASSERT_TRUE(sim.Start(cfg, &error)) << error;
        WriteIni();
    }
    // Rewrites the whole file on each call, so the extra lines of a later call replace those of an
    // earlier one rather than adding to them. CaSetting lets the command line accept the test
    // server's certificate.
    void WriteIni(const std::string& extra = "") {
        testutil::WriteFile(
            home.File("Ostravane.ini"),
            "[Updates]\r\nConnectRetryTime=1000\r\nPortCloseTime=200\r\n" + HttpServer::CaSetting() + extra);
    }
    std::string dump() const { return meter.Path() + "dump"; }

    // Clears out and err first, so each assertion sees only this run's output. Returns the command
    // line's exit code, which is 1 in the refused cases below.
    int Run(const std::string& verb, const std::vector<std::string>& words) {
        std::vector<std::string> argv = {kCli, "--home", home.Path(), "--port", home.File("meter"), verb};
        argv.insert(argv.end(), words.begin(), words.end());
        out.clear();
        err.clear();
        return testsim::RunCommand(argv, &out, &err);
    }
    // The meter's main program area after it has been stopped.
    Bytes MainProgram() {
        sim.Stop();
        for (const auto& e : fs::directory_iterator(dump())) {
            const std::string name = e.path().filename().string();
            // Only files named main- followed by eight hex digits of their start address count.
            // For example main-00002000 starts at 0x2000, so the area is taken from offset 0x2000,
            // and the file must hold at least 0x6000 bytes.
            if (name.rfind("main-", 0) != 0) continue;
            const std::uint32_t start =
                static_cast<std::uint32_t>(std::stoul(name.substr(5, 8), nullptr, 16));
            const Bytes b = flashtest::ReadBytes(e.path().string());
            if (0x4000 >= start && 0x4000 - start + 0x4000 <= b.size())
                return Bytes(b.begin() + (0x4000 - start), b.begin() + (0x4000 - start + 0x4000));
        }
        // An empty result, when no dump covers the area, makes the equality checks below fail
        // rather than pass.
        return {};
    }

    // home is the command line's --home folder, holding the settings, local descriptions, program
    // files and incoming/. meter is the simulator's folder, site is what HttpServer serves, and
    // files holds old.bin.
    testutil::TempDir home, meter, site, files;
    testsim::SimProcess sim;
    // old is the flash area before any update; programmed is what it must hold after a successful
    // one.
    Bytes old, programmed;
    std::string image, out, err;
};

// The description's own sum matches, so the refusal comes from the component alone. No progress
// line on stderr and memory equal to old show nothing was erased or written. The file also reaches
// neither the program folder nor incoming/.
TEST_F(UpdateSources, ChecksumMismatchRefusedBeforeAnyErase) {
    testutil::WriteFile(site.File("VM-9/XMainV210.hex"), image);
    testutil::WriteFile(site.File("VM-9/SHA256SUMS"),
                        Sum(kDescription) + "  VM-9.txt\n" + Sum(image + "x") + "  XMainV210.hex\n");
    HttpServer server(site.Path());
    ASSERT_TRUE(server.Ready());
    EXPECT_EQ(Run("update", {"--source", "web", "--url", server.Base(), "--yes"}), 1) << err;
    EXPECT_NE(
        err.find("Error: XMainV210.hex does not match its SHA-256 sum in the update site's SHA256SUMS: the "
                 "file is refused.\n"),
        std::string::npos)
        << err;
    EXPECT_EQ(err.find("progress\t"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(home.File("XMainV210.hex")));
    EXPECT_FALSE(fs::exists(home.File("incoming/XMainV210.hex")));
    EXPECT_TRUE(MainProgram() == old);
}

// The list here names only the component.
TEST_F(UpdateSources, MatchingChecksumListLetsTheUpdateThrough) {
    testutil::WriteFile(site.File("VM-9/XMainV210.hex"), image);
    testutil::WriteFile(site.File("VM-9/SHA256SUMS"), Sum(image) + "  XMainV210.hex\n");
    HttpServer server(site.Path());
    ASSERT_TRUE(server.Ready());
    EXPECT_EQ(Run("update", {"--source", "web", "--url", server.Base(), "--yes"}), 0) << err;
    EXPECT_NE(out.find("0\tMain Program\tXMain\t2.10\t 2.10\tdisabled\n"), std::string::npos) << out;
    // The checked file has taken its place in the program folder; nothing waits in incoming/.
    EXPECT_EQ(testutil::ReadFile(home.File("XMainV210.hex")), image);
    EXPECT_FALSE(fs::exists(home.File("incoming/XMainV210.hex")));
    EXPECT_TRUE(MainProgram() == programmed);
}

// No SHA256SUMS is served here. The HTML page downloaded into incoming/ fails to read as a
// component, the error names that incoming path, and the good copy already in home is left
// unchanged.
TEST_F(UpdateSources, PageServedAsAComponentKeepsTheGoodLocalCopy) {
    const std::string page = "<!DOCTYPE html>\r\n<html><body>Maintenance</body></html>\r\n";
    testutil::WriteFile(site.File("VM-9/XMainV210.hex"), page);
    testutil::WriteFile(home.File("XMainV210.hex"), image);
    HttpServer server(site.Path());
    ASSERT_TRUE(server.Ready());
    EXPECT_EQ(Run("update", {"--source", "web", "--url", server.Base(), "--yes"}), 1) << err;
    EXPECT_NE(err.find("Error: Error reading file: " + home.File("incoming/XMainV210.hex") + "\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("progress\t"), std::string::npos) << err;
    EXPECT_EQ(testutil::ReadFile(home.File("XMainV210.hex")), image);
    EXPECT_TRUE(MainProgram() == old);
}

TEST_F(UpdateSources, PlainHttpOnlyForTheMirrorHostNamedInTheSettings) {
    HttpServer plain(site.Path(), HttpServer::Scheme::Http);
    ASSERT_TRUE(plain.Ready());
    // The refused address is the description's, the first file the run fetches.
    const std::string address = plain.Base() + "VM-9/VM-9.txt";
    EXPECT_EQ(Run("plan", {"--source", "web", "--url", plain.Base()}), 1) << err;
    EXPECT_EQ(err, "Error: Updates are fetched over https only: " + address +
                       " is refused. A local mirror that offers plain http is allowed by naming its host in "
                       "\"Updates\"/\"HttpMirrorHost\".\n");
    EXPECT_FALSE(fs::exists(home.File("VM-9.txt")));

    WriteIni("HttpMirrorHost=127.0.0.1\r\n");
    EXPECT_EQ(Run("plan", {"--source", "web", "--url", plain.Base()}), 0) << err;
    EXPECT_EQ(
        err,
        "Warning: Updates are fetched from 127.0.0.1 over plain http (\"Updates\"/\"HttpMirrorHost\"): the "
        "files are not protected on the way.\n");
    EXPECT_EQ(testutil::ReadFile(home.File("VM-9.txt")), kDescription);
}

// The MSG row with 1 in its VERSION column makes the run fetch msg001.txt. Its ESC, tab and BEL
// come out as \x1B, \t and \x07, both in the notice on stderr and at the head of stdout, while CR
// LF becomes a plain newline.
TEST_F(UpdateSources, MessageFilesReachTheTerminalWithTheirControlCharactersWrittenOut) {
    testutil::WriteFile(site.File("VM-9/VM-9.txt"), std::string(kDescription) + "MSG\t\t\t1\t\t\r\n");
    testutil::WriteFile(site.File("VM-9/msg001.txt"), "\x1b[2JNew\tprograms\x07\r\nare here.\r\n");
    HttpServer server(site.Path());
    ASSERT_TRUE(server.Ready());
    EXPECT_EQ(Run("plan", {"--source", "web", "--url", server.Base()}), 0) << err;
    EXPECT_EQ(err, "Notice: \\x1B[2JNew\\tprograms\\x07\nare here.\n");
    EXPECT_EQ(out.rfind("\\x1B[2JNew\\tprograms\\x07\nare here.\nmodel: VM-9\n", 0), 0u) << out;
}

TEST_F(UpdateSources, DescriptionThatDoesNotParseIsRefusedAtOnce) {
    // Before, the rows asked the meter for a header it could not name and waited for ever.
    testutil::WriteFile(home.File("VM-9.txt"),
                        std::string(kDescription) + "Q3\tTables\tXTables\t1.00\t1\t0\r\n");
    const std::string message =
        "Error: The model description " + home.File("VM-9.txt") +
        " cannot be used: line 5 has the SECTOR \"Q3\", which names no kind of memory.\n";
    // A plain plan and a dry-run update both stop with the same message.
    EXPECT_EQ(Run("plan", {"--source", "local"}), 1) << err;
    EXPECT_EQ(err, message);
    EXPECT_EQ(Run("update", {"--source", "local", "--dry-run", "--yes"}), 1) << err;
    EXPECT_EQ(err, message);

    // A header without a SECTOR column is refused with its own reason.
    testutil::WriteFile(home.File("VM-9.txt"),
                        "MODEL\tVM-9\r\n\r\nPART\tCOMPONENT\tIDENTIFIER\tVERSION\r\n"
                        "XM4\tMain Program\tXMain\t2.10\r\n");
    EXPECT_EQ(Run("plan", {"--source", "local"}), 1) << err;
    EXPECT_EQ(err, "Error: The model description " + home.File("VM-9.txt") +
                       " cannot be used: it has no SECTOR column.\n");

    // Fetched from the site, it is refused before it replaces the good local copy, naming its
    // address; so is a page served in its place.
    testutil::WriteFile(home.File("VM-9.txt"), kDescription);
    HttpServer server(site.Path());
    ASSERT_TRUE(server.Ready());
    const std::string address = server.Base() + "VM-9/VM-9.txt";
    // Each case serves a bad description over https. The local copy, reset to kDescription just
    // before, must still match afterwards, with no Temp.txt left in home; the meter's memory is
    // checked once after the loop.
    const struct {
        std::string served, why;
    } fetched[] = {
        {std::string(kDescription) + "Q3\tTables\tXTables\t1.00\t1\t0\r\n",
         "line 5 has the SECTOR \"Q3\", which names no kind of memory."},
        {"<!DOCTYPE html>\r\n<html><body>Maintenance</body></html>\r\n", "it holds no table of components."},
    };
    for (const auto& f : fetched) {
        SCOPED_TRACE(f.why);
        testutil::WriteFile(site.File("VM-9/VM-9.txt"), f.served);
        EXPECT_EQ(Run("update", {"--source", "web", "--url", server.Base(), "--yes"}), 1) << err;
        EXPECT_EQ(err, "Error: The model description " + address + " cannot be used: " + f.why + "\n");
        EXPECT_EQ(testutil::ReadFile(home.File("VM-9.txt")), kDescription);
        EXPECT_FALSE(fs::exists(home.File("Temp.txt")));
    }
    EXPECT_TRUE(MainProgram() == old);
}

}  // namespace
