/*
 * Writes the document as the tab-separated satellite text export and reads such an export back
 * into the transponder list. WriteExport builds the whole text in one string: a "Format" line, the
 * header pairs (plus a "Meter" line when no model pair exists), the 25 headings, one row per
 * transponder through ValueText, and the even/odd summary once ComputeSummary has filled it.
 * ReadExport parses the same layout in order: the format version, the pairs, the heading count and
 * the value rows, each handed to AddTransponder. It then sorts, groups and summarises so the
 * report can use the result at once.
 */
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/text.h"
#include "table/tbl_file.h"
#include "table/txt_table.h"
#include "viewer/satellite/sat_data.h"
#include "viewer/satellite/sat_text.h"

// The satellite text export: header pairs, the heading line, one line of 25 values per
// transponder and the even/odd summary; read back into the transponder list.
namespace satellite {

using namespace detail;

// Builds the text through WriteExport, so the string and the stream output cannot differ.
std::string CSatData::ExportText() const {
    std::ostringstream s;
    WriteExport(s);
    return s.str();
}

void CSatData::WriteExport(std::ostream& out) const {
    std::string s;
    char buf[512];
    // The line always carries the version this code writes (2.4), not the one read into
    // formatVersion_. ReadExport therefore reads the rows back without the old-layout orbit shift.
    std::snprintf(buf, sizeof buf, "Format\t%.1f\n", kFormatWritten);
    s += buf;
    bool hasModel = false;
    for (int i = 0; i < PairCount(); ++i) {
        std::string name = PairNameAt(i);
        // The export carries the whole stored value, not the shortened form the report shows.
        std::string value =
            table_ && table_->Header(i) ? std::string(table_->Header(i)->value.data()) : PairValueAt(i);
        // A "Meter" pair read from a file counts too, or every save would add one more line.
        hasModel = hasModel || name == "Model" || name == "Meter";
        s += name + "\t" + value + "\n";
    }
    // With neither a "Model" nor a "Meter" pair, the document's model is added, so the reader can
    // recover model_ through SatModelFromWord.
    if (!hasModel) s += std::string("Meter\t") + SatModelWord(model_) + "\n";
    s += "\n";
    // Each heading ends with a tab. The reader counts only non-empty cells, so the trailing tab
    // adds no column.
    for (int i = 0; i < kValueCount; ++i) s += std::string(ValueHeading(i)) + "\t";
    s += "\n";
    for (int t = 0; t < TransponderCount(); ++t) {
        // ValueText gives the forms ReadExport maps back: "." for none, "Under"/"Over", and
        // letters for lock, polarity, ID and grade.
        for (int i = 0; i < kValueCount; ++i) s += ValueText(t, i) + "\t";
        s += "\n";
    }
    // The blank line ends the rows, because ReadExport stops reading transponders at the first
    // empty line. The summary below is therefore never taken for transponders.
    s += "\n";
    if (summary_.computed) {
        s += "\n\tLeft(even)\t\t\t\tRight(odd)\n\tMin\t\tMax\t\tMin\t\tMax\t\tMeasure\n";
        for (int m = 0; m < kMeasureCount; ++m) {
            for (int side = 0; side < 2; ++side) {
                const SatExtremes& e = summary_.side[side][m];
                // A side with no reading keeps its starting extremes and transponder -1. It prints
                // as "Tr -1" with 0.0 instead of ±9.9e30.
                double mn = e.min == 9.9e30 ? 0 : e.min;
                double mx = e.max == -9.9e30 ? 0 : e.max;
                std::snprintf(buf, sizeof buf, "\tTr %d\t%5.1f\tTr %d\t%5.1f", e.minTr, mn, e.maxTr, mx);
                s += buf;
            }
            // Measures 0 to 4 are values 3 to 7 (Level to Es/No), so the heading comes from kLevel
            // + m.
            s += std::string("\t") + ValueHeading(kLevel + m) + "\n";
        }
        s += "\n";
        std::snprintf(buf, sizeof buf, "\tTransponders Found:\t%zu", summary_.locked.size());
        s += buf;
        for (size_t i = 0; i < summary_.locked.size(); ++i) {
            // Eight numbers per line: for example, 10 locked transponders give a line of 8 and a
            // line of 2.
            if (i % 8 == 0) s += "\n\t";
            s += std::to_string(summary_.locked[i]) + "\t";
        }
        s += "\n\n\n";
        std::snprintf(buf, sizeof buf, "\t Left Co-Polar:\tTr %d\tTr %d\t%.1f dB\n", summary_.coFrom[0],
                      summary_.coTo[0], summary_.coStep[0]);
        s += buf;
        std::snprintf(buf, sizeof buf, "\tRight Co-Polar:\tTr %d\tTr %d\t%.1f dB\n", summary_.coFrom[1],
                      summary_.coTo[1], summary_.coStep[1]);
        s += buf;
        std::snprintf(buf, sizeof buf, "\t   Cross Polar:\tTr %d\tTr %d\t%.1f dB\n", summary_.crossFrom,
                      summary_.crossTo, summary_.crossStep);
        s += buf;
    }
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

bool CSatData::ReadExport(std::string_view text) {
    LineReader lines(text);
    std::string_view line;
    // An empty text is refused before anything in the document changes.
    if (!lines.Next(&line)) return false;

    // First line: a word containing "Format", then the format version.
    size_t i = 0;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    size_t w = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    // Only the first word must contain "Format"; for example, "Format\t2.4" passes, and its rest
    // is parsed as the version.
    if (line.substr(w, i - w).find("Format") == std::string_view::npos) return false;
    float version = 0;
    if (!ScanNumber(line.substr(i), &version)) return false;
    formatVersion_ = version;

    // Pairs up to the first line that is not one.
    while (lines.Next(&line)) {
        // A pair is "name<tab>value" with exactly one tab. A line without a tab, such as a blank
        // line, or one whose value holds another tab, such as the heading line, ends the pairs,
        // and that line is consumed.
        size_t tab = line.find('\t');
        if (tab == std::string_view::npos) break;
        std::string_view name = line.substr(0, tab), value = line.substr(tab + 1);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (value.find('\t') != std::string_view::npos) break;
        // Pairs past 64 are dropped, yet "Orbit", "Version" and "Meter"/"Model" below still take
        // effect.
        if (static_cast<int>(pairs_.size()) < kPairMax)
            pairs_.push_back({std::string(name), std::string(value)});
        if (name == "Orbit") orbit_ = ScanFloat(value);
        if (name == "Version")
            fileVersion_ = static_cast<int>(std::strtol(std::string(value).c_str(), nullptr, 10));
        // An unknown model word leaves model_ as it was.
        if (name == "Meter" || name == "Model") SatModelFromWord(value, &model_);
    }

    // Headings: only their number counts.
    int columns = 0;
    if (lines.Next(&line)) {
        size_t start = 0;
        // Only non-empty cells count, up to 25. For example, "A\t\tB\t" gives 2 columns.
        while (start < line.size() && columns < kValueCount) {
            size_t tab = line.find('\t', start);
            if (tab == std::string_view::npos) tab = line.size();
            if (tab > start) ++columns;
            start = tab + 1;
        }
    }

    // Versions up to 2.01 have no orbit column. Cell c then fills value c + 1, and every row takes
    // its orbit from the "Orbit" pair.
    const bool oldLayout = version <= 2.01f;
    const int shift = oldLayout ? 1 : 0;
    while (lines.Next(&line) && !line.empty()) {
        double values[kValueCount] = {};
        // Measurements of columns the line does not have (older formats carry fewer, a short
        // line stops early) are none, not 0; states and names beyond them keep 0.
        for (int index = 0; index < kValueCount; ++index)
            if (IsMeasuredValue(index)) values[index] = kNone;
        std::string name;
        if (oldLayout) values[kOrbit] = orbit_;
        size_t start = 0;
        // Cells are trimmed of spaces and cut to 32 characters. After the last cell, start passes
        // the line's end and the loop stops.
        for (int c = 0; c < columns && start <= line.size(); ++c) {
            size_t tab = line.find('\t', start);
            if (tab == std::string_view::npos) tab = line.size();
            std::string_view cell = platform::TrimChars(line.substr(start, tab - start), " ").substr(0, 32);
            start = tab + 1;
            int index = c + shift;
            // In the old layout, a 25th cell would land past the last value and is ignored.
            if (index >= kValueCount) break;
            switch (index) {
                case kTran:
                    // The name keeps at most 16 characters. A name that is not purely a number,
                    // such as "12A", turns numbering off for the whole document.
                    name = std::string(cell.substr(0, kNameMax));
                    values[kTran] = FirstNumber(name);
                    if (!PureNumber(name)) numbering_ = false;
                    break;
                // Any cell starting with 'L' counts as locked.
                case kLock: values[index] = !cell.empty() && cell[0] == 'L' ? 1 : 0; break;
                case kPolar:
                    values[index] = cell == "H" ? 1 : cell == "V" ? 2 : cell == "L" ? 3 : cell == "R" ? 4 : 0;
                    break;
                case kID: values[index] = cell == "ID" ? 1 : 0; break;
                case kSigType: values[index] = SignalTypeFromText(model_, cell); break;
                case kCodRate: values[index] = CodeRateIndex(cell); break;
                case kLnbV:
                case kLnbI:
                    // "." is what the export writes for a supply it had no reading of.
                    values[index] = cell == "Under"  ? kNoValue
                                    : cell == "Over" ? kOver
                                    : cell == "."    ? kNone
                                                     : ScanFloat(cell);
                    break;
                case kGrade: {
                    char f = cell.empty() ? 0 : cell[0];
                    // Grades starting with P or G both read as 1, L as 2, U as 3, anything else as
                    // 0.
                    values[index] = (f == 'P' || f == 'G') ? 1 : f == 'L' ? 2 : f == 'U' ? 3 : 0;
                    break;
                }
                default:
                    if (!cell.empty() && cell[0] == '.') {
                        // A measurement shown "." has no reading; the 999 that stood for it
                        // printed as a frequency of 999.000 and counted in the statistics.
                        values[index] = IsMeasuredValue(index) ? kNone : 999;
                    } else if (cell == "Under") {
                        values[index] = kUnder;
                    } else if (cell == "Over") {
                        values[index] = kOver;
                    } else {
                        values[index] = ScanFloat(cell);
                    }
                    break;
            }
        }
        AddTransponder(name, values);
    }

    // Groups are built from the sorted list and the summary from those, so this order is needed.
    SortTransponders();
    BuildGroups();
    ComputeSummary(0);
    // A document just read matches its text, so closing it should not ask to save.
    modified_ = false;
    return true;
}

}  // namespace satellite
