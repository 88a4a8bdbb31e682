/*
 * The viewer's main window keeps each open document in an MDI sub-window and sends every menu
 * entry, toolbar button and key through one command dispatcher, OnCommand. The actions are built
 * from a table keyed by command id before the menus and toolbar are built, because both look them
 * up in actions_. Each change of active sub-window calls UpdateMenus, which shows, hides or greys
 * entries to suit the active view. Opening a file goes from OpenDocumentFile to the document
 * layer, then AddChild, then the recent-file list. The window's geometry and bar layout are read
 * back from the state file at start and written to it when the window closes.
 */
#include "gui/viewer/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cerrno>

#include "gui/common/icons.h"
#include "gui/common/qt_prompter.h"
#include "gui/render/page_header.h"
#include "gui/viewer/about_dlg.h"
#include "gui/viewer/archive_window.h"
#include "gui/viewer/view_widget.h"
#include "platform/app_folders.h"
#include "platform/atomic_file.h"
#include "platform/profile.h"
#include "platform/trace.h"
#include "viewer/shell/commands.h"
#include "viewer/shell/doc_view.h"
#include "viewer/shell/document_types.h"
#include "viewer/views/compare.h"

namespace gui {

using namespace shell;

namespace {

// Shown when the document layer fails without giving a reason of its own; both opening a file and
// creating a new document fall back to it.
constexpr const char* kMsgOpenFailed = "Error opening file or in file format.  Select a different file.";

// A document window: asks its document before it goes.
class ChildFrame : public QMdiSubWindow {
public:
    // The sub-window takes the view as its widget, and WA_DeleteOnClose frees both once a close
    // goes through, so the MDI area's window list drops them.
    ChildFrame(ViewWidget* view, QWidget* parent) : QMdiSubWindow(parent), view_(view) {
        setWidget(view);
        setAttribute(Qt::WA_DeleteOnClose);
        // The window menu's Close also answers Ctrl+W on this desktop; File > Close has that key
        // for the whole window, and two owners would make it do nothing.
        if (QMenu* menu = systemMenu()) {
            // removeAll returns how many entries it took out, so only menu actions that really
            // carried Ctrl+W get their shortcut list rewritten.
            for (QAction* a : menu->actions()) {
                QList<QKeySequence> keys = a->shortcuts();
                if (keys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_W)) > 0) a->setShortcuts(keys);
            }
        }
    }

protected:
    // Ignoring the event keeps the window open when the document's save prompt does not succeed.
    // The frame's own closeEvent relies on this, because a refused window stays in the sub-window
    // list. A widget that has no view closes without asking.
    void closeEvent(QCloseEvent* e) override {
        if (view_->HasView() && !view_->Document().SaveModified()) {
            e->ignore();
            return;
        }
        QMdiSubWindow::closeEvent(e);
    }

private:
    ViewWidget* view_;
};

// Long paths keep only their tail, so the total length stays at 48. For example, a 60-character
// path becomes "..." plus its last 45 characters.
QString DisplayPath(const QString& path) {
    if (path.size() <= 48) return path;
    return "..." + path.right(45);
}

}  // namespace

// The order matters here. UpdateRecentMenu and UpdateMenus need the actions, menus and separators
// that the Create calls make. RestoreWindowState comes last, so a saved geometry replaces the
// default size computed just above.
MainFrame::MainFrame(ViewerContext& ctx, TransferFactory transfer, QWidget* parent)
    : QMainWindow(parent), ctx_(ctx), recent_(kRecentFiles), transferFactory_(std::move(transfer)) {
    setWindowTitle("Lumatrace");
    setWindowIcon(MakeIcon(IconKind::App));
    setObjectName("CMainFrame");
    mdi_ = new QMdiArea(this);
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setBackground(QColor(171, 171, 171));
    setCentralWidget(mdi_);
    // Qt reports a null window when focus leaves the area, for example to the transfer dialog.
    // Only real windows are remembered, so CurrentSubWindow can still find the document the user
    // was working on.
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        if (w) lastActive_ = w;
        UpdateMenus();
    });

    recent_.Load(ctx_.profile);
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    UpdateRecentMenu();
    UpdateMenus();

    // Three quarters of the screen wide, six sevenths high, centred.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        QRect g = s->geometry();
        // On a 1920x1080 screen this gives 1440x925 (1080*6/7 is 925.7, truncated), placed at
        // (240, 77).
        QSize size(g.width() * 3 / 4, g.height() * 6 / 7);
        resize(size);
        move(g.x() + (g.width() - size.width()) / 2, g.y() + (g.height() - size.height()) / 2);
    }
    setAcceptDrops(true);
    RestoreWindowState();
}

MainFrame::~MainFrame() {
    // The document windows go with the base class, after this object's members: their farewell
    // signals must not reach it any more.
    mdi_->blockSignals(true);
    // The toolbar's visibilityChanged handler writes into actions_, a member of this object that
    // is gone by the time the base class tears down the bars.
    toolBar_->blockSignals(true);
}

// The printer is created on first use and shared by print, direct print, preview, page setup and
// the print-heading helpers. Choices made in Page Setup therefore carry over to later prints. A4
// is set only when the printer is created.
QPrinter& MainFrame::Printer() {
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setPageSize(QPageSize(QPageSize::A4));
    }
    return *printer_;
}

// Each row becomes one QAction owned by the frame and stored in actions_ under its command id. The
// id is also kept in the action's data, which is where the trigger handler reads it from.
void MainFrame::CreateActions() {
    struct Def {
        int id;
        const char* text;
        QList<QKeySequence> keys;
        const char* tip;
    };
    const Def defs[] = {
        {kIdFileNew, "&New", {QKeySequence("Ctrl+N")}, "Create a new document"},
        {kIdFileOpen, "&Open...", {QKeySequence("Ctrl+O")}, "Open an existing document"},
        {kIdFileTransfer,
         "&Transfer...",
         {QKeySequence("Ctrl+T")},
         "Transfer files between the meter and this computer"},
        {kIdFileArchive,
         "A&rchive...",
         {QKeySequence("Ctrl+Shift+A")},
         "Find archived measurements and compare the visits of a site"},
        {kIdFileClose, "&Close", {QKeySequence("Ctrl+W")}, "Close the active document"},
        {kIdFileSave, "&Save", {QKeySequence("Ctrl+S")}, "Save the active document"},
        {kIdFileSaveAs, "Save &As...", {}, "Save the active document with a new name"},
        {kIdFilePrint, "&Print...", {QKeySequence("Ctrl+P")}, "Print the active document"},
        {kIdFilePrintDirect, "Print Direct", {}, "Print the active document with the current settings"},
        {kIdFilePrintPreview, "Print Pre&view", {}, "Display full pages"},
        {kIdFilePrintSetup, "P&rint Setup...", {}, "Change the printer and printing options"},
        {kIdFileExportPdf, "&Export as PDF...", {}, "Write all pages, as printed, into a PDF file"},
        {kIdFileExportCsv,
         "Export as &CSV...",
         {},
         "Write the document's values into a CSV file for spreadsheets"},
        {kIdFileCompare,
         "Co&mpare with...",
         {},
         "Lay a second file of the same kind over this graph, to compare the two"},
        {kIdCompareDifference,
         "Show &Difference",
         {},
         "Show this file's levels minus those of the file it is compared with"},
        {kIdCompareRemove, "Remove Compar&ison", {}, "Show this file alone again"},
        {kIdFileJobDetails,
         "&Job Details...",
         {},
         "Fill in the customer, site address, job number and technician printed on every page"},
        {kIdViewSettings,
         "Se&ttings...",
         {},
         "Change the company name, address and logo printed at the top of reports"},
        {kIdAppExit, "E&xit", {QKeySequence("Ctrl+Q")}, "Quit the application; prompts to save documents"},
        {kIdEditUndo,
         "&Undo",
         {QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")},
         "Undo the last action"},
        {kIdEditCut, "Cu&t", {QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")}, "Cut the selection"},
        {kIdEditCopy,
         "&Copy",
         {QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")},
         "Copy the view to the clipboard as a picture"},
        {kIdEditPaste,
         "&Paste",
         {QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")},
         "Insert clipboard contents"},
        {kIdViewToolbar, "&Toolbar", {}, "Show or hide the toolbar"},
        {kIdViewStatusBar, "&Status Bar", {}, "Show or hide the status bar"},
        {kIdWindowNew, "&New Window", {}, "Open another window for the active document"},
        {kIdWindowCascade, "&Cascade", {}, "Arrange windows so they overlap"},
        {kIdWindowTile, "&Tile", {}, "Arrange windows as non-overlapping tiles"},
        {kIdWindowArrange, "&Arrange Icons", {}, "Arrange icons at the bottom of the window"},
        {kIdAppAbout, "&About Lumatrace", {}, "Display program information, version number and copyright"},
        {kIdNextPane, "Next Pane", {QKeySequence("F6")}, "Switch to the next window"},
        {kIdPrevPane, "Previous Pane", {QKeySequence("Shift+F6")}, "Switch back to the previous window"},
        {kIdPropertiesReport, "Properties...", {}, "Change how the view shows its document"},
    };
    for (const Def& d : defs) {
        auto* a = new QAction(tr(d.text), this);
        a->setData(d.id);
        a->setShortcuts(d.keys);
        a->setStatusTip(tr(d.tip));
        // The application-wide context lets these keys work while another top-level window of the
        // program, such as the transfer or archive window, has the focus.
        a->setShortcutContext(Qt::ApplicationShortcut);
        // The id is read from the action's data when it fires, not captured here. UpdateMenus
        // rewrites the data of the Properties action, so that entry dispatches the active document
        // type's own properties command.
        connect(a, &QAction::triggered, this, [this, a] { OnCommand(a->data().toInt()); });
        actions_[d.id] = a;
    }
    propertiesAction_ = actions_[kIdPropertiesReport];
    // Ctrl+W closes a document of this window, never one behind the transfer dialog.
    actions_[kIdFileClose]->setShortcutContext(Qt::WindowShortcut);
    addAction(actions_[kIdFileClose]);
    actions_[kIdViewToolbar]->setCheckable(true);
    actions_[kIdViewToolbar]->setChecked(true);
    actions_[kIdViewStatusBar]->setCheckable(true);
    // Difference is checkable, so Qt flips its check before triggered fires. OnCommand reads the
    // new state from it.
    actions_[kIdCompareDifference]->setCheckable(true);
    actions_[kIdViewStatusBar]->setChecked(true);
    actions_[kIdFileNew]->setIcon(MakeIcon(IconKind::New));
    actions_[kIdFileOpen]->setIcon(MakeIcon(IconKind::Open));
    actions_[kIdFileSave]->setIcon(MakeIcon(IconKind::Save));
    actions_[kIdEditCut]->setIcon(MakeIcon(IconKind::Cut));
    actions_[kIdEditCopy]->setIcon(MakeIcon(IconKind::Copy));
    actions_[kIdEditPaste]->setIcon(MakeIcon(IconKind::Paste));
    actions_[kIdFilePrint]->setIcon(MakeIcon(IconKind::Print));
    actions_[kIdAppAbout]->setIcon(MakeIcon(IconKind::About));
    actions_[kIdFileTransfer]->setIcon(MakeIcon(IconKind::Transfer));
    actions_[kIdFileArchive]->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    // Keys without a menu entry still work everywhere in the window.
    addAction(actions_[kIdNextPane]);
    addAction(actions_[kIdPrevPane]);
    addAction(actions_[kIdFilePrintDirect]);

    // kRecentFiles slots are made once and only shown or hidden afterwards. Slot i carries id
    // kIdFileMruFirst + i, which OnCommand turns back into index i of the recent list.
    for (int i = 0; i < kRecentFiles; ++i) {
        auto* a = new QAction(this);
        a->setData(kIdFileMruFirst + i);
        a->setStatusTip(tr("Open this document"));
        connect(a, &QAction::triggered, this, [this, i] { OnCommand(kIdFileMruFirst + i); });
        actions_[kIdFileMruFirst + i] = a;
        recentActions_.push_back(a);
    }
}

// The separators are kept in members so that UpdateMenus and UpdateRecentMenu can hide each one
// together with the group it introduces.
void MainFrame::CreateMenus() {
    QMenuBar* bar = menuBar();
    fileMenu_ = bar->addMenu(tr("&File"));
    for (int id :
         {kIdFileNew, kIdFileOpen, kIdFileTransfer, kIdFileArchive, kIdFileClose, kIdFileSave, kIdFileSaveAs})
        fileMenu_->addAction(actions_[id]);
    fileMenu_->addSeparator();
    for (int id : {kIdFileJobDetails, kIdFilePrint, kIdFilePrintPreview, kIdFilePrintSetup, kIdFileExportPdf,
                   kIdFileExportCsv})
        fileMenu_->addAction(actions_[id]);
    // Whether printing, PDF and the clipboard show a zoomed graph as zoomed or over its whole span.
    wholeSpanAction_ = fileMenu_->addAction(tr("Print &Whole Span"));
    wholeSpanAction_->setCheckable(true);
    wholeSpanAction_->setStatusTip(
        tr("Print, export and copy graphs over their whole span instead of the zoomed part on screen"));
    // The stored setting is applied and the check set before the toggled handler is connected, so
    // loading the value does not write it straight back to the profile.
    ViewWidget::SetOutputWholeSpan(ctx_.profile.GetInt("Graphs", "PrintWholeSpan", 0) != 0);
    wholeSpanAction_->setChecked(ViewWidget::OutputWholeSpan());
    connect(wholeSpanAction_, &QAction::toggled, this, [this](bool on) {
        ViewWidget::SetOutputWholeSpan(on);
        ctx_.profile.WriteInt("Graphs", "PrintWholeSpan", on ? 1 : 0);
    });
    compareSeparator_ = fileMenu_->addSeparator();
    for (int id : {kIdFileCompare, kIdCompareDifference, kIdCompareRemove})
        fileMenu_->addAction(actions_[id]);
    recentSeparator_ = fileMenu_->addSeparator();
    for (QAction* a : recentActions_) fileMenu_->addAction(a);
    propertiesSeparator_ = fileMenu_->addSeparator();
    fileMenu_->addAction(propertiesAction_);
    fileMenu_->addSeparator();
    fileMenu_->addAction(actions_[kIdAppExit]);

    editMenu_ = bar->addMenu(tr("&Edit"));
    for (int id : {kIdEditUndo}) editMenu_->addAction(actions_[id]);
    editMenu_->addSeparator();
    for (int id : {kIdEditCut, kIdEditCopy, kIdEditPaste}) editMenu_->addAction(actions_[id]);

    QMenu* view = bar->addMenu(tr("&View"));
    view->addAction(actions_[kIdViewToolbar]);
    view->addAction(actions_[kIdViewStatusBar]);
    view->addSeparator();
    view->addAction(actions_[kIdViewSettings]);

    windowMenu_ = bar->addMenu(tr("&Window"));
    // The menu is rebuilt each time it opens, because windows come and go. clear() discards the
    // numbered entries the menu created itself, while the shared actions stay, since they belong
    // to the frame. For example, two windows give "&1 name" and "&2 name", and the current one is
    // checked.
    connect(windowMenu_, &QMenu::aboutToShow, this, [this] {
        windowMenu_->clear();
        for (int id : {kIdWindowNew, kIdWindowCascade, kIdWindowTile, kIdWindowArrange})
            windowMenu_->addAction(actions_[id]);
        const auto list = mdi_->subWindowList();
        if (!list.isEmpty()) windowMenu_->addSeparator();
        int n = 0;
        for (QMdiSubWindow* w : list) {
            QAction* a = windowMenu_->addAction(QString("&%1 %2").arg(++n).arg(w->windowTitle()));
            a->setCheckable(true);
            a->setChecked(w == CurrentSubWindow());
            connect(a, &QAction::triggered, this, [this, w] { mdi_->setActiveSubWindow(w); });
        }
    });
    // The same four entries are put in before the menu is first opened, so it is not empty before
    // its first rebuild.
    for (int id : {kIdWindowNew, kIdWindowCascade, kIdWindowTile, kIdWindowArrange})
        windowMenu_->addAction(actions_[id]);

    QMenu* help = bar->addMenu(tr("&Help"));
    help->addAction(actions_[kIdAppAbout]);
}

// The object name lets saveState and restoreState recognise this toolbar. The button lambda makes
// separate copies of Save and Print so that UpdateMenus can hide the menu entries while the copies
// stay visible, only disabled. The '&' is stripped so the button text shows no mnemonic marker.
void MainFrame::CreateToolBar() {
    toolBar_ = addToolBar(tr("Standard"));
    toolBar_->setObjectName("toolbar128");
    toolBar_->setIconSize(QSize(16, 15));
    toolBar_->setMovable(true);
    toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    // Save and Print leave the menu without a document but stay on the toolbar, greyed: the
    // toolbar has buttons of its own for them.
    auto button = [this](int id) {
        QAction* menu = actions_[id];
        auto* a = new QAction(menu->icon(), menu->text().remove('&'), this);
        a->setStatusTip(menu->statusTip());
        a->setShortcutContext(Qt::WidgetShortcut);
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        toolButtons_[id] = a;
        return a;
    };
    toolBar_->addAction(actions_[kIdFileNew]);
    toolBar_->addAction(actions_[kIdFileOpen]);
    toolBar_->addAction(button(kIdFileSave));
    toolBar_->addSeparator();
    toolBar_->addAction(actions_[kIdFileTransfer]);
    toolBar_->addAction(actions_[kIdFileArchive]);
    toolBar_->addSeparator();
    for (int id : {kIdEditCut, kIdEditCopy, kIdEditPaste}) toolBar_->addAction(actions_[id]);
    toolBar_->addSeparator();
    toolBar_->addAction(button(kIdFilePrint));
    toolBar_->addSeparator();
    toolBar_->addAction(actions_[kIdAppAbout]);
    // The toolbar can also be hidden from its context menu or by restoreState; this keeps the View
    // > Toolbar check in step with it.
    connect(toolBar_, &QToolBar::visibilityChanged, this,
            [this](bool on) { actions_[kIdViewToolbar]->setChecked(on); });
}

namespace {
constexpr const char* kStateSection = "MainWindow";
}

// Without a state file, the size and position set in the constructor stay. A missing key gives an
// empty string, so an empty array, and nothing is restored for it.
void MainFrame::RestoreWindowState() {
    if (ctx_.stateFile.empty()) return;
    platform::Profile state(ctx_.stateFile);
    QByteArray geometry =
        QByteArray::fromBase64(QByteArray::fromStdString(state.GetString(kStateSection, "Geometry", "")));
    QByteArray bars =
        QByteArray::fromBase64(QByteArray::fromStdString(state.GetString(kStateSection, "Bars", "")));
    // Qt checks the stored geometry against the screens there are now: a window last shown on a
    // screen that has gone comes back on one that is there.
    if (!geometry.isEmpty()) restoreGeometry(geometry);
    if (!bars.isEmpty()) restoreState(bars);
}

// The whole file is written as one section. Base64 keeps the binary blobs from saveGeometry and
// saveState on single ini lines, which RestoreWindowState decodes again.
void MainFrame::SaveWindowState() {
    if (ctx_.stateFile.empty()) return;
    const std::string text = std::string("[") + kStateSection +
                             "]\nGeometry=" + saveGeometry().toBase64().toStdString() +
                             "\nBars=" + saveState().toBase64().toStdString() + "\n";
    const std::string folder = QFileInfo(QString::fromStdString(ctx_.stateFile)).absolutePath().toStdString();
    // Losing the window's place is no reason to keep the user from quitting: a failure is traced.
    if (!platform::MakeFolders(folder) || !platform::WriteFileAtomic(ctx_.stateFile, text))
        platform::trace("cannot write %s\n", ctx_.stateFile.c_str());
}

void MainFrame::CreateStatusBar() {
    QStatusBar* sb = statusBar();
    sb->showMessage(tr("Ready"));
    // An empty message arrives when a timed message expires or is cleared, so "Ready" comes back.
    // Showing "Ready" raises the signal again, but with text, so the handler stops there.
    connect(sb, &QStatusBar::messageChanged, this, [sb](const QString& m) {
        if (m.isEmpty()) sb->showMessage(tr("Ready"));
    });
    // The lock indicators of the classic status bar; the key states are not reported to
    // applications here, so the panes stay blank.
    for (const char* name : {"CAP", "NUM", "SCRL"}) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        // Each pane is as wide as "SCRL" plus padding, so all three are the same width.
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance("SCRL") + 12);
        l->setAlignment(Qt::AlignCenter);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setToolTip(tr("%1 lock").arg(name));
        sb->addPermanentWidget(l);
        indicators_.push_back(l);
    }
}

// Fallback order: the active window, then the area's current one, then the last window that was
// activated. The contains check rejects a remembered window that has since left the area.
QMdiSubWindow* MainFrame::CurrentSubWindow() const {
    if (QMdiSubWindow* w = mdi_->activeSubWindow()) return w;
    if (QMdiSubWindow* w = mdi_->currentSubWindow()) return w;
    if (lastActive_ && mdi_->subWindowList().contains(lastActive_.data())) return lastActive_.data();
    return nullptr;
}

ViewWidget* MainFrame::ActiveView() const {
    QMdiSubWindow* w = CurrentSubWindow();
    return w ? qobject_cast<ViewWidget*>(w->widget()) : nullptr;
}

// Sub-windows whose widget is not a ViewWidget are left out.
QList<ViewWidget*> MainFrame::Views() const {
    QList<ViewWidget*> out;
    for (QMdiSubWindow* w : mdi_->subWindowList())
        if (auto* v = qobject_cast<ViewWidget*>(w->widget())) out.push_back(v);
    return out;
}

// Runs on every activation, after AddChild and after a save. Entries that need a document are
// hidden when there is no document with a view. Save, Print, Copy and Direct Print stay listed but
// greyed.
void MainFrame::UpdateMenus() {
    ViewWidget* v = ActiveView();
    bool doc = v != nullptr && v->HasView();
    for (int id : {kIdFileClose, kIdFileSave, kIdFileSaveAs, kIdFileJobDetails, kIdFilePrint,
                   kIdFilePrintPreview, kIdFileExportPdf, kIdFileExportCsv})
        actions_[id]->setVisible(doc);
    // The toolbar keeps its buttons; they are greyed without a document.
    for (int id : {kIdFileSave, kIdFilePrint, kIdEditCopy, kIdFilePrintDirect}) actions_[id]->setEnabled(doc);
    for (QAction* a : toolButtons_) a->setEnabled(doc);
    // Undo, Cut, Paste and New Window are disabled whatever the state.
    for (int id : {kIdEditUndo, kIdEditCut, kIdEditPaste, kIdWindowNew}) actions_[id]->setEnabled(false);
    editMenu_->menuAction()->setVisible(doc);
    windowMenu_->menuAction()->setVisible(doc);
    actions_[kIdFileTransfer]->setText(doc ? tr("&Transfer...") : tr("Transfer..."));

    // A properties command of 0 means the document type has no properties dialog, so the entry and
    // its separator are hidden. Otherwise the id becomes the action's data, and the entry is
    // enabled only if the view says it handles that command.
    int props = doc ? DocTypes()[v->TypeIndex()].propertiesCommand : 0;
    propertiesAction_->setVisible(props != 0);
    propertiesSeparator_->setVisible(props != 0);
    propertiesAction_->setData(props);
    propertiesAction_->setEnabled(props != 0 && v->View().HasCommand(props));

    // Comparisons belong to the views that can lay a second file over their graph.
    const auto* comparable = doc ? dynamic_cast<const views::ComparableView*>(&v->View()) : nullptr;
    const bool comparing = comparable && comparable->Overlay().Active();
    compareSeparator_->setVisible(comparable != nullptr);
    for (int id : {kIdFileCompare, kIdCompareDifference, kIdCompareRemove})
        actions_[id]->setVisible(comparable != nullptr);
    actions_[kIdCompareDifference]->setEnabled(comparing);
    actions_[kIdCompareDifference]->setChecked(comparing && comparable->Overlay().Difference());
    actions_[kIdCompareRemove]->setEnabled(comparing);

    QMdiSubWindow* w = CurrentSubWindow();
    setWindowTitle(w ? QString("Lumatrace - %1").arg(w->windowTitle()) : QString("Lumatrace"));
}

// With two entries, for example, slots 0 and 1 read "&1 path" and "&2 path" and the others are
// hidden. The tooltip holds the full path, because DisplayPath may shorten the text.
void MainFrame::UpdateRecentMenu() {
    const auto& entries = recent_.Entries();
    for (int i = 0; i < recentActions_.size(); ++i) {
        QAction* a = recentActions_[i];
        if (i < static_cast<int>(entries.size())) {
            QString path = QString::fromStdString(entries[i]);
            a->setText(QString("&%1 %2").arg(i + 1).arg(DisplayPath(path)));
            a->setToolTip(path);
            a->setVisible(true);
        } else {
            a->setVisible(false);
        }
    }
    recentSeparator_->setVisible(!entries.empty());
}

// The list is saved to the profile straight away, not at exit.
void MainFrame::AddRecent(const QString& path) {
    recent_.Add(path.toStdString());
    recent_.Save(ctx_.profile);
    UpdateRecentMenu();
}

// Both sides are compared as absolute paths, so two spellings of the same path find one window.
// Untitled documents (empty path) and windows without a view never match.
QMdiSubWindow* MainFrame::FindOpen(const QString& path) const {
    QString want = QFileInfo(path).absoluteFilePath();
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
        auto* v = qobject_cast<ViewWidget*>(w->widget());
        if (!v || !v->HasView()) continue;
        QString have = QString::fromStdString(v->Document().PathName());
        if (!have.isEmpty() && QFileInfo(have).absoluteFilePath() == want) return w;
    }
    return nullptr;
}

// The n-th window (counting from 0) is inset by (n % 8) steps. With a 24-pixel title bar the step
// is 30, so the third window sits at 60 and the ninth starts over at 0. A viewport of 100 pixels
// or less, which is not laid out yet, falls back to three quarters of the screen. The size never
// goes below 200x150.
QMdiSubWindow* MainFrame::AddChild(ViewWidget* view, const QString& title) {
    auto* child = new ChildFrame(view, mdi_);
    child->setWindowTitle(title);
    child->setWindowIcon(MakeIcon(IconKind::New));
    mdi_->addSubWindow(child);
    // A graph or a report page is laid out for the whole width of a page: a window half the
    // screen wide showed it cut until maximised. New windows fill the work area, less the
    // cascade step that keeps the earlier windows' title bars in view.
    QSize screen = QGuiApplication::primaryScreen()
                       ? QGuiApplication::primaryScreen()->availableGeometry().size()
                       : QSize(1280, 1024);
    QSize area = mdi_->viewport()->size();
    if (!area.isValid() || area.width() <= 100 || area.height() <= 100)
        area = QSize(screen.width() * 3 / 4, screen.height() * 3 / 4);
    int step = child->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, child) + 6;
    int n = static_cast<int>(mdi_->subWindowList().size()) - 1;
    const int offset = (n % 8) * step;
    child->resize(std::max(area.width() - offset, 200), std::max(area.height() - offset, 150));
    // New windows cascade from the top left, as the classic frame placed them.
    child->move(offset, offset);
    // This gives the document a way back into the frame's save path. For an untitled document that
    // path asks for a name first.
    view->Document().SetSaveCommand([this, view] { OnFileSave(view, false); });
    child->show();
    view->setFocus();
    UpdateMenus();
    return child;
}

// A file that is already open is activated and counts as success. BeginOpening and EndOpening
// enclose the open, so whatever the readers reported is collected and shown in a single box
// instead of one box per message.
bool MainFrame::OpenDocumentFile(const QString& path) {
    platform::trace("OpenDocumentFile %s\n", path.toLocal8Bit().constData());
    if (QMdiSubWindow* w = FindOpen(path)) {
        mdi_->setActiveSubWindow(w);
        return true;
    }
    QString abs = QFileInfo(path).absoluteFilePath();
    auto* view = new ViewWidget;
    ViewContext vctx{&view->OpeningPrompter(), &ctx_.profile, ctx_.folders.programFolder};
    view->OpeningPrompter().BeginOpening();
    OpenedDocument opened = CreateDocumentAndView(abs.toStdString(), vctx);
    // One box that names the file, with the reason and what the readers said on the way.
    std::string said;
    for (const platform::Message& m : view->OpeningPrompter().EndOpening()) said += "\n\n" + m.text;
    if (!opened.document) {
        std::string text = opened.error.empty() ? std::string(kMsgOpenFailed) : opened.error;
        // The text is never empty, because it is either the document layer's non-empty error or
        // the fixed message. It gets a capital first letter and a closing full stop.
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        if (text.back() != '.') text += '.';
        QtPrompter(this).Show("Error", text + said, platform::Buttons::Ok, platform::Icon::Error);
        // The view was never given to a sub-window, so it has to be freed here.
        delete view;
        return false;
    }
    if (!said.empty())
        QtPrompter(this).Show("Warning", abs.toStdString() + ":" + said, platform::Buttons::Ok,
                              platform::Icon::Warning);
    // The view is attached before AddChild, which reaches the document through the view.
    view->Attach(std::move(opened));
    AddChild(view, QFileInfo(abs).fileName());
    AddRecent(abs);
    // A note about the markers kept beside the file outweighs the plain "Opened".
    if (!view->LastNote().isEmpty())
        statusBar()->showMessage(view->LastNote());
    else
        statusBar()->showMessage(tr("Opened %1").arg(abs), 4000);
    return true;
}

// The counter goes up only after a document has been created, so untitled windows are numbered
// Lumatrace1, Lumatrace2 and so on, without gaps from failures.
bool MainFrame::NewDocument(int typeIndex) {
    auto* view = new ViewWidget;
    ViewContext vctx{&view->OpeningPrompter(), &ctx_.profile, ctx_.folders.programFolder};
    OpenedDocument opened = CreateEmptyDocument(typeIndex, vctx);
    if (!opened.document) {
        QtPrompter(this).Show("Error", opened.error.empty() ? std::string(kMsgOpenFailed) : opened.error,
                              platform::Buttons::Ok, platform::Icon::Error);
        delete view;
        return false;
    }
    view->Attach(std::move(opened));
    AddChild(view, QString("Lumatrace%1").arg(++untitled_));
    return true;
}

// The combined filter comes first and is selected. Several files may be chosen, and each is opened
// in turn, so a failure is reported for that file without stopping the rest.
void MainFrame::OnFileOpen() {
    QStringList filters{QString::fromStdString(AllSupportedFilter())};
    for (const std::string& f : OpenDialogFilters()) filters << QString::fromStdString(f);
    QString start = QString::fromStdString(ctx_.settings.dataFolder);
    QFileDialog dlg(this, tr("Open"), start);
    dlg.setNameFilters(filters);
    dlg.selectNameFilter(filters.first());
    dlg.setFileMode(QFileDialog::ExistingFiles);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setObjectName("OpenDialog");
    if (dlg.exec() != QDialog::Accepted) return;
    for (const QString& f : dlg.selectedFiles()) OpenDocumentFile(f);
}

// The list is not editable, so a confirmed choice is always one of the items, and indexOf maps it
// back to its position in DocTypes.
void MainFrame::OnFileNew() {
    QStringList items;
    for (const DocType& t : DocTypes()) items << QString("Lumatrace - %1").arg(t.filterName);
    bool ok = false;
    QString choice = QInputDialog::getItem(this, tr("New"), tr("File &New:"), items, 0, false, &ok);
    if (!ok) return;
    NewDocument(items.indexOf(choice));
}

// A dialog appears for Save As or for a document that has no path yet; cancelling it returns
// false. When the chosen name has no suffix, the type's extension is appended, unless that
// extension contains a wildcard.
bool MainFrame::OnFileSave(ViewWidget* v, bool saveAs) {
    if (!v || !v->HasView()) return false;
    QString path = QString::fromStdString(v->Document().PathName());
    if (saveAs || path.isEmpty()) {
        QString ext = DocTypes()[v->TypeIndex()].extension;
        QString filter = QString("%1").arg(DocTypes()[v->TypeIndex()].filterName);
        path = QFileDialog::getSaveFileName(
            this, tr("Save As"), path.isEmpty() ? QString::fromStdString(ctx_.settings.dataFolder) : path,
            filter + ";;All Files (*)", nullptr, QFileDialog::DontUseNativeDialog);
        if (path.isEmpty()) return false;
        if (!ext.contains('*') && QFileInfo(path).suffix().isEmpty()) path += ext;
    }
    const std::string before = v->Document().PathName();
    bool ok = v->Document().OnSaveDocument(path.toStdString());
    if (!ok) {
        QtPrompter(this).Show("Error", "Cannot write " + path.toStdString(), platform::Buttons::Ok,
                              platform::Icon::Error);
        return false;
    }
    // The path from before the save is kept so the markers can move from the old file to the new
    // one. This happens only for Save As.
    if (saveAs) v->MarkersFollowFile(before, v->Document().PathName());
    if (auto* w = qobject_cast<QMdiSubWindow*>(v->parentWidget()))
        w->setWindowTitle(QFileInfo(path).fileName());
    AddRecent(QFileInfo(path).absoluteFilePath());
    UpdateMenus();
    return true;
}

// The dialog is made on the first call only; later calls just show it again. A parentless dialog
// is given the frame as parent with the Dialog flag, so it is owned by the frame but stays a
// window of its own. The finished hookup applies only when it is a QDialog.
void MainFrame::OnTransfer() {
    platform::trace("OnTransfer\n");
    if (!transfer_ && transferFactory_) {
        QWidget* dlg = transferFactory_(*this);
        if (dlg && !dlg->parent()) dlg->setParent(this, dlg->windowFlags() | Qt::Dialog);
        transfer_ = dlg;
        // Back from the dialog, the document that was active takes the focus again.
        if (auto* d = qobject_cast<QDialog*>(dlg))
            connect(d, &QDialog::finished, this, [this] { ReactivateDocument(); });
    }
    if (transfer_) {
        transfer_->showNormal();
        transfer_->raise();
        transfer_->activateWindow();
    }
}

// The archive window is created once. The Window flag makes this child widget a top-level window
// instead of drawing it inside the frame.
void MainFrame::OnArchive() {
    if (!archive_) archive_ = new ArchiveWindow(*this, archive::DefaultArchivePath(), this);
    archive_->setWindowFlag(Qt::Window);
    archive_->showNormal();
    archive_->raise();
    archive_->activateWindow();
}

// For a document that was opened somewhere else, such as the archive window. No recent-list entry
// is added and no duplicate check is made.
void MainFrame::OpenView(shell::OpenedDocument opened, const QString& title) {
    auto* view = new ViewWidget;
    view->Attach(std::move(opened));
    AddChild(view, title);
}

void MainFrame::ReactivateDocument() {
    if (QMdiSubWindow* w = CurrentSubWindow()) mdi_->setActiveSubWindow(w);
    UpdateMenus();
}

void MainFrame::OnAbout() {
    CAboutDlg dlg(this);
    dlg.exec();
}

// Every action, toolbar button and start-up call ends up here. A recent-file id whose entry fails
// to open is removed from the list, and the list is saved. For example, kIdFileMruFirst + 2 opens
// entry 2.
void MainFrame::OnCommand(int id) {
    ViewWidget* v = ActiveView();
    if (id >= kIdFileMruFirst && id < kIdFileMruFirst + kRecentFiles) {
        int i = id - kIdFileMruFirst;
        if (i >= static_cast<int>(recent_.Entries().size())) return;
        QString path = QString::fromStdString(recent_.Entries()[i]);
        if (!OpenDocumentFile(path)) {
            recent_.Remove(i);
            recent_.Save(ctx_.profile);
            UpdateRecentMenu();
        }
        return;
    }
    switch (id) {
        case kIdFileNew: OnFileNew(); break;
        case kIdFileOpen: OnFileOpen(); break;
        case kIdFileTransfer: OnTransfer(); break;
        case kIdFileArchive: OnArchive(); break;
        case kIdFileClose:
            // close() goes through ChildFrame::closeEvent, so a refused save prompt leaves the
            // window open.
            if (QMdiSubWindow* w = CurrentSubWindow()) w->close();
            break;
        case kIdFileSave: OnFileSave(v, false); break;
        case kIdFileSaveAs: OnFileSave(v, true); break;
        case kIdFilePrint:
            if (v) {
                const PageHeader header = MakePageHeader(*v);
                v->Print(Printer(), true, &header);
            }
            break;
        case kIdFilePrintDirect:
            if (!v) break;
            // The no-printer check applies only to native output. A printer already set to write
            // PDF goes ahead.
            if (Printer().outputFormat() == QPrinter::NativeFormat &&
                QPrinterInfo::availablePrinters().isEmpty()) {
                QtPrompter(this).Show("Error", "No printer is installed. Use File > Export as PDF instead.",
                                      platform::Buttons::Ok, platform::Icon::Error);
                break;
            }
            {
                const PageHeader header = MakePageHeader(*v);
                v->Print(Printer(), false, &header);
            }
            break;
        case kIdFilePrintPreview:
            if (v) {
                const PageHeader header = MakePageHeader(*v);
                v->PrintPreview(Printer(), &header);
            }
            break;
        case kIdFilePrintSetup: {
            QPageSetupDialog dlg(&Printer(), this);
            dlg.exec();
            break;
        }
        case kIdFileExportPdf: OnFileExportPdf(); break;
        case kIdFileExportCsv: OnFileExportCsv(); break;
        case kIdFileCompare: OnCompare(); break;
        case kIdCompareDifference: {
            // Qt flips a checkable action before triggered fires, so this is already the state the
            // user asked for.
            const bool on = actions_[kIdCompareDifference]->isChecked();
            ApplyCompareChoice("difference", on ? "on" : "off");
            break;
        }
        case kIdCompareRemove: ApplyCompareChoice("compare", "off"); break;
        case kIdFileJobDetails: OnJobDetails(); break;
        case kIdViewSettings: OnSettings(); break;
        case kIdAppExit: close(); break;
        case kIdEditCopy:
            if (v) {
                v->CopyToClipboard();
                statusBar()->showMessage(tr("The view is on the clipboard as a picture."), 4000);
            }
            break;
        case kIdViewToolbar: toolBar_->setVisible(!toolBar_->isVisible()); break;
        case kIdViewStatusBar:
            // Unlike the toolbar, the status bar has no visibility signal connected, so its check
            // is set here by hand.
            statusBar()->setVisible(!statusBar()->isVisible());
            actions_[kIdViewStatusBar]->setChecked(statusBar()->isVisible());
            break;
        case kIdWindowCascade: mdi_->cascadeSubWindows(); break;
        case kIdWindowTile: mdi_->tileSubWindows(); break;
        // Minimised windows are lined up left to right along the bottom of the area. With widths
        // of 160, for example, they land at x = 0, 160 and 320.
        case kIdWindowArrange: {
            int x = 0;
            for (QMdiSubWindow* w : mdi_->subWindowList()) {
                if (!w->isMinimized()) continue;
                w->move(x, mdi_->viewport()->height() - w->height());
                x += w->width();
            }
            break;
        }
        case kIdNextPane: mdi_->activateNextSubWindow(); break;
        case kIdPrevPane: mdi_->activatePreviousSubWindow(); break;
        case kIdAppAbout: OnAbout(); break;
        case kIdPropertiesReport:
        case kIdPropertiesGraph:
            // The id may be the graph's properties command, because UpdateMenus rewrites that
            // action's data. The view is repainted only when it reports that it handled the
            // command.
            if (v && v->HasView() && v->View().OnCommand(id)) v->viewport()->update();
            break;
        default: break;
    }
}

// Files sent by another instance were made absolute there before sending. Opening them goes
// through the usual path, so an open one is only activated.
void MainFrame::ActivateFromOtherInstance(const QStringList& files) {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    for (const QString& f : files) OpenDocumentFile(f);
}

// closeAllSubWindows asks every document. If any refuses, its window stays, and the quit is called
// off before the transfer window is closed or the state saved.
void MainFrame::closeEvent(QCloseEvent* e) {
    mdi_->closeAllSubWindows();
    if (!mdi_->subWindowList().isEmpty()) {
        e->ignore();
        return;
    }
    if (transfer_) transfer_->close();
    SaveWindowState();
    e->accept();
}

namespace {
// The local files among dropped items; links to elsewhere are not files to open.
QStringList DroppedFiles(const QMimeData* data) {
    QStringList out;
    if (!data || !data->hasUrls()) return out;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) out << url.toLocalFile();
    return out;
}
}  // namespace

void MainFrame::dragEnterEvent(QDragEnterEvent* e) {
    // The drag is accepted only if it carries at least one local file, so anything else shows the
    // no-drop cursor.
    if (!DroppedFiles(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void MainFrame::dropEvent(QDropEvent* e) {
    const QStringList files = DroppedFiles(e->mimeData());
    if (files.isEmpty()) return;
    e->acceptProposedAction();
    for (const QString& f : files) OpenDocumentFile(f);
}

}  // namespace gui
