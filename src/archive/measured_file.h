#pragma once
// What the archive learns from one file's bytes: its kind, whether it is a sound meter file at
// all, the site and meter it names, when it was measured and, for satellite reports, channel
// scans and cable tests, one row of measured values per transponder, channel or band.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

struct Measurement {
    // What pairs this row with the same transponder, channel or band of another file.
    std::string key;
    std::optional<double> orbit;
    std::string tran;  // transponder name, channel number or "Band N"
    std::optional<double> freq;
    std::string polar;
    std::optional<double> level, cn, ebno, esno, mer;
    std::optional<std::int64_t> lock;  // 1 locked, 0 not; empty where the file has no lock
    std::string grade;
    std::optional<double> margin;
    std::optional<std::int64_t> pass;  // 1 pass, 0 fail; empty where the file gives no verdict
};

struct MeasuredFile {
    std::string kind;                    // "proof-of-performance", "limit-scan", ... (KindWord)
    std::string extension;               // lower case, without the dot
    std::string site;                    // the file's "Location", empty when it has none
    std::string model, serial, version;  // as the file names its meter
    std::string measured;                // "YYYY-MM-DD HH:MM:SS" from the file's "Date"/"Time"
    std::vector<Measurement> rows;
};

enum class ReadOutcome { Ok, Foreign, Damaged };

struct ReadResult {
    ReadOutcome outcome = ReadOutcome::Ok;
    std::string reason;  // for Foreign and Damaged, in users' words
    MeasuredFile file;
};

// Reads a file's bytes as the meter file its name says it is.
ReadResult ReadMeasuredFile(const std::string& name, std::string_view bytes);

// The archive's word for each file kind of the viewer, and the kinds whose values are kept.
const char* KindWord(int fileKind);
bool KindHasMeasurements(const std::string& kindWord);

// "03/14/2024" and "10:42:07" (the files' own form, month first) as "2024-03-14 10:42:07";
// empty when the date is not one.
std::string IsoFromFileDate(std::string_view date, std::string_view time);

}  // namespace archive
