#include "viewer/satellite/report_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/profile.h"

namespace satellite {

ReportSettings ReportSettings::Load(const platform::Profile& p) {
    ReportSettings s;
    s.allFields = p.GetInt("Properties", "AllFields", 0);
    s.printSummary = p.GetInt("Properties", "PrintSummary", 1);
    s.adjChannel = p.GetInt("Properties", "AdjChannel", 1);
    s.sortByFreq = p.GetInt("Properties", "SortByFreq", 0);
    return s;
}

bool ReportSettings::Save(platform::Profile& p) const {
    bool ok = p.WriteInt("Properties", "AllFields", allFields);
    ok = p.WriteInt("Properties", "PrintSummary", printSummary) && ok;
    ok = p.WriteInt("Properties", "AdjChannel", adjChannel) && ok;
    return p.WriteInt("Properties", "SortByFreq", sortByFreq) && ok;
}

ReportSettings& ProgramReportSettings() {
    static ReportSettings s;
    return s;
}

int OrbitTenths(double orbit) {
    return static_cast<int>(std::lround(orbit * 10));
}

bool IsLimitScan(const CSatData& doc) {
    return !doc.PairValue("LevelLimit").empty();
}

namespace {

bool InGroup(const CSatData& doc, int t, int orbitTenths, int band) {
    return OrbitTenths(doc.ValueAt(t, kOrbit)) == orbitTenths &&
           static_cast<int>(doc.ValueAt(t, kBand)) == band;
}

}  // namespace

int GroupCount(const CSatData& doc, int orbitTenths, int band) {
    int n = 0;
    for (int t = 0; t < doc.TransponderCount(); ++t)
        if (InGroup(doc, t, orbitTenths, band)) ++n;
    return n;
}

int NextInGroup(const CSatData& doc, int orbitTenths, int band, int after) {
    for (int t = after < 0 ? 0 : after + 1; t < doc.TransponderCount(); ++t)
        if (InGroup(doc, t, orbitTenths, band)) return t;
    return -1;
}

int ExpectedRows(const CSatData& doc, int orbitTenths, int band, bool limitScan, bool* irregular) {
    bool flag = false;
    int count = GroupCount(doc, orbitTenths, band);
    int rows = count;
    if (!limitScan) {
        int highest = 0;
        for (int t = NextInGroup(doc, orbitTenths, band, -1); t >= 0;
             t = NextInGroup(doc, orbitTenths, band, t)) {
            int n = static_cast<int>(doc.ValueAt(t, kTran));
            // A repeat, a 0 or a number beyond a satellite's 32 transponders cannot have a row.
            if (n == highest || n > 32) {
                flag = true;
                break;
            }
            if (n > highest) highest = n;
        }
        if (!flag) {
            int expected = (highest + 3) / 4 * 4;
            if (count >= expected * 3 / 4)
                rows = expected;
            else
                flag = true;  // too many absent numbers: one row per transponder reads better
        }
    }
    if (irregular) *irregular = flag;
    return rows;
}

std::vector<ReportBlock> BuildReportBlocks(const CSatData& doc, const ReportSettings& settings, bool graph,
                                           bool* irregular) {
    std::vector<ReportBlock> blocks;
    ReportBlock header;
    header.type = kBlockFileHeader;
    header.lines = 14;
    blocks.push_back(header);

    bool limitScan = IsLimitScan(doc);
    bool flag = limitScan;
    int prevBand = -1;
    int prevOrbit = 0;
    for (int t = 0; t < doc.TransponderCount(); ++t) {
        int orbit = OrbitTenths(doc.ValueAt(t, kOrbit));
        int band = static_cast<int>(doc.ValueAt(t, kBand));
        int n = static_cast<int>(doc.ValueAt(t, kTran));
        if (limitScan && graph && band != prevBand) {
            ReportBlock g;
            g.type = kBlockLimitGraph;
            g.orbit = orbit;
            g.band = band;
            g.first = g.last = t;
            g.lines = 14;
            g.lowest = g.highest = n;
            // Every graph after the first begins a page of its own.
            g.pageBreak = blocks.size() >= 2 ? 1 : 0;
            blocks.push_back(g);
        }
        if (band != prevBand || orbit != prevOrbit) {
            ReportBlock b;
            b.type = kBlockTransponders;
            b.orbit = orbit;
            b.band = band;
            b.first = b.last = t;
            b.lines = 5;
            b.lowest = b.highest = n;
            blocks.push_back(b);
        }
        ReportBlock& last = blocks.back();
        last.last = t;
        last.lines += 1;
        last.count += 1;
        if (n < last.lowest) last.lowest = n;
        if (n > last.highest) last.highest = n;
        prevBand = band;
        prevOrbit = orbit;
    }

    if (!flag) {
        for (ReportBlock& b : blocks) {
            if (b.type != kBlockTransponders) continue;
            int missing = (b.highest - b.lowest + 1) - b.count;
            if (missing < 0 || missing > b.count / 4) {
                flag = true;
                break;
            }
            b.lines += missing;  // the empty rows of absent numbers
        }
    }

    if (!limitScan && doc.Numbering()) {
        ReportBlock extra;
        if (settings.printSummary == 1) {
            extra.type = kBlockStatistics;
            // Room for four lines of found transponders, and for every further line a longer
            // list needs.
            extra.lines = kStatsHeadLines + std::max(4, FoundLines(doc)) + kStatsTailLines;
            blocks.push_back(extra);
        }
        if (settings.adjChannel == 1) {
            extra.type = kBlockAdjacent;
            extra.lines = 20;
            blocks.push_back(extra);
        }
    }
    if (irregular) *irregular = flag;
    return blocks;
}

int FoundLines(const CSatData& doc) {
    return (static_cast<int>(doc.Summary().locked.size()) + 7) / 8;
}

namespace {

// How a block that is longer than a page comes apart: lines it repeats at the top of each page
// (head), lines it draws once at its end (tail), and the rows between, split in multiples of
// `unit`. False for the blocks that never exceed a page.
struct Split {
    int head, tail, unit;
};
bool SplitOf(const ReportBlock& b, Split* s) {
    if (b.type == kBlockTransponders)
        *s = {kTableHeadLines, 0, 4};
    else if (b.type == kBlockStatistics)
        *s = {kStatsHeadLines, kStatsTailLines, 1};
    else
        return false;
    return true;
}

}  // namespace

std::vector<ReportPage> PaginateReport(const std::vector<ReportBlock>& blocks) {
    std::vector<ReportPage> pages;
    int total = kPageLines + 1;  // the first block always opens page 1
    for (int i = 0; i < static_cast<int>(blocks.size()); ++i) {
        const ReportBlock& b = blocks[static_cast<size_t>(i)];
        if (total + b.lines > kPageLines || b.pageBreak) {
            pages.push_back({i, i});
            total = kTitleLines;
        }
        pages.back().last = i;
        Split s{};
        if (total + b.lines > kPageLines && SplitOf(b, &s)) {
            // Longer than a whole page: full pages of rows under the repeated head, and the rest
            // with the tail on the page where the next block may follow.
            const int rows = std::max(0, b.lines - s.head - s.tail);
            const int full = (kPageLines - kTitleLines - s.head) / s.unit * s.unit;
            int from = 0;
            while (kTitleLines + s.head + (rows - from) + s.tail > kPageLines) {
                // Rows that fit but leave no room for the tail: all but the last unit, which goes
                // with the tail onto the next page.
                const int piece =
                    rows - from > full ? full : std::max(s.unit, (rows - from - 1) / s.unit * s.unit);
                pages.back().toRow = from + piece;
                from += piece;
                pages.push_back({i, i, from, -1});
            }
            total = kTitleLines + s.head + (rows - from) + s.tail;
            continue;
        }
        total += b.lines;
    }
    return pages;
}

std::string OrbitText(double orbit) {
    double mag = std::fabs(orbit);
    int whole = static_cast<int>(mag);
    int tenths = static_cast<int>(std::lround((mag - whole) * 10));
    if (tenths >= 10) {  // 12.96 is 13.0, not 12.10
        ++whole;
        tenths -= 10;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%3d.%d %c", whole, tenths, orbit >= 0 ? 'E' : 'W');
    return buf;
}

}  // namespace satellite
