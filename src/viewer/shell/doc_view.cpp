/*
 * Opens files into a document and its view, chosen by the file's type through a registry of view
 * factories. A type with no registered view falls back to the table view when its document is a
 * typed table; otherwise the caller gets an error that names the missing view.
 * CreateDocumentAndView opens the file and asks the view whether it has content, and on failure
 * drops both document and view, reporting the document's own reason or, when it gives none, one
 * read from the file system.
 */
#include "viewer/shell/doc_view.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace shell {

namespace {
// The views as users know them from the menus and the manual.
const char* ViewUserName(ViewKind v) {
    switch (v) {
        case ViewKind::BrenmoorView: return "satellite report";
        case ViewKind::SpectrumView: return "spectrum";
        case ViewKind::CableTestView: return "cable test";
        case ViewKind::PlanView: return "channel plan";
        case ViewKind::SweepView: return "channel scan";
        case ViewKind::ConstelView: return "constellation";
        case ViewKind::TblFileView: return "table";
        case ViewKind::CaSpectrumView: return "cable spectrum";
    }
    return "matching";
}

// A function-local static, so registrations made during static initialization elsewhere find the
// map already built.
std::map<ViewKind, ViewFactory>& Registry() {
    static std::map<ViewKind, ViewFactory> r;
    return r;
}

const ViewFactory* FactoryFor(const DocType& t, std::string* error) {
    if (const ViewFactory* f = FindViewFactory(t.view)) return f;
    // Until a measurement view is registered, its table files still open as tables.
    if (t.doc == DocKind::TblFileDoc) {
        if (const ViewFactory* table = FindViewFactory(ViewKind::TblFileView)) return table;
    }
    *error = std::string("Files of the type \"") + t.filterName +
             "\" cannot be shown yet: this build has no " + ViewUserName(t.view) + " view.";
    return nullptr;
}
}  // namespace

void RegisterViewFactory(ViewKind kind, ViewFactory factory) {
    Registry()[kind] = std::move(factory);
}

const ViewFactory* FindViewFactory(ViewKind kind) {
    auto it = Registry().find(kind);
    return it == Registry().end() ? nullptr : &it->second;
}

OpenedDocument CreateEmptyDocument(int typeIndex, const ViewContext& ctx) {
    OpenedDocument out;
    // An index out of range falls back to the first document type.
    if (typeIndex < 0 || typeIndex >= kDocTypeCount) typeIndex = 0;
    out.typeIndex = typeIndex;
    const ViewFactory* f = FactoryFor(DocTypes()[typeIndex], &out.error);
    if (!f) return out;
    out.document = f->makeDocument(ctx.prompter);
    out.view = f->makeView(*out.document, ctx);
    // The document is dropped when its view cannot be made, so callers never get one without the
    // other.
    if (!out.view) out.document.reset();
    return out;
}

namespace {
// Why a file gives nothing when its document has no reason of its own; `readable` tells a file
// that is there from one that is missing or locked.
std::string SystemReason(const std::string& path, bool* readable) {
    *readable = false;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return "it is a folder";
    // errno is cleared so that a stale value is not reported; ENOENT stands in when the failed
    // open left it zero.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::strerror(errno ? errno : ENOENT);
    *readable = true;
    // The file is opened but has no first byte.
    if (in.peek() == std::char_traits<char>::eof()) return "the file is empty";
    return "its contents cannot be read as this kind of file";
}
}  // namespace

OpenedDocument CreateDocumentAndView(const std::string& path, const ViewContext& ctx) {
    OpenedDocument out = CreateEmptyDocument(FindDocType(path), ctx);
    if (!out.document) return out;
    std::string why;
    // A document's or view's own reason comes before the file system's.
    if (!out.document->OnOpenDocument(path)) {
        why = out.document->OpenProblem();
    } else {
        out.view->OnInitialUpdate();
        why = out.view->ContentProblem();
        if (why.empty()) return out;
    }
    bool readable = false;
    std::string system = SystemReason(path, &readable);
    // Marked damaged only when the file could be opened, so a missing or locked file reads
    // differently.
    out.damaged = readable;
    out.error = "cannot open " + path + ": " + (why.empty() ? system : why);
    out.view.reset();
    out.document.reset();
    return out;
}

}  // namespace shell
