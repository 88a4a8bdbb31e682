#pragma once
// Satellite report tests: documents read from small text exports written here, drawn on the
// recording canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/recording_canvas.h"
#include "table/tbl_file.h"
#include "test_util.h"
#include "viewer/satellite/report_view.h"
#include "viewer/shell/commands.h"

namespace reporttest {

using namespace satellite;
using platform::DrawCall;
using platform::RecordingCanvas;

inline const std::string kData = std::string(LUMA_TEST_DATA) + "/";

// One transponder line of a text export.
struct Tp {
    double orbit;
    std::string tran;
    double freq = 12000;
    double ird = 70;
    double minLim = 50;
    double avgLim = 60;
    int column = 0;
    const char* lock = "LOCK";
    const char* polar = "H";
    double level = -40;
};

// A value as the export writes it; no value (NaN) as ".".
inline std::string Cell(const char* format, double v) {
    if (std::isnan(v)) return ".";
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

inline std::string Row(const Tp& t) {
    char buf[400];
    std::snprintf(buf, sizeof buf,
                  "%.1f\t%s\t%.3f\t%.1f\t10.0\t%s\t8.0\t9.0\t%s\t%s\tID\t1474.000\t0.100\tDvbS2\t3/"
                  "4\t27500\t18.0\t250\t"
                  "%s\tGood\t0\t%s\t%s\t%d\t3.2\n",
                  t.orbit, t.tran.c_str(), t.freq, t.level, Cell("%.0f", t.ird).c_str(), t.lock, t.polar,
                  Cell("%.0f", t.minLim).c_str(), t.tran.c_str(), Cell("%.1f", t.avgLim).c_str(), t.column);
    return buf;
}

inline const char* kHeadings =
    "Orbit\tTran\tFrequency\tLevel\tC/N \tIRD\tEb/No\tEs/No\t Lock "
    "\tPolar\tId\tDnLink\tFreqError\tMod\tCode\tBaud\t"
    "LnbV\tLnbI\tReqLim\tGrade\tBand\tManual\tAvgLim\tColumn\tMargin\t\n";

// A document read from a text export of the given kind, format version and pairs.
inline void Load(CSatData& doc, int kind, const char* version, const std::vector<std::string>& pairs,
                 const std::vector<Tp>& rows) {
    std::string text = std::string("Format\t") + version + "\n";
    for (const std::string& p : pairs) text += p + "\n";
    text += "\n";
    text += kHeadings;
    for (const Tp& t : rows) text += Row(t);
    doc.SetKind(kind);
    ASSERT_TRUE(doc.ReadExport(text));
}

inline std::vector<Tp> Numbers(double orbit, const std::vector<int>& numbers, double freq = 12000) {
    std::vector<Tp> out;
    for (int n : numbers) out.push_back({orbit, std::to_string(n), freq});
    return out;
}

// Measures of the recording canvas at 96 dpi: body 10 point is 15 high and 7 wide.
constexpr int W = 7;
constexpr int G = 15;

struct Drawn {
    RecordingCanvas dc;
    ReportDrawState state;
};

inline void Draw(Drawn& d, const CSatData& doc, const ReportSettings& s = {}) {
    DrawReport(d.dc, doc, s, d.state);
}

// The texts drawn in one font size, in order.
inline std::vector<std::string> TextsIn(const RecordingCanvas& dc, int pointTenths, int weight) {
    std::vector<std::string> out;
    for (const DrawCall& c : dc.Texts())
        if (c.font.pointTenths == pointTenths && c.font.weight == weight) out.push_back(c.text);
    return out;
}

inline std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "|" : "") + v[i];
    return s;
}

// The y of each drawn transponder name (the small-font texts right-aligned at left + 5W), by name.
inline std::vector<std::pair<std::string, int>> RowNames(const RecordingCanvas& dc, int x) {
    std::vector<std::pair<std::string, int>> out;
    for (const DrawCall& c : dc.Texts())
        if (c.font.pointTenths == 80 && c.font.weight == platform::kFontNormal && c.args[0] == x)
            out.push_back({c.text, c.args[1]});
    return out;
}

}  // namespace reporttest
