#pragma once
// The windows of the spectrum (and cable test) properties dialog and of the channel scan
// properties dialog. They only exchange values with the logic objects of the views.
#include <QDialog>

#include "viewer/views/property_dialogs.h"

class QButtonGroup;
class QLineEdit;

namespace views {
class SpcPropDlg;
class SweepPropDlg;
}  // namespace views

namespace gui {

class SpcPropDialog : public QDialog {
    Q_OBJECT
public:
    SpcPropDialog(views::SpcPropDlg& logic, QWidget* parent = nullptr);
    void accept() override;

    // The radio group of a control range (view, cursor, grid, units) and the two edits.
    QButtonGroup* ViewGroup() const { return view_; }
    QButtonGroup* UnitsGroup() const { return units_; }
    QButtonGroup* CursorGroup() const { return cursor_; }
    QButtonGroup* GridGroup() const { return grid_; }
    QLineEdit* MinEdit() const { return min_; }
    QLineEdit* MaxEdit() const { return max_; }

private:
    void ReadControls();
    void WriteControls();
    void OnUnits(int id);

    views::SpcPropDlg& d_;
    QButtonGroup *view_, *cursor_, *grid_, *units_;
    QLineEdit *min_, *max_;
};

class SweepPropDialog : public QDialog {
    Q_OBJECT
public:
    SweepPropDialog(views::SweepPropDlg& logic, QWidget* parent = nullptr);
    void accept() override;

    QButtonGroup* ViewGroup() const { return view_; }
    QButtonGroup* UnitsGroup() const { return units_; }
    QButtonGroup* SortGroup() const { return sort_; }

private:
    void ReadControls();

    views::SweepPropDlg& d_;
    QButtonGroup *view_, *units_, *sort_;
};

// Runs the dialogs modally over the active window.
class QtPropertyDialogs : public views::PropertyDialogs {
public:
    void RunSpcProp(views::SpcPropDlg& dlg) override;
    void RunSweepProp(views::SweepPropDlg& dlg) override;
};

// Installs the windowed dialogs for every graph view of this program.
void InstallPropertyDialogs();

}  // namespace gui
