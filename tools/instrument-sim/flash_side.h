#pragma once
// The simulated meter's flash side: main flash laid out as the meter's family has it, the module
// processors with their own memory and versions, and the module image store. Written apart from
// the updater's code on purpose: the tests compare the two, so nothing here may come from there.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct FlashOptions {
    int family = -1;           // -1: no flash side (the viewer's meter)
    int layout = -1;           // the main flash's memory kind; -1 picks the family's usual one
    std::uint8_t fill = 0x00;  // what unerased flash holds (old firmware), so a missing erase shows
    // Binary files copied into main flash before serving: address -> file.
    std::vector<std::pair<std::uint32_t, std::string>> preload;
    // Module versions: module -> "MAJOR.MINOR NAME" (modules 0..5 exist always, version 1.00).
    std::map<int, std::string> moduleVersions;
    // Status replies sent after a module update start, before the final 200.
    int statusSteps = 3;
    // The frame the module sends when its update ends: status 200 (0xC8), 100 %, by default; a
    // frame with status 201 (0xC9) reports a failed update, any other text a module that answers
    // in a form the host does not know.
    std::string moduleEnd = "sC864Update complete";
    // The meter acknowledges "S0"/"S1" but goes on running the program it runs (a damaged program
    // that hands back to the other one).
    bool keepProgram = false;
    // The module takes its time: each status reply comes this long after the one before, so the
    // host has handled one frame before the next arrives.
    int statusGapMs = 100;
    // After "S0" on a meter whose port stays (families 0 and 4), the main program takes this long
    // to start: until then the identity request is answered with NAK.
    int slowMainMs = 0;
};

struct FlashReply {
    enum Kind { Ack, Nak, Frame } kind = Nak;
    std::string payload;
    // The meter restarts after answering (re-enumerates on USB).
    bool restart = false;
    // Frames the meter sends on its own after the answer (module status).
    std::vector<std::string> later;
};

class FlashSide {
public:
    explicit FlashSide(FlashOptions options);

    bool Enabled() const { return options_.family >= 0; }
    int Family() const { return options_.family; }
    int Layout() const { return layout_; }
    int StatusGapMs() const { return options_.statusGapMs; }
    // Loads the preload files; false with a reason.
    bool Preload(std::string* error);

    // Handles one command payload; false when the command is not a flash command (the viewer's
    // meter answers it). `mode` is the running program: 0 main, 1 boot; switches change it.
    bool Handle(const std::string& payload, int* mode, FlashReply* reply);

    // Writes the memory: "main-AAAAAAAA.bin" per run of touched sectors, "module-N.bin" per
    // module, and the image store's files under "store/". False with a reason.
    bool Dump(const std::string& folder, std::string* error) const;

    // Bytes of main flash (the fill where nothing was ever touched); for tests in-process.
    std::vector<std::uint8_t> ReadMain(std::uint32_t address, std::size_t n);
    const std::vector<std::uint8_t>& Module(int m) const { return modules_[m].memory; }
    std::uint64_t RecordsProgrammed() const { return records_; }

private:
    struct Block {
        std::uint32_t start = 0;
        std::vector<std::uint8_t> bytes;
    };
    struct ModuleState {
        int major = 1, minor = 0;
        std::string name = "Module";
        std::vector<std::uint8_t> memory;
        std::uint32_t areaEnd = 0xFFFF;  // the last address of the last erase
        bool erased = false;             // since then the version comes from the memory
    };

    // The erase unit holding `address`: its start and size; false outside the flash.
    bool UnitAt(std::uint32_t address, std::uint32_t* start, std::uint32_t* size) const;
    Block* BlockAt(std::uint32_t address);
    bool Program(std::uint32_t address, const std::vector<std::uint8_t>& data);
    bool EraseUnit(std::uint32_t address);
    bool ReadBytes(std::uint32_t address, std::size_t n, std::vector<std::uint8_t>* out);
    FlashReply Module(int module, const std::string& rest, char command);
    FlashReply ModuleVersion(int module, const std::string& prefix);
    std::uint32_t Family0Unit(std::uint32_t digit, int mode) const;
    static void TakeVersion(ModuleState& m, const std::vector<std::uint8_t>& memory, std::size_t end);

    FlashOptions options_;
    int layout_ = -1;
    std::map<std::uint32_t, Block> blocks_;  // by start address
    ModuleState modules_[6];
    std::map<std::string, std::vector<std::uint8_t>> store_;  // module image files by name
    std::string openFile_;
    std::string lastStored_;  // the last module image closed that is not a boot image
    std::uint64_t records_ = 0;
    std::int64_t startingUntilNs_ = 0;  // the main program is starting until then
};

}  // namespace sim
