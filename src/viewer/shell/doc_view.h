#pragma once
// What a window needs of a document and of the logic of its view. Views draw only on a Canvas
// and report only through a Prompter, so the same object serves screen, printer, preview,
// clipboard and the command line's rendering.
#include <functional>
#include <memory>
#include <string>

#include "platform/canvas.h"
#include "viewer/shell/document_types.h"

namespace platform {
class Profile;
class Prompter;
}  // namespace platform

namespace shell {

// What every view may use of the program around it.
struct ViewContext {
    platform::Prompter* prompter = nullptr;
    const platform::Profile* settings = nullptr;  // the settings file ("Formats", "Properties")
    std::string programFolder;                    // ends with '/'
};

class ViewerDocument {
public:
    virtual ~ViewerDocument() = default;
    virtual bool OnOpenDocument(const std::string& path) = 0;
    virtual bool OnSaveDocument(const std::string& path) = 0;
    // Before closing: true when closing may go on (asks about unsaved changes).
    virtual bool SaveModified() = 0;
    virtual bool IsModified() const = 0;
    virtual std::string PathName() const = 0;
    // What answering Yes to the save question runs (the first view's Save command).
    virtual void SetSaveCommand(std::function<void()> save) = 0;
    // Why the last OnOpenDocument failed, in users' words ("the file is cut short: ..."); ""
    // when the file could not be read at all (the system's reason then applies).
    virtual std::string OpenProblem() const { return ""; }
    // Level units to show (0 dBm, 1 dBmV, 2 dBuV); false when the document has no levels.
    virtual bool SetDisplayUnits(int /*units*/) { return false; }
    // What of the file the document could not hold when it was opened, in users' words; empty
    // when it holds the file whole.
    virtual std::string LeftOut() const { return {}; }
};

class DocView {
public:
    virtual ~DocView() = default;

    virtual void OnInitialUpdate() {}
    // After a successful open: why the file cannot be shown in this view although it was read
    // (a file of another kind renamed, without the columns the view draws); "" when it can.
    virtual std::string ContentProblem() const { return ""; }
    // Scrollable size in device units of the text mapping (grows with what was drawn).
    virtual platform::Point ScrollSize() const = 0;
    // Height in device units of what the last screen drawing covered; 0 when the view fills
    // whatever area it is given (graphs).
    virtual int ContentHeight() const { return 0; }
    // Screen drawing (page 0).
    virtual void OnDraw(platform::Canvas& dc) = 0;
    // Number of pages of a print job; 0 when there is nothing to print.
    virtual int OnPreparePrinting() = 0;
    // Draws page `page` (1-based; pages come in order) whose printable area ends at `bottom`
    // (logical units of the printer's text mapping).
    virtual void OnPrint(platform::Canvas& dc, int page, int bottom) = 0;
    // Width (logical units of the printer's text mapping on `dc`) that a printed page of the view
    // needs; 0 when the view draws within whatever area it is given. A page narrower than this
    // is drawn scaled down, so no column is cut off.
    virtual int PrintWidth(platform::Canvas& /*dc*/) { return 0; }
    // After a printed page: true when rows are left that the computed page count did not reach;
    // the job then goes on with another page instead of dropping them.
    virtual bool PrintPending() const { return false; }
    // A command of the view's menu (Properties ...); false when the view does not handle it.
    virtual bool OnCommand(int /*id*/) { return false; }
    virtual bool HasCommand(int /*id*/) const { return false; }
    // Right mouse button pressed in the view; true when the view did something (it then wants
    // to be drawn again).
    virtual bool OnRightButtonDown() { return false; }
    // A display choice given by name, as the view's property dialog would set it ("mode",
    // "units", "range", "grid", "markers", "sort"), applied before the first drawing. False
    // with a reason when the view has no such choice or the value is not one of its values.
    virtual bool ApplyOption(const std::string& name, const std::string& /*value*/, std::string* error) {
        if (error) *error = "this view has no choice \"" + name + "\"";
        return false;
    }
    // While on, drawings make the clipboard picture (a view may leave parts out of it).
    virtual void SetCopyMode(bool /*on*/) {}
    // Width in device units of the clipboard picture on this device; 0: as wide as the window.
    virtual int PictureWidth(platform::Canvas& /*dc*/) const { return 0; }
};

// How a view kind comes into being: its document and its view logic. Views of later subsystems
// register themselves here at program start; a kind without a factory falls back (see
// CreateDocumentAndView).
struct ViewFactory {
    std::function<std::unique_ptr<ViewerDocument>(platform::Prompter*)> makeDocument;
    std::function<std::unique_ptr<DocView>(ViewerDocument&, const ViewContext&)> makeView;
};
void RegisterViewFactory(ViewKind kind, ViewFactory factory);
const ViewFactory* FindViewFactory(ViewKind kind);

struct OpenedDocument {
    std::unique_ptr<ViewerDocument> document;
    std::unique_ptr<DocView> view;
    int typeIndex = 0;
    // When nothing was opened: "cannot open FILE: REASON", the reason in users' words.
    std::string error;
    // The file was there and readable but is damaged, empty or of another kind (as opposed to
    // missing or unreadable): command lines exit with "refused" for it.
    bool damaged = false;
};

// Opens `path` with the document type that matches it: the registered factory of the type's
// view; without one, a typed-table document in a table view when the type's document is a
// table, otherwise nothing and an error text. A failed open returns no document and an error
// that names the file and the reason; so does a file the view finds nothing of its own in.
OpenedDocument CreateDocumentAndView(const std::string& path, const ViewContext& ctx);
// An empty document of a type (File > New).
OpenedDocument CreateEmptyDocument(int typeIndex, const ViewContext& ctx);

}  // namespace shell
