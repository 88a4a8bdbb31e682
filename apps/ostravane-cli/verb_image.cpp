// ostravane-cli image FILE [--reclen N] [--header-at ADDR] [--fix-header] [--summary] [-o OUT.bin]
// Loads a component file as the update run would and prints what it would program, one record a
// line: page, address, length and bytes, all hexadecimal. --summary prints the image's figures
// alone; -o writes the image as a binary file (blank bytes 0xFF, as the reader fills them) and
// prints the figures.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/cli.h"
#include "updater/flash/bin_data.h"
#include "updater/flash/hex_data.h"
#include "updater/flash/mot_data.h"

namespace {

// These exit codes carry the same values as the ocli ones; this verb opens no link.
constexpr int kOk = 0;
constexpr int kCannotOpen = 1;
constexpr int kRefused = 2;
constexpr int kUsage = 64;

enum class Kind { Mot, Hex, Bin, Unknown };

// The extension is what follows the last dot, as long as no slash comes after it. Case is ignored,
// so "A.S19" is Mot and "dir.v/file" is Unknown.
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
    // Only base 16 accepts a 0x prefix, and what remains is limited to 8 digits; e.g. "0x1F00"
    // gives 7936, while "+5", "-1" and "" fail.
    if (base == 16 && (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0)) s = s.substr(2);
    if (s.empty() || s.size() > 8) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoul(s.c_str(), &end, base);
    // strtoul accepts a leading sign, so the sign check after it is what refuses signed text;
    // ERANGE, trailing text and values above max fail too.
    return errno == 0 && *end == '\0' && out <= max && s[0] != '-' && s[0] != '+';
}

// Prints one record; the byte dump is built by hand because 1 MiB images make millions of bytes.
void PrintRecord(std::string& line, const char* page, uint32_t address, uint32_t length,
                 const uint8_t* bytes) {
    // Each byte becomes two uppercase hex digits; e.g. page "", address 0x100, length 2 and bytes
    // AB 01 print as "\t0100\t2\tAB01".
    static const char kDigits[] = "0123456789ABCDEF";
    char head[48];
    std::snprintf(head, sizeof head, "%s\t%04X\t%X\t", page, address, length);
    // The caller's line string is reused for every record, so its buffer grows to the longest
    // record once instead of being built anew each time.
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

constexpr const char* kUsageLine =
    "image FILE [--reclen N] [--header-at ADDR] [--fix-header] [--summary] [-o OUT.bin]";

// Writes the image's bytes from `first` on to `out` (temporary name, then renamed) and says so.
// The binary is made from the component file, which stays as it was: it is not forced to disk.
int WriteImage(const std::string& out, const uint8_t* bytes, size_t size, uint32_t first) {
    // errno is cleared, so a failure that sets none is reported as EIO.
    errno = 0;
    if (!platform::WriteFileAtomic(out, std::string_view(reinterpret_cast<const char*>(bytes), size),
                                   platform::Durability::Unsynced)) {
        std::fprintf(stderr, "cannot write %s: %s\n", out.c_str(), std::strerror(errno ? errno : EIO));
        return kCannotOpen;
    }
    // size is the byte count written, and first is the image address of the first byte.
    std::printf("written: %s\t%zu bytes from %08X\n", out.c_str(), size, first);
    return kOk;
}

int Run(const platform::CliContext& ctx) {
    // "-o OUT" is the short form of "--out OUT".
    std::vector<std::string> words = ctx.words;
    for (auto& w : words)
        if (w == "-o") w = "--out";
    platform::CliArgs args(words, {"fix-header", "summary"});
    const std::string usage = std::string("usage: ostravane-cli ") + kUsageLine + "\n";
    const std::string out = args.Get("out", "");
    std::string problem = platform::ArgumentProblem(args, {"FILE"});
    // An --out with an empty value is a usage error; without --out, out stays empty and no file is
    // written.
    if (problem.empty() && args.Has("out") && out.empty()) problem = "-o needs a file name";
    if (!problem.empty()) {
        platform::PrintProblem(ctx, problem);
        std::fputs(usage.c_str(), stderr);
        return kUsage;
    }
    const std::string path = args.Positional()[0];
    const Kind kind = KindOf(path);
    if (kind == Kind::Unknown) {
        std::fprintf(stderr, "%s: the extension must be .s19, .hex or .bin\n", path.c_str());
        return kUsage;
    }
    unsigned long recLen = 64;
    // A --reclen that does not parse sets 0, which the next check rejects along with an explicit
    // 0; without the option, records are 64 bytes.
    if (auto v = args.Get("reclen"); v && !ParseNumber(*v, 10, 0xFFFF, recLen)) recLen = 0;
    if (recLen == 0) {
        std::fputs("--reclen: a record length from 1 to 65535\n", stderr);
        return kUsage;
    }
    unsigned long headerAt = 0;
    const auto headerArg = args.Get("header-at");
    // --header-at is accepted only for .s19 files, as a hexadecimal address up to FFFF.
    if (headerArg && (kind != Kind::Mot || !ParseNumber(*headerArg, 16, 0xFFFF, headerAt))) {
        std::fputs("--header-at: a hexadecimal address, for .s19 files only\n", stderr);
        return kUsage;
    }
    if (args.Has("fix-header") && kind != Kind::Hex) {
        std::fputs("--fix-header: for .hex files only\n", stderr);
        return kUsage;
    }
    // Opening the file first gives an open error with errno and kCannotOpen; a file that opens but
    // does not load is refused by its reader with kRefused.
    if (FILE* probe = std::fopen(path.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        std::fprintf(stderr, "%s: cannot open: %s\n", path.c_str(), std::strerror(errno));
        return kCannotOpen;
    }
    // The record lines run to megabytes for a large image: only asked for when neither the
    // figures alone nor the binary image are wanted.
    const bool records = !args.Has("summary") && !args.Has("out");

    // The record length fits 16 bits because ParseNumber capped it at 65535.
    const auto n = static_cast<uint16_t>(recLen);
    std::string line;
    int rc = kOk;
    switch (kind) {
        case Kind::Mot: {
            flash::MotData img(path);
            if (img.Error()) return Refused(img.ErrorText());
            // AddChecksum runs before the figures and records are printed; a false return is
            // reported as a header outside the 64 KiB image.
            if (headerArg && !img.AddChecksum(static_cast<uint16_t>(headerAt))) {
                std::fputs("--header-at: the 32-byte header must lie inside the 64 KiB image\n", stderr);
                return kUsage;
            }
            std::printf("adrFirst: %04X\nAdrLast: %04X\nrecords: %u\n", img.AdrFirst(), img.AdrLast(),
                        img.RecordCount());
            // The count printed here comes from InitDownload, which is called before the
            // NextRecord loop below.
            std::printf("download records: %u\n", img.InitDownload(n));
            if (records)
                while (auto r = img.NextRecord()) PrintRecord(line, "", r->address, r->length, r->bytes);
            if (!out.empty()) {
                const uint32_t first = img.AdrFirst();
                // The binary runs from the first to the last used address, clipped to the image
                // size; e.g. data at 0x8000..0x80FF gives 256 bytes written from 00008000. first >
                // last means no data.
                const uint32_t last = std::min<uint32_t>(img.AdrLast(), flash::MotData::kImageSize - 1);
                if (first > last) return Refused(path + ": the image holds no data");
                rc = WriteImage(out, img.Image() + first, last - first + 1, first);
            }
            break;
        }
        case Kind::Hex: {
            flash::HexData img(path);
            if (img.Error()) return Refused(img.ErrorText());
            // FixHeader's return is printed as a decimal, before any figure is read.
            if (args.Has("fix-header")) std::printf("FixHeader: %d\n", img.FixHeader());
            std::printf("slots: %d\n", img.SlotCount());
            for (int s = 0; s < img.SlotCount(); ++s)
                std::printf("slot %d: page %02X, low %04X, high %04X\n", s, img.SlotPage(s), img.SlotLow(s),
                            img.SlotHigh(s));
            std::printf("lowest: %08X\nhighest: %08X\n", img.LowestLinear(), img.HighestLinear());
            // CountRecords gives the total on its own; InitDownload is called only when the
            // records are printed.
            std::printf("download records: %u\n", img.CountRecords(n));
            if (records) {
                img.InitDownload(n);
                char page[4];
                while (auto r = img.NextRecord()) {
                    // The record's page prints as two hex digits in the first column, which stays
                    // empty for the other kinds.
                    std::snprintf(page, sizeof page, "%02X", r->page);
                    PrintRecord(line, page, r->address, r->length, r->bytes);
                }
            }
            if (!out.empty()) {
                // When LinearBytes is empty, no binary is written and the file is refused;
                // otherwise the written file starts at LowestLinear.
                const std::vector<uint8_t> bytes = img.LinearBytes();
                if (bytes.empty())
                    return Refused(path +
                                   ": its addresses do not lie within 16 pages of 64 KiB from the lowest "
                                   "one, so no binary image holds them");
                rc = WriteImage(out, bytes.data(), bytes.size(), img.LowestLinear());
            }
            break;
        }
        case Kind::Bin: {
            flash::BinData img(path);
            if (img.Error()) return Refused(img.ErrorText());
            std::printf("size: %llu\n", static_cast<unsigned long long>(img.Size()));
            // The record count rounds up: e.g. 1000 bytes in records of 64 give 16, the last one
            // holding 40 bytes.
            std::printf("download records: %llu\n",
                        static_cast<unsigned long long>((img.Size() + n - 1) / n));
            if (records || !out.empty()) {
                std::vector<uint8_t> chunk(n), all;
                uint32_t offset = 0;
                // The file is read in record-sized chunks; each is printed at its running offset
                // and appended to all when -o is given. Reading ends when Read returns 0.
                while (size_t got = img.Read(chunk.data(), chunk.size())) {
                    if (records) PrintRecord(line, "", offset, static_cast<uint32_t>(got), chunk.data());
                    if (!out.empty())
                        all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<long>(got));
                    offset += static_cast<uint32_t>(got);
                }
                if (!out.empty()) rc = WriteImage(out, all.data(), all.size(), 0);
            }
            break;
        }
        case Kind::Unknown: break;
    }
    // A failed flush of stdout turns the exit into kCannotOpen, even after a successful write.
    if (std::fflush(stdout) != 0) return kCannotOpen;
    return rc;
}

// The static object carries the verb's name, its usage line, its help text and its entry point.
platform::CliVerb reg{"image", kUsageLine,
                      "Load a firmware image (.s19, .hex, .bin) and list the records it programs; --summary "
                      "prints its figures alone, -o writes it as a binary file.",
                      &Run};

}  // namespace
