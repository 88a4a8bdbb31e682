#include "viewer/export/csv_export.h"

#include <cstdio>
#include <initializer_list>

#include "table/file_helpers.h"
#include "table/level_units.h"
#include "table/tbl_file.h"
#include "viewer/satellite/report_view.h"
#include "viewer/satellite/sat_data.h"
#include "viewer/shell/tbl_file_view.h"
#include "viewer/views/cable_analysis.h"
#include "viewer/views/cable_test_view.h"

namespace csvexport {

namespace {

// RFC 4180 ends records with CRLF; spreadsheets on every system read it.
constexpr const char* kLineEnd = "\r\n";

// A number as the views write it: sign, digits, at most one point, digits, and an exponent
// ("6.2E-04") where the view writes one.
bool IsDecimalNumber(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            digits = true;
        else if (s[i] == '.' && !point)
            point = true;
        else
            break;
    }
    if (i < s.size() && digits && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        const size_t exponent = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == exponent) return false;
    }
    return i == s.size() && digits && point;
}

std::string Quoted(std::string_view s, char sep) {
    if (s.find_first_of(std::string{sep, '"', '\r', '\n'}) == std::string::npos) return std::string(s);
    std::string q = "\"";
    for (char ch : s) {
        if (ch == '"') q += '"';
        q += ch;
    }
    q += '"';
    return q;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The meter's details every row begins with.
struct MeterDetails {
    std::string model, serial, firmware, date, site;
};

const char* const kDetailNames[] = {"Model", "Serial Number", "Firmware Version", "File Date", "Site"};

// The first of `keys` the file holds, through `get` (which gives "" for a missing key).
template <typename Get>
std::string FirstOf(Get get, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        std::string v(Trim(get(k)));
        if (!v.empty()) return v;
    }
    return {};
}

template <typename Get>
MeterDetails DetailsFrom(Get get, const std::string& path) {
    MeterDetails d;
    d.model = FirstOf(get, {"Model", "Meter"});
    d.serial = FirstOf(get, {"Serial", "Serial#"});
    d.firmware = FirstOf(get, {"Software", "Firmware"});
    d.date = FirstOf(get, {"Date"});
    std::string time = FirstOf(get, {"Time"});
    if (!d.date.empty() && !time.empty()) d.date += " " + time;
    // Without a date of its own the file's date on disk is the date of the measurement file.
    if (d.date.empty() && !path.empty()) d.date = table::FileDateText(path);
    d.site = FirstOf(get, {"Location", "Site"});
    return d;
}

class Writer {
public:
    Writer(const CsvOptions& opt, MeterDetails details) : opt_(opt), details_(std::move(details)) {}

    void Header(std::initializer_list<std::string> names) { HeaderRow(std::vector<std::string>(names)); }
    void HeaderRow(const std::vector<std::string>& names) {
        bool first = true;
        for (const char* n : kDetailNames) Put(n, &first, false);
        for (const auto& n : names) Put(n, &first, false);
        out_ += kLineEnd;
    }
    void Row(const std::vector<std::string>& values) {
        bool first = true;
        for (const std::string* v :
             {&details_.model, &details_.serial, &details_.firmware, &details_.date, &details_.site})
            Put(*v, &first, false);
        for (const auto& v : values) Put(v, &first, true);
        out_ += kLineEnd;
    }
    std::string Take() { return std::move(out_); }

private:
    void Put(std::string_view text, bool* first, bool value) {
        if (!*first) out_ += Separator(opt_);
        *first = false;
        // A view's "." marks a value the meter did not measure.
        if (value && Trim(text) == ".") return;
        // Names and the meter's details are texts: a firmware version "2.10" stays as it is.
        out_ += value ? Field(Trim(text), opt_) : Quoted(text, Separator(opt_));
    }
    const CsvOptions& opt_;
    MeterDetails details_;
    std::string out_;
};

std::string Fixed3(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// Column name with the level units the view shows, for level columns.
std::string ColumnTitle(const table::TblFile& t, int c) {
    std::string name = t.ColumnName(c);
    if (t.ColumnType(c) == table::kLevel)
        name += std::string(" (") + table::LevelUnitsName(t.DisplayUnits()) + ")";
    return name;
}

// Start and stop of a spectrum in MHz as its view derives them; false when the file has none.
bool SpectrumRange(const table::TblFile& t, shell::ViewKind view, double* start, double* stop) {
    double a, b;
    if (view == shell::ViewKind::CaSpectrumView) {
        // Steps of 10 kHz.
        a = t.HeaderFloat("Start Freq") / 100.0;
        b = t.HeaderFloat("Stop Freq") / 100.0;
    } else {
        a = t.HeaderFloat("StartFreq");
        b = t.HeaderFloat("StopFreq");
        // Older files give kHz.
        if (a > 5000) a /= 1000.0;
        if (b > 5000) b /= 1000.0;
    }
    if (a == 0 || b == 0) return false;
    *start = a;
    *stop = b;
    return true;
}

std::string CableCsv(const table::TblFile& t, Writer& w) {
    const std::string units = table::LevelUnitsName(t.DisplayUnits());
    w.Header({"Band", "Frequency (MHz)", "Level (" + units + ")", "Reference (" + units + ")"});
    const int rows = t.RowCount();
    const int bands = views::CableBandCount(t);
    for (int b = 0; b < bands && rows > 0; ++b) {
        float start = 0, stop = 0;
        const bool ranged = views::CableBandRange(t, b, &start, &stop);
        const int level = t.FindColumn("BAND" + std::to_string(b + 1));
        const int ref = t.FindColumn("REF" + std::to_string(b + 1));
        if (level < 0 && ref < 0) continue;
        // The view steps in float; the same arithmetic gives the same frequencies.
        const float step = (stop - start) / static_cast<float>(rows);
        for (int r = 0; r < rows; ++r) {
            std::string freq =
                ranged ? Fixed3(static_cast<double>(start + step * static_cast<float>(r))) : "";
            w.Row({std::to_string(b + 1), freq, level >= 0 ? t.CellDisplay(r, level) : "",
                   ref >= 0 ? t.CellDisplay(r, ref) : ""});
        }
    }
    return w.Take();
}

// The satellite's name as the report's heading gives it: the "SatelliteN" pairs whose value
// begins with the orbit ("101.0,Name"); several are joined by " / ", none gives "".
std::string SatelliteName(const satellite::CSatData& doc, double orbit) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", orbit);
    const std::string key = buf;
    std::string names;
    for (int n = 1; n <= 98; ++n) {
        std::snprintf(buf, sizeof buf, "Satellite%d", n);
        std::string v = doc.PairValue(buf);
        if (v.empty()) break;
        if (v.compare(0, key.size(), key) != 0) continue;
        if (!names.empty()) names += " / ";
        names += v.size() > key.size() + 1 ? v.substr(key.size() + 1) : "";
    }
    return names;
}

}  // namespace

char Separator(const CsvOptions& opt) {
    return opt.decimalComma ? ';' : ',';
}

std::string Field(std::string_view text, const CsvOptions& opt) {
    std::string s(text);
    if (opt.decimalComma && IsDecimalNumber(s))
        for (char& ch : s)
            if (ch == '.') ch = ',';
    return Quoted(s, Separator(opt));
}

std::string TableCsv(const table::TblFile& t, shell::ViewKind view, const CsvOptions& opt) {
    Writer w(opt, DetailsFrom(
                      [&](const char* k) { return t.FindHeader(k) >= 0 ? t.HeaderText(k) : std::string(); },
                      t.Path()));
    if (view == shell::ViewKind::CableTestView) return CableCsv(t, w);

    double start = 0, stop = 0;
    const bool spectrum =
        (view == shell::ViewKind::SpectrumView || view == shell::ViewKind::CaSpectrumView) &&
        t.RowCount() > 0 && SpectrumRange(t, view, &start, &stop);
    std::vector<std::string> names;
    if (spectrum) names.push_back("Frequency (MHz)");
    for (int c = 0; c < t.ColumnCount(); ++c) names.push_back(ColumnTitle(t, c));
    w.HeaderRow(names);
    // The views step in float from the start frequency.
    const float fstart = static_cast<float>(start);
    const float fstep =
        (static_cast<float>(stop) - fstart) / static_cast<float>(t.RowCount() > 0 ? t.RowCount() : 1);
    std::vector<std::string> row;
    for (int r = 0; r < t.RowCount(); ++r) {
        row.clear();
        if (spectrum) row.push_back(Fixed3(static_cast<double>(fstart + static_cast<float>(r) * fstep)));
        for (int c = 0; c < t.ColumnCount(); ++c) row.push_back(t.CellDisplay(r, c));
        w.Row(row);
    }
    return w.Take();
}

std::string SatelliteCsv(const satellite::CSatData& doc, const CsvOptions& opt) {
    Writer w(opt, DetailsFrom([&](const char* k) { return doc.PairValue(k); }, doc.PathName()));
    std::vector<std::string> names{"Satellite"};
    for (int i = 0; i < satellite::kValueCount; ++i) names.emplace_back(Trim(satellite::ValueHeading(i)));
    w.HeaderRow(names);
    std::vector<std::string> row;
    for (int t = 0; t < doc.TransponderCount(); ++t) {
        row.assign(1, SatelliteName(doc, doc.ValueAt(t, satellite::kOrbit)));
        for (int i = 0; i < satellite::kValueCount; ++i) row.push_back(doc.ValueText(t, i));
        w.Row(row);
    }
    return w.Take();
}

bool DocumentCsv(shell::ViewerDocument& doc, shell::ViewKind view, const CsvOptions& opt, std::string* csv) {
    if (auto* sat = dynamic_cast<satellite::SatDocument*>(&doc)) {
        *csv = SatelliteCsv(sat->Doc(), opt);
        return true;
    }
    if (auto* tab = dynamic_cast<shell::TableDocument*>(&doc); tab && tab->Doc().Table()) {
        *csv = TableCsv(*tab->Doc().Table(), view, opt);
        return true;
    }
    return false;
}

}  // namespace csvexport
