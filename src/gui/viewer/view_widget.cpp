/*
 * A scroll area that shows one document's view, draws it, prints and exports it, and turns mouse
 * and key input into zoom, pan and marker edits on the graph under the pointer. Attach takes the
 * view and its document. paintEvent hands the view a canvas shifted by the scroll offsets, and the
 * scroll ranges follow the view's ScrollSize. Output for printing, preview, PDF and the clipboard
 * runs between prompter_'s BeginDrawing and EndDrawing and through WithOutputSpan. Marker edits
 * are saved to a sidecar file next to the document, and notes and readouts go to the main window's
 * status bar.
 */
#include "gui/viewer/view_widget.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolTip>
#include <QWheelEvent>
#include <cctype>
#include <cmath>

#include "gui/common/qt_canvas.h"
#include "gui/render/view_render.h"
#include "gui/render/view_svg.h"
#include "viewer/views/marker_sidecar.h"

namespace gui {

namespace {
// One flag shared by every ViewWidget in the process.
bool g_outputWholeSpan = false;
}  // namespace

void ViewWidget::SetOutputWholeSpan(bool on) {
    g_outputWholeSpan = on;
}

bool ViewWidget::OutputWholeSpan() {
    return g_outputWholeSpan;
}

// Used only when the flag is on and the view is a GraphHost. Each zoomed graph's window is
// recorded and reset to the full span, draw runs, and the windows are set back. Otherwise draw
// runs with the graphs as they are.
template <class F>
void ViewWidget::WithOutputSpan(F&& draw) {
    auto* host = dynamic_cast<views::GraphHost*>(view_.get());
    struct Kept {
        views::GraphZoom* zoom;
        double low, high;
    };
    std::vector<Kept> kept;
    if (host && g_outputWholeSpan)
        for (const views::MarkerGraph& g : host->MarkerGraphs())
            if (g.zoom && g.zoom->Zoomed()) {
                kept.push_back({g.zoom, g.zoom->Low(), g.zoom->High()});
                g.zoom->Reset();
            }
    draw();
    for (const Kept& k : kept) k.zoom->SetVisible(k.low, k.high);
    // Drawing for the printer or a picture moved the graphs' boxes: the screen draws them anew.
    viewport()->update();
}

// While opening_ is set, no box is shown. The message is kept in kept_, and its default answer is
// returned at once. At all other times the message goes to target_.
platform::Answer DocumentPrompter::Show(const platform::Message& m) {
    if (!opening_) return target_.Show(m);
    kept_.push_back(m);
    return platform::DefaultAnswer(m);
}

// StrongFocus lets the widget take focus by click or Tab, so keyPressEvent receives the zoom,
// marker and arrow keys.
ViewWidget::ViewWidget(QWidget* parent) : QAbstractScrollArea(parent), prompter_(this) {
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);
    // The readout follows the pointer without a button held.
    viewport()->setMouseTracking(true);
}

ViewWidget::~ViewWidget() {
    // The view refers to its document: it goes first.
    view_.reset();
    document_.reset();
}

// Assigning view_ first destroys the old view before the old document, the same order the
// destructor keeps. Markers are read before the scroll bars and the first repaint.
void ViewWidget::Attach(shell::OpenedDocument opened) {
    view_ = std::move(opened.view);
    document_ = std::move(opened.document);
    typeIndex_ = opened.typeIndex;
    ReadMarkers();
    UpdateScrollBars();
    viewport()->update();
}

// Works only for graph views whose document has a path. LoadMarkerSidecar fills the graphs'
// markers, and any note it returns is shown.
void ViewWidget::ReadMarkers() {
    auto* host = dynamic_cast<views::GraphHost*>(view_.get());
    if (!host || !document_ || document_->PathName().empty()) return;
    const std::string note = views::LoadMarkerSidecar(document_->PathName(), host->MarkerGraphs());
    if (!note.empty()) Note(QString::fromStdString(note));
}

// Called after each marker edit, so the sidecar always holds the current markers. On failure, the
// error text's first letter is raised to upper case and a full stop is added before it is shown.
void ViewWidget::MarkersChanged() {
    auto* host = dynamic_cast<views::GraphHost*>(view_.get());
    if (!host || !document_ || document_->PathName().empty()) return;
    std::string error;
    if (!views::SaveMarkerSidecar(document_->PathName(), host->MarkerGraphs(), &error)) {
        error[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(error[0])));
        Note(QString::fromStdString(error) + '.');
    }
}

// Writes the markers to the sidecar of the new path. Nothing happens when that path is empty or
// the same as the old one.
void ViewWidget::MarkersFollowFile(const std::string& from, const std::string& path) {
    auto* host = dynamic_cast<views::GraphHost*>(view_.get());
    if (!host || path.empty() || path == from) return;
    std::string error;
    if (!views::SaveMarkerSidecar(path, host->MarkerGraphs(), &error)) {
        error[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(error[0])));
        Note(QString::fromStdString(error) + '.');
    }
}

// note_ is kept even when the widget is not inside a QMainWindow and no status bar shows it.
void ViewWidget::Note(const QString& text) {
    note_ = text;
    if (auto* frame = qobject_cast<QMainWindow*>(window())) frame->statusBar()->showMessage(text);
}

// The range is the content size less the viewport, floored at 0. For example, content 1500 wide in
// a 900-wide viewport scrolls from 0 to 600, and content narrower than the viewport gives 0 to 0.
void ViewWidget::UpdateScrollBars() {
    if (!view_) return;
    platform::Point size = view_->ScrollSize();
    QSize vp = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, size.x - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, size.y - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
    verticalScrollBar()->setSingleStep(20);
}

// The painter is shifted by the scroll offsets, so the view draws in its own coordinates, and area
// is the visible part of the view. The band rectangle is drawn after resetTransform because
// pressAt_ and lastAt_ are viewport coordinates. After painting, the scroll maxima are checked
// against ScrollSize again, because drawing may change it. They are reset only when they differ.
void ViewWidget::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::white);
    if (!view_) return;
    int sx = horizontalScrollBar()->value(), sy = verticalScrollBar()->value();
    p.translate(-sx, -sy);
    prompter_.BeginDrawing();
    {
        platform::Rect area{sx, sy, sx + viewport()->width(), sy + viewport()->height()};
        // Graph views fill the window; they see it as their device area from the scroll origin.
        QtCanvas c(p, area, false);
        view_->OnDraw(c);
    }
    prompter_.EndDrawing();
    if (banding_) {
        p.resetTransform();
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.setBrush(QColor(0, 0, 255, 40));
        p.drawRect(QRect(pressAt_, lastAt_).normalized());
    }
    p.end();
    platform::Point size = view_->ScrollSize();
    if (horizontalScrollBar()->maximum() != std::max(0, size.x - viewport()->width()) ||
        verticalScrollBar()->maximum() != std::max(0, size.y - viewport()->height()))
        UpdateScrollBars();
}

void ViewWidget::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBars();
}

// The deltas are not used. paintEvent reads the new offsets from the scroll bars and redraws the
// whole viewport.
void ViewWidget::scrollContentsBy(int, int) {
    viewport()->update();
}

// Nothing prints when OnPreparePrinting reports no pages. The print dialog offers pages 1 to
// pages. A from-page of 0 becomes 1, and a to-page of 0 is passed on as 0, the same pair
// PrintPreview passes.
void ViewWidget::Print(QPrinter& printer, bool withDialog, const PageHeader* header) {
    if (!view_) return;
    int pages = view_->OnPreparePrinting();
    if (pages <= 0) return;
    if (withDialog) {
        printer.setFromTo(1, pages);
        QPrintDialog dlg(&printer, this);
        dlg.setMinMax(1, pages);
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        if (dlg.exec() != QDialog::Accepted) return;
    }
    prompter_.BeginDrawing();
    int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
    int to = printer.toPage() > 0 ? printer.toPage() : 0;
    WithOutputSpan([&] { PrintViewPages(*view_, printer, nullptr, from, to, header); });
    prompter_.EndDrawing();
}

void ViewWidget::PrintPreview(QPrinter& printer, const PageHeader* header) {
    if (!view_) return;
    QPrintPreviewDialog dlg(&printer, this);
    dlg.setWindowTitle(tr("Print Preview"));
    // The preview may ask for pages more than once. Each request draws all pages again with the
    // output span applied.
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this, header](QPrinter* pr) {
        prompter_.BeginDrawing();
        WithOutputSpan([&] { PrintViewPages(*view_, *pr, nullptr, 1, 0, header); });
        prompter_.EndDrawing();
    });
    dlg.resize(window()->size() * 9 / 10);
    dlg.exec();
}

// Returns the number of pages written. It returns 0 when there is no view or the export fails, and
// a failure is also shown in an error box.
int ViewWidget::ExportPdf(const QString& path, const PageHeader* header) {
    if (!view_) return 0;
    std::string error;
    int pages = 0;
    prompter_.BeginDrawing();
    bool ok = false;
    WithOutputSpan([&] { ok = ExportViewPdf(*view_, path, &error, &pages, 0, header); });
    prompter_.EndDrawing();
    if (!ok) {
        QtPrompter(this).Show("Error", "Cannot export as PDF: " + error, platform::Buttons::Ok,
                              platform::Icon::Error);
        return 0;
    }
    return pages;
}

// Copy mode stays on from the width probe through both renderings. The view's own picture width is
// used when it is positive. Otherwise the width is the larger of the viewport width and the scroll
// width capped at 2000. For example, viewport 900 and content 3500 give 2000, and content 600
// gives 900.
void ViewWidget::CopyToClipboard() {
    if (!view_) return;
    prompter_.BeginDrawing();
    view_->SetCopyMode(true);
    int width = 0;
    {
        // Views that give their picture a width of their own measure it on an image like the one
        // they will be drawn into.
        QImage probe(8, 8, QImage::Format_RGB32);
        QPainter p(&probe);
        QtCanvas c(p, {0, 0, 8, 8}, false);
        width = view_->PictureWidth(c);
    }
    if (width <= 0)
        width = std::max(viewport()->width(), view_->ScrollSize().x > 2000 ? 2000 : view_->ScrollSize().x);
    std::string why;
    QImage img;
    QByteArray svg;
    WithOutputSpan([&] {
        img = RenderViewImage(*view_, width, &why);
        // An SVG is rendered only when the image succeeded. The clipboard then carries the bitmap,
        // plus the SVG when there is one.
        svg = img.isNull() ? QByteArray() : RenderViewSvg(*view_, width, windowTitle());
    });
    view_->SetCopyMode(false);
    prompter_.EndDrawing();
    if (img.isNull()) {
        // Never a part of the view that passes for all of it.
        QtPrompter(this).Show("Error",
                              "Cannot copy as a picture: " + why + ". Print or export it as PDF instead.",
                              platform::Buttons::Ok, platform::Icon::Error);
        return;
    }
    auto* mime = new QMimeData;
    mime->setImageData(img);
    if (!svg.isEmpty()) mime->setData(QStringLiteral("image/svg+xml"), svg);
    // QClipboard takes ownership of the mime data.
    QApplication::clipboard()->setMimeData(mime);
}

// A right click lets the view open its own dialog. A true result means something changed, so the
// scroll bars and the picture are refreshed. A left press on a graph starts a gesture: with Shift
// it is a band zoom, otherwise a click or a pan. activeAt_ records the view point that picks the
// graph later events act on.
void ViewWidget::mousePressEvent(QMouseEvent* e) {
    if (view_ && e->button() == Qt::RightButton) {
        // The view opens its properties dialog; what it chose shows at the next paint.
        if (view_->OnRightButtonDown()) {
            UpdateScrollBars();
            viewport()->update();
        }
    }
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::LeftButton && GraphAt(&pos)) {
        pressed_ = true;
        dragged_ = false;
        banding_ = (e->modifiers() & Qt::ShiftModifier) != 0;
        pressAt_ = lastAt_ = pos;
        activeAt_ = ToView(pos);
    }
    QAbstractScrollArea::mousePressEvent(e);
}

// Converts a viewport point to a view point by adding the scroll offsets.
QPoint ViewWidget::ToView(const QPoint& pos) const {
    return pos + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// Views that are not a GraphHost give nullopt. A null pos asks the host for its answer with no
// point.
std::optional<views::GraphTarget> ViewWidget::GraphAt(const QPoint* pos) {
    auto* host = dynamic_cast<views::GraphHost*>(view_.get());
    if (!host) return std::nullopt;
    if (!pos) return host->GraphAt(nullptr);
    const QPoint v = ToView(*pos);
    const platform::Point p{v.x(), v.y()};
    return host->GraphAt(&p);
}

// Uses the graph at the last recorded active point. When no point is recorded, or no graph lies
// there, it falls back to the host's answer with no point.
std::optional<views::GraphTarget> ViewWidget::ActiveGraph() {
    auto* host = dynamic_cast<views::GraphHost*>(view_.get());
    if (!host) return std::nullopt;
    if (activeAt_) {
        const platform::Point p{activeAt_->x(), activeAt_->y()};
        if (auto t = host->GraphAt(&p)) return t;
    }
    return host->GraphAt(nullptr);
}

void ViewWidget::GraphChanged() {
    viewport()->update();
}

// A readout appears only inside a graph box of nonzero width, edges included. activeAt_ follows
// the pointer only while no press is under way, so a drag stays on the graph where it began. For
// example, a point at x 1234.5 with 1 decimal and y -42.53 on "Power (dBm)" reads "1234.5 MHz,
// -42.5 dBm". Without parentheses in the axis title the unit is empty, and trimmed drops the
// trailing space. Empty text clears the status bar and hides the tooltip.
void ViewWidget::ShowReadout(const QPoint& pos, const QPoint& global) {
    QString text;
    auto t = GraphAt(&pos);
    const QPoint v = ToView(pos);
    if (t && t->frame.box.Width() > 0) {
        const platform::Rect& b = t->frame.box;
        if (v.x() >= b.left && v.x() <= b.right && v.y() >= b.top && v.y() <= b.bottom) {
            if (!pressed_) activeAt_ = v;
            const int i = t->zoom->Nearest(views::GraphXAt(*t, v.x()));
            const views::GraphPoint pt = t->zoom->Data()->Point(i);
            // The level's unit is the one the level axis names: "Power (dBm)" gives "dBm".
            const QString title = QString::fromStdString(t->frame.levelTitle);
            const qsizetype open = title.indexOf('('), close = title.lastIndexOf(')');
            const QString unit =
                open >= 0 && close > open ? title.mid(open + 1, close - open - 1) : QString();
            const QString level = pt.y <= views::kNoValue ? QStringLiteral("no level")
                                                          : QString::number(pt.y, 'f', 1) + ' ' + unit;
            text = QString::number(pt.x, 'f', t->frame.xDecimals) + " MHz, " + level.trimmed();
        }
    }
    readout_ = text;
    if (auto* frame = qobject_cast<QMainWindow*>(window())) {
        if (text.isEmpty())
            frame->statusBar()->clearMessage();
        else
            frame->statusBar()->showMessage(text);
    }
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(global, text, this);
}

// A press becomes a drag once the pointer has moved the platform's drag distance (Manhattan
// length). The pan amount is the graph-x difference between the last and current pointer
// positions. For example, last 100 and now 110 give Pan(-10). While banding, only lastAt_ moves,
// and the repaint draws the band.
void ViewWidget::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (pressed_) {
        if ((pos - pressAt_).manhattanLength() >= QApplication::startDragDistance()) dragged_ = true;
        auto t = ActiveGraph();
        if (t && dragged_ && !banding_) {
            // The data follows the pointer: dragging right shows lower frequencies.
            t->zoom->Pan(views::GraphXAt(*t, ToView(lastAt_).x()) - views::GraphXAt(*t, ToView(pos).x()));
        }
        lastAt_ = pos;
        GraphChanged();
    }
    ShowReadout(pos, e->globalPosition().toPoint());
    QAbstractScrollArea::mouseMoveEvent(e);
}

// A Shift drag zooms to the span between the press and the release. A plain drag has already
// panned. A click without a drag selects or places a marker. When several markers share the
// nearest data point, the highest number wins. lastAddedMarker_ is cleared on each click, so a
// double click removes only a marker placed by its own first click.
void ViewWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (pressed_ && e->button() == Qt::LeftButton) {
        pressed_ = false;
        const QPoint pos = e->position().toPoint();
        if (auto t = ActiveGraph()) {
            const double x = views::GraphXAt(*t, ToView(pos).x());
            if (banding_ && dragged_) {
                t->zoom->ZoomTo(views::GraphXAt(*t, ToView(pressAt_).x()), x);
            } else if (!dragged_) {
                // A click on a marker's point selects it; elsewhere it places a new one.
                const int i = t->zoom->Nearest(x);
                int hit = 0;
                for (int n = 1; n <= views::kMaxMarkers; ++n)
                    if (t->zoom->MarkerIndex(n) == i) hit = n;
                lastAddedMarker_ = 0;
                if (hit) {
                    t->zoom->Select(hit);
                } else {
                    lastAddedMarker_ = t->zoom->AddMarker(x);
                    if (lastAddedMarker_) MarkersChanged();
                }
            }
        }
        banding_ = false;
        GraphChanged();
        ShowReadout(pos, e->globalPosition().toPoint());
    }
    QAbstractScrollArea::mouseReleaseEvent(e);
}

// Qt delivers the second press of a pair here instead of to mousePressEvent. pressed_ therefore
// stays false, and the release that follows places nothing. The double click removes the marker
// from the first click and resets the graph to its full span.
void ViewWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        if (auto t = ActiveGraph()) {
            // The first click of the pair placed a marker the user did not ask for.
            if (lastAddedMarker_ > 0) {
                t->zoom->Select(lastAddedMarker_);
                t->zoom->DeleteSelected();
                lastAddedMarker_ = 0;
                MarkersChanged();
            }
            t->zoom->Reset();
            GraphChanged();
            return;
        }
    }
    QAbstractScrollArea::mouseDoubleClickEvent(e);
}

// Outside a graph, or with no vertical wheel movement, the event scrolls as usual. The factor is
// 0.8 raised to the number of notches. One notch forward gives 0.8, the factor the + key uses, and
// one notch back gives 1.25, the factor - uses.
void ViewWidget::wheelEvent(QWheelEvent* e) {
    const QPoint pos = e->position().toPoint();
    auto t = GraphAt(&pos);
    if (!t || e->angleDelta().y() == 0) {
        QAbstractScrollArea::wheelEvent(e);
        return;
    }
    activeAt_ = ToView(pos);
    // One notch (120) zooms in or out by a fifth about the pointer.
    const double notches = e->angleDelta().y() / 120.0;
    t->zoom->ZoomAbout(views::GraphXAt(*t, ToView(pos).x()), std::pow(0.8, notches));
    GraphChanged();
    e->accept();
}

// Keys act on the active graph. Keys not listed, and all keys when there is no graph, go to the
// scroll area. Centre and width are taken before the change. For example, with a 100 to 200 MHz
// window and no marker selected, Left pans by -10. MarkersChanged runs only when a marker
// operation reports a change.
void ViewWidget::keyPressEvent(QKeyEvent* e) {
    auto t = ActiveGraph();
    if (!t) {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    views::GraphZoom& z = *t->zoom;
    const double centre = (z.Low() + z.High()) / 2, width = z.High() - z.Low();
    bool markers = false;
    switch (e->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal: z.ZoomAbout(centre, 0.8); break;
        case Qt::Key_Minus: z.ZoomAbout(centre, 1.25); break;
        case Qt::Key_Home: z.Reset(); break;
        case Qt::Key_M: markers = z.AddMarker(centre) > 0; break;
        case Qt::Key_Delete: markers = z.DeleteSelected(); break;
        case Qt::Key_Escape: z.Select(0); break;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const int dir = e->key() == Qt::Key_Left ? -1 : 1;
            // With a marker selected the arrows move it; otherwise they pan a tenth of the window.
            if (z.Selected() > 0)
                markers = z.MoveSelected(dir);
            else
                z.Pan(dir * width / 10);
            break;
        }
        default: QAbstractScrollArea::keyPressEvent(e); return;
    }
    if (markers) MarkersChanged();
    GraphChanged();
    e->accept();
}

}  // namespace gui
