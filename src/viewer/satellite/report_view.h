#pragma once
// The window logic of a satellite report: one long page on screen, printed page by page with the
// title on each, a picture for the clipboard, and the two Properties commands.
#include <string>

#include "viewer/satellite/report_dialogs.h"
#include "viewer/satellite/report_draw.h"
#include "viewer/satellite/sat_data.h"
#include "viewer/shell/doc_view.h"

namespace satellite {

// The satellite document behind the viewer's document interface.
class SatDocument : public shell::ViewerDocument {
public:
    explicit SatDocument(platform::Prompter* prompter) : doc_(prompter) {}
    bool OnOpenDocument(const std::string& path) override { return doc_.Open(path); }
    std::string OpenProblem() const override { return doc_.OpenProblem(); }
    bool OnSaveDocument(const std::string& path) override { return doc_.Save(path); }
    bool SaveModified() override { return doc_.SaveModified(); }
    bool IsModified() const override { return doc_.IsModified(); }
    std::string PathName() const override { return doc_.PathName(); }
    void SetSaveCommand(std::function<void()> save) override { doc_.SetSaveCommand(std::move(save)); }
    std::string LeftOut() const override;
    CSatData& Doc() { return doc_; }

private:
    CSatData doc_;
};

class CBrenmoorView : public shell::DocView {
public:
    // `settings` are the report settings shared by every report window; `profile` is where
    // "Properties" writes them (null: nowhere).
    CBrenmoorView(const CSatData& doc, ReportSettings& settings, const shell::ViewContext& ctx);

    void OnInitialUpdate() override;
    platform::Point ScrollSize() const override;
    int ContentHeight() const override;
    void OnDraw(platform::Canvas& dc) override;
    int OnPreparePrinting() override;
    void OnPrint(platform::Canvas& dc, int page, int bottom) override;
    // The page as wide as the report reaches, and at least as wide as keeps a page's lines above
    // the bottom of the paper: the printing scales it down to fit.
    int PrintWidth(platform::Canvas& dc) override;
    bool OnCommand(int id) override;
    bool HasCommand(int id) const override;

    // The right mouse button: the Properties dialog that fits the last drawing. True when the
    // report has to be drawn again.
    bool OnRightButtonDown() override;
    // While set, drawings are the clipboard picture (no summary blocks; height of the tables).
    void SetCopyMode(bool on) override { state_.copy = on; }
    // Width of the clipboard picture on a device: 120 body characters, or as far as a wider
    // table reaches.
    int PictureWidth(platform::Canvas& dc) const override;

    // Report properties (RptProp) and limit scan properties (LimitPropDlg).
    void OnReportProperties();
    void OnLimitProperties();

    bool Graph() const { return state_.graph; }
    void SetGraph(bool on) { state_.graph = on; }
    bool OwnAllFields() const { return ownAllFields_; }
    const ReportDrawState& State() const { return state_; }

private:
    const CSatData& doc_;
    ReportSettings& settings_;
    shell::ViewContext ctx_;
    ReportDrawState state_;
    bool ownAllFields_ = false;
    bool noted_ = false;  // the "no report" note was shown in this window
    platform::Point extent_{1000, 5000};
};

// Registers the satellite document and its report as the view of the satellite file types.
// The program's report settings are read from the settings file of the first window's context
// unless UseReportSettings gave them before.
void RegisterReportView();
void UseReportSettings(const ReportSettings& settings);
// The command line's --graph: report windows made from now on start with their graphs on.
void SetGraphAtStart(bool on);

}  // namespace satellite
