#pragma once
// The table view: draws a typed table under the page header of its print format, on screen
// and page by page on paper. Measurement views derive from it and replace DrawTable.
#include <memory>
#include <string>

#include "table/tbl_file_doc.h"
#include "viewer/shell/doc_view.h"
#include "viewer/shell/print_format.h"

namespace shell {

inline constexpr const char* kMsgNoFormatColumns = "No format columns.";
inline constexpr const char* kMsgNoTableRows = "No table rows.";

// The table document behind the viewer's document interface.
class TableDocument : public ViewerDocument {
public:
    explicit TableDocument(platform::Prompter* prompter) : doc_(prompter) {}
    bool OnOpenDocument(const std::string& path) override { return doc_.OnOpenDocument(path); }
    std::string OpenProblem() const override { return doc_.Table() ? doc_.Table()->Problem() : ""; }
    bool OnSaveDocument(const std::string& path) override { return doc_.OnSaveDocument(path); }
    bool SaveModified() override { return doc_.SaveModified(); }
    bool IsModified() const override { return doc_.IsModified(); }
    std::string PathName() const override { return doc_.PathName(); }
    void SetSaveCommand(std::function<void()> save) override { doc_.SetSaveCommand(std::move(save)); }
    bool SetDisplayUnits(int units) override {
        if (!doc_.Table()) return false;
        doc_.Table()->SetDisplayUnits(table::LevelUnitsFromInt(units));
        return true;
    }
    table::TblFileDoc& Doc() { return doc_; }

private:
    table::TblFileDoc doc_;
};

// Pages of a table print job: (headers + rows + 9) / 60 + 1.
int TablePageCount(int headerCount, int rowCount);

class TblFileView : public DocView {
public:
    TblFileView(table::TblFileDoc& doc, ViewContext ctx);

    void OnInitialUpdate() override;
    platform::Point ScrollSize() const override;
    int ContentHeight() const override { return contentHeight_; }
    void OnDraw(platform::Canvas& dc) override;
    int OnPreparePrinting() override;
    void OnPrint(platform::Canvas& dc, int page, int bottom) override;
    int PrintWidth(platform::Canvas& dc) override;
    bool PrintPending() const override;

    // The table part; derived views draw their graph instead and may call this to add the table.
    virtual void DrawTable(platform::Canvas& dc);

    void SetShowMinMax(bool on) { showMinMax_ = on; }
    void SetSortColumn(int c) { sortColumn_ = c; }
    const std::string& FormatName() const { return formatName_; }
    const PrintFormat* Format() const { return format_.get(); }
    int PageCount() const { return pageCount_; }

protected:
    // Looks the format up for the table's file and replaces the format object when its name
    // changed (or none exists yet).
    void UpdateFormat();
    // Takes the table, its file's name parts and its format, and the metrics of font 0 on `dc`
    // (selects font 0); false without a table.
    bool Measure(platform::Canvas& dc);

    table::TblFileDoc& doc_;
    ViewContext ctx_;
    // Valid while a drawing is under way.
    table::TblFile* table_ = nullptr;
    ViewFonts fonts_;
    PageMetrics m_;
    std::string folder_, name_, ext_;

    int page_ = 0;  // 0 on screen
    int printBottom_ = 0;
    int nextRow_ = 0;
    int pageCount_ = 0;
    int rowsOnPage_ = 0;  // rows the last printed page drew
    bool showMinMax_ = false;
    int sortColumn_ = -1;

    std::string formatName_ = "none";
    std::unique_ptr<PrintFormat> format_;

private:
    void DrawRowCells(platform::Canvas& dc, int row, int y);
    platform::Point extent_{1000, 10000};
    int contentHeight_ = 0;
};

void RegisterTableView();

}  // namespace shell
