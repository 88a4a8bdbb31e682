/*
 * Reads and writes the sidecar of marker frequencies for a set of graphs, each known by its key
 * prefix and its GraphZoom. FormatMarkers asks each zoom for its marker frequencies and writes one
 * line per placed marker. ParseMarkers splits text into lines, matches each key's prefix to a
 * graph and hands the value to that zoom's RestoreMarker. LoadMarkerSidecar reads the whole file
 * into memory first and folds the parse problems into one note. SaveMarkerSidecar writes the
 * formatted text, or removes the file when there is nothing to write.
 */
#include "viewer/views/marker_sidecar.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"

namespace views {

namespace {

// A sidecar holds at most a dozen short lines; anything far bigger is not one of ours.
constexpr std::streamoff kMaxSidecarBytes = 64 * 1024;

// Strips spaces and tabs at both ends, and a carriage return at the end only, so lines saved with
// CRLF endings parse like LF ones.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A value as a note may show it: short, and without control bytes.
std::string Shown(std::string_view value) {
    // At most 40 bytes reach a note, and each control byte and DEL becomes '?', so a damaged or
    // binary file cannot break the note over several lines.
    std::string s(value.substr(0, 40));
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return s;
}

// The value counts only when strtod consumed all of it, set no range error and gave a finite
// number: "12.5x", "1e999" and "nan" all fail. On failure *out is left untouched.
bool ParseNumber(std::string_view text, double* out) {
    // strtod needs a NUL-terminated string, which a string_view does not promise, hence the copy.
    const std::string s(text);
    if (s.empty()) return false;
    char* end = nullptr;
    // strtod only sets errno on error, so a value left over from an earlier call would otherwise
    // read as ERANGE.
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

}  // namespace

std::string MarkerSidecarPath(const std::string& file) {
    // A file "scan.tbl" gets "scan.tbl.markers" beside it, in the same folder.
    return file + ".markers";
}

std::string FormatMarkers(const std::vector<MarkerGraph>& graphs) {
    std::string out;
    char buf[64];
    for (const MarkerGraph& g : graphs) {
        if (!g.zoom) continue;
        const auto xs = g.zoom->MarkerFrequencies();
        // There is one slot per marker number, and an empty slot is a marker not placed. The key
        // therefore uses n + 1 and gaps stay gaps: markers 1 and 3 give "marker1" and "marker3"
        // lines only.
        for (size_t n = 0; n < xs.size(); ++n) {
            if (!xs[n]) continue;
            // The 64-byte buffer holds the key and a six-decimal frequency; snprintf truncates
            // rather than overruns for an absurdly large value.
            std::snprintf(buf, sizeof buf, "marker%zu=%.6f\n", n + 1, *xs[n]);
            out += g.prefix + buf;
        }
    }
    return out;
}

std::vector<std::string> ParseMarkers(std::string_view text, const std::vector<MarkerGraph>& graphs) {
    std::vector<std::string> problems;
    // An editor may have saved it with a byte order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int lineNo = 0;
    while (!text.empty()) {
        // For a last line without '\n', find gives npos: substr then takes the rest and text
        // becomes empty, which ends the loop.
        const size_t eol = text.find('\n');
        std::string_view line = Trim(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        // Blank and comment lines are counted too, so the numbers in problems match the lines an
        // editor shows.
        ++lineNo;
        if (line.empty() || line.front() == '#') continue;
        auto problem = [&](const std::string& what) {
            problems.push_back("line " + std::to_string(lineNo) + ": " + what);
        };
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            problem("no \"=\"");
            continue;
        }
        const std::string_view key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        // rfind takes the last "marker" in the key, and everything before it is the prefix:
        // "band2.marker1" splits into prefix "band2." and number "1".
        const size_t m = key.rfind("marker");
        if (m == std::string_view::npos) continue;  // not a marker: a later program's own key
        const std::string_view prefix = key.substr(0, m), number = key.substr(m + 6);
        GraphZoom* zoom = nullptr;
        // Every graph is checked, so when two share a prefix the later one in the list receives
        // the marker.
        for (const MarkerGraph& g : graphs)
            if (g.prefix == prefix) zoom = g.zoom;
        if (!zoom) continue;  // a graph this view does not have
        // The number must be exactly one digit from 1 to kMaxMarkers. "marker0", "marker5" and
        // "marker12" are reported, not passed over.
        if (number.size() != 1 || number[0] < '1' || number[0] > '0' + kMaxMarkers) {
            problem("there is no marker \"" + Shown(number) + "\"");
            continue;
        }
        double x = 0;
        if (!ParseNumber(value, &x)) {
            problem("\"" + Shown(value) + "\" is no frequency");
            continue;
        }
        // number[0] - '0' turns the checked digit into 1..4.
        zoom->RestoreMarker(number[0] - '0', x);
    }
    return problems;
}

std::string LoadMarkerSidecar(const std::string& file, const std::vector<MarkerGraph>& graphs) {
    const std::string path = MarkerSidecarPath(file);
    // Binary mode keeps the bytes as stored, so CRLF lines reach ParseMarkers with their '\r' for
    // Trim to drop.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // An absent sidecar is the usual case and gives no note. Any other failure to open is
        // reported but never stops the file from opening.
        if (errno == ENOENT) return {};
        return "The markers kept in " + path + " could not be read (" + std::strerror(errno) +
               "); the file is shown without them.";
    }
    // The size is taken before reading, so an oversized file is refused without being read into
    // memory: a 1 MB file is refused, while exactly 64 KB still passes.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size > kMaxSidecarBytes)
        return "The markers kept in " + path + " were left out: it is too large to be a list of markers.";
    in.seekg(0);
    std::ostringstream text;
    text << in.rdbuf();
    const std::vector<std::string> problems = ParseMarkers(text.str(), graphs);
    if (problems.empty()) return {};
    std::string note = "Some markers kept in " + path + " were left out (";
    // At most three problems are quoted. With five, the note lists three and ends with "; and 2
    // more lines".
    for (size_t i = 0; i < problems.size() && i < 3; ++i) note += (i ? "; " : "") + problems[i];
    if (problems.size() > 3) note += "; and " + std::to_string(problems.size() - 3) + " more lines";
    return note + ").";
}

bool SaveMarkerSidecar(const std::string& file, const std::vector<MarkerGraph>& graphs, std::string* error) {
    const std::string path = MarkerSidecarPath(file);
    const std::string text = FormatMarkers(graphs);
    // With no marker placed the sidecar is removed, so a stale one cannot bring back markers the
    // user deleted. A file already absent counts as success.
    if (text.empty()) {
        if (std::remove(path.c_str()) == 0 || errno == ENOENT) return true;
    } else if (platform::WriteFileAtomic(path, text)) {
        return true;
    }
    // The reason is whatever errno the failing remove or write left behind.
    if (error) *error = "the markers cannot be kept in " + path + ": " + std::strerror(errno);
    return false;
}

}  // namespace views
