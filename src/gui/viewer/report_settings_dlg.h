#pragma once
// The viewer's settings dialog. Its "Report" page holds what printed reports carry in their page
// header: the company's name, address lines and logo, and whether to print them. The dialog edits
// a copy; OK hands it back for the caller to write to the settings file.
#include <QDialog>

#include "viewer/shell/report_header.h"

class QCheckBox;
class QLineEdit;
class QTabWidget;

namespace gui {

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(const shell::CompanyHeader& company, QWidget* parent = nullptr);
    // What the controls hold now.
    shell::CompanyHeader Company() const;

    // The controls, by name for tests and scripts: "printCompany", "companyName", "address1" ..
    // "address4", "logo", "browseLogo".

private:
    void BrowseLogo();

    QTabWidget* tabs_;
    QCheckBox* print_;
    QLineEdit* name_;
    QLineEdit* address_[shell::CompanyHeader::kAddressLines];
    QLineEdit* logo_;
};

// Per document: the job details its printed pages carry. OK hands them back; the caller keeps them
// in the document's sidecar.
class JobDetailsDialog : public QDialog {
    Q_OBJECT
public:
    // `document` is the file name shown in the title.
    JobDetailsDialog(const shell::JobFields& job, const QString& document, QWidget* parent = nullptr);
    shell::JobFields Job() const;

    // The controls by name: "customer", "siteAddress", "jobNumber", "technician".

private:
    QLineEdit* customer_;
    QLineEdit* site_;
    QLineEdit* job_;
    QLineEdit* technician_;
};

}  // namespace gui
