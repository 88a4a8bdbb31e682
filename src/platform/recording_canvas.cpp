/*
 * Implements the drawing interface for tests by appending each call to a list as a DrawCall
 * instead of drawing. Each DrawCall holds an op name, integer arguments, text and a colour. A
 * state struct tracks mapping, font, alignment, text colour and pen colour; setters that only
 * change this state record nothing, but every recorded call carries the font, alignment and text
 * colour in force. Save and Restore push and pop the state, text is measured by a fixed rule, and
 * the query methods filter the recorded list for test assertions.
 */
#include "platform/recording_canvas.h"

#include <cmath>
#include <cstdlib>

namespace platform {

RecordingCanvas::RecordingCanvas(int dpi, Rect device, bool printing)
    : dpi_(dpi), device_(device), printing_(printing) {}

// The colour argument depends on the op: the text colour for TextOut, the pen for lines and
// shapes, the given colour for fills and pixels, and none for state calls.
void RecordingCanvas::Record(const std::string& op, std::vector<int> args, const std::string& text,
                             Color color) {
    DrawCall c;
    c.op = op;
    c.args = std::move(args);
    c.text = text;
    c.font = st_.font;
    c.hAlign = st_.h;
    c.vAlign = st_.v;
    c.textColor = st_.text;
    c.color = color;
    calls_.push_back(std::move(c));
}

double RecordingCanvas::ScaleY() const {
    // Device units per logical unit along y. It is 1 in text mode or with a zero window extent,
    // which would otherwise divide by zero; otherwise it is |viewport / window|, so a window
    // extent of 1000 over a viewport of 500 gives 0.5.
    if (st_.mode == MapMode::Text || st_.winExt.y == 0) return 1.0;
    return std::abs(static_cast<double>(st_.vpExt.y) / st_.winExt.y);
}

void RecordingCanvas::SetMapMode(MapMode m) {
    st_.mode = m;
    Record("SetMapMode", {static_cast<int>(m)});
}
void RecordingCanvas::SetWindowOrg(int x, int y) {
    st_.winOrg = {x, y};
    Record("SetWindowOrg", {x, y});
}
void RecordingCanvas::SetWindowExt(int cx, int cy) {
    st_.winExt = {cx, cy};
    Record("SetWindowExt", {cx, cy});
}
void RecordingCanvas::SetViewportOrg(int x, int y) {
    st_.vpOrg = {x, y};
    Record("SetViewportOrg", {x, y});
}
void RecordingCanvas::SetViewportExt(int cx, int cy) {
    st_.vpExt = {cx, cy};
    Record("SetViewportExt", {cx, cy});
}

void RecordingCanvas::SetFont(const Font& f) {
    st_.font = f;
    Record("SetFont", {f.pointTenths, f.weight, f.escapement}, f.face);
}

// A sans-serif face is about 1.15 em high with an average character of 0.44 of that height;
// the fixed rule keeps test layouts independent of installed fonts.
TextMetrics RecordingCanvas::GetTextMetrics() {
    // Example: if PointsToDevice gives 20, device is 23. With ScaleY 2 the height is 12 (11.5
    // rounded away from zero), the ascent is 10 and the average width is 5.
    double device = PointsToDevice(st_.font.pointTenths, dpi_) * 1.15;
    TextMetrics m;
    m.height = static_cast<int>(std::lround(device / ScaleY()));
    m.ascent = static_cast<int>(std::lround(m.height * 0.8));
    m.aveCharWidth = static_cast<int>(std::lround(m.height * 0.44));
    // Never below 1, so TextWidth still grows with the text length for tiny fonts.
    if (m.aveCharWidth < 1) m.aveCharWidth = 1;
    return m;
}

int RecordingCanvas::TextWidth(const std::string& text) {
    // Counts bytes, not characters: "abc" at an average width of 5 is 15.
    return static_cast<int>(text.size()) * GetTextMetrics().aveCharWidth;
}

// Alignment and colour setters change state only; their effect shows up in later recorded calls.
void RecordingCanvas::SetTextAlign(HAlign h, VAlign v) {
    st_.h = h;
    st_.v = v;
}
void RecordingCanvas::SetTextColor(Color c) {
    st_.text = c;
}
void RecordingCanvas::SetBkColor(Color c) {
    st_.bk = c;
}
void RecordingCanvas::SetBkMode(BkMode m) {
    st_.bkMode = m;
}
void RecordingCanvas::TextOut(int x, int y, const std::string& text) {
    Record("TextOut", {x, y}, text, st_.text);
}

void RecordingCanvas::SetPen(PenStyle style, int width, Color c) {
    st_.pen = c;
    Record("SetPen", {static_cast<int>(style), width}, {}, c);
}
void RecordingCanvas::SetBrush(BrushStyle style, Color c) {
    // The brush colour is recorded with the call but not kept in the state.
    Record("SetBrush", {static_cast<int>(style)}, {}, c);
}
void RecordingCanvas::MoveTo(int x, int y) {
    Record("MoveTo", {x, y}, {}, st_.pen);
}
void RecordingCanvas::LineTo(int x, int y) {
    Record("LineTo", {x, y}, {}, st_.pen);
}
void RecordingCanvas::Rectangle(int l, int t, int r, int b) {
    Record("Rectangle", {l, t, r, b}, {}, st_.pen);
}
void RecordingCanvas::Ellipse(int l, int t, int r, int b) {
    Record("Ellipse", {l, t, r, b}, {}, st_.pen);
}
void RecordingCanvas::Polygon(const std::vector<Point>& points) {
    std::vector<int> a;
    for (const Point& p : points) {
        a.push_back(p.x);
        a.push_back(p.y);
    }
    Record("Polygon", std::move(a), {}, st_.pen);
}
void RecordingCanvas::FillRect(const Rect& r, Color c) {
    Record("FillRect", {r.left, r.top, r.right, r.bottom}, {}, c);
}
void RecordingCanvas::SetPixel(int x, int y, Color c) {
    Record("SetPixel", {x, y}, {}, c);
}

void RecordingCanvas::ClipRect(const Rect& r) {
    Record("ClipRect", {r.left, r.top, r.right, r.bottom});
}
void RecordingCanvas::Save() {
    saved_.push_back(st_);
    Record("Save", {});
}
void RecordingCanvas::Restore() {
    // An unmatched Restore leaves the state as it is but is still recorded.
    if (!saved_.empty()) {
        st_ = saved_.back();
        saved_.pop_back();
    }
    Record("Restore", {});
}

std::vector<DrawCall> RecordingCanvas::Calls(const std::string& op) const {
    std::vector<DrawCall> out;
    for (const DrawCall& c : calls_)
        if (c.op == op) out.push_back(c);
    return out;
}

// The returned pointer points into the recorded list and stays valid only until the next call is
// recorded.
const DrawCall* RecordingCanvas::FindText(const std::string& text) const {
    for (const DrawCall& c : calls_)
        if (c.op == "TextOut" && c.text == text) return &c;
    return nullptr;
}

std::vector<RecordingCanvas::HLine> RecordingCanvas::HorizontalLines() const {
    std::vector<HLine> out;
    // Only a LineTo recorded directly after a MoveTo with the same y counts, and each HLine holds
    // x1, y and x2. Any call in between breaks the pair, and in MoveTo, LineTo, LineTo only the
    // first segment is found.
    for (size_t i = 0; i + 1 < calls_.size(); ++i) {
        const DrawCall& a = calls_[i];
        const DrawCall& b = calls_[i + 1];
        if (a.op == "MoveTo" && b.op == "LineTo" && a.args[1] == b.args[1])
            out.push_back({a.args[0], a.args[1], b.args[0]});
    }
    return out;
}

}  // namespace platform
