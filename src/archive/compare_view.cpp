/*
 * Draws the comparison of two archived entries onto a Canvas, for the window and for printed
 * pages. A Drawer keeps the running y position and the font measures; Draw calls its parts in page
 * order (title, then header and graphs on page 1, table head, rows), each drawing at y and
 * advancing it. PaginateComparison splits the rows into pages, and both Draw and OnPreparePrinting
 * use it. PictureWidth repeats Drawer::Width so the width is known without drawing, and the
 * document holds the Comparison and saves it as CSV.
 */
#include "archive/compare_view.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "platform/atomic_file.h"
#include "viewer/satellite/report_layout.h"

namespace archive {
namespace {

using platform::HAlign;
using platform::Rgb;
using platform::VAlign;

// The satellite report's fonts, so that the two read alike side by side.
const platform::Font kBodyFont{"Arial", 100, platform::kFontNormal};
const platform::Font kSmallFont{"Arial", 80, platform::kFontNormal};
const platform::Font kTitleFont{"Arial", 160, platform::kFontNormal};
const platform::Font kColumnFont{"Arial", 80, platform::kFontBold};
const platform::Font kHeadingFont{"Arial", 120, platform::kFontBold};

// The older entry is drawn in blue and the newer in red, in the graph lines and in the legends
// alike.
constexpr platform::Color kOlderColor = Rgb(0, 90, 200);
constexpr platform::Color kNewerColor = Rgb(220, 0, 0);
constexpr platform::Color kGrid = Rgb(190, 190, 190);
// Text colours for drops and for changes for the worse, and for changes for the better.
constexpr platform::Color kWorse = Rgb(200, 0, 0);
constexpr platform::Color kBetter = Rgb(50, 155, 50);

// Right edges (left edges for texts) of the table's columns, in characters of the body font.
enum Col { kOrbit, kTran, kFreq, kPol, kLevA, kLevB, kLevD, kCnA, kCnB, kCnD, kQA, kQB, kQD, kChange, kCols };
// Each value group takes three adjacent columns (older, newer, diff), which TableHead and Row
// reach as c, c + 1 and c + 2 from kLevA, kCnA and kQA, so the enum's order must keep these
// triples together.
constexpr int kX[kCols] = {15, 16, 33, 37, 44, 50, 56, 62, 68, 74, 80, 86, 92, 94};

// The first 16 characters of a timestamp, for the legends; a shorter string comes back whole.
std::string Short(const std::string& isoTime) {
    return isoTime.substr(0, 16);
}

// Keeps what follows the last '/', or the whole path when there is none; a backslash is not
// treated as a separator.
std::string FileName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Model and serial joined by one space, either one alone when the other is empty, and empty when
// both are.
std::string Meter(const Entry& e) {
    std::string m = e.model;
    if (!e.serial.empty()) m += (m.empty() ? "" : " ") + e.serial;
    return m;
}

// Draws the parts of one picture from top to bottom. Measure must run first, because every
// position is a multiple of W (the body font's average character width), G (its line height) or H
// (the title font's height). Each part draws at y and advances it, so the parts must be called in
// page order.
class Drawer {
public:
    Drawer(platform::Canvas& dc, const Comparison& c) : dc_(dc), c_(c) {}

    void Measure() {
        dc_.SetFont(kBodyFont);
        platform::TextMetrics tm = dc_.GetTextMetrics();
        W = std::max(1, tm.aveCharWidth);
        G = std::max(1, tm.height);
        dc_.SetFont(kTitleFont);
        H = dc_.GetTextMetrics().height;
    }

    // Equals PictureWidth, which works out the same 122 widths from the body font alone.
    int Width() const { return 122 * W; }
    int y = 0;
    int W = 1, G = 1, H = 1;
    // Rows outside this band are skipped but still advance y; the default band takes in every row,
    // as printing needs.
    int visibleTop = INT_MIN, visibleBottom = INT_MAX;

    // A rule, the title and a rule, with a line of space above the title and two lines below the
    // last rule: y grows by 4 G + H.
    void Title() {
        Rule(10 * W, 120 * W, y);
        y += G;
        dc_.SetFont(kTitleFont);
        Text(65 * W, y, "Measurement Comparison", HAlign::Center);
        y += H + G;
        Rule(10 * W, 120 * W, y);
        y += 2 * G;
    }

    void Header() {
        dc_.SetFont(kBodyFont);
        // The label is right-aligned to end at column 24 and the value left-aligned from column
        // 25, one line each.
        auto line = [this](const char* label, const std::string& value) {
            Text(24 * W, y, label, HAlign::Right);
            Text(25 * W, y, value, HAlign::Left);
            y += G;
        };
        line("Site:", c_.b.site.empty() ? "-" : c_.b.site);
        // The older entry comes first, then the newer; comparing the pointer picks the label.
        for (const Entry* e : {&c_.a, &c_.b}) {
            std::string meter = Meter(*e);
            line(e == &c_.a ? "Older:" : "Newer:", e->measured + "   " + e->kind + "   " + FileName(e->path) +
                                                       (meter.empty() ? "" : "   (" + meter + ")"));
        }
        // The 200 characters hold the six counts; snprintf cuts the text short rather than write
        // past the buffer.
        char changes[200];
        std::snprintf(
            changes, sizeof changes,
            "lost lock %d, pass to fail %d, disappeared %d, appeared %d, regained lock %d, fail to pass %d",
            c_.Count(kLostLock), c_.Count(kPassToFail), c_.Count(kDisappeared), c_.Count(kAppeared),
            c_.Count(kRegainedLock), c_.Count(kFailToPass));
        line("Changes:", changes);
        line("Rows:", std::to_string(c_.rows.size()) + ", worst first");
        // Five text lines and two blank ones make 7 G, the kCompareHeaderLines that
        // PaginateComparison reserves.
        y += 2 * G;
    }

    // One graph: the measure of every row in the order of the files, older and newer.
    void Graph(const char* title, std::optional<double> Measurement::*field) {
        // The graph always ends kCompareGraphLines lines below where it began, whatever it holds,
        // so pagination can reserve a fixed height. The frame runs from two lines under the title
        // to one line above that end.
        const int top0 = y;
        dc_.SetFont(kHeadingFont);
        Text(10 * W, y, title, HAlign::Left);
        dc_.SetFont(kSmallFont);
        Legend(70 * W, y, kOlderColor, "older " + Short(c_.a.measured));
        Legend(95 * W, y, kNewerColor, "newer " + Short(c_.b.measured));
        const int left = 18 * W, right = 120 * W, top = y + 2 * G,
                  bottom = top0 + (kCompareGraphLines - 1) * G;
        std::vector<const CompareRow*> order = InFileOrder(c_);
        // Both start beyond any reading, so lo > hi afterwards means that no row has this measure
        // on either side.
        double lo = 1e300, hi = -1e300;
        for (const CompareRow* r : order)
            for (const auto& m : {r->a, r->b})
                if (m && (*m).*field) {
                    lo = std::min(lo, *((*m).*field));
                    hi = std::max(hi, *((*m).*field));
                }
        dc_.SetPen(platform::PenStyle::Solid, 1, platform::colors::kBlack);
        dc_.SetBrush(platform::BrushStyle::Null, platform::colors::kWhite);
        dc_.Rectangle(left, top, right, bottom);
        if (lo > hi) {
            Text((left + right) / 2, (top + bottom) / 2, "no values", HAlign::Center);
            y = top0 + kCompareGraphLines * G;
            return;
        }
        // Takes the first step in the list that gives at most six intervals. For a range of 30,
        // steps 1 and 2 give 30 and 15 intervals and step 5 gives 6, so the step is 5; a range
        // wider than 6000 keeps 1000.
        double step = 1;
        for (double s : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 1000.0}) {
            step = s;
            if ((hi - lo) / s <= 6) break;
        }
        // The axis ends are rounded outward to the step, so lo -47.3 and hi -42.1 with step 1 give
        // -48 to -42. When every value is the same whole number of steps, the ends meet, and one
        // step is added so that Y never divides by zero.
        double from = std::floor(lo / step) * step, to = std::ceil(hi / step) * step;
        if (to <= from) to = from + step;
        // Maps a value to a pixel row, putting from at the frame's bottom and to at its top.
        auto Y = [&](double v) {
            return bottom - static_cast<int>((v - from) / (to - from) * (bottom - top));
        };
        // Half a step of slack keeps the last tick despite rounding in the repeated addition; the
        // frame's own edges get labels but no dotted line.
        for (double t = from; t <= to + step / 2; t += step) {
            int ty = Y(t);
            dc_.SetPen(platform::PenStyle::Dot, 1, kGrid);
            if (t > from && t < to) dc_.Line(left, ty, right, ty);
            char label[32];
            std::snprintf(label, sizeof label, "%g", t);
            dc_.SetTextAlign(HAlign::Right, VAlign::Top);
            dc_.TextOut(left - W / 2, ty - G / 2, label);
        }
        const int n = static_cast<int>(order.size());
        // Centres row i in the ith of n equal slots: with n = 4 the first point sits an eighth of
        // the width in from the left.
        auto X = [&](int i) { return left + static_cast<int>((2.0 * i + 1) * (right - left) / (2.0 * n)); };
        const int mark = std::max(1, W / 4);
        for (int side = 0; side < 2; ++side) {
            dc_.SetPen(platform::PenStyle::Solid, std::max(1, W / 6), side ? kNewerColor : kOlderColor);
            // A missing value breaks the line, so the next point starts a new segment with MoveTo
            // instead of joining across the gap.
            bool drawing = false;
            for (int i = 0; i < n; ++i) {
                const auto& m = side ? order[i]->b : order[i]->a;
                if (!m || !((*m).*field)) {
                    drawing = false;
                    continue;
                }
                int px = X(i), py = Y(*((*m).*field));
                if (drawing)
                    dc_.LineTo(px, py);
                else
                    dc_.MoveTo(px, py);
                drawing = true;
                // With more than 120 rows only the line is drawn, without the square markers.
                if (n <= 120)
                    dc_.FillRect({px - mark, py - mark, px + mark + 1, py + mark + 1},
                                 side ? kNewerColor : kOlderColor);
            }
        }
        dc_.SetPen(platform::PenStyle::Solid, 1, platform::colors::kBlack);
        y = top0 + kCompareGraphLines * G;
    }

    void TableHead() {
        dc_.SetFont(kColumnFont);
        const char* quality = "Eb/No";
        bool anyEbNo = false, anyMer = false;
        for (const CompareRow& r : c_.rows)
            for (const auto& m : {r.a, r.b})
                if (m) {
                    anyEbNo |= m->ebno.has_value();
                    anyMer |= m->mer.has_value();
                }
        // The heading reads MER only when no reading on either side has Eb/No but some have MER;
        // mixed files keep Eb/No, as Quality prefers Eb/No in each reading.
        if (!anyEbNo && anyMer) quality = "MER";
        Text(kX[kOrbit] * W, y, "Orbit", HAlign::Right);
        Text(kX[kTran] * W, y, "Tran", HAlign::Left);
        Text(kX[kFreq] * W, y, "Freq", HAlign::Right);
        Text(kX[kPol] * W, y, "Pol", HAlign::Right);
        // Each group heading is centred between the column edges around its triple.
        Text((kX[kPol] + kX[kLevD]) / 2 * W, y, "Level", HAlign::Center);
        Text((kX[kLevD] + kX[kCnD]) / 2 * W, y, "C/N", HAlign::Center);
        Text((kX[kCnD] + kX[kQD]) / 2 * W, y, quality, HAlign::Center);
        Text(kX[kChange] * W, y, "Change", HAlign::Left);
        y += G;
        Text(kX[kFreq] * W, y, "MHz", HAlign::Right);
        for (int c : {kLevA, kCnA, kQA}) {
            Text(kX[c] * W, y, "older", HAlign::Right);
            Text(kX[c + 1] * W, y, "newer", HAlign::Right);
            Text(kX[c + 2] * W, y, "diff", HAlign::Right);
        }
        // Two heading lines, then a rule a quarter line below them and three quarters of a line
        // after it, give about 3 G, the kCompareTableHeadLines reserve.
        y += G + G / 4;
        Rule(10 * W, 120 * W, y);
        y += G * 3 / 4;
    }

    void Row(const CompareRow& r) {
        // A row is skipped only when it lies wholly outside the visible band; y still advances by
        // G, so later rows keep their places.
        if (y + G < visibleTop || y > visibleBottom) {
            y += G;
            return;
        }
        dc_.SetFont(kSmallFont);
        // Orbit, transponder, frequency and polarisation come from whichever side the row has,
        // through Any.
        const Measurement& m = r.Any();
        char freq[32] = ".";
        if (m.freq) std::snprintf(freq, sizeof freq, "%.3f", *m.freq);
        dc_.SetTextColor(platform::colors::kBlack);
        Text(kX[kOrbit] * W, y, m.orbit ? ValueText(m.orbit) : ".", HAlign::Right);
        Text(kX[kTran] * W, y, m.tran, HAlign::Left);
        Text(kX[kFreq] * W, y, freq, HAlign::Right);
        Text(kX[kPol] * W, y, m.polar.empty() ? "." : m.polar, HAlign::Right);
        auto trio = [&](int col, const std::optional<double>& a, const std::optional<double>& b,
                        const std::optional<double>& d) {
            Text(kX[col] * W, y, ValueText(a), HAlign::Right);
            Text(kX[col + 1] * W, y, ValueText(b), HAlign::Right);
            // Only a negative difference turns red; gains and zero stay black.
            dc_.SetTextColor(d && *d < 0 ? kWorse : platform::colors::kBlack);
            Text(kX[col + 2] * W, y, DeltaText(d), HAlign::Right);
            dc_.SetTextColor(platform::colors::kBlack);
        };
        trio(kLevA, r.a ? r.a->level : std::nullopt, r.b ? r.b->level : std::nullopt, r.dLevel);
        trio(kCnA, r.a ? r.a->cn : std::nullopt, r.b ? r.b->cn : std::nullopt, r.dCN);
        trio(kQA, r.QualityA(), r.QualityB(), r.dQuality);
        // Any change for the worse decides the colour over one for the better; a row with neither
        // stays black.
        const unsigned worse = kLostLock | kPassToFail | kDisappeared, better = kRegainedLock | kFailToPass;
        dc_.SetTextColor((r.changes & worse)    ? kWorse
                         : (r.changes & better) ? kBetter
                                                : platform::colors::kBlack);
        Text(kX[kChange] * W, y, r.StateText(), HAlign::Left);
        dc_.SetTextColor(platform::colors::kBlack);
        y += G;
    }

private:
    void Text(int x, int ty, const std::string& s, HAlign h) {
        dc_.SetTextAlign(h, VAlign::Top);
        dc_.TextOut(x, ty, s);
    }
    void Rule(int x0, int x1, int ry) { dc_.Line(x0, ry, x1, ry); }
    void Legend(int x, int ly, platform::Color color, const std::string& text) {
        dc_.SetPen(platform::PenStyle::Solid, std::max(1, W / 6), color);
        dc_.Line(x, ly + G / 2, x + 3 * W, ly + G / 2);
        dc_.SetPen(platform::PenStyle::Solid, 1, platform::colors::kBlack);
        Text(x + 4 * W, ly, text, HAlign::Left);
    }

    platform::Canvas& dc_;
    const Comparison& c_;
};

}  // namespace

// Page 1 loses the title, the header, both graphs and the table head from its lines; later pages
// lose only the title and the table head. The first page is pushed even for zero rows, as {0, 0,
// true}. Each further page starts where the one before ended, until every row is placed.
std::vector<ComparePage> PaginateComparison(int rows) {
    const int firstPage = satellite::kPageLines - satellite::kTitleLines - kCompareHeaderLines -
                          2 * kCompareGraphLines - kCompareTableHeadLines;
    const int laterPage = satellite::kPageLines - satellite::kTitleLines - kCompareTableHeadLines;
    std::vector<ComparePage> pages;
    int first = 0;
    pages.push_back({0, std::min(rows, firstPage), true});
    first = pages.back().endRow;
    while (first < rows) {
        pages.push_back({first, std::min(rows, first + laterPage), false});
        first = pages.back().endRow;
    }
    return pages;
}

bool CompareDocument::OnSaveDocument(const std::string& path) {
    // Returns whatever WriteFileAtomic reports for the CSV text.
    return platform::WriteFileAtomic(path, CompareCsv(comparison_));
}

std::string CompareDocument::PathName() const {
    return "";
}

std::string CompareTitle(const Comparison& c) {
    std::string t = "Compare " + std::to_string(c.a.id) + " and " + std::to_string(c.b.id);
    if (!c.b.site.empty()) t += " (" + c.b.site + ")";
    return t;
}

// Page 0 is the window: every row goes on one tall picture, and its size is kept for scrolling.
// Pages from 1 up take their rows from PaginateComparison; a page past the last draws only the
// title and the table head.
void CompareView::Draw(platform::Canvas& dc, int page) {
    const Comparison& c = doc_.Data();
    // The caller's font is set back at the end, after Restore.
    platform::Font earlier = dc.CurrentFont();
    dc.Save();
    Drawer d(dc, c);
    d.Measure();
    dc.SetBkMode(platform::BkMode::Transparent);
    dc.SetTextColor(platform::colors::kBlack);
    dc.SetPen(platform::PenStyle::Solid, 1, platform::colors::kBlack);
    if (page == 0 && !dc.IsPrinting()) {
        // A window hands over only its visible part; the rows outside it are counted, not drawn.
        platform::Rect area = dc.DeviceRect();
        d.visibleTop = area.top;
        d.visibleBottom = area.bottom;
    }
    const int rows = static_cast<int>(c.rows.size());
    ComparePage p{0, rows, true};
    if (page > 0) {
        std::vector<ComparePage> pages = PaginateComparison(rows);
        p = page <= static_cast<int>(pages.size()) ? pages[static_cast<size_t>(page - 1)]
                                                   : ComparePage{0, 0, false};
    }
    d.Title();
    if (p.graphs) {
        d.Header();
        d.Graph("Level", &Measurement::level);
        d.Graph("C/N", &Measurement::cn);
    }
    d.TableHead();
    for (int i = p.firstRow; i < p.endRow; ++i) d.Row(c.rows[static_cast<size_t>(i)]);
    if (page == 0) {
        // The height adds one blank line under the last row.
        width_ = d.Width();
        height_ = d.y + d.G;
    }
    dc.Restore();
    dc.SetFont(earlier);
}

void CompareView::OnDraw(platform::Canvas& dc) {
    Draw(dc, 0);
}

int CompareView::OnPreparePrinting() {
    // The number of pages to print, from the same split that Draw uses.
    return static_cast<int>(PaginateComparison(static_cast<int>(doc_.Data().rows.size())).size());
}

void CompareView::OnPrint(platform::Canvas& dc, int page, int /*bottom*/) {
    Draw(dc, page);
}

int CompareView::PrintWidth(platform::Canvas& dc) {
    return PictureWidth(dc);
}

// Measures only the body font, so the width is known before any drawing; it has to stay equal to
// Drawer::Width.
int CompareView::PictureWidth(platform::Canvas& dc) const {
    platform::Font earlier = dc.CurrentFont();
    dc.SetFont(kBodyFont);
    int w = std::max(1, dc.GetTextMetrics().aveCharWidth);
    dc.SetFont(earlier);
    return 122 * w;
}

}  // namespace archive
