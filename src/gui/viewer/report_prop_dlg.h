#pragma once
// The satellite report's two property dialogs in Qt: they only show the members of their logic
// objects and hand clicks to them. Controls carry their resource numbers as object names
// ("ctl1011"), so tests and scripts can find them.
#include <QDialog>

#include "viewer/satellite/report_dialogs.h"

class QAbstractButton;
class QCheckBox;
class QRadioButton;

namespace gui {

// "Properties": the report format and the three report options.
class RptPropDialog : public QDialog {
    Q_OBJECT
public:
    RptPropDialog(satellite::RptProp& logic, QWidget* parent = nullptr);
    // Copies the controls into the logic object; done when the dialog closes with OK.
    void ReadBack();

private:
    satellite::RptProp& logic_;
    QRadioButton* all_;
    QRadioButton* results_;
    QCheckBox* summary_;
    QCheckBox* adjacent_;
    QCheckBox* sort_;
};

// "Limit Scan Properties": choosing any of its radio buttons closes it.
class LimitPropDialog : public QDialog {
    Q_OBJECT
public:
    LimitPropDialog(satellite::LimitPropDlg& logic, QWidget* parent = nullptr);

private:
    satellite::LimitPropDlg& logic_;
};

// Shows both dialogs modally over the active window.
class QtReportDialogHost : public satellite::ReportDialogHost {
public:
    void ShowRptProp(satellite::RptProp& dlg) override;
    void ShowLimitProp(satellite::LimitPropDlg& dlg) override;
};

// Makes the Qt dialogs the dialogs of every report window.
void InstallReportDialogs();

}  // namespace gui
