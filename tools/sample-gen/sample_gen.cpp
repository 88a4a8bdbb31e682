// sample-gen OUTDIR: measurement files of every kind the viewer knows, laid out as the simulated
// meter's drives (OUTDIR/<file set>/<drive letter>/...) plus files to send back (OUTDIR/pc/).
// The output is deterministic (fixed seed, fixed file times), so it can be checked in as test data.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "table/file_helpers.h"
#include "table/tbl_file.h"

namespace fs = std::filesystem;
using table::TblFile;

namespace {

// Shared generator state that every Rand call advances. The order of all calls in main therefore
// fixes every sampled value, and inserting or moving a generator call changes the numbers of every
// file written after it.
std::uint32_t g_seed = 12345;
double Rand() {  // 0..1
    // A linear congruential step modulo 2^32 through unsigned wrap-around. Bits 8 to 23 are
    // divided by 65535, so the result lies in [0, 1] with both ends reachable.
    g_seed = g_seed * 1103515245u + 12345u;
    return ((g_seed >> 8) & 0xFFFF) / 65535.0;
}
double Noise(double amp) {
    // Maps Rand's [0, 1] onto [-amp, amp]. For example, Rand 0.75 with amp 2 gives 1.0.
    return (Rand() - 0.5) * 2 * amp;
}

// The format must consume exactly one double. Text past 63 characters is cut off by snprintf.
std::string Fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// One column for MakeTable: type is one of the table:: codes. For enum columns, places is ignored
// and the label count is used instead.
struct Col {
    const char* name;
    int type, length, places;
    std::vector<const char*> enums;
};

// Headers are added in the given order, then the columns. An enum column gets its label count as
// places and each label under its index 0..n-1. The rows written later pass these label texts (for
// example "LOCK") as the cell text.
std::unique_ptr<TblFile> MakeTable(std::initializer_list<std::pair<const char*, std::string>> headers,
                                   const std::vector<Col>& cols) {
    auto t = std::make_unique<TblFile>();
    for (const auto& h : headers) t->AddHeader(h.first, h.second);
    for (const auto& c : cols) {
        int places = c.type == table::kEnum ? static_cast<int>(c.enums.size()) : c.places;
        int idx = t->AddColumn(c.name, c.type, c.length, places);
        for (std::size_t e = 0; e < c.enums.size(); ++e) t->AddEnum(idx, static_cast<int>(e), c.enums[e]);
    }
    return t;
}

// Cells are matched to columns by position, so each cell list must follow the column order given
// to MakeTable. The record starts empty and is filled from text column by column.
void Row(TblFile& t, const std::vector<std::string>& cells) {
    int r = t.AddRecord({});
    for (std::size_t c = 0; c < cells.size(); ++c) t.SetCellFromText(r, static_cast<int>(c), cells[c]);
}

// Derives a distinct file time from n: day 1 + n%28, hour 8 + n%10, minute 7n%60, second 13n%60.
// For example, n = 3 gives day 4 at 11:21:39.
void Stamp(const std::string& path, int n) {
    char b[32];
    std::snprintf(b, sizeof b, "03/%02d/2024 %02d:%02d:%02d", 1 + n % 28, 8 + n % 10, (n * 7) % 60,
                  (n * 13) % 60);
    table::SetFileTimes(path, b);
}

// Counts saved files. Each Save or SaveText takes the next value, so file times follow save order.
// Hours repeat every 10 files and days every 28.
int g_stamp = 0;
void Save(TblFile& t, const fs::path& path) {
    // The drive folders may not exist yet, so they are created before the table is written. The
    // stamp comes after the write so that it lands on the finished file.
    fs::create_directories(path.parent_path());
    t.SaveTable(path.string());
    Stamp(path.string(), ++g_stamp);
}

void SaveText(const std::string& text, const fs::path& path) {
    fs::create_directories(path.parent_path());
    // Binary mode writes "\r\n" and "\n" exactly as given, with no newline translation.
    std::ofstream(path, std::ios::binary) << text;
    Stamp(path.string(), ++g_stamp);
}

// ---- Satellite -------------------------------------------------------------------------------

// Transponder humps: each carrier a raised plateau of its symbol-rate width over the noise floor.
double SatLevel(double mhz) {
    // The noise floor sits near -72. Within 13 of a carrier, a plateau near -38 tilts down 4 dB
    // over 1200 and falls 8 dB per unit beyond 11. std::max keeps the higher of floor and plateau.
    // For example, at 12 from the carrier at 980: -38 - 4·30/1200 - 8 = -46.1 before noise.
    double level = -72 + Noise(1.2);
    // Carriers sit at 980, 1018.36, … up to 2130.8: 31 in all, because the next one would pass
    // 2150.
    for (double c = 980; c < 2150; c += 38.36) {
        double d = std::fabs(mhz - c);
        if (d < 13)
            level = std::max(level, -38.0 - 4 * (c - 950) / 1200 + Noise(0.8) - (d > 11 ? (d - 11) * 8 : 0));
    }
    return level;
}

void SatSpectrum(const fs::path& path) {
    auto t = MakeTable({{"StartFreq", "950000"},
                        {"StopFreq", "2150000"},
                        {"Type", "0"},
                        {"MinPwr", "-800"},
                        {"MaxPwr", "-200"},
                        {"Units", "dBm"},
                        {"Offset", "0"},
                        {"CursorX", "-385"},
                        {"CursorY", "1220000"},
                        {"Satellite", "Astra 1KR"},
                        {"Orbit", "192"},
                        {"Polar", "H"}},
                       {{"LEVEL", table::kLevel, 2, 1, {}}, {"REF", table::kLevel, 2, 1, {}}});
    // Rows are 1200/481 apart, so the last row sits near 2147.5 and 2150 itself is never reached.
    const int rows = 481;
    for (int i = 0; i < rows; ++i) {
        double f = 950 + 1200.0 * i / rows;
        // SatLevel is called twice, so REF is an independent draw minus 1.5, not LEVEL minus 1.5
        // exactly. The cells of a braced list are evaluated left to right, which keeps the draws
        // in a fixed order.
        Row(*t, {Fmt("%.1f", SatLevel(f)), Fmt("%.1f", SatLevel(f) - 1.5)});
    }
    Save(*t, path);
}

// The position of each label is the index MakeTable gives it. kGrade is also indexed directly
// below: 0 Fail, 1 Good, 2 Low.
const std::vector<const char*> kLock = {"Unlock", "LOCK"};
const std::vector<const char*> kPolar = {"X", "H", "V", "L", "R", "B", "C"};
const std::vector<const char*> kId = {".", "ID"};
const std::vector<const char*> kSig = {"DSS",   "DVB-S", "DC2",    "Turbo", "DVB-S2",
                                       "T-ACM", "DTVS2", "DTVS2B", "Other", "S2-ACM"};
const std::vector<const char*> kGrade = {"Fail", "Good", "Low", "."};

// Proof-of-performance and limit scans as typed tables: one row per transponder.
void SatScan(const fs::path& path, bool limits, bool failing, int count) {
    auto t = MakeTable({{"Version", "9"},
                        {"Orbit", "192"},
                        {"Model", "KestrelS2"},
                        {"Technician", "J. Avery"},
                        {"Location", "Roof, block C"},
                        {"Satellite1", "19.2,Astra 1KR"},
                        {"LevelLimit", limits ? "-50.0" : "none"}},
                       {{"Orbit", table::kInt16, 2, 1, {}},     {"Tran", table::kString, 8, 0, {}},
                        {"Freq", table::kUint32, 4, 3, {}},     {"Level", table::kLevel, 2, 1, {}},
                        {"C/N", table::kInt16, 2, 1, {}},       {"IRD", table::kInt16, 2, 0, {}},
                        {"Eb/No", table::kInt16, 2, 1, {}},     {"Es/No", table::kInt16, 2, 1, {}},
                        {"Lock", table::kEnum, 1, 0, kLock},    {"Polar", table::kEnum, 1, 0, kPolar},
                        {"ID", table::kEnum, 1, 0, kId},        {"SigType", table::kEnum, 1, 0, kSig},
                        {"DnLink", table::kInt32, 4, 3, {}},    {"FreqErr", table::kInt16, 2, 3, {}},
                        {"CodRate", table::kString, 10, 0, {}}, {"Baud", table::kUint16, 2, 0, {}},
                        {"LnbV", table::kInt16, 2, 1, {}},      {"LnbI", table::kInt16, 2, 0, {}},
                        {"Grade", table::kEnum, 1, 0, kGrade},  {"MinLim", table::kInt16, 2, 1, {}},
                        {"AvgLim", table::kInt16, 2, 1, {}}});
    const char* rates[] = {"3/4", "5/6", "2/3", "9/10", "8/9"};
    for (int i = 0; i < count; ++i) {
        int tr = 1 + i;
        // The downlink steps by 38.36 from 10714. Freq subtracts 10600 above 11700 and 9750
        // otherwise. For example, i = 0 gives 964.000 and i = 26 (11711.36) gives 1111.360.
        double dn = 10714 + 38.36 * i;
        double level = -42 + Noise(4);
        // Every ninth row, starting at i = 4, is unlocked. With 14 rows that is i = 4 and i = 13.
        bool locked = i % 9 != 4;
        // An unlocked row is always Fail. With failing set, row i = 3 is forced to Fail. Otherwise
        // a level under -45 is Low and anything else Good.
        int grade = !locked ? 0 : (failing && i == 3 ? 0 : (level < -45 ? 2 : 1));
        // Noise in an unlocked row's branch is not evaluated, so unlocked rows draw fewer random
        // numbers and shift the values of all later rows.
        Row(*t, {"19.2",
                 "Tr " + std::to_string(tr),
                 Fmt("%.3f", dn - (dn > 11700 ? 10600 : 9750)),
                 Fmt("%.1f", level),
                 Fmt("%.1f", locked ? 11 + Noise(2.5) : 0),
                 locked ? "0" : "1",
                 Fmt("%.1f", locked ? 9 + Noise(2) : 0),
                 Fmt("%.1f", locked ? 11.5 + Noise(2) : 0),
                 locked ? "LOCK" : "Unlock",
                 i % 2 ? "V" : "H",
                 locked ? "ID" : ".",
                 i % 3 ? "DVB-S2" : "DVB-S",
                 Fmt("%.3f", dn),
                 Fmt("%.3f", Noise(0.4)),
                 rates[i % 5],
                 "27500",
                 i % 2 ? "13.1" : "18.2",
                 "145",
                 kGrade[grade],
                 "8.0",
                 "10.0"});
    }
    Save(*t, path);
}

// Report samples. A proof-of-performance scan over three satellites and two bands with absent
// transponder numbers, and a limit scan of two satellites whose transponders pass, come close to
// and fail their signal-quality limits, each in its own graph slot.
std::vector<Col> ReportColumns(bool limits) {
    // The same columns as SatScan plus Band. For limit tables a Column cell follows, and ReportRow
    // adds it only when column >= 0. A limit table must therefore pass a slot and a
    // proof-of-performance table -1, or the row's cell count no longer matches.
    std::vector<Col> cols = {{"Orbit", table::kInt16, 2, 1, {}},     {"Tran", table::kString, 8, 0, {}},
                             {"Freq", table::kUint32, 4, 3, {}},     {"Level", table::kLevel, 2, 1, {}},
                             {"C/N", table::kInt16, 2, 1, {}},       {"IRD", table::kInt16, 2, 0, {}},
                             {"Eb/No", table::kInt16, 2, 1, {}},     {"Es/No", table::kInt16, 2, 1, {}},
                             {"Lock", table::kEnum, 1, 0, kLock},    {"Polar", table::kEnum, 1, 0, kPolar},
                             {"ID", table::kEnum, 1, 0, kId},        {"SigType", table::kEnum, 1, 0, kSig},
                             {"DnLink", table::kInt32, 4, 3, {}},    {"FreqErr", table::kInt16, 2, 3, {}},
                             {"CodRate", table::kString, 10, 0, {}}, {"Baud", table::kUint16, 2, 0, {}},
                             {"LnbV", table::kInt16, 2, 1, {}},      {"LnbI", table::kInt16, 2, 0, {}},
                             {"Grade", table::kEnum, 1, 0, kGrade},  {"MinLim", table::kInt16, 2, 1, {}},
                             {"AvgLim", table::kInt16, 2, 1, {}},    {"Band", table::kUint8, 1, 0, {}}};
    if (limits) cols.push_back({"Column", table::kInt16, 2, 0, {}});
    return cols;
}

void ReportRow(TblFile& t, double orbit, int tr, int band, double quality, bool locked, int grade,
               int column) {
    const char* rates[] = {"3/4", "5/6", "2/3", "9/10", "8/9"};
    // Band 0 starts at 11727 and band 1 at 10744, with 38.36 per transponder and 3 per orbit
    // degree, so satellites differ. For example, orbit 19.2, tr 2, band 0 gives 11822.96 and Freq
    // 1222.960.
    double dn = (band == 0 ? 11727 : 10744) + 38.36 * (tr - 1) + 3 * orbit;
    // The IRD cell carries the passed quality rounded to a whole number. MinLim and AvgLim are
    // fixed at 55 and 65, the thresholds ReportLimit grades against.
    std::vector<std::string> cells = {Fmt("%.1f", orbit),
                                      "Tr " + std::to_string(tr),
                                      Fmt("%.3f", dn - (band == 0 ? 10600 : 9750)),
                                      Fmt("%.1f", -44 + Noise(5)),
                                      Fmt("%.1f", locked ? 11 + Noise(2.5) : 0),
                                      Fmt("%.0f", locked ? quality : 0),
                                      Fmt("%.1f", locked ? 9 + Noise(2) : 0),
                                      Fmt("%.1f", locked ? 11.5 + Noise(2) : 0),
                                      locked ? "LOCK" : "Unlock",
                                      tr % 2 ? "V" : "H",
                                      locked ? "ID" : ".",
                                      tr % 3 ? "DVB-S2" : "DVB-S",
                                      Fmt("%.3f", dn),
                                      Fmt("%.3f", Noise(0.4)),
                                      rates[tr % 5],
                                      "27500",
                                      tr % 2 ? "13.1" : "18.2",
                                      "145",
                                      kGrade[grade],
                                      "55.0",
                                      "65.0",
                                      std::to_string(band)};
    if (column >= 0) cells.push_back(std::to_string(column));
    Row(t, cells);
}

void ReportPop(const fs::path& path) {
    auto t = MakeTable({{"Version", "9"},
                        {"Model", "VM-9"},
                        {"Date", "03/14/2024"},
                        {"Time", "10:42:07"},
                        {"Technician", "J. Avery"},
                        {"Location", "Roof, block C"},
                        {"LNB Model", "Quad 0.1dB"},
                        {"nBands", "2"},
                        {"nLnbs", "3"},
                        {"Satellite1", "19.2,Astra 1KR"},
                        {"Satellite2", "13.0,HotBird 13E"},
                        {"Satellite3", "28.2,Astra 2E"}},
                       ReportColumns(false));
    // The loop runs band, then orbit, then transponder: 12 transponders in band 0 and 8 in band 1.
    for (int band = 0; band < 2; ++band)
        for (double orbit : {13.0, 19.2, 28.2})
            for (int tr = 1; tr <= (band == 0 ? 12 : 8); ++tr) {
                // Skips give the absent transponders. Transponder 5 is skipped on every satellite
                // in band 0, transponder 10 only at 28.2 in band 0, and transponder 3 in band 1.
                // The result is 11 + 11 + 10 + 7·3 = 53 rows.
                if ((band == 0 && (tr == 5 || (orbit > 20 && tr == 10))) || (band == 1 && tr == 3)) continue;
                // Only orbit 13.0, transponder 7 is unlocked, in both bands.
                bool locked = !(orbit < 14 && tr == 7);
                double q = 70 + Noise(15);
                // Quality falls in 55..85. Locked rows under 60 grade Low, the rest Good, and
                // unlocked rows Fail. Passing -1 leaves out the Column cell.
                ReportRow(*t, orbit, tr, band, q, locked, locked ? (q < 60 ? 2 : 1) : 0, -1);
            }
    Save(*t, path);
}

void ReportLimit(const fs::path& path) {
    auto t = MakeTable({{"Version", "9"},
                        {"Model", "VM-9"},
                        {"Date", "03/14/2024"},
                        {"Time", "11:05:51"},
                        {"Technician", "J. Avery"},
                        {"Location", "Mast 4 north"},
                        {"LevelLimit", "-50.0"},
                        {"Level", "dBm"},
                        {"FreqLimit", "500"},
                        {"Result", "FAIL"},
                        {"nBands", "1"},
                        {"nLnbs", "2"},
                        {"Satellite1", "19.2,Astra 1KR"},
                        {"Satellite2", "13.0,HotBird 13E"}},
                       ReportColumns(true));
    // Signal quality against the limits 55 (required) and 65 (average).
    const double quality[2][8] = {{82, 77, 71, 68, 74, 79, 62, 85}, {72, 58, 66, 49, 81, 69, 63, 76}};
    // 16 rows: sat 0 is written at orbit 13.0, sat 1 at 19.2.
    for (int sat = 0; sat < 2; ++sat)
        for (int tr = 1; tr <= 8; ++tr) {
            double q = quality[sat][tr - 1];
            // Under 55 fails, 55 up to under 65 is Low, the rest Good. For example, sat 1 tr 4
            // (49) fails, sat 1 tr 2 (58) is Low and sat 0 tr 1 (82) is Good. The slot sat·8 + tr
            // − 1 runs 0..15, one per row.
            ReportRow(*t, sat == 0 ? 13.0 : 19.2, tr, 0, q, true,
                      q < 55   ? 0
                      : q < 65 ? 2
                               : 1,
                      sat * 8 + tr - 1);
        }
    Save(*t, path);
}

// The older record stream: one record per line, bytes as hexadecimal.
struct Rec {
    // Byte 0 holds the record type. The other bytes are set by offset and start at zero.
    std::vector<std::uint8_t> b;
    // A size under 1 still gives one byte for the type. For example, Rec(22, 52) starts as 52 zero
    // bytes.
    explicit Rec(int type, int size = 0) : b(static_cast<std::size_t>(std::max(size, 1)), 0) {
        b[0] = static_cast<std::uint8_t>(type);
    }
    // Writing past the end grows the buffer with zeros, so fields may be set in any order.
    Rec& U8(int at, int v) {
        Fit(at + 1);
        b[at] = static_cast<std::uint8_t>(v);
        return *this;
    }
    Rec& U16(int at, int v) {
        // Low byte first. For example, U16(4, 2024), which is 0x07E8, stores E8 at 4 and 07 at 5.
        U8(at, v & 0xFF);
        return U8(at + 1, (v >> 8) & 0xFF);
    }
    Rec& U32(int at, std::int64_t v) {
        // Also low half first, so the four bytes run from least to most significant.
        U16(at, static_cast<int>(v & 0xFFFF));
        return U16(at + 2, static_cast<int>((v >> 16) & 0xFFFF));
    }
    Rec& Text(int at, const std::string& s) {
        // One byte beyond the text is reserved. When the buffer grows, that byte is zero after the
        // copy. Bytes already present past the text are not cleared.
        Fit(at + static_cast<int>(s.size()) + 1);
        std::memcpy(b.data() + at, s.data(), s.size());
        return *this;
    }
    void Fit(int n) {
        // Only grows. A smaller n leaves the record as it is.
        if (static_cast<int>(b.size()) < n) b.resize(static_cast<std::size_t>(n), 0);
    }
    std::string Hex() const {
        std::string s;
        char x[4];
        for (auto v : b) {
            // Two upper-case hex digits per byte with no separators. x holds the two digits and
            // the terminator.
            std::snprintf(x, sizeof x, "%02X", v);
            s += x;
        }
        return s;
    }
};

void SaveRecords(const std::vector<Rec>& recs, const fs::path& path) {
    std::string text;
    // One line per record, each ending in "\n", in vector order.
    for (const auto& r : recs) text += r.Hex() + "\n";
    SaveText(text, path);
}

// An older proof-of-performance or limit scan (saved by the viewer as .pop, .lmp or .lmf).
void OldScan(const fs::path& path, bool limit, bool failing) {
    std::vector<Rec> recs;
    // The leading type-0 record of 8 bytes, with fixed values at byte 2, bytes 4–5 (16-bit), byte
    // 6 and byte 7.
    recs.push_back(Rec(0, 8).U8(2, 9).U16(4, 2024).U8(6, 3).U8(7, 14));
    recs.push_back(Rec(2).Text(2, "J. Avery"));
    recs.push_back(Rec(3).Text(2, "Mast 4, north side"));
    recs.push_back(Rec(7).Text(2, "Quad LNB 0.1dB"));
    // Only limit scans get the type-11 record, placed before any transponder record.
    if (limit) recs.push_back(Rec(11).Text(2, "-500"));
    // Two groups of eight type-22 records, each group followed by a type-16 record with the
    // satellite name: 18 records after the header ones.
    for (int sat = 0; sat < 2; ++sat) {
        int orbit = sat == 0 ? 192 : 130;
        for (int i = 0; i < 8; ++i) {
            int tr = 1 + i;
            double level = -40 + Noise(5);
            // With failing set, sat 1 row i = 2 gets -1, which grade & 0xFF stores as byte 0xFF.
            // Otherwise rows are Low under -44 and Good above.
            int grade = failing && sat == 1 && i == 2 ? -1 : (level < -44 ? 2 : 1);
            // The largest value is (10729 + 273 + 200)·1000 = 11202000. Every row therefore takes
            // the 9750000 branch below. For example, sat 1, i = 7 gives f = 1452000, stored at
            // offset 10 as 1452.
            std::int64_t dn = static_cast<std::int64_t>((10729 + 39.0 * i + 200 * sat) * 1000);
            std::int64_t f = dn - (dn > 11700000 ? 10600000 : 9750000);
            // 52 bytes. The last field, U32 at 48, fills bytes 48–51 exactly, so the record never
            // grows.
            Rec r(22, 52);
            r.U8(1, 1)
                .Text(2, "Tr" + std::to_string(tr))
                .U16(10, static_cast<int>(f / 1000))
                .U16(12, static_cast<int>(std::lround(level * 10)))
                .U16(14, static_cast<int>(110 + Noise(20)))
                .U16(16, 0)
                .U16(18, static_cast<int>(90 + Noise(15)))
                .U16(20, static_cast<int>(115 + Noise(15)))
                .U8(22, 1)
                .U8(23, i % 2 ? 2 : 1)
                .U16(24, orbit)
                .U16(26, static_cast<int>(dn / 1000))
                .U16(28, static_cast<int>(Noise(300)))
                .U8(30, 4)
                .U8(31, i % 3)
                .U16(32, 27500)
                .U16(34, i % 2 ? 131 : 182)
                .U16(36, 145)
                .U16(38, 80)
                .U8(40, grade & 0xFF)
                .U16(42, 100)
                .U32(44, f)
                .U32(48, dn);
            recs.push_back(r);
        }
        recs.push_back(Rec(16).Text(2, sat == 0 ? "Astra 1KR" : "Hot Bird 13E"));
    }
    SaveRecords(recs, path);
}

// A spectrum of the older layout: the meter sends it as pairs, column descriptions and binary rows.
void OldSpectrum(const fs::path& path) {
    std::vector<Rec> recs;
    // Each header pair becomes a type-17 record with the name and a type-18 record with the value,
    // both with text from offset 1.
    auto pair = [&](const char* n, const std::string& v) {
        recs.push_back(Rec(17).Text(1, n));
        recs.push_back(Rec(18).Text(1, v));
    };
    pair("StartFreq", "950");
    pair("StopFreq", "2150");
    pair("Units", "dBm");
    pair("Offset", "0");
    // A single column description record, written after the pairs and before the rows.
    recs.push_back(Rec(20).U8(1, 2).U8(2, 2).U8(3, 1).Text(4, "LEVEL"));
    // 241 rows 5 apart, from 950 to 950 + 5·240 = 2150 inclusive. Each type-21 row has four bytes,
    // with the level times ten, rounded, at bytes 2–3.
    for (int i = 0; i < 241; ++i) {
        double f = 950 + 5.0 * i;
        recs.push_back(Rec(21, 4).U16(2, static_cast<int>(std::lround(SatLevel(f) * 10))));
    }
    SaveRecords(recs, path);
}

void RemoteScan(const fs::path& path) {
    std::string s =
        "{\n  \"Version\": 9,\n  \"Model\": \"KestrelS2\",\n  \"Technician\": \"J. Avery\",\n"
        "  \"Location\": \"Remote site 12\",\n  \"Satellites\": [ { \"Name\": \"Astra 1KR\", \"Orbit\": 19.2 "
        "} ],\n"
        "  \"SatTable\": [\n";
    // Twelve entries. Freq runs from 979 and DnLink from 10729 in steps of 38.36, so they always
    // differ by 9750. Polar alternates 1 and 2.
    for (int i = 0; i < 12; ++i) {
        char b[400];
        std::snprintf(
            b, sizeof b,
            "    { \"Orbit\": 19.2, \"Tran\": \"%d\", \"Level\": %.1f, \"Freq\": %.3f, \"CN\": %.1f, "
            "\"IRD\": 0,"
            " \"EbNo\": %.1f, \"EsNo\": %.1f, \"Lock\": 1, \"Polar\": %d, \"ID\": 1, \"SigType\": 4,"
            " \"DnLink\": %.3f, \"FreqErr\": 0.12, \"CodeRate\": \"3/4\", \"Baud\": 27500, \"LnbV\": 18.2,"
            " \"LnbI\": 145, \"LNB\": 1, \"Grade\": 1, \"MinLim\": 8.0, \"AvgLim\": 10.0, \"Band\": 0 }%s\n",
            i + 1, -41 + Noise(3), 979.0 + 38.36 * i, 11 + Noise(2), 9 + Noise(2), 11 + Noise(2), i % 2 + 1,
            10729.0 + 38.36 * i, i == 11 ? "" : ",");
        s += b;
    }
    s += "  ]\n}\n";
    SaveText(s, path);
}

void TransponderList(const fs::path& path, bool limits) {
    auto t = MakeTable({{"Orbit", "192"}, {"Satellite", "Astra 1KR"}}, {{"Tran", table::kString, 8, 0, {}},
                                                                        {"DnLink", table::kInt32, 4, 3, {}},
                                                                        {"Polar", table::kEnum, 1, 0, kPolar},
                                                                        {"Baud", table::kUint16, 2, 0, {}},
                                                                        {"MinLim", table::kInt16, 2, 1, {}}});
    // 16 rows with no random draws. The limits flag only changes MinLim, from 8.0 to 9.5.
    for (int i = 0; i < 16; ++i)
        Row(*t, {"Tr " + std::to_string(i + 1), Fmt("%.3f", 10714 + 38.36 * i), i % 2 ? "V" : "H", "27500",
                 limits ? "9.5" : "8.0"});
    Save(*t, path);
}

// ---- Cable and terrestrial -------------------------------------------------------------------

struct Channel {
    // Channel number. Digital is set for numbers above 40, regardless of frequency.
    int number;
    double mhz;
    bool digital;
};
std::vector<Channel> Lineup() {
    std::vector<Channel> ch;
    for (int n = 2; n <= 135; ++n) {
        // For example, n = 2 gives 57, n = 5 gives 79, n = 7 gives 177 and n = 13 gives 213.
        double f = n <= 4    ? 57 + 6 * (n - 2)
                   : n <= 6  ? 79 + 6 * (n - 5)
                   : n <= 13 ? 177 + 6 * (n - 7)
                             : 123 + 6 * (n - 14);
        // Channels 14–22 get 123–171, below channels 7–13, so the list is ordered by number, not
        // by frequency.
        if (n >= 14 && n <= 22) f = 123 + 6 * (n - 14);
        if (n >= 23) f = 219 + 6 * (n - 23);
        // Stops at the first value over 857. n = 129 gives 855 and n = 130 would give 861, so
        // channels run 2..129, 128 in all.
        if (f > 857) break;
        ch.push_back({n, f, n > 40});
    }
    return ch;
}

// Level with the usual up-tilt of a cable plant: higher channels a few dB hotter.
double CableLevel(double mhz, bool digital) {
    // The base is 8 for analog and 2 for digital, plus a tilt rising linearly 6 dB from 54 to 860,
    // plus noise within ±1. For example, digital at 450 gives about 4.95.
    return (digital ? 2.0 : 8.0) + 6.0 * (mhz - 54) / 806 + Noise(1.0);
}

void CableSpectrum(const fs::path& path) {
    auto t = MakeTable({{"Start Freq", "5400"},
                        {"Stop Freq", "86000"},
                        {"Screen Mode", "1"},
                        {"Units", "dBmV"},
                        {"Floor", "-200"},
                        {"Ceiling", "300"},
                        {"Offset", "0"},
                        {"Reference Flag", "1"},
                        {"Peak Hold Flag", "1"},
                        {"Vertical Mark", "1"},
                        {"Marker 1 Freq", "6100"},
                        {"Marker 2 Freq", "55500"}},
                       {{"Level", table::kLevel, 2, 1, {}},
                        {"Ref Lvl", table::kLevel, 2, 1, {}},
                        {"PeakLvl", table::kLevel, 2, 1, {}}});
    auto ch = Lineup();
    // 807 rows 1 apart, from 54 to 860.
    for (int i = 0; i < 807; ++i) {
        double f = 54 + i;
        double v = -15 + Noise(1.5);
        // A row within ±3 of a channel takes that channel's shape, and a later channel in the list
        // overrides an earlier one. Digital channels are flat at level − 3. Analog rows below
        // centre − 1.5 sit at full level and the rest near -5. Every matching channel draws noise.
        for (const auto& c : ch)
            if (f >= c.mhz - 3 && f < c.mhz + 3)
                v = c.digital ? CableLevel(f, true) - 3
                              : (f < c.mhz - 1.5 ? CableLevel(f, false) : -5 + Noise(2));
        // Ref Lvl adds fresh noise within ±0.5, and PeakLvl is the level plus 1.2.
        Row(*t, {Fmt("%.1f", v), Fmt("%.1f", v + Noise(0.5)), Fmt("%.1f", v + 1.2)});
    }
    Save(*t, path);
}

// A channel scan with limits: pass/fail per channel ("P/F"), or without limits.
void ChannelScan(const fs::path& path, int mode /*0 fail, 1 pass, 2 no limits, 3 favorites*/) {
    auto t = MakeTable({{"Units", "dBmV"},
                        {"Tilt", "6.0"},
                        {"StartFreq", "54"},
                        {"StopFreq", "860"},
                        {"Limit", mode == 2 ? "none" : "0.0"}},
                       {{"Chan", table::kUint16, 2, 0, {}},
                        {"Freq", table::kUint32, 4, 2, {}},
                        {"Level", table::kLevel, 2, 1, {}},
                        {"Ch Type", table::kEnum, 1, 0, {"Analog", "Digital", "Off"}},
                        {"P/F", table::kEnum, 1, 0, {"FAIL", "PASS", "n/a"}},
                        {"FavTilt", table::kUint8, 1, 0, {}}});
    int k = 0;
    int tilts = 0;
    for (const auto& c : Lineup()) {
        // Mode 3 keeps only channels whose number is a multiple of 7.
        if (mode == 3 && c.number % 7 != 0) continue;
        double lvl = CableLevel(c.mhz, c.digital);
        // Mode 0 drops 12 dB on channels 3, 20, 37, … (number % 17 == 3) to produce failures.
        if (mode == 0 && c.number % 17 == 3) lvl -= 12;
        // Digital fails below -6 and analog below 0. Mode 2 writes "n/a" for all rows.
        const char* pf = mode == 2 ? "n/a" : (lvl < (c.digital ? -6 : 0) ? "FAIL" : "PASS");
        // The comma expression counts a tilt and yields 2. At most two rows get it: in mode 3 the
        // first two kept rows (channels 7 and 14), otherwise rows k = 5 and k = 45 (channels 7 and
        // 47).
        int fav = (mode == 3 || k % 40 == 5) && tilts < 2 ? (++tilts, 2) : 0;
        Row(*t, {std::to_string(c.number), Fmt("%.2f", c.mhz), Fmt("%.1f", lvl),
                 c.digital ? "Digital" : "Analog", pf, std::to_string(fav)});
        ++k;
    }
    Save(*t, path);
}

// A cable test over three bands: measured and reference levels, analysis results in the header.
// The top band has a 2.4 dB hump around 750 MHz, which the verdict line reports.
void CableTest(const fs::path& path) {
    auto t =
        MakeTable({{"StartFreq", "7000"},       {"StopFreq", "42000"},        {"Band2Used", "1"},
                   {"Band2Start", "54000"},     {"Band2Stop", "550000"},      {"Band3Used", "1"},
                   {"Band3Start", "550000"},    {"Band3Stop", "1002000"},     {"MinLoss", "1.2,3.4,6.1"},
                   {"MaxLoss", "2.0,5.8,9.9"},  {"RefLoss", "1.5,4.6,7.9"},   {"NegSpike", "0.3,0.6,1.1"},
                   {"PosSpike", "0.2,0.4,0.9"}, {"MaxDip", "-0.5,-1.2,-1.6"}, {"MaxHump", "0.4,0.8,2.4"},
                   {"Length", "152,152,152"},   {"Length2", "0,0,0"},         {"Score", "PASS,PASS,FAIL"},
                   {"FSK_Pwr", "-12.5"},        {"FSK_Loss", "-21.0"},        {"DC_Pass", "PASS"},
                   {"DC_Limit", "2.0"},         {"DC_Drop", "0.8"},           {"Units", "dBm"}},
                  {{"BAND1", table::kLevel, 2, 1, {}},
                   {"REF1", table::kLevel, 2, 1, {}},
                   {"BAND2", table::kLevel, 2, 1, {}},
                   {"REF2", table::kLevel, 2, 1, {}},
                   {"BAND3", table::kLevel, 2, 1, {}},
                   {"REF3", table::kLevel, 2, 1, {}}});
    for (int i = 0; i < 200; ++i) {
        // x runs 0..0.995 across all three bands at once.
        double x = i / 200.0;
        // Reference lines slope down by 0.5, 2 and 3 dB across the row range. The measured bands
        // sit below them by losses growing from 1.2, 3.4 and 6.1 by 0.8, 2.4 and 3.6.
        double r1 = -10 - 0.5 * x, r2 = -12 - 2 * x, r3 = -15 - 3 * x;
        double mhz3 = 550 + 452 * x;
        // A Gaussian with peak 2.4 at 750 and width 18 on band 3's 550..1002 axis. 750 falls at x
        // ≈ 0.4425, between rows 88 and 89.
        double hump = 2.4 * std::exp(-(mhz3 - 750) * (mhz3 - 750) / (2 * 18.0 * 18.0));
        Row(*t, {Fmt("%.1f", r1 - 1.2 - 0.8 * x + Noise(0.2)), Fmt("%.1f", r1),
                 Fmt("%.1f", r2 - 3.4 - 2.4 * x + Noise(0.3)), Fmt("%.1f", r2),
                 Fmt("%.1f", r3 - 6.1 - 3.6 * x + hump + Noise(0.4)), Fmt("%.1f", r3)});
    }
    Save(*t, path);
}

// Received symbols scattered around the ideal points of the modulation over the meter's full
// range (I and Q from -16383 to 16383; I within -8191..8191 for 8VSB, whose Q carries nothing).
void Constellation(const fs::path& path, const char* format, int symbols) {
    auto t = MakeTable({{"Format", format}, {"Chan", "57"}, {"MER", "34.2"}},
                       {{"I", table::kInt16, 2, 0, {}}, {"Q", table::kInt16, 2, 0, {}}});
    const bool vsb = std::strcmp(format, "8VSB") == 0;
    // 16 levels per axis for QAM256. QAM64 and 8VSB both use 8.
    const int levels = std::strcmp(format, "QAM256") == 0 ? 16 : 8;
    const double span = vsb ? 16384.0 : 32768.0;
    const double step = span / levels;
    for (int i = 0; i < symbols; ++i) {
        // Rand can return exactly 1.0, so Rand()·levels can equal levels. The % wraps that case to
        // 0. b is drawn for 8VSB too, although Q there ignores it.
        int a = static_cast<int>(Rand() * levels) % levels, b = static_cast<int>(Rand() * levels) % levels;
        double iv = -span / 2 + step * (a + 0.5) + Noise(step * 0.14);
        // For 8VSB, Q is pure noise within ±15000. Otherwise Q uses the same grid as I, because
        // 32768/levels equals step.
        double qv = vsb ? Noise(15000) : -16384 + (32768.0 / levels) * (b + 0.5) + Noise(step * 0.14);
        Row(*t, {Fmt("%.0f", iv), Fmt("%.0f", qv)});
    }
    Save(*t, path);
}

// A plan of 80 channels: analog channels with one or two audio carriers below channel 41, QAM
// above it; a few favourites, tilt channels, scrambled and hidden ones.
void ChannelPlan(const fs::path& path) {
    auto t = MakeTable({{"Plan", "STD"}, {"Units", "dBmV"}}, {{"Chan", table::kUint16, 2, 0, {}},
                                                              {"Freq", table::kUint32, 4, 2, {}},
                                                              {"Type", table::kUint8, 1, 0, {}},
                                                              {"Subtype", table::kUint8, 1, 0, {}},
                                                              {"SyRate", table::kUint16, 2, 0, {}},
                                                              {"Bwidth", table::kUint8, 1, 0, {}},
                                                              {"Audio1", table::kUint16, 2, 2, {}},
                                                              {"Audio2", table::kUint16, 2, 2, {}},
                                                              {"Options", table::kUint8, 1, 0, {}}});
    int count = 0;
    for (const auto& c : Lineup()) {
        // Only the first 80 lineup entries are written, channels 2..81.
        if (count++ == 80) break;
        const int n = c.number;
        // Digital channels with a number that is a multiple of 9 get "1", other digital channels
        // "0", and analog "3".
        const char* type = c.digital ? (n % 9 == 0 ? "1" : "0") : "3";
        const char* subtype = c.digital ? (n % 3 == 0 ? "2" : "3")
                                        : (n % 4 == 0   ? "6"
                                           : n % 4 == 1 ? "5"
                                                        : "4");
        const char* rate = c.digital ? (n % 5 == 0 ? "0" : n % 3 == 0 ? "5057" : "5361") : "1";
        // The divisors are tried in the order 11, 7, 13, 17. For example, 77 gets "1" because 11
        // is checked before 7.
        const char* options = n % 11 == 0   ? "1"
                              : n % 7 == 0  ? "2"
                              : n % 13 == 0 ? "4"
                              : n % 17 == 0 ? "8"
                                            : "0";
        Row(*t, {std::to_string(n), Fmt("%.2f", c.mhz), type, subtype, rate, "6", "4.50", "4.72", options});
    }
    Save(*t, path);
}

void ProofOfPerformance(const fs::path& path) {
    auto t = MakeTable({{"Units", "dBmV"}, {"Site", "Headend 2"}, {"Technician", "M. Ruiz"}},
                       {{"Chan", table::kUint16, 2, 0, {}},
                        {"Freq", table::kUint32, 4, 2, {}},
                        {"Level", table::kLevel, 2, 1, {}},
                        {"Audio", table::kInt16, 2, 1, {}},
                        {"C/N", table::kInt16, 2, 1, {}},
                        {"Hum", table::kInt16, 2, 1, {}},
                        {"P/F", table::kEnum, 1, 0, {"FAIL", "PASS", "n/a"}}});
    for (const auto& c : Lineup()) {
        // Only channels whose number is a multiple of 6 are written, and every row is marked PASS.
        if (c.number % 6) continue;
        Row(*t,
            {std::to_string(c.number), Fmt("%.2f", c.mhz), Fmt("%.1f", CableLevel(c.mhz, c.digital)),
             Fmt("%.1f", -15 + Noise(1)), Fmt("%.1f", 46 + Noise(2)), Fmt("%.1f", 1.2 + Noise(0.3)), "PASS"});
    }
    Save(*t, path);
}

void Limits(const fs::path& path, bool satellite) {
    // Satellite limits get dBm and three rows; the others get dBmV and four rows.
    auto t = MakeTable({{"Units", satellite ? "dBm" : "dBmV"}}, {{"Name", table::kString, 12, 0, {}},
                                                                 {"Min", table::kInt16, 2, 1, {}},
                                                                 {"Max", table::kInt16, 2, 1, {}}});
    if (satellite) {
        Row(*t, {"Level", "-65.0", "-25.0"});
        Row(*t, {"C/N", "8.0", "30.0"});
        Row(*t, {"Eb/No", "6.0", "25.0"});
    } else {
        Row(*t, {"Analog", "0.0", "15.0"});
        Row(*t, {"Digital", "-6.0", "10.0"});
        Row(*t, {"Adjacent", "-3.0", "3.0"});
        Row(*t, {"Tilt", "0.0", "10.0"});
    }
    Save(*t, path);
}

void LogFile(const fs::path& path) {
    auto t = MakeTable({{"Unit", "LNM-4QB"}}, {{"Date", table::kDate, 4, 0, {}},
                                               {"Time", table::kTime, 3, 0, {}},
                                               {"Event", table::kString, 24, 0, {}},
                                               {"Code", table::kUint16, 2, 0, {}}});
    const char* ev[] = {"Power on", "Scan start", "Scan done", "Limit alarm", "Link up"};
    for (int i = 0; i < 25; ++i) {
        char d[16], tm[16];
        // Five events per day, because the day is 1 + i/5. For example, i = 7 gives day 2 at
        // 13:17:00, and its code 102 pairs with ev[2].
        std::snprintf(d, sizeof d, "03/%02d/2024", 1 + i / 5);
        std::snprintf(tm, sizeof tm, "%02d:%02d:00", 6 + i % 12, (i * 11) % 60);
        Row(*t, {d, tm, ev[i % 5], std::to_string(100 + i % 5)});
    }
    Save(*t, path);
}

void MonitorData(const fs::path& path) {
    auto t = MakeTable({{"Units", "dBmV"}, {"Interval", "15"}}, {{"Date", table::kDate, 4, 0, {}},
                                                                 {"Time", table::kTime, 3, 0, {}},
                                                                 {"Chan", table::kUint16, 2, 0, {}},
                                                                 {"Level", table::kLevel, 2, 1, {}},
                                                                 {"MER", table::kInt16, 2, 1, {}}});
    for (int i = 0; i < 96; ++i) {
        char tm[16];
        // One row per 15 minutes over a day: i = 95 gives 23:45.
        std::snprintf(tm, sizeof tm, "%02d:%02d:00", i / 4, (i % 4) * 15);
        // The level swings 1.5 dB around 4 on a sine, with noise within ±0.3.
        Row(*t, {"03/12/2024", tm, "57", Fmt("%.1f", 4 + 1.5 * std::sin(i / 15.0) + Noise(0.3)),
                 Fmt("%.1f", 36 + Noise(1))});
    }
    Save(*t, path);
}

void MonitorConfig(const fs::path& path) {
    auto t = MakeTable({{"Unit", "LNM-4QB"}, {"Interval", "15"}}, {{"Step", table::kUint8, 1, 0, {}},
                                                                   {"Chan", table::kUint16, 2, 0, {}},
                                                                   {"Action", table::kString, 16, 0, {}}});
    Row(*t, {"1", "57", "Measure level"});
    Row(*t, {"2", "57", "Measure MER"});
    Row(*t, {"3", "93", "Measure level"});
    Save(*t, path);
}

void Script(const fs::path& path) {
    // CRLF line ends are kept by SaveText's binary write.
    SaveText("; scan script\r\nSET UNITS dBmV\r\nSET TILT 6.0\r\nSCAN 54 860\r\nSAVE SCAN01\r\nBEEP\r\n",
             path);
}

void Summary(const fs::path& path) {
    // Written as a typed table with SaveTable like the other tables, whatever the file extension.
    auto t = MakeTable({{"Title", "Channel summary"}},
                       {{"Chan", table::kUint16, 2, 0, {}}, {"Name", table::kString, 12, 0, {}}});
    Row(*t, {"2", "WXYZ"});
    Row(*t, {"57", "QAM 57"});
    Save(*t, path);
}

}  // namespace

constexpr const char* kUsage =
    "usage: sample-gen OUTDIR\n"
    "Writes sample measurement files of every kind the viewer knows into OUTDIR: the simulated\n"
    "meter's drives (OUTDIR/<file set>/<drive letter>/), files to send back (OUTDIR/pc/) and two\n"
    "satellite reports (OUTDIR/reports/).\n";

int main(int argc, char** argv) {
    // The help check applies only when the option is the sole argument. Otherwise arg is empty.
    const std::string arg = argc == 2 ? argv[1] : "";
    if (arg == "--help" || arg == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // An option is never taken for a folder name.
    if (argc != 2 || arg.empty() || arg[0] == '-') {
        std::fputs(kUsage, stderr);
        // The usage exit code from sysexits.
        return 64;
    }
    fs::path out = argv[1];
    std::error_code ec;
    // The error_code overload reports a failure here instead of throwing.
    fs::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "sample-gen: cannot create %s\n", argv[1]);
        return 1;
    }
    // Four file sets, each split into drive folders A and B as the simulated meter expects.
    const fs::path sat = out / "satellite", catv = out / "catv", lnm = out / "lnm4qb", pt = out / "ln4qbpt";
    // The call order below fixes both the random values and the g_stamp file times of every
    // sample.
    SatSpectrum(sat / "A" / "SPEC1.SPC");
    SatScan(sat / "A" / "POP1.SPOP", false, false, 14);
    SatScan(sat / "A" / "LIM1.SLMP", true, false, 10);
    SatScan(sat / "A" / "LIM2.SLMF", true, true, 10);
    SatScan(sat / "A" / "CUST1.SLF", true, false, 6);
    OldScan(sat / "A" / "SCAN1.rec", false, false);
    OldScan(sat / "A" / "SCAN2.rec", true, false);
    OldScan(sat / "A" / "SCAN3.rec", true, true);
    OldSpectrum(sat / "A" / "OLD1.SPC.rec");
    RemoteScan(sat / "A" / "REMOTE1.JSON");
    TransponderList(sat / "A" / "ASTRA.TRAN", false);
    LogFile(sat / "A" / "LOGFILE1");
    TransponderList(sat / "B" / "ASTRA.SPLN", false);
    Limits(sat / "B" / "DEFAULT.SLIM", true);
    TransponderList(sat / "B" / "CUSTOM.TRAN", true);

    CableSpectrum(catv / "A" / "SPEC1.CSPC");
    ChannelScan(catv / "A" / "SCAN1.CCSF", 0);
    ChannelScan(catv / "A" / "SCAN2.CCSP", 1);
    ChannelScan(catv / "A" / "SCAN3.CCSN", 2);
    ChannelScan(catv / "A" / "FAV1.CFAV", 3);
    ProofOfPerformance(catv / "A" / "POP1.CPOP");
    CableTest(catv / "A" / "DROP1.CBL");
    Constellation(catv / "A" / "QAM64.CCON", "QAM64", 1000);
    Constellation(catv / "A" / "QAM256.CCON", "QAM256", 2000);
    Constellation(catv / "A" / "VSB.CCON", "8VSB", 1000);
    Summary(catv / "A" / "SUMMARY.TXT");
    LogFile(catv / "A" / "EVENTS.LOG");
    ChannelPlan(catv / "B" / "STD.PLN");
    Limits(catv / "B" / "FCC.CLIM", false);
    Script(catv / "B" / "SWEEP.SCRP");

    MonitorData(lnm / "A" / "MON1.CSV");
    LogFile(lnm / "A" / "MONITOR.LOG");
    CableSpectrum(lnm / "A" / "SPEC1.CSPC");
    MonitorConfig(lnm / "B" / "MONITOR.CFG");
    Script(lnm / "B" / "NIGHT.SCRP");
    ChannelPlan(lnm / "B" / "STD.PLN");
    Summary(lnm / "B" / "NOTES.TXT");

    MonitorData(pt / "A" / "MON1.CSV");
    ChannelScan(pt / "A" / "SCAN1.CCSN", 2);
    LogFile(pt / "A" / "MONITOR.LOG");
    CableSpectrum(pt / "A" / "SPEC1.CSPC");
    MonitorConfig(pt / "B" / "MONITOR.CFG");
    Script(pt / "B" / "NIGHT.SCRP");
    Limits(pt / "B" / "FCC.CLIM", false);
    ChannelPlan(pt / "B" / "STD.PLN");

    ChannelPlan(out / "pc" / "NEWPLAN.PLN");
    Limits(out / "pc" / "NEW.CLIM", false);
    Script(out / "pc" / "MORNING.SCRP");
    // Last, so the samples above keep their random values.
    ReportPop(out / "reports" / "THREESAT.SPOP");
    ReportLimit(out / "reports" / "LIMITS.SLMF");
    // The roof of POP1.SPOP measured again in June, after a storm: other levels, and transponder 4
    // now fails. A meter serving this folder gives the archive's comparison a second visit.
    const fs::path june = out / "satellite-june" / "A" / "POP1.SPOP";
    // failing forces row i = 3 to Fail. The other rows differ because the generator has moved on.
    SatScan(june, false, true, 14);
    // Overrides the time Save just stamped on this file.
    table::SetFileTimes(june.string(), "06/02/2024 09:10:00");
    // On success, the output folder is printed to stdout.
    std::printf("%s\n", out.string().c_str());
    return 0;
}
