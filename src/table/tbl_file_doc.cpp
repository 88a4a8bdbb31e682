#include "table/tbl_file_doc.h"

#include "platform/prompter.h"
#include "platform/trace.h"

namespace table {

TblFileDoc::TblFileDoc(platform::Prompter* prompter) : prompter_(prompter) {}

bool TblFileDoc::OnOpenDocument(const std::string& path) {
    if (path.empty()) return false;
    table_ = std::make_unique<TblFile>();
    table_->SetPrompter(prompter_);
    lastStatus_ = table_->OpenTable(path);
    if (lastStatus_ == kTableNoData && prompter_)
        prompter_->Show("Error", kMsgNoData, platform::Buttons::Ok, platform::Icon::Error);
    if (lastStatus_ != kTableOk) return false;
    path_ = path;
    modified_ = false;
    return true;
}

bool TblFileDoc::OnSaveDocument(const std::string& path) {
    bool written = table_ && table_->SaveTable(path) == 0;
    if (!written) {
        // The changes are still only in memory: closing must go on asking about them.
        platform::trace("TblFileDoc: cannot write %s\n", path.c_str());
        return false;
    }
    // Saved under another name, the document is that file from now on (its title, Save, markers).
    path_ = path;
    modified_ = false;
    return true;
}

bool TblFileDoc::SaveModified() {
    if (!modified_) return true;
    platform::Answer a = platform::Answer::No;
    if (prompter_)
        a = prompter_->Show("", kMsgSaveChanges, platform::Buttons::YesNoCancel, platform::Icon::Warning);
    if (a == platform::Answer::Cancel) return false;
    if (a == platform::Answer::Yes) {
        if (saveCommand_)
            saveCommand_();
        else
            OnSaveDocument(path_);
    }
    return true;
}

}  // namespace table
