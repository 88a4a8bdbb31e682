/*
 * Draws the satellite report, a proof of performance or a limit scan, onto a canvas, and supplies
 * the column and width helpers used to lay it out. DrawReport runs a short-lived ReportDrawer. Its
 * Run clears the shared ReportDrawState, builds the blocks and their pages, measures the fonts
 * into character units, then draws the title and the blocks of the requested page. Each drawing
 * step starts at the running y position and leaves it below what it drew, so blocks stack in order
 * and the final y becomes the content height. The column table kColumns feeds both the drawing and
 * the width helpers.
 */
#include "viewer/satellite/report_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "table/file_helpers.h"
#include "table/tbl_file.h"

namespace satellite {

namespace {

using platform::HAlign;
using platform::Rgb;
using platform::VAlign;

// Each entry gives the value index, the width in body characters, two heading lines, whether
// "Results only" keeps it, the lowest meter model and the lowest format version it needs. The
// first entry is the transponder number, which the table prints from the manual name instead. The
// last three (minimum, average, grade) appear only for limit kinds, because ShownColumns drops
// three entries from the end otherwise.
constexpr ReportColumn kColumns[kReportColumnCount] = {
    {kTran, 5, "", "Tran", true, 1, 1.0},           {kID, 3, "", "", false, 3, 2.2},
    {kDnLink, 10, "Dnlink", "MHz ", false, 3, 2.2}, {kFreq, 9, " Freq ", "MHz", true, 1, 2.2},
    {kFreqErr, 8, "Error", "MHz", true, 3, 1.0},    {kPolar, 4, "", "Pol", false, 1, 1.0},
    {kSigType, 6, "Mod", "Type", false, 3, 2.2},    {kCodRate, 10, "Code", "Rate", false, 3, 2.2},
    {kBaud, 7, "Symb", "Rate ", false, 3, 2.2},     {kLevel, 7, "Level", "dbm", true, 1, 1.0},
    {kIRD, 5, " IRD", "SiqQ", true, 1, 1.0},        {kCN, 5, " C/N", "db ", true, 1, 1.0},
    {kEbNo, 6, "Eb/No", "dB  ", false, 1, 1.0},     {kEsNo, 6, "Es/No", "dB  ", false, 1, 1.0},
    {kMargin, 7, "Margin", "dB  ", false, 1, 1.0},  {kLock, 8, "Lock", "Status", true, 1, 1.0},
    {kLnbV, 6, "LNB", "Volts", true, 4, 2.3},       {kLnbI, 5, "LNB", "mA", true, 4, 2.3},
    {kMinLim, 5, "Min", "SigQ", true, 1, 1.0},      {kAvgLim, 5, "Avg", "SigQ", true, 1, 1.0},
    {kGrade, 6, "Grade", "", true, 1, 1.0},
};
// Index of the level entry in kColumns; its second heading is replaced by the unit named in the
// "Level" pair.
constexpr int kLevelColumn = 9;
constexpr const char* kLevelHeadings[3] = {"dbm", "dbmV", "dbuV"};

const platform::Font kBodyFont{"Arial", 100, platform::kFontNormal};
const platform::Font kSmallFont{"Arial", 80, platform::kFontNormal};
const platform::Font kTitleFont{"Arial", 160, platform::kFontNormal};
const platform::Font kColumnFont{"Arial", 80, platform::kFontBold};
const platform::Font kHeadingFont{"Arial", 120, platform::kFontBold};

constexpr platform::Color kRed = Rgb(255, 0, 0);
constexpr platform::Color kYellow = Rgb(255, 255, 0);
constexpr platform::Color kGreenBar = Rgb(100, 205, 100);
constexpr platform::Color kGreenStrip = Rgb(50, 155, 50);
constexpr platform::Color kGreyBar = Rgb(160, 160, 160);

// The kinds whose tables carry the limit columns, and which never get the adjacent-channel block.
bool IsLimitKind(int kind) {
    // Kinds 1, 2, 4, 5 and the JSON kind. The same test also decides how many columns ShownColumns
    // offers.
    return kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == kSatJsonKind;
}

std::string Format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::string Format(const char* fmt, int v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

class ReportDrawer {
public:
    ReportDrawer(platform::Canvas& dc, const CSatData& doc, const ReportSettings& settings,
                 ReportDrawState& st)
        : dc_(dc), doc_(doc), settings_(settings), st_(st) {}

    void Run();

private:
    void Text(int x, int y, const std::string& s, HAlign h) {
        dc_.SetTextAlign(h, VAlign::Top);
        dc_.TextOut(x, y, s);
    }
    void Rule(int x0, int x1, int y) { dc_.Line(x0, y, x1, y); }
    void Box(int l, int t, int r, int b, platform::Color fill) {
        dc_.SetBrush(platform::BrushStyle::Solid, fill);
        dc_.Rectangle(l, t, r, b);
    }
    void Measure();
    void DrawTitle();
    void DrawFileHeader();
    void DrawSatelliteHeading(double orbit, int band, bool continued);
    // Row slots [fromRow, toRow) of the table (toRow -1: to its end).
    void DrawTransponderTable(const ReportBlock& b, int fromRow, int toRow);
    void DrawLimitGraph(const ReportBlock& b);
    // Lines [fromRow, toRow) of the found transponders; the summary box only with the last.
    void DrawStatistics(int fromRow, int toRow);
    void DrawAdjacentChannel();
    // Graph scale: a value in tenths between 400 (bottom) and 900 (top).
    int ScaleY(int v, int top, int bottom) const {
        int pos = bottom - (bottom - top) * (v - 400) / 500;
        return std::clamp(pos, top, bottom);
    }

    platform::Canvas& dc_;
    const CSatData& doc_;
    const ReportSettings& settings_;
    ReportDrawState& st_;
    // Sizes filled in by Measure. W and G are the body font's average width and height, L is the
    // heading height plus 4, M is the heading width and H is the title height. Every position in
    // the report is built from these.
    int W = 1, G = 1, L = 1, M = 1, H = 1;
    // Horizontal centre of the page, 65 body characters in. A table too wide for it moves it, and
    // the move holds for every later block of the run.
    int xc_ = 0;
    int y_ = 0;
    int leftOut_ = 3;
    // Index into kLevelHeadings: 1 for "dBmV", 2 for "dBuV", 0 for any other "Level" text.
    int units_ = 0;
    bool irregular_ = false;
};

void ReportDrawer::Measure() {
    dc_.SetFont(kBodyFont);
    platform::TextMetrics tm = dc_.GetTextMetrics();
    // Width and height are kept at least 1, so a canvas that reports zero metrics still gives
    // positive character units.
    W = std::max(1, tm.aveCharWidth);
    G = std::max(1, tm.height);
    dc_.SetFont(kHeadingFont);
    tm = dc_.GetTextMetrics();
    L = tm.height + 4;
    M = std::max(1, tm.aveCharWidth);
    dc_.SetFont(kTitleFont);
    H = dc_.GetTextMetrics().height;
    xc_ = 65 * W;
}

void ReportDrawer::Run() {
    // Results of any earlier run are cleared first, so a document without transponders leaves
    // empty blocks and pages and zero sizes.
    st_.blocks.clear();
    st_.pages.clear();
    st_.limitScan = IsLimitScan(doc_);
    st_.reportHeight = 0;
    st_.contentHeight = 0;
    st_.contentWidth = 0;
    if (doc_.TransponderCount() == 0) return;

    st_.blocks = BuildReportBlocks(doc_, settings_, st_.graph, &irregular_);
    st_.pages = PaginateReport(st_.blocks);

    leftOut_ = IsLimitKind(doc_.Kind()) ? 0 : 3;
    std::string level = doc_.PairValue("Level");
    units_ = level == "dBmV" ? 1 : level == "dBuV" ? 2 : 0;
    if (st_.limitScan) irregular_ = true;

    // The caller's font is set aside and set again after Restore, so the canvas ends with the font
    // it came with.
    platform::Font earlier = dc_.CurrentFont();
    dc_.Save();
    Measure();
    // The character width and the full reach are published before drawing, whichever page is
    // drawn.
    st_.charWidth = W;
    st_.contentWidth = ReportReach(doc_, settings_, W);
    dc_.SetBkMode(platform::BkMode::Transparent);
    dc_.SetTextColor(platform::colors::kBlack);
    dc_.SetPen(platform::PenStyle::Solid, 1, platform::colors::kBlack);

    // Page 0 draws every block with all rows. Page p draws the blocks of pages[p - 1]; its fromRow
    // applies only to the first of those blocks and its toRow only to the last, so one table can
    // be split across pages. A page number past the end draws only the title.
    size_t from = 0, to = st_.blocks.size();  // [from, to)
    ReportPage piece{0, static_cast<int>(to) - 1, 0, -1};
    if (st_.page > 0) {
        if (static_cast<size_t>(st_.page) <= st_.pages.size()) {
            piece = st_.pages[static_cast<size_t>(st_.page - 1)];
            from = static_cast<size_t>(piece.first);
            to = static_cast<size_t>(piece.last) + 1;
        } else {
            from = to;
        }
    }

    y_ = 0;
    DrawTitle();
    for (size_t i = from; i < to; ++i) {
        const ReportBlock& b = st_.blocks[i];
        switch (b.type) {
            case kBlockFileHeader: DrawFileHeader(); break;
            case kBlockTransponders:
                // The height reached after the last transponder table is kept apart from the full
                // content height.
                DrawTransponderTable(b, i == from ? piece.fromRow : 0, i + 1 == to ? piece.toRow : -1);
                st_.reportHeight = y_;
                break;
            case kBlockStatistics:
                DrawStatistics(i == from ? piece.fromRow : 0, i + 1 == to ? piece.toRow : -1);
                break;
            case kBlockAdjacent: DrawAdjacentChannel(); break;
            case kBlockLimitGraph: DrawLimitGraph(b); break;
            default: break;
        }
    }
    st_.contentHeight = y_;
    dc_.Restore();
    dc_.SetFont(earlier);
}

void ReportDrawer::DrawTitle() {
    Rule(10 * W, 120 * W, y_);
    y_ += G;
    dc_.SetFont(kTitleFont);
    Text(xc_, y_, st_.limitScan ? "Limit Scan" : "Proof of Performance", HAlign::Center);
    y_ += H + G;
    Rule(10 * W, 120 * W, y_);
    y_ += 2 * G;
}

// Each key takes its line whether or not the document holds it, so both columns keep fixed rows.
// "Skip" keys leave a blank line unless a pair of that name exists.
void ReportDrawer::DrawFileHeader() {
    static constexpr const char* kLeft[] = {"Date",       "Time",        "Skip",       "Field Guide",
                                            "FG Version", "LNB Service", "LNB System", "LNB Model",
                                            "Region",     "Switch"};
    static constexpr const char* kRight[] = {
        "Location",    "Technician", "Notes",      "Skip",       "Model",     "Serial#", "Software",
        "Module Type", "Module SN",  "Module Ver", "LevelLimit", "FreqLimit", "Result"};
    // Labels printed for kRight, entry for entry; both arrays must keep the same length and order.
    static constexpr const char* kRightLabel[] = {
        "Location",      "Technician",     "Notes",       "Skip",           "Model",
        "Meter Serial#", "Software",       "Module Type", "Module Serial#", "Module Version",
        "Level Limit",   "Freq Dev Limit", "Result"};
    dc_.SetFont(kBodyFont);
    int yl = y_;
    Text(xc_ - 22 * W, yl, "  Filename :", HAlign::Right);
    Text(xc_ - 21 * W, yl, table::SplitPath(doc_.PathName()).name, HAlign::Left);
    yl += G;
    for (const char* name : kLeft) {
        int index = doc_.PairIndex(name);
        if (index >= 0) {
            std::string value = doc_.PairValueAt(index);
            if (std::string_view(name) == "Date") value = table::LocaleDate(value);
            Text(xc_ - 22 * W, yl, std::string(name) + ":", HAlign::Right);
            Text(xc_ - 21 * W, yl, value, HAlign::Left);
        }
        yl += G;
    }
    int yr = y_;
    for (size_t i = 0; i < std::size(kRight); ++i) {
        int index = doc_.PairIndex(kRight[i]);
        if (index >= 0) {
            Text(xc_ + 22 * W, yr, std::string(kRightLabel[i]) + ":", HAlign::Right);
            Text(xc_ + 23 * W, yr, doc_.PairValueAt(index), HAlign::Left);
        }
        yr += G;
    }
    y_ = std::max(yl, yr) + G;
    Rule(10 * W, 120 * W, y_);
    y_ += 2 * G;
}

void ReportDrawer::DrawSatelliteHeading(double orbit, int band, bool continued) {
    char buf[64];
    // The sign picks the side: orbit -97.5 prints "Satellite: 97.5  West", with two spaces because
    // the word carries its own.
    std::snprintf(buf, sizeof buf, "Satellite: %.1f %s", std::fabs(orbit), orbit < 0 ? " West" : " East");
    std::string text = buf;
    std::snprintf(buf, sizeof buf, "%.1f", orbit);
    std::string key = buf;
    // Names come from the "SatelliteN" pairs, numbered from 1 and read until the first missing
    // one. Each pair whose value starts with this orbit's text adds the name after its one
    // separator, preceded by " / ".
    for (int n = 1; n <= 98; ++n) {
        std::snprintf(buf, sizeof buf, "Satellite%d", n);
        std::string v = doc_.PairValue(buf);
        if (v.empty()) break;
        // "101.0 Name": the orbit, one separator and the satellite's name.
        if (v.compare(0, key.size(), key) == 0)
            text += " / " + (v.size() > key.size() + 1 ? v.substr(key.size() + 1) : "");
    }
    if (continued) text += " (continued)";
    dc_.SetFont(kTitleFont);
    Text(xc_, y_, text, HAlign::Center);
    y_ += 2 * G;
    // The band line is drawn only when the document has more than one band.
    if (doc_.BandCount() > 1) {
        dc_.SetFont(kHeadingFont);
        Text(xc_, y_, Format("Band %d", band), HAlign::Center);
        y_ += G + G / 2;
    }
}

void ReportDrawer::DrawTransponderTable(const ReportBlock& b, int fromRow, int toRow) {
    // Block orbits are in tenths. A table that starts past its first row on this page is headed as
    // continued.
    DrawSatelliteHeading(b.orbit / 10.0, b.band, fromRow > 0);
    if (toRow < 0) toRow = INT_MAX;

    std::vector<const ReportColumn*> shown;
    int total = 0;
    for (int r : ShownColumns(doc_, settings_)) {
        shown.push_back(&kColumns[r]);
        total += kColumns[r].width;
    }
    // Half the table width in device units. At W 8, 100 characters give 400, so with xc_ at 520
    // the table runs from 120 to 920.
    int half = total * W / 2;
    int left = xc_ - half;
    if (left < 0) {
        // The widest tables do not fit beside the margin: the page centre moves for the rest.
        xc_ = half;
        left = 0;
    }

    if (!shown.empty()) {
        dc_.SetFont(kColumnFont);
        int x = left;
        for (const ReportColumn* c : shown) {
            x += c->width * W;
            bool isLevel = c == &kColumns[kLevelColumn];
            Text(x, y_, c->heading1, HAlign::Right);
            Text(x, y_ + G, isLevel ? kLevelHeadings[units_] : c->heading2, HAlign::Right);
        }
        y_ += 2 * G;
        Rule(xc_ - half, xc_ + half, y_);
        y_ += G / 3;
    }

    dc_.SetFont(kSmallFont);
    bool irregular = false;
    // ExpectedRows gives the number of row slots and whether the numbering is irregular. Limit
    // scans always fill slot after slot.
    int expected = ExpectedRows(doc_, b.orbit, b.band, st_.limitScan, &irregular);
    if (st_.limitScan) irregular = true;
    irregular_ = irregular;

    std::vector<int> order;  // frequency order, when asked for
    size_t orderPos = 0;
    int current = NextInGroup(doc_, b.orbit, b.band, -1);
    if (settings_.sortByFreq && current >= 0) {
        // Models below 3 sort on the frequency value, later models on the downlink value.
        int index = doc_.Model() < 3 ? kFreq : kDnLink;
        for (int t = current; t >= 0; t = NextInGroup(doc_, b.orbit, b.band, t)) order.push_back(t);
        std::stable_sort(order.begin(), order.end(), [&](int a, int c) {
            // Transponders without a frequency follow those with one, in their own order.
            const double fa = doc_.ValueAt(a, index), fc = doc_.ValueAt(c, index);
            if (IsNone(fa) || IsNone(fc)) return !IsNone(fa) && IsNone(fc);
            // Frequencies are compared as whole numbers, so 11720.4 and 11720.9 tie and keep their
            // group order.
            return static_cast<long long>(fa) < static_cast<long long>(fc);
        });
        current = order.front();
        // In frequency order the numbers no longer say which row a transponder takes: laid out
        // by number, every one that came before a lower number would be left out.
        irregular = true;
    }

    // Slots come in groups of four, with a rule after each group; once the transponders run out,
    // the group is finished with blank slots. In regular numbering a transponder is placed at the
    // first slot whose 1-based number k reaches its number t. So transponders 1, 2 and 5 fill
    // slots 1, 2 and 5 and leave 3 and 4 blank. When irregular, each slot takes the next
    // transponder.
    for (int r = 0; r < expected && r < toRow;) {
        // Rows of the pages before this one are walked, not drawn, to find where this page begins.
        const bool onPage = r >= fromRow;
        for (int g = 0; g < 4; ++g, ++r) {
            int k = r + 1;
            bool runOut = r >= expected || current < 0;
            int t = runOut ? 999 : static_cast<int>(doc_.ValueAt(current, kTran));
            if (!runOut && (k >= t || irregular)) {
                // Rows out of sight of a window are laid out but not drawn: a long report
                // repaints only what is visible.
                bool seen = onPage && y_ + G >= st_.visibleTop && y_ <= st_.visibleBottom;
                int x = left + 5 * W;
                if (seen) {
                    std::string name = doc_.ValueText(current, kManual);
                    // A leading "Tr " is dropped from the name, so "Tr 12" prints as "12".
                    if (name.compare(0, 3, "Tr ") == 0) name.erase(0, 3);
                    Text(x, y_, name, HAlign::Right);
                }
                for (const ReportColumn* c : shown) {
                    if (!seen) break;
                    if (c == &kColumns[0]) continue;
                    x += c->width * W;
                    std::string v = doc_.ValueText(current, c->value);
                    // The values 999 and 999.0 are shown as ".".
                    if (v == "999" || v == "999.0") v = ".";
                    Text(x, y_, v, HAlign::Right);
                }
                if (!order.empty())
                    current = ++orderPos < order.size() ? order[orderPos] : -1;
                else
                    current = NextInGroup(doc_, b.orbit, b.band, current);
            }
            // Only rows on this page take vertical space; rows before it only advance the
            // transponder cursor.
            if (onPage) y_ += G;
        }
        if (!onPage) continue;
        Rule(xc_ - half, xc_ + half, y_);
        y_ += G / 3;
    }
}

void ReportDrawer::DrawLimitGraph(const ReportBlock& b) {
    // The graph spans 80 body characters, split into 16 bar slots, four to each quarter.
    const int x0 = xc_ - 40 * W, x1 = xc_ + 40 * W;
    const int slotWidth = (x1 - x0) / 16;
    const int y0 = y_;
    const int g = y0 + G + 2;
    const int top = g + G + G / 2;
    // The plot area is ten body lines tall. It lies under a row for the orbit labels, which in
    // turn lies under the limit texts.
    const int bottom = top + 10 * G;
    const int pen = std::max(1, W / 5);
    using platform::colors::kBlack;
    using platform::colors::kWhite;

    dc_.FillRect({x0 - 2 * W, top - 3, x0 - 1, bottom + 3}, kWhite);

    // Scale from 40 to 90 with a tick every 10 and minor ticks between.
    dc_.SetPen(platform::PenStyle::Solid, pen, kBlack);
    dc_.Line(x0 - 1, bottom, x0 - 1, top);
    dc_.SetFont(kSmallFont);
    int smallHeight = dc_.GetTextMetrics().height;
    static constexpr const char* kLabels[] = {"90", "80", "70", "60", "50", "40"};
    for (int j = 0; j <= 5; ++j) {
        // Major ticks sit at fifths of the height, labelled 90 at the top down to 40 at the
        // bottom. Each one except the last has four minor ticks below it.
        int ty = j < 5 ? top + j * (bottom - top) / 5 : bottom;
        dc_.Line(x0 - 7 * W / 10, ty, x0 + 4 * W / 10, ty);
        Text(x0 - W, ty - smallHeight + 3, kLabels[j], HAlign::Right);
        if (j < 5)
            for (int m = 1; m < 5; ++m) {
                int my = top + (j * 5 + m) * (bottom - top) / 25;
                dc_.Line(x0 - W / 2, my, x0 - 1, my);
            }
    }

    dc_.SetFont(kBodyFont);
    // The limit texts run across the top: the level limit with its unit on the left, the frequency
    // limit in kHz on the right.
    Text(x0 + 3 * W, y0, doc_.PairValue("LevelLimit") + " " + doc_.PairValue("Level"), HAlign::Left);
    Text(x1, y0, doc_.PairValue("FreqLimit") + " kHz", HAlign::Right);

    int first = NextInGroup(doc_, b.orbit, b.band, -1);
    if (first >= 0) {
        bool irregular = false;
        // A table without its LNB count still has the one LNB it was measured with.
        long lnbs = std::max(1L, doc_.LnbCount());
        // The bar count is expected rows times the LNB count, capped at the transponders from
        // first on. For example, 8 rows with 2 LNBs give 16, but only 10 if 10 transponders remain
        // from first.
        long bars = static_cast<long>(ExpectedRows(doc_, b.orbit, b.band, st_.limitScan, &irregular)) * lnbs;
        bars = std::min<long>(bars, doc_.TransponderCount() - first);
        const table::TblFile* tbl = doc_.Table();
        // With no table, or with a table that has a "Column" column, each transponder names its
        // own slot. Otherwise slots are counted along the transponders.
        bool ownSlots = !tbl || tbl->FindColumn("Column") >= 0;
        int running = 0;
        bool labelled = false;
        int labelledOrbit = 0;
        for (long i = 0; i < bars; ++i) {
            int t = first + static_cast<int>(i);
            int orbit = OrbitTenths(doc_.ValueAt(t, kOrbit));
            int slot;
            if (ownSlots) {
                slot = static_cast<int>(std::lround(doc_.ValueAt(t, kColumn)));
            } else {
                if (i > 0) {
                    // Counting moves one slot per bar, and on a change of orbit it moves up to the
                    // next multiple of four. From slot 2, a new satellite gives 3, rounded up to
                    // 4; from slot 3 it gives 4, unchanged.
                    ++running;
                    // Each satellite starts its own quarter of four slots.
                    if (orbit != OrbitTenths(doc_.ValueAt(t - 1, kOrbit))) running = (running + 3) / 4 * 4;
                }
                slot = running;
            }
            if (slot < 0 || slot > 15) continue;

            auto tenths = [&](int index) {
                // The value is rounded to a whole number before scaling to tenths, so 65.6 becomes
                // 660, not 656.
                return static_cast<std::int16_t>(std::lround(doc_.ValueAt(t, index)) * 10);
            };
            // A reading or limit the file does not hold draws nothing: no bar without a quality,
            // no strip for a missing limit, and a bar that cannot be judged against both limits
            // is grey rather than given a colour it may not deserve.
            const bool hasQ = doc_.HasNumber(t, kIRD), hasM = doc_.HasNumber(t, kMinLim),
                       hasA = doc_.HasNumber(t, kAvgLim);
            std::int16_t q = hasQ ? tenths(kIRD) : 0, m = hasM ? tenths(kMinLim) : 0,
                         a = hasA ? tenths(kAvgLim) : 0;
            // The bar is grey unless both limits are known. Otherwise it is red below the minimum,
            // yellow below the average and green at or above it: with limits 55 and 60, a quality
            // of 58 is yellow.
            platform::Color colour = !(hasM && hasA) ? kGreyBar : q < m ? kRed : q < a ? kYellow : kGreenBar;
            // An orbit label is written over the slot's quarter each time the orbit differs from
            // the last one labelled.
            if (orbit != (labelled ? labelledOrbit : 0)) {
                dc_.SetFont(kBodyFont);
                Text(xc_ - 30 * W + (slot / 4) * 20 * W, g + G / 4, OrbitText(orbit / 10.0), HAlign::Center);
                labelled = true;
                labelledOrbit = orbit;
            }
            int bx1 = x0 + W / 2 + slot * slotWidth;
            int bx2 = bx1 + slotWidth - W;
            dc_.FillRect({bx1, top, bx2, bottom}, kWhite);
            int qy = ScaleY(q, top, bottom);
            if (hasQ && qy < bottom) Box(bx1, qy, bx2, bottom, colour);
            int xc = (bx1 + bx2) / 2;
            // Beside each bar a thin strip shows the limits: red from the minimum down, yellow
            // between the minimum and the average, green from the average up.
            int my = ScaleY(m, top, bottom), ay = ScaleY(a, top, bottom);
            if (hasM) Box(xc - W / 2, my, xc + W / 2, bottom, kRed);
            if (hasM && hasA) Box(xc - W / 2, ay, xc + W / 2, my, kYellow);
            if (hasA) Box(xc - W / 2, top, xc + W / 2, ay, kGreenStrip);
        }
    }

    dc_.SetPen(platform::PenStyle::Solid, pen, kBlack);
    Rule(x0, x1, g);
    Rule(x0, x1, top);
    Rule(x0, x1, bottom);
    dc_.Line(x0, top, x0, g);
    // Vertical rules close the frame on the right and split it into its four quarters.
    for (int x : {x1, xc_ - 20 * W, xc_, xc_ + 20 * W}) dc_.Line(x, bottom, x, g);
    dc_.SetPen(platform::PenStyle::Solid, 1, kBlack);
    // The graph always takes 14 body lines, whatever was drawn.
    y_ = y0 + 14 * G;
}

void ReportDrawer::DrawStatistics(int fromRow, int toRow) {
    // Nothing is drawn for a copy or a limit scan, and y does not move.
    if (st_.copy || st_.limitScan) return;
    const SatSummary& s = doc_.Summary();
    dc_.SetFont(kHeadingFont);
    y_ += 2 * G;
    Text(xc_, y_, fromRow > 0 ? "TRANSPONDERS FOUND (continued)" : "TRANSPONDERS FOUND", HAlign::Center);
    y_ += L;
    Rule(xc_ - 20 * W, xc_ + 20 * W, y_);
    y_ += G;

    dc_.SetFont(kBodyFont);
    // Found transponders are printed eight to a line, and fromRow and toRow count those lines, so
    // fromRow 2 starts at entry 16.
    const size_t first = static_cast<size_t>(fromRow) * 8;
    const size_t end =
        toRow < 0 ? s.locked.size() : std::min(s.locked.size(), static_cast<size_t>(toRow) * 8);
    for (size_t i = first; i < end; ++i) {
        int j = static_cast<int>(i % 8);
        if (i > first && j == 0) y_ += G;
        Text(xc_ - 15 * W + j * 5 * W, y_, Format("%2d", s.locked[i]), HAlign::Right);
    }
    // The summary box follows only on the page where the list ends.
    if (toRow >= 0) {
        y_ += G;  // the list goes on, and the box follows it, on the next page
        return;
    }

    dc_.SetFont(kHeadingFont);
    y_ += 2 * G;
    Text(xc_, y_, "STATISTICAL SUMMARY", HAlign::Center);
    y_ += L;
    // The box is eight heading lines tall: side titles, minimum and maximum, column titles, then
    // one line for each of five measures.
    const int x0 = xc_ - 40 * W, top = y_, bottom = top + 8 * L;
    dc_.SetBrush(platform::BrushStyle::Null, platform::colors::kWhite);
    dc_.Rectangle(x0, top, x0 + 80 * W, bottom);
    Rule(x0, x0 + 80 * W, top + L);
    Rule(x0, x0 + 80 * W, top + 2 * L);
    for (int k = 3; k <= 8; ++k) Rule(x0 - 12 * W, x0 + 80 * W, top + k * L);
    dc_.Line(x0 - 12 * W, top + 3 * L, x0 - 12 * W, bottom);
    for (int c : {10, 30, 50, 70}) dc_.Line(x0 + c * W, top + 2 * L, x0 + c * W, bottom);
    for (int c : {20, 60}) dc_.Line(x0 + c * W, top + L, x0 + c * W, bottom);
    dc_.Line(x0 + 40 * W, top, x0 + 40 * W, bottom);

    dc_.SetFont(kBodyFont);
    Text(x0 + 20 * W, top + 5, "Left Hand / Even / Horizontal", HAlign::Center);
    Text(x0 + 60 * W, top + 5, "Right Hand / Odd / Vertical", HAlign::Center);
    for (int c : {10, 50}) Text(x0 + c * W, top + L + 6, "Minimum", HAlign::Center);
    for (int c : {30, 70}) Text(x0 + c * W, top + L + 6, "Maximum", HAlign::Center);

    dc_.SetFont(kColumnFont);
    for (int j = 0; j < 4; ++j) {
        Text(x0 + (20 * j + 10) * W - W, top + 2 * L + 6, "Trans# ", HAlign::Right);
        Text(x0 + (20 * j + 20) * W - W, top + 2 * L + 6, " Value ", HAlign::Right);
    }
    static constexpr const char* kNames[] = {"  Level", "    IRD", "    C/N", "  Eb/No", "  Es/No"};
    for (int k = 0; k < 5; ++k) Text(x0 - 2 * W, top + (3 + k) * L + 6, kNames[k], HAlign::Right);

    dc_.SetFont(kBodyFont);
    // The summary keeps C/N at index 1 and IRD at index 2; this table maps the printed order
    // Level, IRD, C/N, Eb/No, Es/No onto those indices.
    static constexpr int kMeasures[] = {0, 2, 1, 3, 4};
    for (int i = 0; i < 5; ++i) {
        int ly = top + (3 + i) * L + 6;
        for (int side = 0; side < 2; ++side) {
            const SatExtremes& e = s.side[side][kMeasures[i]];
            // A negative maximum transponder means there is no reading for that side, and its
            // cells stay empty.
            if (e.maxTr < 0) continue;
            int base = x0 + side * 40 * W;
            Text(base + 10 * W - W, ly, Format("%2d ", e.minTr), HAlign::Right);
            Text(base + 20 * W - W, ly, Format("%.1f ", e.min), HAlign::Right);
            Text(base + 30 * W - W, ly, Format("%2d ", e.maxTr), HAlign::Right);
            Text(base + 40 * W - W, ly, Format("%.1f ", e.max), HAlign::Right);
        }
    }
    y_ = bottom + L;
}

void ReportDrawer::DrawAdjacentChannel() {
    // Skipped, without moving y, for copies and for limit kinds.
    if (st_.copy || IsLimitKind(doc_.Kind())) return;
    const SatSummary& s = doc_.Summary();
    dc_.SetFont(kHeadingFont);
    y_ += G;
    Text(xc_, y_, "Adjacent Channel Power Difference", HAlign::Center);
    y_ += L;
    const int top = y_;
    dc_.SetBrush(platform::BrushStyle::Null, platform::colors::kWhite);
    dc_.Rectangle(xc_ - 30 * W, top, xc_ + 30 * W, top + 5 * L);
    for (int k = 2; k <= 4; ++k) Rule(xc_ - 30 * W, xc_ + 30 * W, top + k * L - 1);
    for (int c : {0, 10, 20}) dc_.Line(xc_ + c * W, top, xc_ + c * W, top + 5 * L);

    dc_.SetFont(kBodyFont);
    Text(xc_ + 5 * W, top + L, "Trans#", HAlign::Center);
    Text(xc_ + 15 * W, top + L, "Trans#", HAlign::Center);
    Text(xc_ + 25 * W, top + L, "  dB  ", HAlign::Center);
    static constexpr const char* kLabels[] = {"Left/Horizontal Co-Polar", "Right/Vertical Co-Polar",
                                              "   Cross Polar"};
    // Rows for left co-polar, right co-polar and cross polar. A negative start transponder leaves
    // a row with only its label.
    const int from[3] = {s.coFrom[0], s.coFrom[1], s.crossFrom};
    const int to[3] = {s.coTo[0], s.coTo[1], s.crossTo};
    const double step[3] = {s.coStep[0], s.coStep[1], s.crossStep};
    for (int k = 0; k < 3; ++k) {
        int ly = top + (k + 2) * L + 4;
        Text(xc_ - M, ly, kLabels[k], HAlign::Right);
        if (from[k] < 0) continue;
        Text(xc_ + 10 * W - M, ly, Format("%2d ", from[k]), HAlign::Right);
        Text(xc_ + 20 * W - M, ly, Format("%2d ", to[k]), HAlign::Right);
        Text(xc_ + 30 * W - M, ly, Format("%.1f ", step[k]), HAlign::Right);
    }
    y_ = top + 5 * L + G;
}

}  // namespace

const ReportColumn& ReportColumnAt(int row) {
    // Out-of-range rows are clamped, so -1 gives the first entry and 99 the last.
    return kColumns[std::clamp(row, 0, kReportColumnCount - 1)];
}

std::vector<int> ShownColumns(const CSatData& doc, const ReportSettings& settings) {
    std::vector<int> rows;
    // Non-limit kinds drop the last three entries.
    int count = kReportColumnCount - (IsLimitKind(doc.Kind()) ? 0 : 3);
    for (int r = 0; r < count; ++r) {
        const ReportColumn& c = kColumns[r];
        // A column's version requirement is met half a version early, so a column needing 2.2
        // already shows for format 2.0. "Results only" keeps just the entries flagged for results.
        if (doc.FormatVersion() >= c.versionFrom - 0.5 && doc.Model() >= c.modelFrom &&
            (settings.allFields == 0 || c.result))
            rows.push_back(r);
    }
    return rows;
}

int ReportReach(const CSatData& doc, const ReportSettings& settings, int charWidth) {
    int total = 0;
    for (int r : ShownColumns(doc, settings)) total += kColumns[r].width;
    int half = total * charWidth / 2;
    // The tables are centred on 65 characters unless that would push them off the left edge.
    int reach = std::max(65 * charWidth, half) + half + charWidth;
    return std::max(120 * charWidth, reach);
}

int ReportPageWidth(const CSatData& doc, const ReportSettings& settings, int charWidth) {
    int total = 0;
    for (int r : ShownColumns(doc, settings)) total += kColumns[r].width;
    const int tableWidth = total * charWidth;
    // Example at W 8: a 100-character table starts at 520 - 400 = 120, so the left margin is
    // min(80, 120) = 80 and the width is 960 + 80 = 1040. A 150-character table starts at 0, and
    // the width is 1200.
    const int tableLeft = std::max(0, 65 * charWidth - tableWidth / 2);
    const int left = std::min(10 * charWidth, tableLeft);
    const int right = std::max(120 * charWidth, tableLeft + tableWidth);
    return right + left;
}

bool KindHasReport(int kind) {
    // Kinds 0 to 5 and the JSON kind have a report; negative kinds never do.
    return kind >= 0 && (kind <= 5 || kind == kSatJsonKind);
}

void DrawReport(platform::Canvas& dc, const CSatData& doc, const ReportSettings& settings,
                ReportDrawState& state) {
    // The drawer lives only for this call; everything it works out is left in state.
    ReportDrawer(dc, doc, settings, state).Run();
}

}  // namespace satellite
