#include "gui/viewer/view_widget.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>

#include "gui/common/qt_canvas.h"
#include "gui/render/view_render.h"
#include "gui/render/view_svg.h"

namespace gui {

platform::Answer DocumentPrompter::Show(const platform::Message& m) {
    if (!opening_) return target_.Show(m);
    kept_.push_back(m);
    return platform::DefaultAnswer(m);
}

ViewWidget::ViewWidget(QWidget* parent) : QAbstractScrollArea(parent), prompter_(this) {
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);
}

ViewWidget::~ViewWidget() {
    // The view refers to its document: it goes first.
    view_.reset();
    document_.reset();
}

void ViewWidget::Attach(shell::OpenedDocument opened) {
    view_ = std::move(opened.view);
    document_ = std::move(opened.document);
    typeIndex_ = opened.typeIndex;
    UpdateScrollBars();
    viewport()->update();
}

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

void ViewWidget::scrollContentsBy(int, int) {
    viewport()->update();
}

void ViewWidget::Print(QPrinter& printer, bool withDialog) {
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
    PrintViewPages(*view_, printer, nullptr, from, to);
    prompter_.EndDrawing();
}

void ViewWidget::PrintPreview(QPrinter& printer) {
    if (!view_) return;
    QPrintPreviewDialog dlg(&printer, this);
    dlg.setWindowTitle(tr("Print Preview"));
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* pr) {
        prompter_.BeginDrawing();
        PrintViewPages(*view_, *pr);
        prompter_.EndDrawing();
    });
    dlg.resize(window()->size() * 9 / 10);
    dlg.exec();
}

int ViewWidget::ExportPdf(const QString& path) {
    if (!view_) return 0;
    std::string error;
    int pages = 0;
    prompter_.BeginDrawing();
    bool ok = ExportViewPdf(*view_, path, &error, &pages);
    prompter_.EndDrawing();
    if (!ok) {
        QtPrompter(this).Show("Error", "Cannot export as PDF: " + error, platform::Buttons::Ok,
                              platform::Icon::Error);
        return 0;
    }
    return pages;
}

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
    QImage img = RenderViewImage(*view_, width);
    QByteArray svg = RenderViewSvg(*view_, width, windowTitle());
    view_->SetCopyMode(false);
    prompter_.EndDrawing();
    auto* mime = new QMimeData;
    mime->setImageData(img);
    if (!svg.isEmpty()) mime->setData(QStringLiteral("image/svg+xml"), svg);
    QApplication::clipboard()->setMimeData(mime);
}

void ViewWidget::mousePressEvent(QMouseEvent* e) {
    if (view_ && e->button() == Qt::RightButton) {
        // The view opens its properties dialog; what it chose shows at the next paint.
        if (view_->OnRightButtonDown()) {
            UpdateScrollBars();
            viewport()->update();
        }
    }
    QAbstractScrollArea::mousePressEvent(e);
}

}  // namespace gui
