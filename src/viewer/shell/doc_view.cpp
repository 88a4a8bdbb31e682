#include "viewer/shell/doc_view.h"

#include <map>



namespace shell {

namespace {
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
    *error = std::string("Files of the type \"") + t.filterName + "\" cannot be shown yet: the " +
             ViewKindName(t.view) + " view is not part of this build.";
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
    if (typeIndex < 0 || typeIndex >= kDocTypeCount) typeIndex = 0;
    out.typeIndex = typeIndex;
    const ViewFactory* f = FactoryFor(DocTypes()[typeIndex], &out.error);
    if (!f) return out;
    out.document = f->makeDocument(ctx.prompter);
    out.view = f->makeView(*out.document, ctx);
    if (!out.view) out.document.reset();
    return out;
}

OpenedDocument CreateDocumentAndView(const std::string& path, const ViewContext& ctx) {
    OpenedDocument out = CreateEmptyDocument(FindDocType(path), ctx);
    if (!out.document) return out;
    if (!out.document->OnOpenDocument(path)) {
        out.document.reset();
        out.view.reset();
        return out;
    }
    out.view->OnInitialUpdate();
    return out;
}

}  // namespace shell
