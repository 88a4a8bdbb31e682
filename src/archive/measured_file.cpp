/*
 * Turns a meter file's name and bytes into a MeasuredFile: the extension gives the viewer's kind
 * number, which picks both the archive's kind word and the reader. Satellite reports go through
 * CSatData (export, remote-scan JSON or table text, by kind class) and give one row per
 * transponder; channel scans and cable tests are read as a TblFile and give one row per channel or
 * band; plain text gives no rows. Identity takes site, meter and date from whichever reader was
 * used, and each row gets a key that pairs it with the same transponder, channel or band of
 * another file.
 */
#include "archive/measured_file.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "table/tbl_file.h"
#include "viewer/satellite/sat_data.h"
#include "viewer/satellite/sat_kinds.h"

namespace archive {
namespace {

// Indexed by the viewer's kind number, so the order must follow that numbering; several kinds
// share a word, and KindHasMeasurements tests these words.
constexpr const char* kKindWords[satellite::kSatUnknownKind] = {
    "proof-of-performance",
    "limit-scan",
    "limit-scan",
    "proof-of-performance",
    "limit-scan",
    "limit-scan",
    "spectrum",
    "cable-test",
    "remote-limit-scan",
    "custom-limits",
    "channel-plan",
    "spectrum",
    "cable-proof-of-performance",
    "channel-scan",
    "channel-scan",
    "channel-scan",
    "favourites",
    "constellation",
    "limits",
    "monitor-script",
    "log",
    "satellite-plan",
    "satellite-limits",
    "custom-transponders",
    "script",
    "monitor-data",
    "text",
};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Only a dot after the last slash counts, so "a.b/file" yields ""; the result is lower case.
std::string ExtensionOf(const std::string& name) {
    size_t slash = name.find_last_of('/');
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return Lower(name.substr(dot + 1));
}

// Kinds 0 to 5 and the JSON kind are read through CSatData; negative kinds never get here because
// ReadMeasuredFile refuses them first.
bool IsSatelliteReport(int kind) {
    return kind <= 5 || kind == satellite::kSatJsonKind;
}

bool IsChannelScan(int kind) {
    return kind >= 13 && kind <= 15;
}

constexpr int kCableKind = 7;

// The files carry at most three decimals, but the text export is read through single precision
// floats: kept as they were written, 19.2 and not 19.200000762939453.
double Clean(double v) {
    // For example 0.1 stored as the float 0.10000000149 becomes 100.00000149 after the multiply,
    // rounds to 100 and gives back 0.1; any fourth decimal is lost.
    return std::round(v * 1000) / 1000;
}

// A measure as the report shows it: readings the file does not hold, out-of-range flags, the
// level codes, missing columns (-9999) and the 999 the meter writes for "no reading" are no
// value.
std::optional<double> Measure(const satellite::CSatData& sat, int t, int index) {
    // Any of these leaves the reading empty rather than storing the flag value, so a comparison
    // never subtracts one; the 999 rule applies only to the indices from kLevel through kEsNo.
    const satellite::Transponder* tr = sat.TransponderAt(t);
    double v = tr->value[index];
    if (satellite::IsNone(v) || tr->outOfRange[index] || v < -1000 || v == satellite::kOver ||
        v == satellite::kNoValue || (index >= satellite::kLevel && index <= satellite::kEsNo && v == 999))
        return std::nullopt;
    return Clean(v);
}

void SatelliteRows(const satellite::CSatData& sat, std::vector<Measurement>* rows) {
    for (int t = 0; t < sat.TransponderCount(); ++t) {
        const satellite::Transponder* tr = sat.TransponderAt(t);
        Measurement m;
        // Orbit is taken raw, only rounded, not through Measure, because the key below
        // dereferences it and so it must always hold a value.
        m.orbit = Clean(tr->value[satellite::kOrbit]);
        m.tran = tr->name;
        m.freq = Measure(sat, t, satellite::kFreq);
        m.polar = sat.PolarText(t);
        m.level = Measure(sat, t, satellite::kLevel);
        m.cn = Measure(sat, t, satellite::kCN);
        m.ebno = Measure(sat, t, satellite::kEbNo);
        m.esno = Measure(sat, t, satellite::kEsNo);
        // Lock is always set, to 1 for any nonzero LockState, so satellite rows never have an
        // empty lock.
        m.lock = sat.LockState(t) != 0 ? 1 : 0;
        m.grade = sat.GradeText(t);
        m.margin = Measure(sat, t, satellite::kMargin);
        const int grade = static_cast<int>(tr->value[satellite::kGrade]);
        // Grades 0 and -1 count as fail, 1 and 2 as pass; any other grade value leaves pass empty.
        if (grade == 0 || grade == -1) m.pass = 0;
        if (grade == 1 || grade == 2) m.pass = 1;
        char key[96];
        // The key is orbit, name and band, e.g. orbit 19.2, name "T1" and band 1 give "19.2|T1|1";
        // rows that differ only in band get different keys.
        std::snprintf(key, sizeof key, "%.1f|%s|%d", *m.orbit, tr->name.c_str(),
                      static_cast<int>(tr->value[satellite::kBand]));
        m.key = key;
        rows->push_back(std::move(m));
    }
}

// A level cell: "Under", "Over" and "." hold no reading.
std::optional<double> LevelCell(const table::TblFile& t, int row, int col) {
    std::string text = t.CellText(row, col);
    if (text.empty() || text == "Under" || text == "Over" || text == ".") return std::nullopt;
    return t.CellFloat(row, col);
}

void ChannelRows(const table::TblFile& t, std::vector<Measurement>* rows) {
    const int chan = t.FindColumn("Chan"), freq = t.FindColumn("Freq"), level = t.FindColumn("Level"),
              pf = t.FindColumn("P/F");
    // Without a Freq or a Level column the table yields no rows at all, rather than rows without
    // values.
    if (freq < 0 || level < 0) return;
    for (int r = 0; r < t.RowCount(); ++r) {
        Measurement m;
        if (chan >= 0) m.tran = t.CellText(r, chan);
        m.freq = t.CellFloat(r, freq);
        m.level = LevelCell(t, r, level);
        if (pf >= 0) {
            long v = t.CellInt(r, pf);
            // Pass is set only for 0 or 1, while grade keeps the raw P/F text either way.
            if (v == 0 || v == 1) m.pass = v;
            m.grade = t.CellText(r, pf);
        }
        char key[64];
        // A channel name is the key when there is one, e.g. "ch|21"; otherwise the frequency with
        // three decimals, e.g. "f|474.000".
        if (!m.tran.empty())
            std::snprintf(key, sizeof key, "ch|%s", m.tran.c_str());
        else
            std::snprintf(key, sizeof key, "f|%.3f", *m.freq);
        m.key = key;
        rows->push_back(std::move(m));
    }
}

// Field k of a comma-separated analysis value; fewer fields give the last one.
std::string Field(const std::string& text, int k) {
    // Skips k commas; when the commas run out it stays at the last field, so Field("3.1,4.2", 2)
    // is "4.2" and Field("", 0) is "".
    size_t start = 0;
    for (int i = 0; i < k; ++i) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    size_t end = text.find(',', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void CableRows(const table::TblFile& t, std::vector<Measurement>* rows) {
    // The band count comes from which BandNUsed headers are non-empty; Band3Used alone gives three
    // bands, and band 2's fields are then read too.
    int bands = 1;
    if (!t.HeaderText("Band2Used").empty()) bands = 2;
    if (!t.HeaderText("Band3Used").empty()) bands = 3;
    static const char* kStart[3] = {"StartFreq", "Band2Start", "Band3Start"};
    const std::string maxLoss = t.HeaderText("MaxLoss"), score = t.HeaderText("Score");
    for (int b = 0; b < bands; ++b) {
        Measurement m;
        m.tran = "Band " + std::to_string(b + 1);
        m.key = "band|" + std::to_string(b + 1);
        double start = t.HeaderFloat(kStart[b]);
        // Start frequencies above 5000 are divided by 1000, e.g. 950000 becomes 950, while 2150 is
        // kept as written.
        m.freq = start > 5000 ? start / 1000 : start;
        std::string loss = Field(maxLoss, b);
        if (!loss.empty()) m.level = std::strtod(loss.c_str(), nullptr);
        m.grade = Field(score, b);
        // Only the exact text "PASS" is a pass; any other non-empty score is a fail, and an empty
        // one gives no verdict.
        if (!m.grade.empty()) m.pass = m.grade == "PASS" ? 1 : 0;
        rows->push_back(std::move(m));
    }
}

// A template so the same lookups work with CSatData's PairValue and TblFile's HeaderText; an
// unreadable date leaves measured empty.
template <class Get>
void Identity(MeasuredFile* f, Get get) {
    f->site = get("Location");
    f->model = get("Model");
    if (f->model.empty()) f->model = get("Meter");
    f->serial = get("Serial");
    f->version = get("Software");
    f->measured = IsoFromFileDate(get("Date"), get("Time"));
}

}  // namespace

const char* KindWord(int fileKind) {
    return fileKind >= 0 && fileKind < satellite::kSatUnknownKind ? kKindWords[fileKind] : "";
}

bool KindHasMeasurements(const std::string& k) {
    return k == "proof-of-performance" || k == "limit-scan" || k == "remote-limit-scan" ||
           k == "channel-scan" || k == "cable-test";
}

std::string IsoFromFileDate(std::string_view date, std::string_view time) {
    // Month, day and year must all parse and lie in range, or the result is empty; a bad or
    // missing time becomes 00:00:00 instead, and seconds are optional, so "10:42" gives 10:42:00.
    int mo = 0, d = 0, y = 0, h = 0, mi = 0, s = 0;
    std::string dt(date), tt(time);
    if (std::sscanf(dt.c_str(), "%d/%d/%d", &mo, &d, &y) != 3 || mo < 1 || mo > 12 || d < 1 || d > 31 ||
        y < 1900 || y > 9999)
        return "";
    if (std::sscanf(tt.c_str(), "%d:%d:%d", &h, &mi, &s) < 2 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
        s < 0 || s > 59)
        h = mi = s = 0;
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return out;
}

ReadResult ReadMeasuredFile(const std::string& name, std::string_view bytes) {
    ReadResult r;
    const int kind = satellite::SatKindOfExtension(name);
    // Foreign is decided from the name alone, before any bytes are looked at; AddPaths relies on
    // this by calling with no bytes.
    if (kind >= satellite::kSatUnknownKind || kind < 0) {
        r.outcome = ReadOutcome::Foreign;
        r.reason = "not a file the meter makes";
        return r;
    }
    r.file.kind = KindWord(kind);
    r.file.extension = ExtensionOf(name);
    const int cls = satellite::SatKindClass(kind);
    // Marks the result Damaged, drops any rows read so far and returns a copy of r; kind and
    // extension set above stay in it.
    auto damaged = [&r](std::string why) {
        r.outcome = ReadOutcome::Damaged;
        r.reason = std::move(why);
        r.file.rows.clear();
        return r;
    };

    if (IsSatelliteReport(kind)) {
        auto sat = std::make_unique<satellite::CSatData>();
        sat->SetKind(kind);
        if (cls == satellite::kSatClassTransponders) {
            if (!sat->ReadExport(bytes)) return damaged("its first line names no \"Format\"");
        } else if (cls == satellite::kSatClassRemoteScan) {
            size_t first = bytes.find_first_not_of(" \t\r\n");
            if (first == std::string_view::npos || bytes[first] != '{')
                return damaged("it does not begin with \"{\"");
            sat->ConvertRemoteLimitScanText(bytes);
        } else {
            int status = sat->Table()->ReadTableText(bytes);
            if (status != table::kTableOk) return damaged(table::TableStatusName(status));
            if (!sat->LoadFromTable()) return damaged("it has no \"Version\" header");
        }
        Identity(&r.file, [&sat](const char* key) { return sat->PairValue(key); });
        SatelliteRows(*sat, &r.file.rows);
        return r;
    }
    // Plain-text kinds are accepted with kind and extension only: no identity and no rows.
    if (cls == satellite::kSatClassPlainText) return r;
    auto t = std::make_unique<table::TblFile>();
    int status = t->ReadTableText(bytes);
    if (status != table::kTableOk) return damaged(table::TableStatusName(status));
    Identity(&r.file, [&t](const char* key) { return t->HeaderText(key); });
    // Only channel-scan and cable kinds yield rows here; other table kinds keep their identity and
    // an empty row list.
    if (IsChannelScan(kind)) ChannelRows(*t, &r.file.rows);
    if (kind == kCableKind) CableRows(*t, &r.file.rows);
    return r;
}

}  // namespace archive
