#pragma once
// The table document: owns the TblFile of one opened file and the path it came from, and asks
// before a modified table is closed. The Qt document adapter forwards to this object.
#include <functional>
#include <memory>
#include <string>

#include "table/tbl_file.h"

namespace platform {
class Prompter;
}

namespace table {

inline constexpr const char* kMsgSaveChanges = "Do you want to SAVE the changes made to the document?";
// The framework's Save command, sent to the document's first view when the user answers Yes.
inline constexpr int kIdFileSave = 57603;

class TblFileDoc {
public:
    // The prompter shows the document's and the reader's messages; it may be null (silent).
    explicit TblFileDoc(platform::Prompter* prompter = nullptr);
    virtual ~TblFileDoc() = default;

    // Opens `path` into a new table (any table held is dropped first). True on status 0. Status
    // -2 shows "No data rows or wrong format in file."; other failures show nothing more than
    // the reader did. After a failure Table() still holds what was read, for diagnostics.
    bool OnOpenDocument(const std::string& path);
    // Writes the table to `path` and clears the modified mark. True when the file was written;
    // the user-visible result counts saving as done either way, as the document always has.
    bool OnSaveDocument(const std::string& path);

    // Before closing: true when closing may go on. A modified document asks kMsgSaveChanges
    // (Yes/No/Cancel, warning icon); Yes runs the save command (or, without one, saves to the
    // document's path), No closes without saving, Cancel keeps the document open.
    bool SaveModified();
    // What Yes runs: normally the first view's Save command (kIdFileSave).
    void SetSaveCommand(std::function<void()> save) { saveCommand_ = std::move(save); }

    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    const std::string& PathName() const { return path_; }
    // The table, or null before a file was opened.
    TblFile* Table() { return table_.get(); }
    const TblFile* Table() const { return table_.get(); }
    // Status of the last open (0 before any).
    int LastStatus() const { return lastStatus_; }

private:
    platform::Prompter* prompter_;
    std::unique_ptr<TblFile> table_;
    std::string path_;
    bool modified_ = false;
    int lastStatus_ = 0;
    std::function<void()> saveCommand_;
};

}  // namespace table
