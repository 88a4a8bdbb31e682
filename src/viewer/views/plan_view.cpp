/*
 * Draws a channel plan table in the print format's columns, with the numeric codes of the plan
 * columns turned into words. PlanCellText picks each cell's text, and for columns that only apply
 * to some channel types it looks at other cells of the same row. DrawColumns places one row, or
 * the two heading lines, and widens contentWidth_. DrawTable draws the headings, a rule and the
 * rows from nextRow_ on, stopping near the page foot only when printing. ScrollSize and
 * ContentHeight report the size the last screen drawing reached.
 */
#include "viewer/views/plan_view.h"

#include <algorithm>

#include "viewer/views/view_options.h"

namespace views {

using platform::Canvas;

namespace {

// The integer of the row's cell in the named column; a plan without that column reads 0.
long RowValue(const table::TblFile& t, int row, const char* column) {
    return t.CellInt(row, t.FindColumn(column));
}

// Any code outside 0..3 shows "Err".
const char* TypeWord(long v) {
    switch (v) {
        case 0: return "QAM";
        case 1: return "8-VSB";
        case 2: return "Digital";
        case 3: return "Analog";
        default: return "Err";
    }
}

const char* SubtypeWord(long v) {
    static const char* const kWords[] = {"None",  "Auto",  "Q64",   "Q256",  "1-Aud", "0-Aud",
                                         "2-Aud", "PAL_B", "PAL_D", "PAL_G", "PAL_H", "PAL_I"};
    // Codes outside 0..11 show the table's last word, the same as code 11.
    return v >= 0 && v < 12 ? kWords[v] : "PAL_I";
}

const char* OptionsWord(long v) {
    // Bit 0 decides alone: any odd value reads "Hide" whatever else is set. Even values are
    // combinations of bits 1, 2 and 3; for example 6 (2 and 4) reads "Fav/Tilt", and an even value
    // not listed, such as 16, reads empty.
    if (v & 1) return "Hide";
    switch (v) {
        case 2: return "Fav";
        case 4: return "Tilt";
        case 6: return "Fav/Tilt";
        case 8: return "Scramble";
        case 10: return "Fav/Scr";
        case 12: return "Tilt/Scr";
        case 14: return "Fav/Tilt/Scr";
        default: return "";
    }
}

}  // namespace

std::string PlanCellText(const table::TblFile& t, int row, int column) {
    const std::string name = t.ColumnName(column);
    const long v = t.CellInt(row, column);
    // own() is the cell's ordinary display text. bandwidth() shows it only on rows whose Type is
    // at most 2 (QAM, 8-VSB, Digital) and shows ".." otherwise.
    auto own = [&] { return t.CellDisplay(row, column); };
    auto bandwidth = [&] { return RowValue(t, row, "Type") <= 2 ? own() : std::string(".."); };
    if (name == "Type") return TypeWord(v);
    if (name == "Subtype") return SubtypeWord(v);
    // For SyRate, 0 and 1 become words; any other value follows bandwidth(). For example, 6900 on
    // a Type 0 row shows its own text, while on a Type 3 row it shows "..".
    if (name == "SyRate") return v == 0 ? "Auto" : v == 1 ? "n/a" : bandwidth();
    if (name == "Bwidth") return bandwidth();
    // Audio1 shows its value only on rows with Type 3 or above whose Subtype is not 5 ("0-Aud").
    // Audio2 shows its value only where Subtype is 6 ("2-Aud") on such rows.
    if (name == "Audio1")
        return RowValue(t, row, "Type") < 3 || RowValue(t, row, "Subtype") == 5 ? std::string("..") : own();
    if (name == "Audio2")
        return RowValue(t, row, "Subtype") == 6 && RowValue(t, row, "Type") >= 3 ? own() : std::string("..");
    if (name == "Options") return OptionsWord(v);
    // Any other column shows the cell exactly as the table displays it.
    return own();
}

void PlanView::DrawColumns(Canvas& dc, int row, int y) {
    const int lh = m_.lineHeight, cw = m_.charWidth;
    int pos = m_.left;
    for (int i = 0; i < format_->columnCount; ++i) {
        const shell::FormatColumn& fc = format_->columns[i];
        int c = table_->FindColumn(fc.field);
        // A format column whose field the file lacks is skipped whole, so pos does not advance and
        // the following columns close up.
        if (c < 0) continue;
        platform::HAlign a;
        // The alignment changes only when the justify code is understood; otherwise the previous
        // column's alignment carries over.
        if (shell::AlignOfJustify(fc.justify, &a)) dc.SetTextAlign(a, platform::VAlign::Top);
        const int anchor = pos + fc.width * cw;
        // A row below 0 asks for the headings: two label lines instead of a cell.
        if (row < 0) {
            dc.TextOut(anchor, y, fc.label1);
            dc.TextOut(anchor, y + lh, fc.label2);
        } else {
            dc.TextOut(anchor, y, PlanCellText(*table_, row, c));
        }
        // The next column starts after advance characters, which need not equal the column's
        // width.
        pos += fc.advance * cw;
        // The left margin is added again as a right margin.
        contentWidth_ = std::max(contentWidth_, pos + m_.left);
    }
}

std::string PlanView::ContentProblem() const {
    return MissingColumns(doc_.Table(), "a channel plan", {{"Chan"}, {"Freq"}});
}

void PlanView::DrawTable(Canvas& dc) {
    if (!table_ || !format_) return;
    const int lh = m_.lineHeight;
    // Every printed page carries the page header, as in the table view, so the headings start at
    // the format's table line on each of them.
    int y = lh * format_->tableLine;
    DrawColumns(dc, -1, y);
    // The rule sits one and a half lines below the second heading line, and the rows start one
    // line below the rule.
    const int rule = y + lh + lh * 3 / 2;
    dc.Line(m_.left, rule, m_.right, rule);
    y = rule + lh;
    rowsOnPage_ = 0;
    while (nextRow_ < table_->RowCount()) {
        DrawColumns(dc, nextRow_, y);
        ++nextRow_;
        ++rowsOnPage_;
        y += lh;
        // Only printing (page_ above 0) stops early, once fewer than six lines remain above
        // printBottom_; nextRow_ then carries the remaining rows to the next page. On screen every
        // row is drawn.
        if (page_ > 0 && y > printBottom_ - 6 * lh) break;
    }
    contentWidth_ = std::max(contentWidth_, m_.right + m_.left);
    // Only the screen drawing (page 0) records the height used for scrolling.
    if (page_ == 0) contentHeight_ = y + lh;
}

int PlanView::OnPreparePrinting() {
    TblFileView::OnPreparePrinting();
    // Any loaded table starts with one page, replacing the count the base computed.
    return pageCount_ = doc_.Table() ? 1 : 0;
}

platform::Point PlanView::ScrollSize() const {
    platform::Point base = TblFileView::ScrollSize();
    // Each dimension takes the larger of the base's size and what the last drawing reached, with
    // one extra line below.
    return {std::max(base.x, contentWidth_), std::max(base.y, contentHeight_ + m_.lineHeight)};
}

void RegisterPlanView() {
    shell::ViewFactory f;
    f.makeDocument = [](platform::Prompter* p) { return std::make_unique<shell::TableDocument>(p); };
    f.makeView = [](shell::ViewerDocument& d,
                    const shell::ViewContext& ctx) -> std::unique_ptr<shell::DocView> {
        // A document of another kind gets no plan view.
        auto* td = dynamic_cast<shell::TableDocument*>(&d);
        if (!td) return nullptr;
        return std::make_unique<PlanView>(td->Doc(), ctx);
    };
    shell::RegisterViewFactory(shell::ViewKind::PlanView, std::move(f));
}

}  // namespace views
