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
    zoom_.KeepVisible();
    channelsBuilt_ = false;
    SetSort(dlg.sort != 0);
    graphMode_ = dlg.graph != 0;
}

bool SweepView::ApplyOption(const std::string& name, const std::string& value, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const table::LevelUnits units = doc_.Table() ? doc_.Table()->DisplayUnits() : table::LevelUnits::dBm;
    const bool wasDifference = compare_.Difference();
    if (auto taken = ApplyCompareOption(*this, compare_, ctx_, units, name, value, error)) {
        if (!*taken) return false;
        // A comparison is drawn on the graph: the table has nowhere to show it.
        if (compare_.Active()) graphMode_ = true;
        if (compare_.Difference() != wasDifference) zoom_.KeepVisible();
        channelsBuilt_ = false;
        return true;
    }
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
    const bool comparing = compare_.Active(), difference = compare_.Difference();
    if (!channelsBuilt_) {
        BuildChannels(cf, levelOf);
        if (comparing) {
            const table::LevelUnits units = table_->DisplayUnits();
            compare_.Build(MeasuredTrace(units).value_or(Trace{}), units);
            zoom_.SetData(difference ? compare_.DifferenceSeries() : channels_.get());
        }
    }
    const Comparison& compared = compare_.Result();
    // The second scan's levels share the axis; its channels the first lacks widen the span.
    if (comparing && !difference) {
        for (const std::vector<GraphPoint>* pts : {&compared.second, &compared.secondOnly})
            for (const GraphPoint& p : *pts) {
                if (p.y <= kNoValue) continue;
                lmin = std::min(lmin, static_cast<float>(p.y));
                lmax = std::max(lmax, static_cast<float>(p.y));
            }
        for (const GraphPoint& p : compared.secondOnly) {
            fmin = std::min(fmin, static_cast<float>(p.x));
            fmax = std::max(fmax, static_cast<float>(p.x));
        }
    }
    if (difference) {
        // The bars stand on 0 dB: the axis always holds it.
        auto range = compare_.DifferenceRange();
        lmin = std::min(0.0f, range ? static_cast<float>(range->first) : 0.0f);
        lmax = std::max(0.0f, range ? static_cast<float>(range->second) : 0.0f);
    }
    NiceSteps fs = NiceRange(fmin, fmax, 0);
    if (zoom_.SpanLow() != fmin || zoom_.SpanHigh() != fmax) zoom_.SetSpan(fmin, fmax);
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
        if (comparing && !difference)
            for (const std::vector<GraphPoint>* pts : {&compared.second, &compared.secondOnly})
                for (const GraphPoint& p : *pts)
                    if (p.y > kNoValue && p.x >= fmin && p.x <= fmax) {
                        lmin = std::min(lmin, static_cast<float>(p.y));
                        lmax = std::max(lmax, static_cast<float>(p.y));
                    }
        if (difference) {
            lmin = std::min(lmin, 0.0f);
            lmax = std::max(lmax, 0.0f);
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

    levelTitle_ = difference ? "Difference (dB)" : "Level (" + table_->HeaderText("Units") + ")";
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
    auto bar = [&](int x0, int bw, double l, Color colour, Color stub, bool edged) {
        const int yt = MapY(l);
        if (yt >= bottom) {
            dc.FillRect({x0, bottom - 4, x0 + bw, bottom + 4}, stub);
            return yt;
        }
        dc.FillRect({x0, yt, x0 + bw, bottom}, colour);
        // The edge only where the bar is wide enough to keep its yellow inside.
        if (edged && bw >= 6) {
            const int e = std::max(1, w / 10);
            dc.FillRect({x0, yt, x0 + e, bottom}, kPassEdge);
            dc.FillRect({x0 + bw - e, yt, x0 + bw, bottom}, kPassEdge);
            dc.FillRect({x0, yt, x0 + bw, yt + e}, kPassEdge);
        }
        return yt;
    };
    // The level of the compared series at a channel of this scan (the series lists them by frequency).
    auto comparedAt = [](const std::vector<GraphPoint>& pts, double f) {
        auto it = std::lower_bound(pts.begin(), pts.end(), f - 1e-9,
                                   [](const GraphPoint& a, double v) { return a.x < v; });
        return it != pts.end() && std::abs(it->x - f) < 1e-6 ? it->y : kNoValue * 2;
    };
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
        if (difference) {
            // From 0 dB up or down to the difference; nothing where either scan lacks a level.
            const double d = comparedAt(compared.difference, f);
            if (d > kNoValue) {
                const int y0 = MapY(0), y1 = MapY(d);
                dc.FillRect({x0, std::min(y0, y1), x0 + bw, std::max(y0, y1) + 1}, kDifferenceColour);
            }
            continue;
        }
        // Compared, each channel's place is shared: this scan's bar on the left, the second's on the right.
        const int own = comparing ? std::max(1, bw / 2) : bw;
        const int yt = bar(x0, own, l, BarColour(p), kStub, p == 1);
        if (comparing) {
            const double l2 = comparedAt(compared.second, f);
            if (l2 > kNoValue)
                bar(x0 + own, std::max(1, bw - own), l2, kSecondBarColour, kSecondBarColour, false);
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
    // The second scan's channels this one lacks, at their own frequencies.
    if (comparing && !difference)
        for (const GraphPoint& q : compared.secondOnly) {
            const int half = std::max(1, full / 2);
            if (q.y > kNoValue) bar(MapX(q.x), half, q.y, kSecondBarColour, kSecondBarColour, false);
        }
    if (cv >= 0 && haveB && !difference) {
        dc.SetPen(platform::PenStyle::Solid, w / 5, Rgb(0, 0, 255));
        dc.Line(a.x, a.y, b.x, b.y);
    }
    dc.Restore();
    if (comparing) {
        // The file's swatch in the pass colour, that of most of its bars.
        GraphLayout plot;
        plot.plotLeft = left_;
        plot.plotWidth = width_;
        plot.plotBottom = bottom;
        plot.plotHeight = height_;
        compare_.DrawLegend(dc, plot, kPassYellow, 0, kSecondBarColour);
    }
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

std::optional<Trace> SweepView::MeasuredTrace(table::LevelUnits units, int graph) {
    table::TblFile* t = doc_.Table();
    if (graph != 0 || !t || t->RowCount() == 0) return std::nullopt;
    const int cf = t->FindColumn("Freq"), cl = t->FindColumn("Level");
    if (cf < 0 || cl < 0) return std::nullopt;
    t->SetDisplayUnits(units);
    // As the bars read them: a level column comes in the display units, another is converted.
    const bool convert = t->ColumnType(cl) != table::kLevel;
    Trace out;
    out.kind = "a channel scan";
    out.units = table::LevelUnitsName(units);
    out.fileName = shell::PrintFormat::ExpandToken("$FILESHORT$", *t);
    out.fileDate = shell::PrintFormat::ExpandToken("$FILEDATE$", *t);
    out.byChannel = true;
    for (int r = 0; r < t->RowCount(); ++r) {
        const double v = t->CellFloat(r, cl);
        const double l = convert ? static_cast<double>(t->ConvertLevel(v)) : v;
        out.points.push_back({t->CellFloat(r, cf), l > -3276 ? l : -1e20});
    }
    std::stable_sort(out.points.begin(), out.points.end(),
                     [](const GraphPoint& x, const GraphPoint& y) { return x.x < y.x; });
    return out;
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
