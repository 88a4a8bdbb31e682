#include "viewer/views/sweep_view.h"

#include <algorithm>
#include <cmath>

#include "platform/prompter.h"
#include "viewer/shell/commands.h"
#include "viewer/views/graph_axis.h"
#include "viewer/views/graph_range.h"
#include "viewer/views/property_dialogs.h"
#include "viewer/views/sweep_prop_dlg.h"
#include "viewer/views/view_options.h"

namespace views {

using platform::Canvas;
using platform::Color;
using platform::Rgb;

namespace {
constexpr Color kStub = Rgb(155, 0, 0);
// Yellow still means "pass" as on the meter, but a pure yellow bar all but vanishes on white
// paper: a deeper yellow, edged in a dark gold.
constexpr Color kPassYellow = Rgb(240, 200, 0);
constexpr Color kPassEdge = Rgb(150, 115, 0);

Color BarColour(long passFail) {
    switch (passFail) {
        case 0: return Rgb(255, 0, 0);
        case 1: return kPassYellow;
        default: return Rgb(50, 155, 50);
    }
}
}  // namespace

SweepView::SweepView(table::TblFileDoc& doc, shell::ViewContext ctx) : TblFileView(doc, std::move(ctx)) {}

int SweepView::OnPreparePrinting() {
    if (graphMode_ && doc_.Table()) return pageCount_ = 1;
    return TblFileView::OnPreparePrinting();
}

int SweepView::ContentHeight() const {
    return graphMode_ && bottom_ > 0 ? bottom_ : TblFileView::ContentHeight();
}

platform::Point SweepView::ScrollSize() const {
    if (graphMode_ && bottom_ > 0) return {std::max(1000, TblFileView::ScrollSize().x), bottom_};
    return TblFileView::ScrollSize();
}

bool SweepView::HasCommand(int id) const {
    return id == shell::kIdPropertiesGraph;
}

bool SweepView::OnCommand(int id) {
    if (id != shell::kIdPropertiesGraph) return false;
    Properties();
    return true;
}

bool SweepView::OnRightButtonDown() {
    Properties();
    return true;
}

void SweepView::SetSort(bool byFreq) {
    if (byFreq == sortByFreq_) return;
    sortByFreq_ = byFreq;
    if (const table::TblFile* t = doc_.Table()) SetSortColumn(t->FindColumn(byFreq ? "Freq" : "Chan"));
}

void SweepView::Properties() {
    PropertyDialogs* host = GetPropertyDialogs();
    table::TblFile* t = doc_.Table();
    if (!host || !t) return;
    SweepPropDlg dlg;
    dlg.units = static_cast<int>(t->DisplayUnits());
    dlg.sort = sortByFreq_ ? 1 : 0;
    if (graphMode_) {
        dlg.viewChoice = 1;
        dlg.graph = 1;
    }
    host->RunSweepProp(dlg);
    t->SetDisplayUnits(table::LevelUnitsFromInt(dlg.units));
    channelsBuilt_ = false;
    SetSort(dlg.sort != 0);
    graphMode_ = dlg.graph != 0;
}

bool SweepView::ApplyOption(const std::string& name, const std::string& value, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (name == "mode") {
        if (value != "table" && value != "graph")
            return fail("the mode of a channel scan is table or graph, not \"" + value + "\"");
        graphMode_ = value == "graph";
        // The table may have been edited meanwhile: the graph reads the channels again.
        channelsBuilt_ = false;
        return true;
    }
    if (name == "sort") {
        if (value != "freq" && value != "chan")
            return fail("--sort takes freq or chan, not \"" + value + "\"");
        SetSort(value == "freq");
        // The command line draws once: sort now even when the order did not change.
        if (const table::TblFile* t = doc_.Table())
            SetSortColumn(t->FindColumn(value == "freq" ? "Freq" : "Chan"));
        return true;
    }
    if (name == "units") {
        int u = ParseUnitsName(value);
        if (u < 0 || !doc_.Table()) return fail("the units are dBm, dBmV or dBuV, not \"" + value + "\"");
        doc_.Table()->SetDisplayUnits(table::LevelUnitsFromInt(u));
        channelsBuilt_ = false;
        return true;
    }
    return TblFileView::ApplyOption(name, value, error);
}

int SweepView::MapX(double f) const {
    return left_ + TruncToInt((f - fmin_) / fspan_ * width_);
}

int SweepView::MapY(double l) const {
    const int bottom = top_ + height_;
    if (l > lmax_) return top_;
    if (l < lmin_) return bottom;
    return bottom - TruncToInt((l - lmin_) / lspan_ * height_);
}

std::string SweepView::ContentProblem() const {
    return MissingColumns(doc_.Table(), "a channel scan", {{"Freq"}, {"Level"}, {"Ch Type"}});
}

void SweepView::DrawTable(Canvas& dc) {
    if (!table_) return;
    if (!graphMode_) {
        frame_ = {};
        SetShowMinMax(true);
        TblFileView::DrawTable(dc);
        return;
    }
    const int cf = table_->FindColumn("Freq"), cl = table_->FindColumn("Level"),
              ct = table_->FindColumn("Ch Type");
    const int cp = table_->FindColumn("P/F"), cv = table_->FindColumn("FavTilt");
    if (cf < 0 || cl < 0 || ct < 0) {
        // Told once per window: the box repaints the view when it closes, so telling it at
        // every drawing would never let the user out.
        if (!columnsReported_ && ctx_.prompter)
            ctx_.prompter->Show("Error", kMsgSweepColumns, platform::Buttons::Ok, platform::Icon::Error);
        columnsReported_ = true;
        return;
    }
    const int rows = table_->RowCount();
    const bool convert = table_->ColumnType(cl) != table::kLevel;
    // Level columns come from the table already in the display units; a column of another type
    // is converted here, so every level is converted exactly once.
    auto levelOf = [&](int r) {
        double v = table_->CellFloat(r, cl);
        return convert ? static_cast<double>(table_->ConvertLevel(v)) : v;
    };
    float fmin = 99999, fmax = -99999, lmin = 99999, lmax = -99999;
    for (int r = 0; r < rows; ++r) {
        float f = static_cast<float>(table_->CellFloat(r, cf));
        fmin = std::min(fmin, f);
        fmax = std::max(fmax, f);
        float l = static_cast<float>(std::clamp(levelOf(r), -1e30, 1e30));
        if (l > -3276) lmin = std::min(lmin, l);
        lmax = std::max(lmax, l);
    }
    NiceSteps fs = NiceRange(fmin, fmax, 0);
    if (!channelsBuilt_) {
        BuildChannels(cf, levelOf);
        zoom_.SetSpan(fmin, fmax);
    }
    // While zoomed the frequency axis shows the visible range with ticks chosen for it, and the
    // level axis is chosen, by the same rule, from the channels in view.
    const bool zoomed = zoom_.Zoomed();
    int freqDecimals = 0;
    if (zoomed) {
        fmin = static_cast<float>(zoom_.Low());
        fmax = static_cast<float>(zoom_.High());
        fs.step = static_cast<float>(FrequencyStep(fmin, fmax));
        freqDecimals = fs.step >= 1 ? 0 : fs.step >= 0.1f ? 1 : 2;
        if (auto levels = zoom_.VisibleLevels()) {
            lmin = static_cast<float>(levels->first);
            lmax = static_cast<float>(levels->second);
        }
    }
    NiceSteps ls = NiceRange(lmin, lmax, 10);
    fmin_ = fmin;
    fmax_ = fmax;
    lmin_ = lmin;
    lmax_ = lmax;
    lspan_ = static_cast<float>(ls.count) * ls.step;
    fspan_ = zoomed ? fmax - fmin : static_cast<float>(fs.count) * fs.step;
    if (!(lspan_ > 0)) lspan_ = 1;
    if (!(fspan_ > 0)) fspan_ = 1;

    dc.Save();
    const int h = m_.lineHeight, w = m_.charWidth;
    const int T = h * format_->tableLine;
    left_ = 7 * w;
    top_ = 0;
    width_ = 110 * w;
    height_ = 20 * h;
    const int right = left_ + width_, bottom = top_ + height_;
    dc.SetMapMode(platform::MapMode::Anisotropic);
    dc.SetWindowOrg(0, 0);
    dc.SetWindowExt(width_, height_);
    dc.SetViewportOrg(10 * w, T);
    dc.SetViewportExt(width_, height_);

    dc.SetPen(platform::PenStyle::Solid, w / 5, Rgb(170, 170, 170));
    dc.MoveTo(left_, top_);
    dc.LineTo(right, top_);
    dc.LineTo(right, bottom);
    dc.LineTo(left_, bottom);

    levelTitle_ = "Level (" + table_->HeaderText("Units") + ")";
    GraphAxis x(fmin_, fmax_, fs.step, freqDecimals, "Frequency (MHz)", false);
    x.DrawXAxis(dc, left_, top_, right, bottom);
    GraphAxis y(lmin_, lmax_, ls.step, 1, levelTitle_, true);
    y.DrawYAxis(dc, left_, top_, right, bottom, true);
    if (!dc.IsPrinting()) {
        frame_.box = {10 * w + left_, T + top_, 10 * w + right, T + bottom};
        frame_.xMin = fmin_;
        frame_.xMax = fmin_ + fspan_;
        frame_.xDecimals = 2;
        frame_.levelTitle = levelTitle_;
    }
    // Bars of channels at the edges of a zoomed range are cut at the plot's sides.
    dc.Save();
    if (zoomed) dc.ClipRect({left_, top_ - 1, right + 1, bottom + 5});

    const int full = std::max(1, MapX(fmin_ + 5.0) - left_ - 1);
    const int narrow = std::max(1, full / 5);
    bool haveA = false, haveB = false;
    platform::Point a, b;
    for (int r = 0; r < rows; ++r) {
        double f = table_->CellFloat(r, cf);
        double l = levelOf(r);
        long t = table_->CellInt(r, ct);
        long v = cv >= 0 ? table_->CellInt(r, cv) : 0;
        long p = cp >= 0 ? table_->CellInt(r, cp) : 3;
        int bw = t <= 3 || t == 5 ? full : narrow;
        int xc = MapX(f);
        int x0 = xc - bw / 2;
        int yt = MapY(l);
        if (yt < bottom) {
            dc.FillRect({x0, yt, x0 + bw, bottom}, BarColour(p));
            // The edge only where the bar is wide enough to keep its yellow inside.
            if (p == 1 && bw >= 6) {
                const int e = std::max(1, w / 10);
                dc.FillRect({x0, yt, x0 + e, bottom}, kPassEdge);
                dc.FillRect({x0 + bw - e, yt, x0 + bw, bottom}, kPassEdge);
                dc.FillRect({x0, yt, x0 + bw, yt + e}, kPassEdge);
            }
        } else {
            dc.FillRect({x0, bottom - 4, x0 + bw, bottom + 4}, kStub);
        }
        if (v == 2) {
            if (!haveA) {
                a = {xc, yt};
                haveA = true;
            } else if (!haveB) {
                b = {xc, yt};
                haveB = true;
            }
        }
    }
    if (cv >= 0 && haveB) {
        dc.SetPen(platform::PenStyle::Solid, w / 5, Rgb(0, 0, 255));
        dc.Line(a.x, a.y, b.x, b.y);
    }
    dc.Restore();
    DrawZoomMarkers(dc, zoom_, {left_, top_, right, bottom}, x, y, 2);
    dc.Restore();
    if (!dc.IsPrinting()) bottom_ = T + 24 * h;
}

void SweepView::BuildChannels(int cf, const std::function<double(int)>& levelOf) {
    std::vector<GraphPoint> points;
    for (int r = 0; r < table_->RowCount(); ++r) {
        const double l = levelOf(r);
        // The meter's "no level" reads as such under the pointer and in the marker table.
        points.push_back({table_->CellFloat(r, cf), l > -3276 ? l : kNoValue});
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const GraphPoint& a, const GraphPoint& b) { return a.x < b.x; });
    channels_ = std::make_unique<CGraphSeries>();
    for (const GraphPoint& p : points) channels_->AddPoint(p.x, p.y);
    zoom_.SetData(channels_.get());
    channelsBuilt_ = true;
}

std::optional<GraphTarget> SweepView::GraphAt(const platform::Point*) {
    if (!graphMode_ || frame_.box.Width() <= 0 || !zoom_.HasData()) return std::nullopt;
    return GraphTarget{&zoom_, frame_};
}

void RegisterSweepView() {
    shell::ViewFactory f;
    f.makeDocument = [](platform::Prompter* p) { return std::make_unique<shell::TableDocument>(p); };
    f.makeView = [](shell::ViewerDocument& d,
                    const shell::ViewContext& ctx) -> std::unique_ptr<shell::DocView> {
        auto* td = dynamic_cast<shell::TableDocument*>(&d);
        if (!td) return nullptr;
        return std::make_unique<SweepView>(td->Doc(), ctx);
    };
    shell::RegisterViewFactory(shell::ViewKind::SweepView, std::move(f));
}

}  // namespace views
