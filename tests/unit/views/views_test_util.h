#pragma once
// Typed tables for the view tests, written as text files into a temporary folder and opened as
// the viewer opens them.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/recording_canvas.h"
#include "table/tbl_file_doc.h"
#include "test_util.h"
#include "viewer/shell/doc_view.h"

namespace viewtest {

// Metrics of font 0 on the recording canvas at 96 dpi.
constexpr int kLh = 15;
constexpr int kCw = 7;

struct Column {
    std::string name, type;
    int length, places;
};

// A table file text: headers, typed columns and rows of cell texts.
inline std::string TableText(const std::vector<std::pair<std::string, std::string>>& headers,
                             const std::vector<Column>& columns,
                             const std::vector<std::vector<std::string>>& rows) {
    std::string text = "Table\t3\r\n";
    for (const auto& h : headers) text += h.first + "\t" + h.second + "\r\n";
    text += "Column\tType\tLength\tPlaces\r\n";
    for (const auto& c : columns)
        text += c.name + "\t" + c.type + "\t" + std::to_string(c.length) + "\t" + std::to_string(c.places) +
                "\r\n";
    text += "\r\n";
    for (size_t i = 0; i < columns.size(); ++i) text += (i ? "\t" : "") + columns[i].name;
    text += "\r\n";
    for (const auto& r : rows) {
        for (size_t i = 0; i < r.size(); ++i) text += (i ? "\t" : "") + r[i];
        text += "\r\n";
    }
    return text;
}

// Segments of MoveTo/LineTo chains from call `from` on: {x0, y0, x1, y1}.
inline std::vector<std::vector<int>> Segments(const platform::RecordingCanvas& dc, size_t from = 0) {
    std::vector<std::vector<int>> out;
    int x = 0, y = 0;
    const auto& calls = dc.Calls();
    for (size_t i = from; i < calls.size(); ++i) {
        const auto& c = calls[i];
        if (c.op == "MoveTo") {
            x = c.args[0];
            y = c.args[1];
        } else if (c.op == "LineTo") {
            out.push_back({x, y, c.args[0], c.args[1]});
            x = c.args[0];
            y = c.args[1];
        }
    }
    return out;
}

// Index of the first call of `op` with `text` (TextOut) or any text; calls.size() when none.
inline size_t IndexOf(const platform::RecordingCanvas& dc, const std::string& op,
                      const std::string& text = {}) {
    const auto& calls = dc.Calls();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].op == op && (text.empty() || calls[i].text == text)) return i;
    return calls.size();
}

// A table file in a temporary folder, its document and a view of type V over it.
template <class V>
class Opened {
public:
    // With `format`, the file's extension is given that print format in the settings.
    Opened(const std::string& fileName, const std::string& text, const std::string& format = {}) {
        testutil::WriteFile(dir_.File(fileName), text);
        if (!format.empty()) {
            std::filesystem::create_directories(dir_.Path() + "Formats");
            testutil::WriteFile(dir_.File("Formats/test.fmt"), format);
            testutil::WriteFile(dir_.File("Lumatrace.ini"),
                                "[Formats]\n" + shell::ExtensionOf(fileName) + "=test.fmt\n");
            settings_ = platform::Profile(dir_.File("Lumatrace.ini"));
        }
        doc_ = std::make_unique<table::TblFileDoc>(&prompter_);
        doc_->OnOpenDocument(dir_.File(fileName));
        view_ = std::make_unique<V>(*doc_, shell::ViewContext{&prompter_, &settings_, dir_.Path()});
        view_->OnInitialUpdate();
    }
    V& View() { return *view_; }
    table::TblFileDoc& Doc() { return *doc_; }
    platform::ScriptedPrompter& Prompter() { return prompter_; }
    std::string Folder() const { return dir_.Path(); }

private:
    testutil::TempDir dir_;
    platform::ScriptedPrompter prompter_;
    platform::Profile settings_;
    std::unique_ptr<table::TblFileDoc> doc_;
    std::unique_ptr<V> view_;
};

}  // namespace viewtest
