/*
 * Formats archive entries, site summaries and one entry's measured rows as tab-separated lines,
 * sending every free text through Safe and every optional number through Opt, so empty texts print
 * as "-" and missing numbers as ".".
 */
#include "archive/listing.h"

#include <cstdio>
#include <optional>

#include "platform/cli.h"

namespace archive {
namespace {

// An empty string never reaches TerminalSafe; it becomes the placeholder, so a blank site or path
// still fills its column.
std::string Safe(const std::string& s) {
    return s.empty() ? "-" : platform::TerminalSafe(s);
}

// The format is a parameter so that frequency prints with three decimals and everything else with
// one, e.g. 11.04 gives "11.040" and "11.0".
std::string Opt(const std::optional<double>& v, const char* format = "%.1f") {
    if (!v) return ".";
    char b[32];
    std::snprintf(b, sizeof b, format, *v);
    return b;
}

}  // namespace

std::string EntryLine(const Entry& e) {
    return std::to_string(e.id) + "\t" + e.measured + "\t" + Safe(e.site) + "\t" + e.kind + "\t" +
           Safe(e.model) + "\t" + Safe(e.serial) + "\t" + std::to_string(e.rows) + "\t" + Safe(e.path) + "\n";
}

std::string SiteLine(const SiteSummary& s) {
    return Safe(s.site) + "\t" + std::to_string(s.count) + "\t" + s.first + "\t" + s.last + "\n";
}

std::string EntryText(const Entry& e, const std::vector<Measurement>& rows) {
    std::string out = "ID\t" + std::to_string(e.id) + "\nPath\t" + Safe(e.path) + "\nSHA-256\t" + e.sha256 +
                      "\nKind\t" + e.kind + "\nSize\t" + std::to_string(e.size) + "\nSite\t" + Safe(e.site) +
                      "\nModel\t" + Safe(e.model) + "\nSerial\t" + Safe(e.serial) + "\nVersion\t" +
                      Safe(e.version) + "\nMeasured\t" + e.measured + "\nAdded\t" + e.added + "\nSource\t" +
                      e.source + "\n";
    // Without measured rows the text ends after the fields, with no empty table header.
    if (rows.empty()) return out;
    out += "\nOrbit\tTran\tFreq\tPolar\tLevel\tC/N\tEb/No\tEs/No\tMER\tLock\tGrade\tMargin\tPass\n";
    for (const Measurement& m : rows) {
        // Lock and pass have three states: no value prints ".", otherwise 1 and 0 become the
        // words.
        const char* lock = !m.lock ? "." : *m.lock ? "LOCK" : "Unlock";
        const char* pass = !m.pass ? "." : *m.pass ? "pass" : "fail";
        out += Opt(m.orbit) + "\t" + Safe(m.tran) + "\t" + Opt(m.freq, "%.3f") + "\t" + Safe(m.polar) + "\t" +
               Opt(m.level) + "\t" + Opt(m.cn) + "\t" + Opt(m.ebno) + "\t" + Opt(m.esno) + "\t" + Opt(m.mer) +
               "\t" + lock + "\t" + Safe(m.grade) + "\t" + Opt(m.margin) + "\t" + pass + "\n";
    }
    return out;
}

}  // namespace archive
