#include "viewer/views/constel_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace views {

using platform::Canvas;

namespace {
constexpr int kQMin = -16383;
constexpr int kQMax = 16383;
constexpr int kQSpan = 32768;
}  // namespace

ConstelModulation ModulationOf(const std::string& format) {
    ConstelModulation m;
    if (format == "QAM256")
        m.type = 3;
    else if (format == "QAM64")
        m.type = 2;
    else if (format == "8VSB")
        m.type = 1;
    else
        m.type = std::atoi(format.c_str());
    if (m.type == 1) {
        m.iMin = -8191;
        m.iMax = 8191;
        m.iSpan = 16384;
    }
    if (m.type == 1 || m.type == 2)
        m.gridStep = m.iSpan / 8;
    else if (m.type == 3)
        m.gridStep = m.iSpan / 16;
    return m;
}

namespace {
// Symbols far outside the range are still drawn outside the box, but at coordinates that stay
// clear of the integer limits.
int Place(double v) {
    return static_cast<int>(std::clamp(v, -1e8, 1e8));
}
}  // namespace

int ConstelBox::MapI(long i) const {
    return Place(3.0 * w + std::trunc((static_cast<double>(i) - mod.iMin) / mod.iSpan * (104.0 * w)));
}

int ConstelBox::MapQ(long q) const {
    return Place((static_cast<double>(q) - kQMin) / kQSpan * (40.0 * h));
}

std::string ConstelView::ContentProblem() const {
    // Symbols are the first two columns, and they are whole numbers: a table whose first columns
    // hold levels or texts is a file of another kind.
    const table::TblFile* t = doc_.Table();
    if (!t) return "";
    for (int c = 0; c < 2; ++c) {
        const int type = c < t->ColumnCount() ? t->ColumnType(c) : -1;
        if (type < table::kInt8 || type > table::kUint32)
            return "it is not a constellation: its first two columns are not the whole numbers I and Q";
    }
    return "";
}

void ConstelView::DrawTable(Canvas& dc) {
    if (!table_ || !format_) return;
    ConstelBox box;
    box.mod = ModulationOf(table_->HeaderText("Format"));
    box.w = m_.charWidth;
    box.h = m_.lineHeight;
    const int w = box.w, h = box.h;

    dc.Save();
    const int top = h * format_->tableLine;
    // The view draws in the text mapping with its origin at 0, so the box origin is absolute.
    dc.SetMapMode(platform::MapMode::Anisotropic);
    dc.SetWindowOrg(0, 0);
    dc.SetWindowExt(107 * w, 40 * h);
    dc.SetViewportOrg(10 * w, top);
    dc.SetViewportExt(107 * w, 40 * h);

    dc.SetPen(platform::PenStyle::Solid, w / 5, platform::Rgb(0, 0, 255));
    dc.SetBrush(platform::BrushStyle::Solid, platform::Rgb(170, 170, 170));
    dc.MoveTo(3 * w, 0);
    dc.LineTo(107 * w, 0);
    dc.LineTo(107 * w, 40 * h);
    dc.LineTo(3 * w, 40 * h);
    dc.LineTo(3 * w, 0);

    const platform::Font previous = dc.CurrentFont();
    dc.SetFont(fonts_[2]);
    dc.SetTextAlign(platform::HAlign::Left, platform::VAlign::Top);
    dc.TextOut(-w, 20 * h, "Q");
    dc.TextOut(51 * w, 41 * h, "I");
    dc.SetFont(previous);

    if (box.mod.type >= 1 && box.mod.type <= 3 && box.mod.gridStep > 0) {
        for (int i = box.mod.iMin; i < box.mod.iMax; i += box.mod.gridStep) {
            int x = box.MapI(i);
            dc.Line(x, 0, x, 40 * h);
        }
        if (box.mod.type >= 2) {
            for (int q = kQMin; q < kQMax; q += box.mod.gridStep) {
                int y = box.MapQ(q);
                dc.Line(3 * w, y, 107 * w, y);
            }
        }
    }

    // Squares rather than single pixels: the same picture at screen resolution, and a printer
    // page of a few thousand symbols stays a few thousand drawing calls.
    const int s = w / 3;
    if (s > 0) {
        const int rows = table_->RowCount();
        for (int r = 0; r < rows; ++r) {
            int x = box.MapI(table_->CellInt(r, 0));
            int y = box.MapQ(table_->CellInt(r, 1));
            dc.FillRect({x, y, x + s, y + s}, platform::colors::kBlack);
        }
    }
    dc.Restore();

    contentHeight_ = top + 43 * h;
    contentWidth_ = 118 * w;
}

int ConstelView::OnPreparePrinting() {
    nextRow_ = 0;
    return pageCount_ = doc_.Table() ? 1 : 0;
}

platform::Point ConstelView::ScrollSize() const {
    platform::Point base = TblFileView::ScrollSize();
    return {std::max(base.x, contentWidth_), std::max(base.y, contentHeight_)};
}

void RegisterConstelView() {
    shell::ViewFactory f;
    f.makeDocument = [](platform::Prompter* p) { return std::make_unique<shell::TableDocument>(p); };
    f.makeView = [](shell::ViewerDocument& d,
                    const shell::ViewContext& ctx) -> std::unique_ptr<shell::DocView> {
        auto* td = dynamic_cast<shell::TableDocument*>(&d);
        if (!td) return nullptr;
        return std::make_unique<ConstelView>(td->Doc(), ctx);
    };
    shell::RegisterViewFactory(shell::ViewKind::ConstelView, std::move(f));
}

}  // namespace views
