// The updater's flash commands against the simulated meter over pseudo-terminals: whole images
// programmed into main flash and modules, every byte compared with the meter's memory dump, the
// headers read back, a restarting meter found again, and the command line's verbs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "flash_host.h"
#include "instrument_sim.h"
#include "sim_harness.h"
#include "test_util.h"
#include "unit/flash/records.h"

using flashtest::Bytes;
using flashtest::HexText;
using flashtest::LongHeader;
using flashtest::ReadBytes;
using flashtest::SRecText;
using testflash::FlashHost;

namespace {

// A random image (control bytes and zeros included) with an identification block in its last 32
// bytes: name, version, the checksummed area and the mark the HEX images carry.
Bytes ImageWithHeader(std::size_t size, std::uint32_t base, const std::string& name, uint8_t major,
                      uint8_t minor, unsigned seed) {
    // The seed fixes the random bytes, so a failing comparison points at the same address on every
    // run.
    std::mt19937 rng(seed);
    Bytes b(size);
    for (auto& v : b) v = static_cast<uint8_t>(rng());
    // An erased run inside, which the records skip or carry as blank bytes.
    const std::size_t gap = std::min<std::size_t>(700, size / 8);
    // The erased run starts a third of the way in and spans the smaller of 700 bytes and an eighth
    // of the image; for 0x10000 bytes that is 0x5555 up to 0x5811.
    std::fill(b.begin() + static_cast<long>(size / 3), b.begin() + static_cast<long>(size / 3 + gap), 0xFF);
    // Written after the random fill and the erased run, so neither can overwrite the
    // identification block in the last 32 bytes.
    LongHeader(b, size - 32, name, major, minor, base);
    return b;
}

// Each test starts its own simulated meter in a fresh temporary folder and opens a FlashHost on
// it; memory dumps can be read only after StopMeter.
class FlashSim : public ::testing::Test {
protected:
    // Sets up a simulated VM-9 with the given flash family and layout and passes dropPortAfter to
    // the simulator's faults; the pulled-cable test passes 5.
    void Start(int family, int layout = -1, int dropPortAfter = 0) {
        sim::SimOptions o;
        o.identity.model = sim::Model::Vm9;
        o.identity.hardware = "V1.02";
        o.folder = dir.Path() + "content";
        std::filesystem::create_directories(o.folder);
        o.flash.family = family;
        o.flash.layout = layout;
        // The module test and the command line test read this back as name "Tuner" and version
        // "3.07".
        o.flash.moduleVersions[2] = "3.07 Tuner";
        // The meter writes its memory here when it stops; Dump reads from this folder.
        o.dumpDir = dir.Path() + "dump";
        // A link path the tests can open instead of the pty itself; the restart test checks that
        // it resolves to the meter's current pty.
        o.link = dir.Path() + "meter";
        // A short restart delay keeps the waits for reopened ports brief.
        o.restartDelayMs = 50;
        o.faults.dropPortAfter = dropPortAfter;
        // Replacing the pointer destroys any meter from an earlier loop case before the new one
        // runs.
        meter = std::make_unique<sim::InstrumentSim>(o);
        std::string error;
        ASSERT_TRUE(meter->Start(&error)) << error;
    }
    // Stops the meter, which writes its dump.
    void StopMeter() { meter->Stop(); }
    // Only meaningful after StopMeter, because the meter writes its dump when it stops.
    Bytes Dump(const std::string& name) { return ReadBytes(dir.Path() + "dump/" + name); }

    testutil::TempDir dir;
    std::unique_ptr<sim::InstrumentSim> meter;
};

}  // namespace

// Runs one case for family 1 (two sectors, 256-byte records, 0x20000 bytes) and one for family 5
// (one sector, 128-byte records, 0x10000 bytes), each on a new meter.
TEST_F(FlashSim, HexImagesLandByteForByteInFamily1And5MainFlash) {
    struct Case {
        int family;
        const char* sector;
        int length;
        std::uint32_t base;
        std::size_t size;
        std::uint16_t recLen;
        const char* dumpFile;
    } cases[] = {
        {1, "Sp4", 2, 0x80010000, 0x20000, 256, "main-80010000.bin"},
        {5, "HM1", 1, 0x60010000, 0x10000, 128, "main-60010000.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sector);
        Start(c.family);
        // The family number doubles as the seed, so the two cases program different bytes.
        const Bytes image = ImageWithHeader(c.size, c.base, "Spectrum", 2, 5, c.family);
        flash::HexData img;
        ASSERT_TRUE(img.ReadText(HexText(c.base, image), "main.hex")) << img.ErrorText();
        ASSERT_EQ(img.FixHeader(), 0);
        // The expected bytes come from the image's 64 KiB slots after FixHeader, so whatever
        // FixHeader writes into the header is part of the comparison.
        Bytes expect(img.SlotBytes(0), img.SlotBytes(0) + 0x10000);
        // A second slot exists only when the image passes 64 KiB: 0x20000 bytes give two slots,
        // 0x10000 bytes one.
        if (img.SlotCount() > 1) expect.insert(expect.end(), img.SlotBytes(1), img.SlotBytes(1) + 0x10000);
        ASSERT_EQ(expect.size(), c.size);
        {
            // Scoped so the host closes its channel before the meter is stopped and dumps.
            FlashHost host(meter->PtyPath());
            const flash::SectorSpec spec = flash::ParseSectorSpec(c.sector);
            // 0 means the erase, every record and the end of programming each got the answer they
            // expect.
            ASSERT_EQ(host.ProgramHex(spec, c.length, img, c.recLen), 0);
            ASSERT_EQ(host.Exchange([&](flash::FlashClient& f) { return f.ReadHeader(spec, c.length); }),
                      flash::FlashVersion);
            EXPECT_EQ(host.Client().InstalledName(), "Spectrum");
            // The version is printed with a padded major number: major 2, minor 5 reads " 2.05".
            EXPECT_EQ(host.Client().InstalledVersion(), " 2.05");
            EXPECT_EQ(host.Client().HeaderMark(), 0x0621);
        }
        StopMeter();
        const Bytes dump = Dump(c.dumpFile);
        ASSERT_EQ(dump.size(), c.size);
        // ASSERT stops at the first differing byte and prints its absolute address, base plus
        // offset.
        for (std::size_t i = 0; i < c.size; ++i)
            ASSERT_EQ(dump[i], expect[i]) << "at " << std::hex << c.base + i;
        // Cleared between cases so the next meter's dump is not mixed with this one's.
        std::filesystem::remove_all(dir.Path() + "dump");
    }
}

TEST_F(FlashSim, SRecordImagesLandInFamily2FlashAndInAModule) {
    Start(2);
    // Family 2 main flash, sectors 13 to 15 (0x1A00..0x1FFF); the header goes to 0x1FA0.
    Bytes main = ImageWithHeader(0x480, 0x1A00, "unused", 0, 0, 7);
    // Cutting to 0x470 bytes drops the last 16 bytes of the block written at 0x460, so the name
    // and version read back below are not the ones passed here.
    main.resize(0x470);
    flash::MotData mainImg;
    ASSERT_TRUE(mainImg.ReadText(SRecText(0x1A00, main), "main.s19")) << mainImg.ErrorText();
    const flash::SectorSpec spec = flash::ParseSectorSpec("S08M13");
    // AdrLast becomes one byte below the start of sector 16, the end of sector 15 (0x1FFF).
    mainImg.SetAdrLast(flash::SectorStart(spec.family, spec.memKind, spec.firstSector + 3) - 1);
    // With AdrLast 0x1FFF, (0x1FFF & 0xFE00) | 0x1A0 gives 0x1FA0, the header address named above.
    ASSERT_TRUE(mainImg.AddChecksum(static_cast<std::uint16_t>((mainImg.AdrLast() & 0xFE00) | 0x1A0)));
    // A module image with an erased gap in the middle.
    Bytes module = ImageWithHeader(0x300, 0x0100, "Mod", 1, 1, 9);
    // Image offsets 0x80 to 0x11F, that is module addresses 0x180 to 0x21F, become erased bytes.
    std::fill(module.begin() + 0x80, module.begin() + 0x120, 0xFF);
    flash::MotData moduleImg;
    ASSERT_TRUE(moduleImg.ReadText(SRecText(0x0100, module), "module.s19")) << moduleImg.ErrorText();
    {
        FlashHost host(meter->PtyPath());
        // Module -1 takes ProgramMot's main flash path: EraseFlash over three sectors, plain
        // records, then EndProgramming.
        ASSERT_EQ(host.ProgramMot(spec, 3, mainImg, -1), 0);
        ASSERT_EQ(host.Exchange([&](flash::FlashClient& f) { return f.ReadHeader(spec, 3); }),
                  flash::FlashVersion);
        EXPECT_EQ(host.Client().InstalledName(), "NoName");
        EXPECT_EQ(host.Client().InstalledVersion(), " 1.00");
        EXPECT_EQ(host.Client().HeaderMark(), 0x2106);  // as the S-record image writes it
        // On the module path ProgramMot erases from AdrFirst to AdrLast and never uses the spec or
        // the count, so "T30" and 0 do not matter here.
        ASSERT_EQ(host.ProgramMot(flash::ParseSectorSpec("T30"), 0, moduleImg, 2), 0);
        ASSERT_EQ(host.Exchange([](flash::FlashClient& f) { return f.ReadModuleVersion(2); }),
                  flash::FlashVersion);
        EXPECT_EQ(host.Client().InstalledName(), "Tuner");
        EXPECT_EQ(host.Client().InstalledVersion(), "3.07");
    }
    StopMeter();
    const Bytes flashDump = Dump("main-00001A00.bin");
    // Three sectors from 0x1A00 to 0x1FFF make 0x600 bytes.
    ASSERT_EQ(flashDump.size(), 0x600u);
    for (std::uint32_t a = 0x1A00; a < 0x2000; ++a)
        ASSERT_EQ(flashDump[a - 0x1A00], mainImg.Image()[a]) << "at " << std::hex << a;
    const Bytes moduleDump = Dump("module-2.bin");
    ASSERT_EQ(moduleDump.size(), 0x10000u);
    // The module dump covers the whole 64 KiB space, so it is indexed by address with no offset.
    for (std::uint32_t a = moduleImg.AdrFirst(); a <= moduleImg.AdrLast(); ++a)
        ASSERT_EQ(moduleDump[a], moduleImg.Image()[a]) << "at " << std::hex << a;
    // 0x00FF lies just below AdrFirst (0x0100), outside the erased range, so it keeps the zero the
    // simulated memory started with.
    EXPECT_EQ(moduleDump[0x00FF], 0x00);  // outside the erased range: untouched
}

TEST_F(FlashSim, ProgrammingWithoutEraseIsRefused) {
    Start(5);
    const Bytes data{0x12, 0x34, 0xFF};
    // A 500 ms time-out and a single retry keep the refused cases quick.
    FlashHost host(meter->PtyPath(), 115200, 500, 1);
    // No erase has been sent yet, so the client is given the sector spec directly before the first
    // record.
    host.Client().SetSpec(flash::ParseSectorSpec("HM0"));
    // The first record goes to a sector that has not been erased and must be refused.
    EXPECT_EQ(host.Exchange([&](flash::FlashClient& f) { return f.ProgramRecord(0, 0, data.data(), 3); }),
              flash::FlashNak);
    ASSERT_EQ(host.Exchange(
                  [](flash::FlashClient& f) { return f.EraseFlash(flash::ParseSectorSpec("HM0"), 0, 1); }),
              flash::FlashEraseDone);
    EXPECT_EQ(host.Exchange([&](flash::FlashClient& f) { return f.ProgramRecord(0, 0, data.data(), 3); }),
              flash::FlashRecordAck);
    // Bits that are 0 now cannot become 1 again.
    const Bytes more{0xFF, 0xFF};
    // 0x12 and 0x34 already hold zero bits that 0xFF would have to set back to one.
    EXPECT_EQ(host.Exchange([&](flash::FlashClient& f) { return f.ProgramRecord(0, 0, more.data(), 2); }),
              flash::FlashNak);
}

TEST_F(FlashSim, RestartingMeterComesBackOnANewPortAndAnswersTheIdentity) {
    Start(5);
    // Opened through the link path, so after each restart the same name leads to the meter's new
    // pty.
    FlashHost host(dir.Path() + "meter");
    ASSERT_EQ(host.Exchange([](flash::FlashClient& f) { return f.RequestIdentity(); }), flash::FlashIdentity);
    EXPECT_EQ(host.Client().InstrumentMode(), 0);
    EXPECT_EQ(host.Client().ModuleMask(), 2);
    // Switching to mode 1 restarts the meter, which comes back on a new pty reporting mode "BOOT".
    ASSERT_EQ(host.Exchange([](flash::FlashClient& f) { return f.SwitchMode(1); }), flash::FlashModeAck);
    host.Close();
    // The reopen count adds up over the test: 1 after the mode switch, 2 after the reset below.
    ASSERT_TRUE(meter->WaitForReopens(1, 10000));
    // After the restart the link path is a symlink to the new pty.
    EXPECT_EQ(std::filesystem::read_symlink(dir.Path() + "meter").string(), meter->PtyPath());
    ASSERT_TRUE(host.Open(dir.Path() + "meter"));
    ASSERT_EQ(host.Exchange([](flash::FlashClient& f) { return f.RequestIdentity(); }), flash::FlashIdentity);
    EXPECT_EQ(host.Client().Identity().mode, "BOOT");
    EXPECT_EQ(host.Client().InstrumentMode(), 1);
    // A reset brings it back to the main program, again on a new port.
    ASSERT_EQ(host.Exchange([](flash::FlashClient& f) { return f.Reset(0); }), flash::FlashResetAck);
    host.Close();
    ASSERT_TRUE(meter->WaitForReopens(2, 10000));
    ASSERT_TRUE(host.Open(dir.Path() + "meter"));
    ASSERT_EQ(host.Exchange([](flash::FlashClient& f) { return f.RequestIdentity(); }), flash::FlashIdentity);
    EXPECT_EQ(host.Client().Identity().mode, "MAIN");
}

TEST_F(FlashSim, PulledCableEndsTheRunWithNoReplyAndTheMeterIsFoundAgain) {
    // The third argument sets the simulator's dropPortAfter to 5, so the port goes away in the
    // middle of the run.
    Start(5, -1, 5);
    const Bytes image = ImageWithHeader(0x10000, 0x60010000, "Main", 1, 0, 3);
    flash::HexData img;
    ASSERT_TRUE(img.ReadText(HexText(0x60010000, image), "main.hex")) << img.ErrorText();
    // A 300 ms time-out, one retry and a log file, so the time-out shows up in the link log.
    FlashHost host(dir.Path() + "meter", 115200, 300, 1, dir.File("vamDebug.txt"));
    // ProgramHex returns the first unexpected result, which here is the channel's no-reply code,
    // not a NAK.
    EXPECT_EQ(host.ProgramHex(flash::ParseSectorSpec("HM1"), 1, img, 128), flash::FlashNoReply);
    // The log holds exactly one time-out line and nothing else.
    EXPECT_EQ(testutil::ReadFile(dir.File("vamDebug.txt")), "T/O\n");
    host.Close();
    ASSERT_TRUE(meter->WaitForReopens(1, 10000));
    ASSERT_TRUE(host.Open(dir.Path() + "meter"));
    ASSERT_EQ(host.Exchange([](flash::FlashClient& f) { return f.RequestIdentity(); }), flash::FlashIdentity);
    // The run can start again from the erase and completes.
    EXPECT_EQ(host.ProgramHex(flash::ParseSectorSpec("HM1"), 1, img, 128), 0);
}

TEST_F(FlashSim, ModuleImageFileAndUpdateStatus) {
    Start(1);
    FlashHost host(meter->PtyPath());
    // The steps run in a fixed order: erase the store, create the file, write, close, then start
    // the module update.
    ASSERT_EQ(host.Exchange([](flash::FlashClient& f) { return f.EraseImageStore(); }),
              flash::FlashImageStoreErased);
    ASSERT_EQ(host.Exchange([](flash::FlashClient& f) {
        return f.CreateFile("I:WiFiMainV120.BIN", "03/07/2024", "13:05:09", 1);
    }),
              flash::FlashFileCreated);
    const std::string chunk = "\x01\x02\x06\x15\xFF module bytes";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
    ASSERT_EQ(host.Exchange(
                  [&](flash::FlashClient& f) { return f.WriteChunk(bytes, static_cast<int>(chunk.size())); }),
              flash::FlashChunkWritten);
    ASSERT_EQ(host.Exchange([](flash::FlashClient& f) { return f.CloseFile(); }), flash::FlashFileClosed);
    ASSERT_EQ(host.Exchange([](flash::FlashClient& f) { return f.StartModuleUpdate(3); }),
              flash::FlashModuleStarted);
    std::vector<int> progress;
    for (;;) {
        // The meter reports on its own: no command is sent while waiting.
        const int r = host.Exchange([](flash::FlashClient&) { return flash::kSent; });
        ASSERT_EQ(r, flash::FlashModuleStatus);
        // Code 200 ends the loop; every earlier status adds its progress value.
        if (host.Client().Status().code == 200) break;
        progress.push_back(host.Client().Status().progress);
        // Fails once ten progress values have come in, so a meter that never reports 200 cannot
        // loop forever.
        ASSERT_LT(progress.size(), 10u);
    }
    EXPECT_EQ(progress, (std::vector<int>{25, 50, 75}));
    EXPECT_EQ(host.Client().Status().text, "Update complete");
    StopMeter();
    // The file is stored under its name without the "I:" prefix.
    const Bytes stored = Dump("store/WiFiMainV120.BIN");
    EXPECT_EQ(std::string(stored.begin(), stored.end()), chunk);
}

TEST_F(FlashSim, CommandLineVerbs) {
    Start(1);
    // The port is the link path, not the pty.
    const std::string home = dir.Path() + "home", port = dir.Path() + "meter";
    std::string out, err;
    ASSERT_EQ(
        testsim::RunCommand({OSTRAVANE_CLI_EXE, "--home", home, "--port", port, "identify"}, &out, &err), 0)
        << err;
    EXPECT_EQ(out,
              "model: VM-9\nmode: MAIN\nversion: 1.23\nserial: 1234567\nhardware: V1.02\n"
              "hardware version: 1.02\nmodule mask: 2\n");
    out.clear();
    ASSERT_EQ(
        testsim::RunCommand({OSTRAVANE_CLI_EXE, "--home", home, "--port", port, "module", "2"}, &out, &err),
        0)
        << err;
    EXPECT_EQ(out, "name: Tuner\nversion: 3.07\n");
    // Nothing programmed yet: flash holds the old contents (zeros), which carry no mark.
    out.clear();
    ASSERT_EQ(testsim::RunCommand({OSTRAVANE_CLI_EXE, "--home", home, "--port", port, "header", "Sp4", "2"},
                                  &out, &err),
              0)
        << err;
    // Zeroed flash reads back as an empty name, an unknown version "?" and mark 0000.
    EXPECT_EQ(out, "name: \nversion: ?\nmark: 0000\n");
    out.clear();
    err.clear();
    // A component without a header exits with 2, writes nothing to standard output and puts the
    // message on standard error.
    EXPECT_EQ(testsim::RunCommand({OSTRAVANE_CLI_EXE, "--home", home, "--port", port, "header", "WiFi0", "1"},
                                  &out, &err),
              2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "ostravane-cli: the component at \"WiFi0\" has no header to read\n");
    // The link log sits in the program folder.
    EXPECT_TRUE(std::filesystem::exists(home + "/vamDebug.txt"));
}

// No meter and a port path that does not exist: the run exits with 3 and the message below.
TEST(FlashSimCli, LinkFailuresExit3WithTheMessage) {
    testutil::TempDir dir;
    std::string out, err;
    EXPECT_EQ(testsim::RunCommand({OSTRAVANE_CLI_EXE, "--home", dir.Path() + "home", "--port",
                                   dir.Path() + "none", "identify"},
                                  &out, &err),
              3);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err,
              "Error: Cannot communicate with device.  Check connections or try setting com port to auto.\n");
}
