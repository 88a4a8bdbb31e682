#include "viewer/shell/tbl_file_view.h"

#include <algorithm>

#include "platform/prompter.h"
#include "table/file_helpers.h"
#include "viewer/shell/viewer_settings.h"

namespace shell {

int TablePageCount(int headerCount, int rowCount) {
    return (headerCount + rowCount + 9) / 60 + 1;
}

TblFileView::TblFileView(table::TblFileDoc& doc, ViewContext ctx) : doc_(doc), ctx_(std::move(ctx)) {
    fonts_ = MakeViewFonts();
}

void TblFileView::OnInitialUpdate() {
    extent_ = {1000, 10000};
}

platform::Point TblFileView::ScrollSize() const {
    return extent_;
}

void TblFileView::UpdateFormat() {
    std::string name = ctx_.settings ? PrintFormat::FindFormatName(*ctx_.settings, ext_) : std::string();
    if (format_ && name == formatName_) return;
    formatName_ = name;
    std::string file = name;
    if (file == "MonitorSatData.fmt" && table_->FindHeader("Quality") < 0) file = "MonitorCblData.fmt";
    format_ = std::make_unique<PrintFormat>();
    if (file.empty()) {
        format_->MakeDefaultFormat(*table_, ctx_.programFolder);
    } else if (file.find('/') != std::string::npos || file.find('\\') != std::string::npos || file == "..") {
        // A format is a file of the Formats folder; a name that reaches elsewhere is not read.
    } else {
        format_->ReadFormat(FormatsFolder(ctx_.programFolder) + file);
    }
}

bool TblFileView::Measure(platform::Canvas& dc) {
    table_ = doc_.Table();
    if (!table_) return false;
    table::PathParts parts = table::SplitPath(table_->Path().empty() ? doc_.PathName() : table_->Path());
    folder_ = parts.folder;
    name_ = parts.name;
    ext_ = parts.extension;
    UpdateFormat();

    dc.SetFont(fonts_[0]);
    platform::TextMetrics tm = dc.GetTextMetrics();
    m_.lineHeight = std::max(1, tm.height);
    m_.charWidth = std::max(1, tm.aveCharWidth);
    m_.left = 10 * m_.charWidth;
    m_.right = m_.left + std::max(format_->width, 120) * m_.charWidth;
    m_.centre = (m_.left + m_.right) / 2;
    return true;
}

void TblFileView::OnDraw(platform::Canvas& dc) {
    if (!doc_.Table()) return;  // an empty document (New) draws nothing
    dc.Save();
    if (!Measure(dc)) {
        dc.Restore();
        return;
    }
    dc.SetTextColor(platform::colors::kBlack);
    dc.SetBkMode(platform::BkMode::Transparent);
    dc.SetPen(platform::PenStyle::Solid, 1, platform::colors::kBlack);

    // Every printed page carries the title and the header fields, so a page that has come
    // apart from the others still says what it belongs to.
    format_->DrawPageHeader(dc, m_, fonts_, *table_);
    if (page_ <= 1) nextRow_ = 0;
    dc.SetFont(fonts_[0]);
    DrawTable(dc);
    dc.Restore();
    table_ = nullptr;
}

int TblFileView::PrintWidth(platform::Canvas& dc) {
    if (!doc_.Table()) return 0;
    dc.Save();
    int width = 0;
    if (Measure(dc)) {
        // The rule and the title span to the right edge; the columns may reach further when a
        // format's width is smaller than its columns.
        int pos = m_.left, end = m_.right;
        for (int i = 0; i < format_->columnCount; ++i) {
            const FormatColumn& fc = format_->columns[i];
            if (table_->FindColumn(fc.field) < 0) continue;
            end = std::max(end, pos + fc.width * m_.charWidth);
            pos += fc.advance * m_.charWidth;
            end = std::max(end, pos);
        }
        width = end + m_.left;
    }
    dc.Restore();
    table_ = nullptr;
    return width;
}

bool TblFileView::PrintPending() const {
    const table::TblFile* t = doc_.Table();
    return t && rowsOnPage_ > 0 && nextRow_ < t->RowCount();
}

void TblFileView::DrawRowCells(platform::Canvas& dc, int row, int y) {
    int pos = m_.left;
    for (int i = 0; i < format_->columnCount; ++i) {
        const FormatColumn& fc = format_->columns[i];
        int c = table_->FindColumn(fc.field);
        if (c < 0) continue;
        platform::HAlign a;
        if (AlignOfJustify(fc.justify, &a)) dc.SetTextAlign(a, platform::VAlign::Top);
        int anchor = pos + fc.width * m_.charWidth;
        if (row < 0) {
            // Headings: a label holding "[" names a header, such as "[Units]".
            auto label = [&](const std::string& l) {
                return l.find('[') != std::string::npos ? table_->HeaderText(l) : l;
            };
            dc.TextOut(anchor, y, label(fc.label1));
            dc.TextOut(anchor, y + m_.lineHeight, label(fc.label2));
        } else {
            dc.TextOut(anchor, y, table_->CellDisplay(row, c));
        }
        pos += fc.advance * m_.charWidth;
        extent_.x = std::max(extent_.x, pos + m_.left);
    }
}

void TblFileView::DrawTable(platform::Canvas& dc) {
    if (!table_ || !format_) return;
    const int lh = m_.lineHeight;
    if (sortColumn_ >= 0) {
        table_->SortByColumn(sortColumn_);
        sortColumn_ = -1;
    }
    if (format_->columnCount == 0 && ctx_.prompter)
        ctx_.prompter->Show("Error", kMsgNoFormatColumns, platform::Buttons::Ok, platform::Icon::Error);

    int y1 = format_->tableLine * lh;
    DrawRowCells(dc, -1, y1);
    int ruleY = y1 + lh * 5 / 2;
    dc.Line(m_.left, ruleY, m_.right, ruleY);

    if (table_->RowCount() == 0 && ctx_.prompter)
        ctx_.prompter->Show("Error", kMsgNoTableRows, platform::Buttons::Ok, platform::Icon::Error);

    int y = y1 + 3 * lh;
    rowsOnPage_ = 0;
    while (nextRow_ < table_->RowCount()) {
        DrawRowCells(dc, nextRow_, y);
        y += lh;
        ++nextRow_;
        ++rowsOnPage_;
        if (page_ > 0 && y > printBottom_ - 6 * lh) break;
    }

    // On paper after the last row: rows the computed pages did not reach come on further pages.
    const bool lastPage = page_ >= pageCount_ && nextRow_ >= table_->RowCount();
    if (showMinMax_ && (page_ == 0 || lastPage)) {
        y += lh / 2;
        dc.Line(m_.left, y, m_.right, y);
        for (int pass = 0; pass < 2; ++pass) {
            y += lh;
            dc.SetTextAlign(platform::HAlign::Left, platform::VAlign::Top);
            dc.TextOut(m_.left, y, pass == 0 ? "Min" : "Max");
            if (format_->columnCount == 0) continue;
            int pos = m_.left + format_->columns[0].advance * m_.charWidth;
            for (int i = 1; i < format_->columnCount; ++i) {
                const FormatColumn& fc = format_->columns[i];
                int c = table_->FindColumn(fc.field);
                if (c < 0) continue;
                if (table_->ColumnType(c) != table::kEnum) {
                    platform::HAlign a;
                    if (AlignOfJustify(fc.justify, &a)) dc.SetTextAlign(a, platform::VAlign::Top);
                    dc.TextOut(pos + fc.width * m_.charWidth, y,
                               pass == 0 ? table_->ColumnMinText(c) : table_->ColumnMaxText(c));
                }
                pos += fc.advance * m_.charWidth;
            }
        }
        y += lh * 3 / 2;
        dc.Line(m_.left, y, m_.right, y);
    }
    extent_.x = std::max(extent_.x, m_.right + m_.left);
    if (page_ == 0) {
        contentHeight_ = y + 2 * lh;
        extent_.y = std::max(extent_.y, contentHeight_ + lh);
    }
}

int TblFileView::OnPreparePrinting() {
    const table::TblFile* t = doc_.Table();
    if (!t) return pageCount_ = 0;
    pageCount_ = TablePageCount(t->HeaderCount(), t->RowCount());
    nextRow_ = 0;
    rowsOnPage_ = 0;
    return pageCount_;
}

void TblFileView::OnPrint(platform::Canvas& dc, int page, int bottom) {
    page_ = page;
    printBottom_ = bottom;
    OnDraw(dc);
    page_ = 0;
}

void RegisterTableView() {
    ViewFactory f;
    f.makeDocument = [](platform::Prompter* p) { return std::make_unique<TableDocument>(p); };
    f.makeView = [](ViewerDocument& d, const ViewContext& ctx) -> std::unique_ptr<DocView> {
        auto* td = dynamic_cast<TableDocument*>(&d);
        if (!td) return nullptr;
        return std::make_unique<TblFileView>(td->Doc(), ctx);
    };
    RegisterViewFactory(ViewKind::TblFileView, std::move(f));
}

}  // namespace shell
