// ostravane-cli update against the simulated meter, for every memory family the descriptions use,
// from the local disk and from a real local web server: after each run the meter's memory equals
// the images byte for byte, the rows read back with the new versions, and "log.txt" holds the
// versions from before. Also: the boot switch with a meter that comes back under another port
// name (found by the port scan), a declined boot warning, a corrupt file and a dry run, none of
// which erase anything.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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
using flashtest::SRecText;

#ifdef OSTRAVANE_CLI_EXE
const char* const kCli = OSTRAVANE_CLI_EXE;
#else
const char* const kCli = "";
#endif

// Family 0's block: name and version as text, the mark in bytes 24 and 25.
void ShortHeader(Bytes& b, std::size_t at, const std::string& name, const std::string& version) {
    uint8_t* h = b.data() + at;
    std::fill(h, h + 32, 0);
    std::copy(name.begin(), name.end(), h);
    std::copy(version.begin(), version.end(), h + 16);
    h[24] = 0x21;
    h[25] = 0x06;
    h[30] = h[31] = 0xFF;
}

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

// `n` bytes of main flash at `address` from the dump's "main-AAAAAAAA.bin" files; empty when the
// dump does not hold them.
Bytes MainFlash(const std::string& dumpDir, std::uint32_t address, std::size_t n) {
    for (const auto& e : fs::directory_iterator(dumpDir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("main-", 0) != 0) continue;
        const std::uint32_t start = static_cast<std::uint32_t>(std::stoul(name.substr(5, 8), nullptr, 16));
        const Bytes b = ReadBytes(e.path().string());
        if (address >= start && address - start + n <= b.size())
            return Bytes(b.begin() + (address - start), b.begin() + (address - start + n));
    }
    return {};
}

// What one case puts where and expects back.
struct Region {
    enum Kind { Main, Module, Store } kind = Main;
    std::uint32_t address = 0;  // main flash address, or module address
    int module = 0;
    std::string storeName;
    Bytes bytes;  // what must be there after the run
};

struct Case {
    std::string name;
    int family = 1;
    int layout = -1;
    std::string hardware = "V1.00";
    std::vector<std::string> simArgs;  // --preload, --module-version
    std::string rows;                  // description rows
    std::map<std::string, std::string> files;
    std::vector<Region> expect;
    std::vector<std::string> linesAfter;  // row lines after the run
    std::string bootBefore;               // "BOOT" of the history row
    std::string tunerBefore;              // "TUNER"
    std::vector<std::string> inOrder;     // lines of stderr that come in this order
};

class UpdateRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!*kCli || !fs::exists(kCli)) GTEST_SKIP() << "ostravane-cli not built";
        fs::create_directories(meter.Path() + "A");
    }

    // Starts the meter of a case. Its port is the link "meter" in the home folder; with
    // `comesBackAs` it returns from its first restart under that link instead.
    void StartMeter(const Case& c, const std::string& comesBackAs = "") {
        testsim::SimConfig cfg;
        cfg.model = "VM-9";
        cfg.folder = meter.Path();
        cfg.extra = {
            "--family", std::to_string(c.family), "--hardware", c.hardware, "--link", Link(), "--dump",
            dump(),     "--restart-delay",        "100"};
        if (c.layout >= 0) cfg.extra.insert(cfg.extra.end(), {"--layout", std::to_string(c.layout)});
        if (!comesBackAs.empty()) cfg.extra.insert(cfg.extra.end(), {"--relink", comesBackAs});
        cfg.extra.insert(cfg.extra.end(), c.simArgs.begin(), c.simArgs.end());
        std::string error;
        ASSERT_TRUE(sim.Start(cfg, &error)) << error;
    }
    std::string Link() const { return home.File("meter"); }
    std::string dump() const { return meter.Path() + "dump"; }

    void WriteIni(const std::string& extra = "") {
        // Short connection cycles keep a failing case quick; they change nothing else.
        testutil::WriteFile(home.File("Ostravane.ini"),
                            "[Updates]\r\nConnectRetryTime=1000\r\nPortCloseTime=200\r\n" +
                                testutil::HttpServer::CaSetting() + extra);
    }

    // Puts the description and the files where the source takes them from.
    void Publish(const Case& c, bool web) {
        const std::string description =
            "MODEL\tVM-9\r\n\r\nSECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\n" + c.rows;
        const std::string folder = web ? site.Path() + "VM-9/" : home.Path();
        fs::create_directories(folder);
        testutil::WriteFile(folder + "VM-9.txt", description);
        for (const auto& [name, text] : c.files) testutil::WriteFile(folder + name, text);
    }

    int Update(const std::vector<std::string>& words, const std::string& port = "") {
        std::vector<std::string> argv = {
            kCli, "--home", home.Path(), "--port", port.empty() ? Link() : port, "update"};
        argv.insert(argv.end(), words.begin(), words.end());
        return testsim::RunCommand(argv, &out, &err);
    }

    void CheckMemory(const Case& c) {
        sim.Stop();  // writes the dump
        for (const Region& r : c.expect) {
            SCOPED_TRACE(r.kind == Region::Main     ? "main flash"
                         : r.kind == Region::Module ? "module"
                                                    : r.storeName);
            Bytes got;
            if (r.kind == Region::Main) {
                got = MainFlash(dump(), r.address, r.bytes.size());
            } else if (r.kind == Region::Module) {
                const Bytes m = ReadBytes(dump() + "/module-" + std::to_string(r.module) + ".bin");
                if (r.address + r.bytes.size() <= m.size())
                    got.assign(m.begin() + r.address, m.begin() + r.address + r.bytes.size());
            } else {
                got = ReadBytes(dump() + "/store/" + r.storeName);
            }
            ASSERT_EQ(got.size(), r.bytes.size());
            EXPECT_TRUE(got == r.bytes)
                << "first difference at "
                << std::mismatch(got.begin(), got.end(), r.bytes.begin()).first - got.begin();
        }
    }

    // The last history row: "BOOT" and "TUNER".
    void CheckHistory(const Case& c) {
        std::ifstream in(home.File("log.txt"));
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty() && line != "\r") last = line;
        if (!last.empty() && last.back() == '\r') last.pop_back();
        std::vector<std::string> cells;
        std::size_t at = 0;
        while (true) {
            const std::size_t tab = last.find('\t', at);
            cells.push_back(last.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        // Ten columns (the writer may end the line with a separator).
        ASSERT_GE(cells.size(), 10u) << last;
        EXPECT_EQ(cells[3], c.bootBefore);
        EXPECT_EQ(cells[9], c.tunerBefore);
    }

    void RunCase(Case (*make)(const std::string&), bool web);
    void RunBuilt(const Case& c, bool web);

    testutil::TempDir home, meter, site, files;
    testsim::SimProcess sim;
    std::string out, err;
};

// ---- The families --------------------------------------------------------------------------

std::string Preload(std::uint32_t address, const std::string& path) {
    char a[16];
    std::snprintf(a, sizeof a, "%X", address);
    return std::string(a) + "=" + path;
}

// Family 1 in its main program: two main flash rows without a mode switch, modules 0 to 3, and
// the Wi-Fi module's boot and main files through the image store.
Case Family1(const std::string& dir) {
    Case c;
    c.name = "family 1, modules, Wi-Fi";
    c.family = 1;
    c.layout = 2;
    c.hardware = "V1.01";  // a Wi-Fi module is fitted
    // Installed: boot 1.02 (up to date), main 2.05, tables 1.00.
    Bytes boot = Random(0x1000, 1), oldMain = Random(0x2000, 2), oldTables = Random(0x8000, 3);
    LongHeader(boot, 0xFE0, "VM-9Boot", 1, 2, 0);
    LongHeader(oldMain, 0x1FE0, "VM-9Main", 2, 5, 0x4000);
    LongHeader(oldTables, 0x7FE0, "VM-9Tables", 1, 0, 0x8000);
    testutil::WriteFile(dir + "boot.bin", std::string(boot.begin(), boot.end()));
    testutil::WriteFile(dir + "main.bin", std::string(oldMain.begin(), oldMain.end()));
    testutil::WriteFile(dir + "tables.bin", std::string(oldTables.begin(), oldTables.end()));
    c.simArgs = {"--preload",        Preload(0, dir + "boot.bin"),
                 "--preload",        Preload(0x4000, dir + "main.bin"),
                 "--preload",        Preload(0x8000, dir + "tables.bin"),
                 "--module-version", "0=1.20 Kestrel-S2",
                 "--module-version", "4=1.10 WiFiMain"};
    c.rows =
        "Lb0\tBoot Program\tVM-9Boot\t1.02\t1\t0\r\n"
        "Lm4\tMain Program\tVM-9Main\t2.10\t2\t0\r\n"
        "Lm8\tTables\tVM-9Tables\t1.10\t1\t0\r\n"
        "TmA0\tTuner code\tKestrel-S2\t1.30\t1\t0\r\n"
        "T20\tFront end 1\tFE1\t1.10\t1\t0\r\n"
        "T30\tFront end 2\tFE2\t1.10\t1\t0\r\n"
        "T40\tFront end 3\tFE3\t1.10\t2\t0\r\n"
        "WiFi\tWi-Fi\tWiFiMain\t1.20\t0\t0\r\n";
    // Main flash: HEX images completed by the reader's header rule.
    for (auto [file, base, size, name, major] :
         {std::tuple<const char*, std::uint32_t, std::size_t, const char*, uint8_t>{
              "VM-9MainV210.hex", 0x4000, 0x2000, "VM-9Main", 2},
          {"VM-9TablesV110.hex", 0x8000, 0x8000, "VM-9Tables", 1}}) {
        Bytes img = Random(size, base);
        std::fill(img.begin() + 0x100, img.begin() + 0x500, 0xFF);  // a blank run inside
        LongHeader(img, size - 32, name, major, 10, base);
        const std::string text = HexText(base, img);
        flash::HexData h;
        h.ReadText(text, file);
        h.FixHeader();
        c.files[file] = text;
        c.expect.push_back(
            {Region::Main, base, 0, "",
             Bytes(h.SlotBytes(0) + (base & 0xFFFF), h.SlotBytes(0) + (base & 0xFFFF) + size)});
    }
    // Modules: S-record images within their areas, blank where the file has nothing.
    struct M {
        const char* file;
        int module;
        std::uint32_t end;  // last address of the area
        const char* name;
        uint8_t major, minor;
    } modules[] = {{"Kestrel-S2V130.s19", 0, 0xAFFF, "Kestrel-S2", 1, 30},
                   {"FE1V110.s19", 1, 0x0FFF, "FE1", 1, 10},
                   {"FE2V110.s19", 2, 0x0FFF, "FE2", 1, 10},
                   {"FE3V110.s19", 3, 0x1FFF, "FE3", 1, 10}};
    for (const M& m : modules) {
        Bytes img(m.end + 1, 0xFF);
        const Bytes data = Random(0x600, static_cast<unsigned>(m.module + 10));
        std::copy(data.begin(), data.end(), img.begin());
        ModuleBlock(img, m.end + 1 - 32, m.name, m.major, m.minor);
        c.files[m.file] = SRecText(0, img);
        c.expect.push_back({Region::Module, 0, m.module, "", img});
    }
    // Wi-Fi: binary files the file transfer can carry (no zero and no ETX byte).
    for (auto [file, seed] :
         {std::pair<const char*, unsigned>{"WiFiBootV120.BIN", 40}, {"WiFiMainV120.BIN", 41}}) {
        Bytes img = Random(3000 + seed, seed);
        for (auto& v : img)
            if (v == 0x00 || v == 0x03) v = 0x55;
        if (seed == 41) ModuleBlock(img, img.size() - 32, "WiFiMain", 1, 20);
        c.files[file] = std::string(img.begin(), img.end());
        c.expect.push_back({Region::Store, 0, 0, file, img});
    }
    c.linesAfter = {"0\tBoot Program\tVM-9Boot\t1.02\t 1.02\tdisabled",
                    "1\tMain Program\tVM-9Main\t2.10\t 2.10\tunticked",
                    "2\tTables\tVM-9Tables\t1.10\t 1.10\tunticked",
                    "3\tTuner code\tKestrel-S2\t1.30\t1.30\tunticked",
                    "4\tFront end 1\tFE1\t1.10\t1.10\tunticked",
                    "5\tFront end 2\tFE2\t1.10\t1.10\tunticked",
                    "6\tFront end 3\tFE3\t1.10\t1.10\tunticked",
                    "7\tWi-Fi\tWiFiMain\t1.20\t1.20\tunticked"};
    c.bootBefore = " 1.02";
    c.tunerBefore = "1.20";
    // Rows in order; the Wi-Fi module's boot file before its main file.
    c.inOrder = {"component\t1\tVM-9MainV210.hex",   "component\t2\tVM-9TablesV110.hex",
                 "component\t3\tKestrel-S2V130.s19", "component\t4\tFE1V110.s19",
                 "component\t5\tFE2V110.s19",        "component\t6\tFE3V110.s19",
                 "component\t7\tWiFiBootV120.BIN",   "component\t7\tWiFiMainV120.BIN"};
    return c;
}

// Family 0: the boot segment from the main program (with its warning), then the main program
// from the boot program ("S1" without a restart), and "S0" back.
Case Family0(const std::string& dir) {
    Case c;
    c.name = "family 0, both kinds";
    c.family = 0;
    Bytes oldBoot(32), oldMain(32);
    ShortHeader(oldBoot, 0, "VM-9Boot", "1.02");
    ShortHeader(oldMain, 0, "VM-9Main", "2.05");
    testutil::WriteFile(dir + "boot.bin", std::string(oldBoot.begin(), oldBoot.end()));
    testutil::WriteFile(dir + "main.bin", std::string(oldMain.begin(), oldMain.end()));
    // The boot sectors are units 8 and up of the meter's flash.
    c.simArgs = {"--preload", Preload(0x81FE0, dir + "boot.bin"), "--preload",
                 Preload(0x1FFE0, dir + "main.bin")};
    c.rows =
        "B0\tBoot Program\tVM-9Boot\t1.05\t1\t0\r\n"
        "M1\tMain Program\tVM-9Main\t2.10\t2\t0\r\n";
    Bytes boot = Random(0x2000, 5);
    ShortHeader(boot, 0x1FE0, "VM-9Boot", "1.05");
    c.files["VM-9BootV105.hex"] = HexText(0, boot);
    c.expect.push_back({Region::Main, 0x80000, 0, "", boot});
    Bytes main = Random(0x20000, 6);
    ShortHeader(main, 0xFFE0, "VM-9Main", "2.10");  // read from the end of the first sector
    main[0x1FFFE] = main[0x1FFFF] = 0xFF;
    c.files["VM-9MainV210.hex"] = HexText(0x10000, main);
    c.expect.push_back({Region::Main, 0x10000, 0, "", main});
    c.linesAfter = {"0\tBoot Program\tVM-9Boot\t1.05\t1.05\tdisabled",
                    "1\tMain Program\tVM-9Main\t2.10\t2.10\tunticked"};
    c.bootBefore = "1.02";
    return c;
}

// Family 2: an S-record main program from the boot program; the meter restarts on both switches.
Case Family2(const std::string& dir) {
    Case c;
    c.name = "family 2";
    c.family = 2;
    c.layout = 7;
    Bytes old(32);
    ModuleBlock(old, 0, "S08Main", 4, 0);
    testutil::WriteFile(dir + "old.bin", std::string(old.begin(), old.end()));
    c.simArgs = {"--preload", Preload(0x2FA0, dir + "old.bin")};
    c.rows = "S08M16\tMain Program\tS08Main\t4.10\t8\t0\r\n";
    Bytes img = Random(0x1000, 7);
    ModuleBlock(img, 0xFA0, "S08Main", 4, 10);
    c.files["S08MainV410.s19"] = SRecText(0x2000, img);
    // The reader completes the block: first and last address (big-endian), a zero check-sum.
    Bytes expect = img;
    uint8_t* h = expect.data() + 0xFA0;
    h[18] = 0x20;
    h[19] = 0x00;
    h[20] = 0x2F;
    h[21] = 0xFF;
    h[28] = h[29] = 0;
    c.expect.push_back({Region::Main, 0x2000, 0, "", expect});
    c.linesAfter = {"0\tMain Program\tS08Main\t4.10\t 4.10\tdisabled"};
    c.bootBefore = " 4.00";
    return c;
}

// Family 4: from the boot program without a restart; every component ends with "F".
Case Family4(const std::string& dir) {
    Case c;
    c.name = "family 4";
    c.family = 4;
    c.layout = 13;
    Bytes old = Random(0x4000, 8);
    LongHeader(old, 0x3FE0, "XMain", 2, 5, 0x4000);
    testutil::WriteFile(dir + "old.bin", std::string(old.begin(), old.end()));
    c.simArgs = {"--preload", Preload(0x4000, dir + "old.bin")};
    c.rows = "XM4\tMain Program\tXMain\t2.10\t4\t0\r\n";
    Bytes img = Random(0x4000, 9);
    LongHeader(img, 0x3FE0, "XMain", 2, 10, 0x4000);
    const std::string text = HexText(0x4000, img);
    flash::HexData h;
    h.ReadText(text, "x");
    h.FixHeader();
    c.files["XMainV210.hex"] = text;
    c.expect.push_back(
        {Region::Main, 0x4000, 0, "", Bytes(h.SlotBytes(0) + 0x4000, h.SlotBytes(0) + 0x8000)});
    c.linesAfter = {"0\tMain Program\tXMain\t2.10\t 2.10\tdisabled"};
    c.bootBefore = " 2.05";
    return c;
}

// Family 5: from the main program, 128-byte records high in the address space; "Z" at the end.
Case Family5(const std::string& dir) {
    Case c;
    c.name = "family 5";
    c.family = 5;
    Bytes old(32);
    LongHeader(old, 0, "HMain", 3, 5, 0x60010000);
    testutil::WriteFile(dir + "old.bin", std::string(old.begin(), old.end()));
    c.simArgs = {"--preload", Preload(0x6001FFE0, dir + "old.bin")};
    c.rows = "HM1\tMain Program\tHMain\t3.10\t1\t0\r\n";
    Bytes img = Random(0x10000, 10);
    LongHeader(img, 0xFFE0, "HMain", 3, 10, 0x60010000);
    const std::string text = HexText(0x60010000, img);
    flash::HexData h;
    h.ReadText(text, "h");
    h.FixHeader();
    c.files["HMainV310.hex"] = text;
    c.expect.push_back({Region::Main, 0x60010000, 0, "", Bytes(h.SlotBytes(0), h.SlotBytes(0) + 0x10000)});
    c.linesAfter = {"0\tMain Program\tHMain\t3.10\t 3.10\tdisabled"};
    c.bootBefore = " 3.05";
    return c;
}

// One family's update from the local disk or the web: programmed, verified, history kept.
void UpdateRun::RunCase(Case (*make)(const std::string&), bool web) {
    RunBuilt(make(files.Path()), web);
}

void UpdateRun::RunBuilt(const Case& c, bool web) {
    SCOPED_TRACE(c.name + (web ? " from the web" : " from the local disk"));
    ASSERT_NO_FATAL_FAILURE(StartMeter(c));
    WriteIni();
    Publish(c, web);
    std::unique_ptr<testutil::HttpServer> server;
    std::vector<std::string> words = {"--yes"};
    if (web) {
        server = std::make_unique<testutil::HttpServer>(site.Path());
        ASSERT_TRUE(server->Ready());
        words.insert(words.end(), {"--source", "web", "--url", server->Base()});
    } else {
        words.insert(words.end(), {"--source", "local"});
    }
    EXPECT_EQ(Update(words), 0) << err;
    for (const std::string& line : c.linesAfter)
        EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << "\n" << out;
    EXPECT_NE(out.find("\nUpdate complete.\n"), std::string::npos) << out;
    EXPECT_NE(err.find("progress\t"), std::string::npos);
    std::size_t at = 0;
    for (const std::string& line : c.inOrder) {
        at = err.find(line + "\n", at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << err;
    }
    CheckMemory(c);
    CheckHistory(c);
}

// Every family the descriptions use, from the local disk and from the web.
class UpdateRunFamily : public UpdateRun,
                        public ::testing::WithParamInterface<std::tuple<Case (*)(const std::string&), bool>> {
};

TEST_P(UpdateRunFamily, ProgrammedVerifiedAndLogged) {
    RunCase(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Families, UpdateRunFamily,
                         ::testing::Combine(::testing::Values(&Family0, &Family1, &Family2, &Family4,
                                                              &Family5),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<UpdateRunFamily::ParamType>& info) {
                             const auto make = std::get<0>(info.param);
                             const char* family = make == &Family0   ? "Family0"
                                                  : make == &Family1 ? "Family1"
                                                  : make == &Family2 ? "Family2"
                                                  : make == &Family4 ? "Family4"
                                                                     : "Family5";
                             return std::string(family) +
                                    (std::get<1>(info.param) ? "FromWeb" : "FromLocalDisk");
                         });

// ---- What a real meter gives and the run must take ------------------------------------------

// A family-0 version field padded with erased bytes reads back as programmed: the rule that
// ticks rows (the leading number) confirms it.
TEST_F(UpdateRun, VersionPaddedWithErasedBytesReadsBackAsProgrammed) {
    Case padded = Family0(files.Path());
    padded.name = "family 0, version padded with 0xFF";
    padded.rows = "B0\tBoot Program\tVM-9Boot\t1.02\t1\t0\r\nM1\tMain Program\tVM-9Main\t2.10\t2\t0\r\n";
    padded.files.erase("VM-9BootV105.hex");
    padded.expect.erase(padded.expect.begin());
    {
        Bytes main = padded.expect[0].bytes;
        std::fill(main.begin() + 0xFFE0 + 20, main.begin() + 0xFFE0 + 24, 0xFF);
        padded.files["VM-9MainV210.hex"] = HexText(0x10000, main);
        padded.expect[0].bytes = main;
    }
    padded.linesAfter = {"1\tMain Program\tVM-9Main\t2.10\t2.10\xFF\xFF\xFF\tunticked"};
    RunBuilt(padded, false);
}

// So does a version with a letter after its number ("2.10b" offered, " 2.10" in the header).
TEST_F(UpdateRun, VersionWithALetterReadsBackAsProgrammed) {
    Case lettered = Family4(files.Path());
    lettered.name = "family 4, version 2.10b";
    lettered.rows = "XM4\tMain Program\tXMain\t2.10b\t4\t0\r\n";
    lettered.files["XMainV210b.hex"] = lettered.files["XMainV210.hex"];
    lettered.files.erase("XMainV210.hex");
    lettered.linesAfter = {"0\tMain Program\tXMain\t2.10b\t 2.10\tdisabled"};
    RunBuilt(lettered, false);
}

// After "S0" the meter takes longer than the first identity request to start its main program:
// the run asks again until it answers, then confirms the update.
TEST_F(UpdateRun, MeterSlowToStartAfterReturnIsWaitedFor) {
    Case c = Family4(files.Path());
    c.simArgs.insert(c.simArgs.end(), {"--slow-main", "6000"});
    RunBuilt(c, false);
}

// Family 1's 256-byte records: one full of zeros does not fit a frame once escaped and is sent
// as two records at their own addresses.
TEST_F(UpdateRun, ZeroRichRecordIsSplitAndTheMemoryEqualsTheImage) {
    Case c;
    c.name = "family 1, a record of zeros";
    c.family = 1;
    c.layout = 2;
    Bytes boot = Random(0x1000, 1), oldMain = Random(0x2000, 2);
    LongHeader(boot, 0xFE0, "VM-9Boot", 1, 2, 0);
    LongHeader(oldMain, 0x1FE0, "VM-9Main", 2, 5, 0x4000);
    testutil::WriteFile(files.File("boot.bin"), std::string(boot.begin(), boot.end()));
    testutil::WriteFile(files.File("main.bin"), std::string(oldMain.begin(), oldMain.end()));
    c.simArgs = {"--preload", Preload(0, files.File("boot.bin")), "--preload",
                 Preload(0x4000, files.File("main.bin"))};
    c.rows = "Lb0\tBoot Program\tVM-9Boot\t1.02\t1\t0\r\nLm4\tMain Program\tVM-9Main\t2.10\t2\t0\r\n";
    Bytes img = Random(0x2000, 12);
    std::fill(img.begin() + 0x400, img.begin() + 0x500, 0x00);  // one whole record of zeros
    std::fill(img.begin() + 0x700, img.begin() + 0x780, 0x03);  // half a record of ETX bytes
    LongHeader(img, 0x1FE0, "VM-9Main", 2, 10, 0x4000);
    const std::string text = HexText(0x4000, img);
    flash::HexData h;
    h.ReadText(text, "m");
    h.FixHeader();
    c.files["VM-9MainV210.hex"] = text;
    c.expect = {{Region::Main, 0x4000, 0, "", Bytes(h.SlotBytes(0) + 0x4000, h.SlotBytes(0) + 0x6000)}};
    c.linesAfter = {"0\tBoot Program\tVM-9Boot\t1.02\t 1.02\tdisabled",
                    "1\tMain Program\tVM-9Main\t2.10\t 2.10\tunticked"};
    c.bootBefore = " 1.02";
    RunBuilt(c, false);
}

// An "XB" component from sector 2 whose file is linked at the component's own address (0x22000)
// is programmed there, although its layout's sector lookup only knows sectors 0 and 1.
TEST_F(UpdateRun, XbFromSector2LinkedAtItsOwnAddress) {
    Case c;
    c.name = "family 4, XB2";
    c.family = 4;
    c.layout = 14;
    Bytes old = Random(0x1000, 13);
    LongHeader(old, 0xFE0, "XBoot", 1, 5, 0x22000);
    testutil::WriteFile(files.File("old.bin"), std::string(old.begin(), old.end()));
    c.simArgs = {"--preload", Preload(0x22000, files.File("old.bin"))};
    c.rows = "XB2\tBoot Program\tXBoot\t1.10\t1\t0\r\n";
    Bytes img = Random(0x1000, 14);
    LongHeader(img, 0xFE0, "XBoot", 1, 10, 0x22000);
    const std::string text = HexText(0x22000, img);
    flash::HexData h;
    h.ReadText(text, "xb");
    h.FixHeader();
    c.files["XBootV110.hex"] = text;
    c.expect = {{Region::Main, 0x22000, 0, "", Bytes(h.SlotBytes(0) + 0x2000, h.SlotBytes(0) + 0x3000)}};
    c.linesAfter = {"0\tBoot Program\tXBoot\t1.10\t 1.10\tdisabled"};
    c.bootBefore = " 1.05";
    RunBuilt(c, false);
}

TEST_F(UpdateRun, BootSwitchWithMeterComingBackElsewhereFoundByPortScan) {
    Case c = Family1(files.Path());
    c.name = "boot program";
    c.rows = "Lb0\tBoot Program\tVM-9Boot\t1.05\t1\t0\r\nLm4\tMain Program\tVM-9Main\t2.05\t2\t0\r\n";
    Bytes boot = Random(0x1000, 11);
    LongHeader(boot, 0xFE0, "VM-9Boot", 1, 5, 0);
    const std::string text = HexText(0, boot);
    flash::HexData h;
    h.ReadText(text, "b");
    h.FixHeader();
    c.files = {{"VM-9BootV105.hex", text}};
    c.expect = {{Region::Main, 0, 0, "", Bytes(h.SlotBytes(0), h.SlotBytes(0) + 0x1000)}};
    // After "S1" the meter restarts and comes back as port 2; the scan finds it there.
    const std::string elsewhere = home.File("meter-again");
    ASSERT_NO_FATAL_FAILURE(StartMeter(c, elsewhere));
    WriteIni("[Ports]\r\nCom1=" + Link() + "\r\nCom2=" + elsewhere + "\r\n");
    Publish(c, false);
    EXPECT_EQ(Update({"--source", "local", "--yes"}, "1"), 0) << err;
    EXPECT_NE(out.find("0\tBoot Program\tVM-9Boot\t1.05\t 1.05\tdisabled\n"), std::string::npos) << out;
    EXPECT_NE(out.find("1\tMain Program\tVM-9Main\t2.05\t 2.05\tunticked\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nUpdate complete.\n"), std::string::npos) << out;
    CheckMemory(c);
}

TEST_F(UpdateRun, DeclinedBootWarningErasesNothing) {
    Case c = Family0(files.Path());
    c.rows = "B0\tBoot Program\tVM-9Boot\t1.05\t1\t0\r\n";
    c.files.erase("VM-9MainV210.hex");
    Bytes unchanged(0x2000, 0x00);
    ShortHeader(unchanged, 0x1FE0, "VM-9Boot", "1.02");
    c.expect = {{Region::Main, 0x80000, 0, "", unchanged}};
    ASSERT_NO_FATAL_FAILURE(StartMeter(c));
    WriteIni();
    Publish(c, true);
    testutil::HttpServer server(site.Path());
    ASSERT_TRUE(server.Ready());
    // From the web there is no source question: the boot warning is the only one, and without
    // --yes it is declined.
    EXPECT_EQ(Update({"--source", "web", "--url", server.Base()}), 2) << err;
    EXPECT_NE(err.find("Warning: If the boot segment update does not complete successfully"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("progress\t"), std::string::npos) << err;
    CheckMemory(c);
}

TEST_F(UpdateRun, CorruptSecondFileRefusedBeforeAnyErase) {
    Case c = Family1(files.Path());
    std::string& tables = c.files["VM-9TablesV110.hex"];
    // One data digit changed in a line halfway: its check-sum no longer adds up.
    const std::size_t line = tables.find("\n:", tables.size() / 2) + 1;
    tables[line + 10] = tables[line + 10] == '0' ? '1' : '0';
    // Main flash as preloaded: the old main program still there.
    Bytes oldMain = Random(0x2000, 2);
    LongHeader(oldMain, 0x1FE0, "VM-9Main", 2, 5, 0x4000);
    c.expect = {{Region::Main, 0x4000, 0, "", oldMain}};
    ASSERT_NO_FATAL_FAILURE(StartMeter(c));
    WriteIni();
    Publish(c, false);
    EXPECT_EQ(Update({"--source", "local", "--yes"}), 1) << err;
    EXPECT_NE(err.find("Error: Error reading file: " + home.File("VM-9TablesV110.hex") + "\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("progress\t"), std::string::npos) << err;
    CheckMemory(c);
}

TEST_F(UpdateRun, CablePulledDuringRecordsEndsTheRunWithoutHanging) {
    Case c = Family4(files.Path());
    c.simArgs.insert(c.simArgs.end(), {"--fault", "dropport=40"});
    ASSERT_NO_FATAL_FAILURE(StartMeter(c));
    WriteIni();
    Publish(c, false);
    EXPECT_EQ(Update({"--source", "local", "--yes"}), 3) << err;
    EXPECT_NE(
        err.find("Error: No response from device. Make sure unit is powered on and connected, then run the "
                 "command again.\n"),
        std::string::npos)
        << err;
    // The history row of the started run is kept.
    CheckHistory(c);
}

TEST_F(UpdateRun, DryRunChecksAndPrintsButWritesNothing) {
    Case c = Family4(files.Path());
    Bytes old = Random(0x4000, 8);
    LongHeader(old, 0x3FE0, "XMain", 2, 5, 0x4000);
    c.expect = {{Region::Main, 0x4000, 0, "", old}};
    ASSERT_NO_FATAL_FAILURE(StartMeter(c));
    WriteIni();
    Publish(c, false);
    EXPECT_EQ(Update({"--source", "local", "--yes", "--dry-run"}), 0) << err;
    EXPECT_EQ(out,
              "0\tMain Program\tXMainV210.hex\tHEX\tboot program (switch needed)\tsectors 4..7 from "
              "0x00004000, 256 records\n");
    EXPECT_FALSE(fs::exists(home.File("log.txt")));
    CheckMemory(c);
}

// The command line's own words: a port that cannot be opened is named at once, and a declined
// source question points at --yes.
TEST_F(UpdateRun, CommandLineNamesTheMissingPortAndTheAnswerToTheSourceQuestion) {
    Case c = Family4(files.Path());
    WriteIni();
    Publish(c, false);
    EXPECT_EQ(Update({"--source", "local", "--yes"}, home.File("no-such-port")), 3) << err;
    EXPECT_EQ(err, "Error: cannot open port " + home.File("no-such-port") + ": No such file or directory\n");

    ASSERT_NO_FATAL_FAILURE(StartMeter(c));
    EXPECT_EQ(Update({"--source", "local", "--dry-run"}), 2) << err;
    EXPECT_NE(err.find("Note: You are updating from your local drive [Cancel]\n"
                       "Hint: --yes answers the source question and the boot warning with OK.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(out.find("Click UPDATE"), std::string::npos) << out;
}

// Runs the command line and sends it `interrupts` Ctrl-Cs once the first component has started;
// returns its exit status and fills `err`.
int UpdateInterrupted(const std::vector<std::string>& argv, int interrupts, std::string* err) {
    int e[2];
    if (::pipe(e) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, e[1], 2);
    posix_spawn_file_actions_addclose(&fa, e[0]);
    std::vector<char*> a;
    for (const std::string& w : argv) a.push_back(const_cast<char*>(w.c_str()));
    a.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, a.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(e[1]);
    if (rc != 0) return -1;
    int sent = 0;
    char buf[4096];
    for (ssize_t n; (n = ::read(e[0], buf, sizeof buf)) > 0;) {
        err->append(buf, static_cast<std::size_t>(n));
        // The first once programming has begun, a second once the first has been answered
        // (signals sent together would arrive as one).
        if ((sent == 0 && err->find("progress\t1\t") != std::string::npos) ||
            (sent == 1 && sent < interrupts && err->find("Stopping after") != std::string::npos)) {
            ++sent;
            ::kill(pid, SIGINT);
        }
    }
    ::close(e[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first Ctrl-C finishes the component being programmed, returns the meter and reads it back;
// the later rows stay as they were. Two within 2 s stop at once, with a warning.
TEST_F(UpdateRun, CtrlCStopsAfterTheComponentAndTwiceStopsAtOnce) {
    Case c = Family1(files.Path());
    c.rows =
        "Lb0\tBoot Program\tVM-9Boot\t1.02\t1\t0\r\n"
        "Lm4\tMain Program\tVM-9Main\t2.10\t2\t0\r\n"
        "Lm8\tTables\tVM-9Tables\t1.10\t1\t0\r\n";
    Bytes oldTables = Random(0x8000, 3);
    LongHeader(oldTables, 0x7FE0, "VM-9Tables", 1, 0, 0x8000);
    c.expect = {c.expect[0], {Region::Main, 0x8000, 0, "", oldTables}};
    ASSERT_NO_FATAL_FAILURE(StartMeter(c));
    WriteIni();
    Publish(c, false);
    const std::vector<std::string> argv = {kCli,     "--home", home.Path(), "--port", Link(),
                                           "update", "--yes",  "--source",  "local"};
    std::string e1;
    EXPECT_EQ(UpdateInterrupted(argv, 1, &e1), 130) << e1;
    EXPECT_NE(e1.find("Stopping after the component being programmed"), std::string::npos) << e1;
    EXPECT_NE(e1.find("Stopped by Ctrl-C at a safe point; rows not programmed are left ticked.\n"),
              std::string::npos)
        << e1;
    EXPECT_EQ(e1.find("component\t2\t"), std::string::npos) << e1;
    CheckMemory(c);

    ASSERT_NO_FATAL_FAILURE(StartMeter(c));
    std::string e2;
    EXPECT_EQ(UpdateInterrupted(argv, 2, &e2), 130) << e2;
    EXPECT_NE(e2.find("Warning: stopped at once. The meter may be left with an erased or half-programmed "
                      "component and may not start; run the update again before using it.\n"),
              std::string::npos)
        << e2;
}

}  // namespace

// Two meters of the same kind on the USB bus, both behind bridges with the same serial-number
// word. The boot switch makes the meter leave the bus and come back under a new name, listed
// after the other meter: only the meter named by its own serial number may be programmed.
class TwoMeters : public UpdateRun {
protected:
    void StartOn(testsim::SimProcess& p, testutil::TempDir& folder, const Case& c,
                 const std::string& serial) {
        fs::create_directories(folder.Path() + "A");
        testsim::SimConfig cfg;
        cfg.model = "VM-9";
        cfg.folder = folder.Path();
        cfg.usbList = home.File("usb.list");
        cfg.usbSerial = "VIREOMAT";
        cfg.extra = {"--family",        std::to_string(c.family),
                     "--layout",        std::to_string(c.layout),
                     "--hardware",      c.hardware,
                     "--serial",        serial,
                     "--dump",          folder.Path() + "dump",
                     "--restart-delay", "100"};
        cfg.extra.insert(cfg.extra.end(), c.simArgs.begin(), c.simArgs.end());
        std::string error;
        ASSERT_TRUE(p.Start(cfg, &error)) << error;
    }
    int UpdateOnUsb(const std::vector<std::string>& global) {
        std::vector<std::string> argv = {kCli, "--home", home.Path()};
        argv.insert(argv.end(), global.begin(), global.end());
        argv.insert(argv.end(), {"update", "--source", "local", "--yes"});
        out.clear();
        err.clear();
        return testsim::RunCommand(argv, &out, &err, {"LUMATRACE_FAKE_USB=" + home.File("usb.list")});
    }
    testutil::TempDir otherFolder;
    testsim::SimProcess other;
};

TEST_F(TwoMeters, OnlyTheMeterNamedBySerialNumberIsProgrammedThroughItsRestart) {
    Case c = Family1(files.Path());
    c.rows = "Lb0\tBoot Program\tVM-9Boot\t1.05\t1\t0\r\nLm4\tMain Program\tVM-9Main\t2.05\t2\t0\r\n";
    Bytes boot = Random(0x1000, 11);
    LongHeader(boot, 0xFE0, "VM-9Boot", 1, 5, 0);
    const std::string text = HexText(0, boot);
    flash::HexData h;
    h.ReadText(text, "b");
    h.FixHeader();
    c.files = {{"VM-9BootV105.hex", text}};
    // The other meter is listed first, so after the restart it is the first bridge found.
    ASSERT_NO_FATAL_FAILURE(StartOn(other, otherFolder, c, "2222222"));
    ASSERT_NO_FATAL_FAILURE(StartOn(sim, meter, c, "1111111"));
    WriteIni();
    Publish(c, false);

    // Not named: refused, both meters listed by their serial numbers, nothing erased.
    EXPECT_EQ(UpdateOnUsb({}), 2) << err;
    const std::string listed =
        "ostravane-cli: 2 meters are plugged in; choose one with --serial N:\n  2222222 (VM-9) on " +
        other.PtyPath() + "\n  1111111 (VM-9) on " + sim.PtyPath() + "\n";
    EXPECT_NE(err.find(listed), std::string::npos) << err;
    EXPECT_EQ(err.find("progress\t"), std::string::npos) << err;
    // A serial number no meter has: refused as well.
    EXPECT_EQ(UpdateOnUsb({"--serial", "3333333"}), 3) << err;
    EXPECT_NE(err.find("ostravane-cli: no meter with serial number 3333333 is plugged in; the meters are:\n"),
              std::string::npos)
        << err;

    EXPECT_EQ(UpdateOnUsb({"--serial", "1111111"}), 0) << err;
    EXPECT_NE(out.find("serial: 1111111\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("2222222"), std::string::npos) << out;
    EXPECT_NE(out.find("0\tBoot Program\tVM-9Boot\t1.05\t 1.05\tdisabled\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nUpdate complete.\n"), std::string::npos) << out;
    c.expect = {{Region::Main, 0, 0, "", Bytes(h.SlotBytes(0), h.SlotBytes(0) + 0x1000)}};
    CheckMemory(c);
    // The other meter keeps the boot program it had.
    other.Stop();
    Bytes oldBoot = Random(0x1000, 1);
    LongHeader(oldBoot, 0xFE0, "VM-9Boot", 1, 2, 0);
    EXPECT_TRUE(MainFlash(otherFolder.Path() + "dump", 0, 0x1000) == oldBoot);
}
