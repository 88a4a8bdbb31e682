#pragma once
// The viewer's main window: menus, toolbar, status bar, the document windows in an MDI area,
// the recent-file list and the Transfer command.
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <functional>
#include <memory>

#include "platform/app_folders.h"
#include "platform/profile.h"
#include "viewer/shell/doc_view.h"
#include "viewer/shell/viewer_settings.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPrinter;
class QToolBar;

namespace platform {
class EventLoop;
}

namespace gui {

class ViewWidget;

// What the whole program shares: folders, the settings file and the values read from it.
struct ViewerContext {
    platform::AppFolders folders;
    platform::Profile profile;
    shell::ViewerSettings settings;
    platform::EventLoop* loop = nullptr;
    // Where the main window's size and position are kept between runs (empty: not kept). Not the
    // settings file, which holds only what the user set.
    std::string stateFile;
};

class MainFrame : public QMainWindow {
    Q_OBJECT
public:
    using TransferFactory = std::function<QWidget*(MainFrame&)>;
    // `transfer` makes the transfer dialog on the first File > Transfer (none: the command does
    // nothing, as in tests of the frame alone).
    explicit MainFrame(ViewerContext& ctx, TransferFactory transfer = {}, QWidget* parent = nullptr);
    ~MainFrame() override;

    // The transfer dialog comes from here: the program registers a factory at start; without
    // one the Transfer command shows nothing. The frame owns what the factory returns.
    QWidget* TransferDialog() const { return transfer_.data(); }

    // Opens a file as File > Open does (an open file is activated instead). False when it could
    // not be opened; the user has been told why.
    bool OpenDocumentFile(const QString& path);
    // File > New with the type chosen (index into the document types).
    bool NewDocument(int typeIndex);
    // A view made elsewhere (the archive's comparison) in a window of its own.
    void OpenView(shell::OpenedDocument opened, const QString& title);

    // Runs a command by its identifier (menus, toolbar, accelerators and tests alike).
    void OnCommand(int id);
    QAction* Action(int id) const { return actions_.value(id); }
    // The toolbar's own Save and Print buttons (the menu entries come and go with documents).
    QAction* ToolButton(int id) const { return toolButtons_.value(id); }

    ViewWidget* ActiveView() const;
    // The active document window, or the one last active while another window has the focus.
    QMdiSubWindow* CurrentSubWindow() const;
    void ReactivateDocument();
    QList<ViewWidget*> Views() const;
    QMdiArea* MdiArea() const { return mdi_; }
    ViewerContext& Context() { return ctx_; }
    const shell::RecentFileList& RecentFiles() const { return recent_; }
    QPrinter& Printer();

    // Writes the view's document as CSV (decimal point or comma from the settings' "CSV"
    // "Decimal" key); false, after telling the user, when nothing was written.
    bool ExportCsvFile(ViewWidget& v, const QString& path);

    // A later start of the program asked this one to come forward.
    void ActivateFromOtherInstance(const QStringList& files);

protected:
    void closeEvent(QCloseEvent* e) override;
    // Files dropped on the window open as File > Open opens them.
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void RestoreWindowState();
    void SaveWindowState();
    void UpdateMenus();
    void UpdateRecentMenu();
    void AddRecent(const QString& path);

    void OnFileOpen();
    void OnFileNew();
    bool OnFileSave(ViewWidget* v, bool saveAs);
    void OnFileExportPdf();
    void OnFileExportCsv();
    // File > Compare with...: a second file of the same kind over the active graph.
    void OnCompare();
    // The difference on or off ("difference"), or the comparison ended ("compare" "off").
    void ApplyCompareChoice(const char* name, const char* value);
    void OnTransfer();
    void OnArchive();
    void OnAbout();
    QMdiSubWindow* FindOpen(const QString& path) const;
    QMdiSubWindow* AddChild(ViewWidget* view, const QString& title);

    ViewerContext& ctx_;
    QMdiArea* mdi_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QMap<int, QAction*> actions_;
    QMap<int, QAction*> toolButtons_;
    QList<QAction*> recentActions_;
    QAction* recentSeparator_ = nullptr;
    QAction* propertiesAction_ = nullptr;
    QAction* propertiesSeparator_ = nullptr;
    QAction* wholeSpanAction_ = nullptr;
    QAction* compareSeparator_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QList<QLabel*> indicators_;
    shell::RecentFileList recent_;
    std::unique_ptr<QPrinter> printer_;
    QPointer<QWidget> transfer_;
    QPointer<QWidget> archive_;
    // The document window last active. The MDI area forgets its active window whenever another
    // top-level window (the transfer dialog) takes the focus; the document stays the user's
    // current one all the same.
    QPointer<QMdiSubWindow> lastActive_;
    int untitled_ = 0;
    TransferFactory transferFactory_;
};

}  // namespace gui
