// ostravane-cli image FILE [--reclen N] [--header-at ADDR] [--fix-header]
// Loads a component file as the update run would and prints what it would program, one record a
// line: page, address, length and bytes, all hexadecimal.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cli.h"
#include "updater/flash/bin_data.h"
#include "updater/flash/hex_data.h"
#include "updater/flash/mot_data.h"

namespace {

constexpr int kOk = 0;
constexpr int kCannotOpen = 1;
constexpr int kRefused = 2;
constexpr int kUsage = 64;

enum class Kind { Mot, Hex, Bin, Unknown };

Kind KindOf(const std::string& path) {
    const auto dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return Kind::Unknown;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "s19") return Kind::Mot;
    if (ext == "hex") return Kind::Hex;
    if (ext == "bin") return Kind::Bin;
    return Kind::Unknown;
}

bool ParseNumber(const std::string& text, int base, unsigned long max, unsigned long& out) {
    std::string s = text;
    if (base == 16 && (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0)) s = s.substr(2);
    if (s.empty() || s.size() > 8) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoul(s.c_str(), &end, base);
    return errno == 0 && *end == '\0' && out <= max && s[0] != '-' && s[0] != '+';
}

// Prints one record; the byte dump is built by hand because 1 MiB images make millions of bytes.
void PrintRecord(std::string& line, const char* page, uint32_t address, uint32_t length,
                 const uint8_t* bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    char head[48];
    std::snprintf(head, sizeof head, "%s\t%04X\t%X\t", page, address, length);
    line.assign(head);
    for (uint32_t i = 0; i < length; ++i) {
        line.push_back(kDigits[bytes[i] >> 4]);
        line.push_back(kDigits[bytes[i] & 15]);
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
}

int Refused(const std::string& error) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kRefused;
}

int Run(const platform::CliContext& ctx) {
    platform::CliArgs args(ctx.words, {"fix-header"});
    const char* usage = "usage: ostravane-cli image FILE [--reclen N] [--header-at ADDR] [--fix-header]\n";
    if (const std::string problem = platform::ArgumentProblem(args, {"FILE"}); !problem.empty()) {
        platform::PrintProblem(ctx, problem);
        std::fputs(usage, stderr);
        return kUsage;
    }
    const std::string path = args.Positional()[0];
    const Kind kind = KindOf(path);
    if (kind == Kind::Unknown) {
        std::fprintf(stderr, "%s: the extension must be .s19, .hex or .bin\n", path.c_str());
        return kUsage;
    }
    unsigned long recLen = 64;
    if (auto v = args.Get("reclen"); v && !ParseNumber(*v, 10, 0xFFFF, recLen)) recLen = 0;
    if (recLen == 0) {
        std::fputs("--reclen: a record length from 1 to 65535\n", stderr);
        return kUsage;
    }
    unsigned long headerAt = 0;
    const auto headerArg = args.Get("header-at");
    if (headerArg && (kind != Kind::Mot || !ParseNumber(*headerArg, 16, 0xFFFF, headerAt))) {
        std::fputs("--header-at: a hexadecimal address, for .s19 files only\n", stderr);
        return kUsage;
    }
    if (args.Has("fix-header") && kind != Kind::Hex) {
        std::fputs("--fix-header: for .hex files only\n", stderr);
        return kUsage;
    }
    if (FILE* probe = std::fopen(path.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        std::fprintf(stderr, "%s: cannot open: %s\n", path.c_str(), std::strerror(errno));
        return kCannotOpen;
    }

    const auto n = static_cast<uint16_t>(recLen);
    std::string line;
    switch (kind) {
        case Kind::Mot: {
            flash::MotData img(path);
            if (img.Error()) return Refused(img.ErrorText());
            if (headerArg && !img.AddChecksum(static_cast<uint16_t>(headerAt))) {
                std::fputs("--header-at: the 32-byte header must lie inside the 64 KiB image\n", stderr);
                return kUsage;
            }
            std::printf("adrFirst: %04X\nAdrLast: %04X\nrecords: %u\n", img.AdrFirst(), img.AdrLast(),
                        img.RecordCount());
            std::printf("download records: %u\n", img.InitDownload(n));
            while (auto r = img.NextRecord()) PrintRecord(line, "", r->address, r->length, r->bytes);
            break;
        }
        case Kind::Hex: {
            flash::HexData img(path);
            if (img.Error()) return Refused(img.ErrorText());
            if (args.Has("fix-header")) std::printf("FixHeader: %d\n", img.FixHeader());
            std::printf("slots: %d\n", img.SlotCount());
            for (int s = 0; s < img.SlotCount(); ++s)
                std::printf("slot %d: page %02X, low %04X, high %04X\n", s, img.SlotPage(s), img.SlotLow(s),
                            img.SlotHigh(s));
            std::printf("lowest: %08X\nhighest: %08X\n", img.LowestLinear(), img.HighestLinear());
            std::printf("download records: %u\n", img.CountRecords(n));
            img.InitDownload(n);
            char page[4];
            while (auto r = img.NextRecord()) {
                std::snprintf(page, sizeof page, "%02X", r->page);
                PrintRecord(line, page, r->address, r->length, r->bytes);
            }
            break;
        }
        case Kind::Bin: {
            flash::BinData img(path);
            if (img.Error()) return Refused(img.ErrorText());
            std::printf("size: %llu\n", static_cast<unsigned long long>(img.Size()));
            std::printf("download records: %llu\n",
                        static_cast<unsigned long long>((img.Size() + n - 1) / n));
            std::vector<uint8_t> chunk(n);
            uint32_t offset = 0;
            while (size_t got = img.Read(chunk.data(), chunk.size())) {
                PrintRecord(line, "", offset, static_cast<uint32_t>(got), chunk.data());
                offset += static_cast<uint32_t>(got);
            }
            break;
        }
        case Kind::Unknown: break;
    }
    return std::fflush(stdout) == 0 ? kOk : kCannotOpen;
}

platform::CliVerb reg{"image", "image FILE [--reclen N] [--header-at ADDR] [--fix-header]",
                      "Load a firmware image (.s19, .hex, .bin) and list the records it programs.", &Run};

}  // namespace
