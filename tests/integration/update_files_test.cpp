// ostravane-cli update against the simulated meter with component files as makers' tools write
// them (S3 records, blank lines, leading blanks, a trailing Ctrl-Z): programmed byte for byte. And
// the run's refusals and failures: each shows its message, ends with its exit code, and erases or
// writes nothing more than what came before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "integration/sim_harness.h"
#include "test_util.h"
#include "unit/flash/records.h"
#include "unit/updater/http_server.h"
#include "updater/flash/hex_data.h"

namespace {

namespace fs = std::filesystem;
using flashtest::Bytes;
using flashtest::HexText;
using flashtest::LongHeader;
using flashtest::Random;
using flashtest::ReadBytes;
using flashtest::SRec;
using flashtest::SRecText;

#ifdef OSTRAVANE_CLI_EXE
const char* const kCli = OSTRAVANE_CLI_EXE;
#else
const char* const kCli = "";
#endif

// Modules and the S-record family: name, major, minor and the mark 0x06 0x21 in the last two.
void ModuleBlock(Bytes& b, std::size_t at, const std::string& name, uint8_t major, uint8_t minor) {
    uint8_t* h = b.data() + at;
    std::fill(h, h + 32, 0xFF);
    std::copy(name.begin(), name.end(), h);
    h[16] = major;
    h[17] = minor;
    h[30] = 0x06;
    h[31] = 0x21;
}

// Splits text into its lines (without "\n").
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl - at));
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    return lines;
}

// The same lines as a DOS tool might leave them: CR LF, a blank line and leading blanks now and
// then, and a Ctrl-Z after the last line.
std::string AsDosTool(const std::vector<std::string>& lines) {
    std::string s;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i % 7 == 3) s += "\r\n";
        if (i % 5 == 2) s += i % 2 ? "  " : "\t";
        s += lines[i] + "\r\n";
    }
    return s + "\x1A";
}

class UpdateFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!*kCli || !fs::exists(kCli)) GTEST_SKIP() << "ostravane-cli not built";
        fs::create_directories(meter.Path() + "A");
    }

    void StartMeter(int family, int layout, const std::vector<std::string>& extra,
                    const std::string& hardware = "V1.00") {
        testsim::SimConfig cfg;
        cfg.model = "VM-9";
        cfg.folder = meter.Path();
        cfg.extra = {"--family", std::to_string(family), "--hardware", hardware, "--link", Link(), "--dump",
                     Dump(),     "--restart-delay",      "100"};
        if (layout >= 0) cfg.extra.insert(cfg.extra.end(), {"--layout", std::to_string(layout)});
        cfg.extra.insert(cfg.extra.end(), extra.begin(), extra.end());
        std::string error;
        ASSERT_TRUE(sim.Start(cfg, &error)) << error;
    }
    std::string Link() const { return home.File("meter"); }
    std::string Dump() const { return meter.Path() + "dump"; }

    // The description, the files beside it in the program folder, and short connection cycles.
    void Publish(const std::string& rows, const std::map<std::string, std::string>& files) {
        testutil::WriteFile(home.File("Ostravane.ini"),
                            "[Updates]\r\nConnectRetryTime=1000\r\nPortCloseTime=200\r\n");
        testutil::WriteFile(
            home.File("VM-9.txt"),
            "MODEL\tVM-9\r\n\r\nSECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\n" + rows);
        for (const auto& [name, text] : files) testutil::WriteFile(home.File(name), text);
    }

    int Update(std::vector<std::string> words = {"--source", "local", "--yes"}) {
        std::vector<std::string> argv = {kCli, "--home", home.Path(), "--port", Link(), "update"};
        argv.insert(argv.end(), words.begin(), words.end());
        return testsim::RunCommand(argv, &out, &err);
    }

    // Stops the meter (it writes its memory) and reads `n` bytes of main flash at `address`.
    Bytes MainFlash(std::uint32_t address, std::size_t n) {
        sim.Stop();
        for (const auto& e : fs::directory_iterator(Dump())) {
            const std::string name = e.path().filename().string();
            if (name.rfind("main-", 0) != 0) continue;
            const auto start = static_cast<std::uint32_t>(std::stoul(name.substr(5, 8), nullptr, 16));
            const Bytes b = ReadBytes(e.path().string());
            if (address >= start && address - start + n <= b.size())
                return Bytes(b.begin() + (address - start), b.begin() + (address - start + n));
        }
        return {};
    }
    Bytes ModuleMemory(int module, std::uint32_t address, std::size_t n) {
        sim.Stop();
        const Bytes m = ReadBytes(Dump() + "/module-" + std::to_string(module) + ".bin");
        if (address + n > m.size()) return {};
        return Bytes(m.begin() + address, m.begin() + address + n);
    }
    bool Stored(const std::string& name) {
        sim.Stop();
        return fs::exists(Dump() + "/store/" + name);
    }

    testutil::TempDir home, meter, files, site;
    testsim::SimProcess sim;
    std::string out, err;
};

// ---- Makers' files ----------------------------------------------------------------------------

// The S-record family's main program (sectors 16..23, 0x2000..0x2FFF; the reader completes its block
// at 0x2FA0), as 16-byte S3 records with an S7 trailer in the file of a DOS tool.
TEST_F(UpdateFiles, S3RecordsBlankLinesAndCtrlZProgrammedByteForByte) {
    Bytes old(32);
    ModuleBlock(old, 0, "S08Main", 4, 0);
    testutil::WriteFile(files.File("old.bin"), std::string(old.begin(), old.end()));
    ASSERT_NO_FATAL_FAILURE(StartMeter(2, 7, {"--preload", "2FA0=" + files.File("old.bin")}));
    Bytes img = Random(0x1000, 7);
    std::fill(img.begin() + 0x200, img.begin() + 0x300, 0xFF);  // a gap the file leaves out
    ModuleBlock(img, 0xFA0, "S08Main", 4, 10);
    std::vector<std::string> lines{SRec('0', 0, {'m', 'a', 'i', 'n'})};
    for (std::size_t i = 0; i < img.size(); i += 16) {
        const Bytes chunk(img.begin() + static_cast<long>(i), img.begin() + static_cast<long>(i + 16));
        if (std::all_of(chunk.begin(), chunk.end(), [](uint8_t v) { return v == 0xFF; })) continue;
        lines.push_back(SRec('3', 0x2000 + static_cast<std::uint32_t>(i), chunk));
    }
    lines.push_back(SRec('7', 0x2000, {}));
    Publish("S08M16\tMain Program\tS08Main\t4.10\t8\t0\r\n", {{"S08MainV410.s19", AsDosTool(lines)}});
    EXPECT_EQ(Update(), 0) << err;
    EXPECT_NE(out.find("0\tMain Program\tS08Main\t4.10\t 4.10\tdisabled\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nUpdate complete.\n"), std::string::npos) << out;
    // The block completed: first and last address big-endian, a zero check-sum.
    Bytes expect = img;
    const Bytes completed{0x20, 0x00, 0x2F, 0xFF};
    std::copy(completed.begin(), completed.end(), expect.begin() + 0xFA0 + 18);
    expect[0xFA0 + 28] = expect[0xFA0 + 29] = 0;
    const Bytes got = MainFlash(0x2000, 0x1000);
    ASSERT_EQ(got.size(), expect.size());
    EXPECT_TRUE(got == expect) << "first difference at "
                               << std::mismatch(got.begin(), got.end(), expect.begin()).first - got.begin();
}

// A HEX main program of the family that programs from its boot program, from a DOS tool.
TEST_F(UpdateFiles, HexFileWithBlankLinesAndCtrlZProgrammedByteForByte) {
    Bytes old = Random(0x4000, 8);
    LongHeader(old, 0x3FE0, "XMain", 2, 5, 0x4000);
    testutil::WriteFile(files.File("old.bin"), std::string(old.begin(), old.end()));
    ASSERT_NO_FATAL_FAILURE(StartMeter(4, 13, {"--preload", "4000=" + files.File("old.bin")}));
    Bytes img = Random(0x4000, 9);
    LongHeader(img, 0x3FE0, "XMain", 2, 10, 0x4000);
    const std::string plain = HexText(0x4000, img);
    flash::HexData h;
    ASSERT_TRUE(h.ReadText(plain, "x"));
    h.FixHeader();
    Publish("XM4\tMain Program\tXMain\t2.10\t4\t0\r\n", {{"XMainV210.hex", AsDosTool(SplitLines(plain))}});
    EXPECT_EQ(Update(), 0) << err;
    EXPECT_NE(out.find("0\tMain Program\tXMain\t2.10\t 2.10\tdisabled\n"), std::string::npos) << out;
    const Bytes expect(h.SlotBytes(0) + 0x4000, h.SlotBytes(0) + 0x8000);
    EXPECT_TRUE(MainFlash(0x4000, 0x4000) == expect);
}

// Data above the component's area would be left out of the run without a word: the meter would
// get a program without its top. The file is refused before anything is erased.
TEST_F(UpdateFiles, SRecordDataAboveTheAreaRefusedBeforeAnyErase) {
    Bytes old(32);
    ModuleBlock(old, 0, "S08Main", 4, 0);
    testutil::WriteFile(files.File("old.bin"), std::string(old.begin(), old.end()));
    ASSERT_NO_FATAL_FAILURE(StartMeter(2, 7, {"--preload", "2FA0=" + files.File("old.bin")}));
    Bytes img = Random(0x1000, 7);
    ModuleBlock(img, 0xFA0, "S08Main", 4, 10);
    std::string text = SRecText(0x2000, img);
    // One record just past the last sector (0x2FFF is the area's last byte).
    text.insert(text.rfind("S9"), SRec('1', 0x3000, {0x12, 0x34}) + "\n");
    Publish("S08M16\tMain Program\tS08Main\t4.10\t8\t0\r\n", {{"S08MainV410.s19", text}});
    EXPECT_EQ(Update(), 1) << err;
    EXPECT_NE(err.find("Error: Error reading file: " + home.File("S08MainV410.s19") +
                       "\nIt holds data at 0x00003001 outside the flash area of Main Program.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("progress\t"), std::string::npos) << err;
    EXPECT_TRUE(MainFlash(0x2FA0, 32) == old);
}

// ---- Errors of the run ------------------------------------------------------------------------

// The Wi-Fi module's files through the image store, then a front end (module 1). What the module
// answers when its update ends decides the run; the front end's memory (0x00, as it started) shows
// whether anything after the Wi-Fi row was erased or written.
class ModuleEnd : public UpdateFiles {
protected:
    void Run(const std::string& endFrame) {
        ASSERT_NO_FATAL_FAILURE(
            StartMeter(1, 2, {"--module-version", "4=1.10 WiFiMain", "--module-end", endFrame}, "V1.01"));
        std::map<std::string, std::string> files;
        for (auto [file, seed] :
             {std::pair<const char*, unsigned>{"WiFiBootV120.BIN", 40}, {"WiFiMainV120.BIN", 41}}) {
            Bytes img = Random(3000, seed);
            for (auto& v : img)
                if (v == 0x00 || v == 0x03) v = 0x55;
            if (seed == 41) ModuleBlock(img, img.size() - 32, "WiFiMain", 1, 20);
            files[file] = std::string(img.begin(), img.end());
        }
        Bytes fe(0x1000, 0xFF);
        const Bytes data = Random(0x600, 11);
        std::copy(data.begin(), data.end(), fe.begin());
        ModuleBlock(fe, 0x1000 - 32, "FE1", 1, 10);
        files["FE1V110.s19"] = SRecText(0, fe);
        Publish("WiFi\tWi-Fi\tWiFiMain\t1.20\t0\t0\r\nT20\tFront end 1\tFE1\t1.10\t1\t0\r\n", files);
        rc = Update();
    }
    int rc = -1;
};

// Status 201: the module reports its update failed. The run stops there; its text is the message.
TEST_F(ModuleEnd, Status201StopsTheRunWithTheModulesText) {
    ASSERT_NO_FATAL_FAILURE(Run("sC900Image check failed"));
    EXPECT_EQ(rc, 4) << err;
    EXPECT_NE(err.find("\nError: Image check failed\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("component\t1\t"), std::string::npos) << err;
    EXPECT_TRUE(Stored("WiFiMainV120.BIN"));
    EXPECT_TRUE(ModuleMemory(1, 0, 0x1000) == Bytes(0x1000, 0x00));
}

// A module that ends in a form the updater cannot read.
TEST_F(ModuleEnd, UnreadableAnswerStopsTheRun) {
    ASSERT_NO_FATAL_FAILURE(Run("sDONE"));
    EXPECT_EQ(rc, 3) << err;
    EXPECT_NE(err.find("\nError: Unexpected response from device.\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("component\t1\t"), std::string::npos) << err;
    EXPECT_TRUE(ModuleMemory(1, 0, 0x1000) == Bytes(0x1000, 0x00));
}

// The same setup ends well with the usual answer: both rows programmed (the two tests above fail
// for their answers, not for the setup).
TEST_F(ModuleEnd, Status200GoesOnToTheNextRow) {
    ASSERT_NO_FATAL_FAILURE(Run("sC864Update complete"));
    EXPECT_EQ(rc, 0) << err;
    EXPECT_NE(err.find("component\t1\tFE1V110.s19\n"), std::string::npos) << err;
    EXPECT_FALSE(ModuleMemory(1, 0, 0x1000) == Bytes(0x1000, 0x00));
}

// The boot program of the S-record family: the meter acknowledges "S1", restarts, and comes back
// still running its main program. Erasing now would erase the program that runs: refused.
TEST_F(UpdateFiles, MeterStillInItsMainProgramAfterTheSwitchErasesNothing) {
    Bytes old(32);
    ModuleBlock(old, 0, "S08Main", 4, 0);
    testutil::WriteFile(files.File("old.bin"), std::string(old.begin(), old.end()));
    ASSERT_NO_FATAL_FAILURE(
        StartMeter(2, 7, {"--preload", "2FA0=" + files.File("old.bin"), "--keep-program"}));
    Bytes img = Random(0x1000, 7);
    ModuleBlock(img, 0xFA0, "S08Main", 4, 10);
    Publish("S08M16\tMain Program\tS08Main\t4.10\t8\t0\r\n", {{"S08MainV410.s19", SRecText(0x2000, img)}});
    EXPECT_EQ(Update(), 3) << err;
    EXPECT_NE(err.find("\nError: The instrument did not change to the program this component needs. Try "
                       "reconnecting.\n"),
              std::string::npos)
        << err;
    EXPECT_TRUE(MainFlash(0x2FA0, 32) == old);
}

// The meter restarts into its main program to take its boot program and comes back naming another
// model: whatever answers now is not the meter the description was chosen for. Nothing is erased.
TEST_F(UpdateFiles, MeterNamingAnotherModelAfterTheSwitchErasesNothing) {
    Bytes oldBoot = Random(0x1000, 2);
    LongHeader(oldBoot, 0xFE0, "VM-9Boot", 1, 0, 0);
    testutil::WriteFile(files.File("boot.bin"), std::string(oldBoot.begin(), oldBoot.end()));
    ASSERT_NO_FATAL_FAILURE(
        StartMeter(1, 2, {"--preload", "0=" + files.File("boot.bin"), "--model-after-restart", "QX-77"}));
    Bytes img = Random(0x1000, 3);
    LongHeader(img, 0xFE0, "VM-9Boot", 1, 5, 0);
    Publish("Lb0\tBoot Program\tVM-9Boot\t1.05\t1\t0\r\n", {{"VM-9BootV105.hex", HexText(0, img)}});
    EXPECT_EQ(Update({"--source", "local", "--yes", "--rows", "0"}), 3) << err;
    EXPECT_NE(err.find("\nError: Unrecognized product.  Try reconnecting.\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("progress\t"), std::string::npos) << err;
    EXPECT_TRUE(MainFlash(0, 0x1000) == oldBoot);
}

// A row whose sector text names no kind of flash the updater knows: the description is refused
// as it is read, naming its line, and nothing is erased, the good row before it included.
TEST_F(UpdateFiles, RowWithoutAKnownSectorEndsTheCommandBeforeAnyErase) {
    Bytes oldMain = Random(0x2000, 2);
    LongHeader(oldMain, 0x1FE0, "VM-9Main", 2, 5, 0x4000);
    testutil::WriteFile(files.File("main.bin"), std::string(oldMain.begin(), oldMain.end()));
    ASSERT_NO_FATAL_FAILURE(StartMeter(1, 2, {"--preload", "4000=" + files.File("main.bin")}));
    Bytes img = Random(0x2000, 3);
    LongHeader(img, 0x1FE0, "VM-9Main", 2, 10, 0x4000);
    Publish("Lm4\tMain Program\tVM-9Main\t2.10\t2\t0\r\nZZ8\tTables\tVM-9Tables\t1.10\t1\t0\r\n",
            {{"VM-9MainV210.hex", HexText(0x4000, img)}, {"VM-9TablesV110.hex", HexText(0x8000, img)}});
    EXPECT_EQ(Update({"--source", "local", "--yes", "--rows", "0,1"}), 1) << err;
    EXPECT_NE(err.find("cannot be used: line 5 has the SECTOR \"ZZ8\", which names no kind of memory.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("progress\t"), std::string::npos) << err;
    EXPECT_TRUE(MainFlash(0x4000, 0x2000) == oldMain);
}

// From the web: the first file arrives, the second is missing on the site. Every file is fetched
// before the first erase, so the meter keeps what it had.
TEST_F(UpdateFiles, DownloadFailingDuringTheRunErasesNothing) {
    Bytes oldMain = Random(0x2000, 2);
    LongHeader(oldMain, 0x1FE0, "VM-9Main", 2, 5, 0x4000);
    Bytes oldTables = Random(0x8000, 3);
    LongHeader(oldTables, 0x7FE0, "VM-9Tables", 1, 0, 0x8000);
    testutil::WriteFile(files.File("main.bin"), std::string(oldMain.begin(), oldMain.end()));
    testutil::WriteFile(files.File("tables.bin"), std::string(oldTables.begin(), oldTables.end()));
    ASSERT_NO_FATAL_FAILURE(StartMeter(
        1, 2,
        {"--preload", "4000=" + files.File("main.bin"), "--preload", "8000=" + files.File("tables.bin")}));
    Bytes img = Random(0x2000, 4);
    LongHeader(img, 0x1FE0, "VM-9Main", 2, 10, 0x4000);
    const std::string rows =
        "Lm4\tMain Program\tVM-9Main\t2.10\t2\t0\r\nLm8\tTables\tVM-9Tables\t1.10\t1\t0\r\n";
    Publish(rows, {});
    fs::create_directories(site.Path() + "VM-9");
    testutil::WriteFile(site.Path() + "VM-9/VM-9.txt",
                        "MODEL\tVM-9\r\n\r\nSECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\n" + rows);
    testutil::WriteFile(site.Path() + "VM-9/VM-9MainV210.hex", HexText(0x4000, img));
    testutil::HttpServer server(site.Path());
    ASSERT_TRUE(server.Ready());
    EXPECT_EQ(Update({"--source", "web", "--url", server.Base(), "--yes"}), 1) << err;
    EXPECT_NE(err.find("\nError: Access to internet site failed.  Check internet connection and/or try again "
                       "later.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("progress\t"), std::string::npos) << err;
    EXPECT_TRUE(MainFlash(0x4000, 0x2000) == oldMain);
    EXPECT_TRUE(MainFlash(0x8000, 0x8000) == oldTables);
}

}  // namespace
