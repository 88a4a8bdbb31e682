#pragma once
// The about box and the overwrite question of the upload.
#include <QDialog>
#include <QString>
#include <string>

namespace gui {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// "File already exists in destination folder." with the file name and OK, Cancel and
// "Overwrite All". exec() gives 1 (OK, also after "Overwrite All") or 2 (Cancel).
class OverwriteDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdd = 143;
    static constexpr int kIdFileName = 1028;
    static constexpr int kIdOverwriteAll = 3;

    OverwriteDlg(const QString& fileName, QWidget* parent = nullptr);
    bool OverwriteAll() const { return overwriteAll_; }

private:
    bool overwriteAll_ = false;
};

// Asks about one file; returns 1 (OK) or 2 (Cancel) and sets *overwriteAll when the user chose
// "Overwrite All".
int AskOverwrite(const std::string& fileName, QWidget* parent, bool* overwriteAll);

}  // namespace gui
