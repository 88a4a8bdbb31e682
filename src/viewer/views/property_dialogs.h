#pragma once
// How a view shows its property dialog. The program installs the windowed dialogs; tests
// install scripted ones; without any (the command line) the Properties command does nothing.
namespace views {

class SpcPropDlg;
class SweepPropDlg;

class PropertyDialogs {
public:
    virtual ~PropertyDialogs() = default;
    // Modal: returns when the dialog is closed, whichever way; the view then reads the members.
    virtual void RunSpcProp(SpcPropDlg& dlg) = 0;
    virtual void RunSweepProp(SweepPropDlg& dlg) = 0;
};

// Not owned; nullptr removes it.
void SetPropertyDialogs(PropertyDialogs* dialogs);
PropertyDialogs* GetPropertyDialogs();

// Command of the spectrum views' Properties (a right click runs it; no menu names it).
inline constexpr int kIdSpectrumProperties = 32775;

}  // namespace views
