#pragma once
// The window of one document: a scroll view that hands drawing, printing, the clipboard picture
// and PDF export to the view's logic.
#include <QAbstractScrollArea>
#include <memory>
#include <optional>

#include "gui/common/qt_prompter.h"
#include "viewer/shell/doc_view.h"
#include "viewer/shell/report_header.h"
#include "viewer/views/graph_host.h"

class QPrinter;

namespace gui {

// The prompter a document and its view are made with. While the file is being opened it keeps
// the messages instead of showing them, so that the window that opens the file can show one box
// that names the file with everything that was wrong; afterwards it hands them on to the view's
// prompter.
class PageHeader;

class DocumentPrompter : public platform::Prompter {
public:
    explicit DocumentPrompter(ViewPrompter& target) : target_(target) {}
    using Prompter::Show;
    platform::Answer Show(const platform::Message& m) override;
    void BeginOpening() {
        opening_ = true;
        kept_.clear();
    }
    // Ends the opening and returns the messages it raised.
    std::vector<platform::Message> EndOpening() {
        opening_ = false;
        return std::move(kept_);
    }

private:
    ViewPrompter& target_;
    bool opening_ = false;
    std::vector<platform::Message> kept_;
};

class ViewWidget : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ViewWidget(QWidget* parent = nullptr);
    ~ViewWidget() override;

    // Takes the document and its view (from shell::CreateDocumentAndView, made with Prompter()).
    void Attach(shell::OpenedDocument opened);
    bool HasView() const { return view_ != nullptr; }

    shell::ViewerDocument& Document() { return *document_; }
    shell::DocView& View() { return *view_; }
    int TypeIndex() const { return typeIndex_; }
    // The prompter the view reports through (messages raised while drawing wait until after it).
    ViewPrompter& Prompter() { return prompter_; }
    // The prompter to make the document and its view with.
    DocumentPrompter& OpeningPrompter() { return documentPrompter_; }

    // The user's markers follow the document from `from` to `path`, the name it was just saved
    // under (Save As): they are written beside it (and a sidecar an overwritten file left there
    // goes); later changes to them are kept there too, as the document is that file now.
    void MarkersFollowFile(const std::string& from, const std::string& path);

    // Print (57607) with the print dialog; PrintDirect (57608) without it.
    // Printed pages carry `header` when it is given and not empty.
    void Print(QPrinter& printer, bool withDialog, const PageHeader* header = nullptr);
    void PrintPreview(QPrinter& printer, const PageHeader* header = nullptr);
    // Returns the number of pages written; 0 and a message on failure.
    int ExportPdf(const QString& path, const PageHeader* header = nullptr);
    // Job details typed for this window that could not be kept beside the document (a read-only
    // folder, a document not saved yet); null when the sidecar holds them.
    const shell::JobFields* KeptJob() const { return keptJob_ ? &*keptJob_ : nullptr; }
    void KeepJob(const shell::JobFields* job) {
        if (job)
            keptJob_ = *job;
        else
            keptJob_.reset();
    }
    // Edit > Copy: the view as a picture on the clipboard, as a bitmap and as SVG (so office
    // programs paste a sharp vector picture).
    void CopyToClipboard();

    // Printing, preview, PDF and the clipboard draw what the window shows (the zoomed range);
    // with this on they draw every graph over its whole span instead, markers included.
    static void SetOutputWholeSpan(bool on);
    static bool OutputWholeSpan();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

public:
    // The text of the nearest measured point under the pointer ("" off the graph), as the status
    // bar and the tip show it.
    const QString& Readout() const { return readout_; }
    // The last note about the markers kept beside the file ("" when all went well).
    const QString& LastNote() const { return note_; }

private:
    std::optional<shell::JobFields> keptJob_;
    void UpdateScrollBars();
    // The graph under the widget point `pos` (or the view's only graph when `pos` is null).
    std::optional<views::GraphTarget> GraphAt(const QPoint* pos);
    QPoint ToView(const QPoint& pos) const;
    void ShowReadout(const QPoint& pos, const QPoint& global);
    void GraphChanged();
    // The graph the mouse last worked on (the first one before that): the keys act on it.
    std::optional<views::GraphTarget> ActiveGraph();
    // Keeps the markers beside the file after the user changed them; a failure is said in the
    // status bar, never in a box at every click.
    void MarkersChanged();
    void ReadMarkers();
    void Note(const QString& text);
    // Runs `draw` with every zoomed graph showing its whole span when the user asked for that.
    template <class F>
    void WithOutputSpan(F&& draw);

    // Mouse work on a graph: a drag pans, a Shift+drag draws a band to zoom into.
    bool pressed_ = false, banding_ = false, dragged_ = false;
    QPoint pressAt_, lastAt_;
    // The view point of the graph the mouse last pressed or moved over.
    std::optional<QPoint> activeAt_;
    int lastAddedMarker_ = 0;
    QString readout_;
    QString note_;

    ViewPrompter prompter_;
    DocumentPrompter documentPrompter_{prompter_};
    std::unique_ptr<shell::ViewerDocument> document_;
    std::unique_ptr<shell::DocView> view_;
    int typeIndex_ = 0;
};

}  // namespace gui
