#include "viewer/satellite/report_view.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "platform/profile.h"
#include "platform/prompter.h"
#include "viewer/shell/commands.h"

namespace satellite {

namespace {

ReportDialogHost* g_host = nullptr;
bool g_settingsLoaded = false;
bool g_graphAtStart = false;

// The kind whose printout is a single page whatever it holds.
constexpr int kSingleKind = 6;

}  // namespace

std::string SatDocument::LeftOut() const {
    if (doc_.ScanRowsLeftOut() == 0) return {};
    return std::to_string(doc_.ScanRowsLeftOut()) + " of the scan's " + std::to_string(doc_.ScanRows()) +
           " transponders do not fit into a table";
}

void SetReportDialogHost(ReportDialogHost* host) {
    g_host = host;
}

ReportDialogHost* GetReportDialogHost() {
    return g_host;
}

void UseReportSettings(const ReportSettings& settings) {
    ProgramReportSettings() = settings;
    g_settingsLoaded = true;
}

void SetGraphAtStart(bool on) {
    g_graphAtStart = on;
}

CBrenmoorView::CBrenmoorView(const CSatData& doc, ReportSettings& settings, const shell::ViewContext& ctx)
    : doc_(doc), settings_(settings), ctx_(ctx) {
    state_.graph = g_graphAtStart;
}

void CBrenmoorView::OnInitialUpdate() {
    extent_ = {1000, 5000};
    state_.limitScan = false;
}

platform::Point CBrenmoorView::ScrollSize() const {
    // Once drawn, the scrolled page ends where the report does.
    if (state_.contentHeight <= 0) return extent_;
    return {std::max(extent_.x, state_.contentWidth + state_.charWidth),
            state_.contentHeight + 2 * std::max(1, state_.charWidth)};
}

int CBrenmoorView::ContentHeight() const {
    return state_.copy ? state_.reportHeight : state_.contentHeight;
}

void CBrenmoorView::OnDraw(platform::Canvas& dc) {
    if (!KindHasReport(doc_.Kind())) {
        // Once per window: a note at every repaint would come back as soon as it is closed.
        if (!noted_ && ctx_.prompter) ctx_.prompter->Show("Note", kMsgNoReport);
        noted_ = true;
        return;
    }
    // A window hands over only its visible part of the long page as the device area, and only
    // that part needs its rows; a picture's area is all of it, and pages are drawn whole.
    platform::Rect area = dc.DeviceRect();
    bool window = !dc.IsPrinting() && !state_.copy && state_.page == 0;
    state_.visibleTop = window ? area.top : INT_MIN;
    state_.visibleBottom = window ? area.bottom : INT_MAX;
    DrawReport(dc, doc_, settings_, state_);
}

int CBrenmoorView::OnPreparePrinting() {
    if (doc_.Kind() == kSingleKind) return 1;
    state_.blocks = BuildReportBlocks(doc_, settings_, state_.graph);
    state_.pages = PaginateReport(state_.blocks);
    return static_cast<int>(state_.pages.size());
}

void CBrenmoorView::OnPrint(platform::Canvas& dc, int page, int /*bottom*/) {
    state_.page = page;
    OnDraw(dc);
    state_.page = 0;
}

int CBrenmoorView::PrintWidth(platform::Canvas& dc) {
    if (!KindHasReport(doc_.Kind()) || doc_.TransponderCount() == 0) return 0;
    platform::Font earlier = dc.CurrentFont();
    dc.SetFont(platform::Font{"Arial", 100, platform::kFontNormal});
    const platform::TextMetrics tm = dc.GetTextMetrics();
    dc.SetFont(earlier);
    const int w = std::max(1, tm.aveCharWidth), g = std::max(1, tm.height);
    int width = ReportPageWidth(doc_, settings_, w);
    // A page of 60 lines takes up to about 80 body lines once drawn (the rules between groups of
    // rows, the taller heading fonts); on paper lower than that (landscape) the page is scaled
    // further down instead of losing its last rows below the paper's edge.
    const platform::Rect area = dc.DeviceRect();
    const long long high = area.bottom - area.top, wide = area.right - area.left;
    const long long need = 80LL * g;
    if (high > 0 && wide > 0 && high * width < need * wide)
        width = static_cast<int>(std::min<long long>(INT_MAX, (need * wide + high - 1) / high));
    return width;
}

bool CBrenmoorView::HasCommand(int id) const {
    return id == shell::kIdPropertiesReport || id == shell::kIdPropertiesGraph;
}

bool CBrenmoorView::OnCommand(int id) {
    if (id == shell::kIdPropertiesReport) {
        OnReportProperties();
        return true;
    }
    if (id == shell::kIdPropertiesGraph) {
        OnLimitProperties();
        return true;
    }
    return false;
}

bool CBrenmoorView::OnRightButtonDown() {
    return OnCommand(state_.limitScan ? shell::kIdPropertiesGraph : shell::kIdPropertiesReport);
}

int CBrenmoorView::PictureWidth(platform::Canvas& dc) const {
    platform::Font earlier = dc.CurrentFont();
    dc.SetFont(platform::Font{"Arial", 100, platform::kFontNormal});
    int w = dc.GetTextMetrics().aveCharWidth;
    dc.SetFont(earlier);
    // The page is 120 characters wide; a wider table is not cut off.
    return ReportReach(doc_, settings_, std::max(1, w));
}

void CBrenmoorView::OnReportProperties() {
    RptProp dlg(settings_);
    if (g_host) g_host->ShowRptProp(dlg);
    // The dialog's state becomes the settings, also in the file: closed other than with OK it
    // still holds the settings it was filled with, which are written unchanged.
    settings_ = dlg.Result();
    if (ctx_.settings && !ctx_.settings->Path().empty()) {
        platform::Profile file(ctx_.settings->Path());
        settings_.Save(file);
    }
}

void CBrenmoorView::OnLimitProperties() {
    LimitPropDlg dlg;
    if (state_.graph) dlg.graph = dlg.viewChoice = 1;
    dlg.formatChoice = ownAllFields_ ? 0 : 1;
    dlg.allFields = ownAllFields_ ? 1 : 0;
    if (g_host) g_host->ShowLimitProp(dlg);
    state_.graph = dlg.graph != 0;
    ownAllFields_ = dlg.allFields != 0;
    // In memory only: the file keeps the report properties' choice.
    settings_.allFields = ownAllFields_ ? 0 : 1;
}

void RegisterReportView() {
    shell::ViewFactory f;
    f.makeDocument = [](platform::Prompter* p) { return std::make_unique<SatDocument>(p); };
    f.makeView = [](shell::ViewerDocument& d,
                    const shell::ViewContext& ctx) -> std::unique_ptr<shell::DocView> {
        auto* sat = dynamic_cast<SatDocument*>(&d);
        if (!sat) return nullptr;
        if (!g_settingsLoaded && ctx.settings) {
            ProgramReportSettings() = ReportSettings::Load(*ctx.settings);
            g_settingsLoaded = true;
        }
        return std::make_unique<CBrenmoorView>(sat->Doc(), ProgramReportSettings(), ctx);
    };
    shell::RegisterViewFactory(shell::ViewKind::BrenmoorView, std::move(f));
}

}  // namespace satellite
