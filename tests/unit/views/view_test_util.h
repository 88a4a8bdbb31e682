#pragma once
// Opening measurement views on small table files written by the test, drawing them on the
// recording canvas, and a scripted property-dialog host.
#include <functional>
#include <memory>
#include <string>

#include "platform/prompter.h"
#include "platform/recording_canvas.h"
#include "table/tbl_file_doc.h"
#include "test_util.h"
#include "viewer/shell/doc_view.h"
#include "viewer/views/property_dialogs.h"
#include "viewer/views/spc_prop_dlg.h"
#include "viewer/views/sweep_prop_dlg.h"

namespace viewtest {

// Metrics of font 0 ("Arial" 10 pt) on the recording canvas at 96 dpi.
constexpr int kLh = 15;
constexpr int kCw = 7;

// Lines "a\tb" joined with CR LF.
inline std::string Lines(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\r\n";
    return s;
}

template <typename View>
struct OpenedDoc {
    std::unique_ptr<table::TblFileDoc> doc;
    std::unique_ptr<View> view;
};

class ViewFixture {
public:
    template <typename View>
    OpenedDoc<View> Open(const std::string& name, const std::string& text) {
        testutil::WriteFile(dir_.File(name), text);
        OpenedDoc<View> o;
        o.doc = std::make_unique<table::TblFileDoc>(&prompter_);
        if (!o.doc->OnOpenDocument(dir_.File(name))) return o;
        o.view = std::make_unique<View>(*o.doc, shell::ViewContext{&prompter_, nullptr, dir_.Path()});
        o.view->OnInitialUpdate();
        return o;
    }

    testutil::TempDir dir_;
    platform::ScriptedPrompter prompter_;
};

// Runs each dialog through a function of the test, which plays the user.
class ScriptedDialogs : public views::PropertyDialogs {
public:
    ScriptedDialogs() { views::SetPropertyDialogs(this); }
    ~ScriptedDialogs() override { views::SetPropertyDialogs(nullptr); }
    void RunSpcProp(views::SpcPropDlg& dlg) override {
        ++spcRuns;
        if (spc) spc(dlg);
    }
    void RunSweepProp(views::SweepPropDlg& dlg) override {
        ++sweepRuns;
        if (sweep) sweep(dlg);
    }
    std::function<void(views::SpcPropDlg&)> spc;
    std::function<void(views::SweepPropDlg&)> sweep;
    int spcRuns = 0, sweepRuns = 0;
};

}  // namespace viewtest
