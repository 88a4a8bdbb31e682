/*
 * Builds the Settings dialog, which edits the company header on a "Report" tab, and the Job
 * Details dialog, which edits one document's job fields. Each is filled from the values passed in,
 * and after exec the caller reads fresh values back through Company() or Job(). Neither dialog
 * saves anything itself. Every text comes back trimmed, and each field carries an object name so
 * it can be found by name.
 */
#include "gui/viewer/report_settings_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace gui {

namespace {

// Every field is at least 320 pixels wide, so both forms line up.
QLineEdit* Edit(const char* name, const std::string& text, QWidget* parent) {
    auto* e = new QLineEdit(QString::fromStdString(text), parent);
    e->setObjectName(name);
    e->setMinimumWidth(320);
    return e;
}

// Trims spaces at both ends, so " ACME " gives "ACME" and a field of only spaces counts as empty.
std::string Text(const QLineEdit* e) {
    return e->text().trimmed().toStdString();
}

QDialogButtonBox* OkCancel(QDialog* dlg) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return buttons;
}

}  // namespace

SettingsDialog::SettingsDialog(const shell::CompanyHeader& company, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Settings"));
    tabs_ = new QTabWidget(this);
    auto* page = new QWidget(tabs_);
    auto* form = new QFormLayout(page);
    print_ = new QCheckBox(tr("&Print the company's name, address and logo at the top of every page"), page);
    print_->setObjectName("printCompany");
    print_->setChecked(company.print);
    form->addRow(print_);
    name_ = Edit("companyName", company.name, page);
    form->addRow(tr("Company &name:"), name_);
    // There are always kAddressLines edits. With 2 stored lines out of 4, the last two edits start
    // blank; stored lines beyond the limit are not shown and are lost on OK.
    for (int i = 0; i < shell::CompanyHeader::kAddressLines; ++i) {
        const std::string text = i < static_cast<int>(company.address.size()) ? company.address[i] : "";
        // The edits are named "address1", "address2", and so on.
        address_[i] = Edit(("address" + std::to_string(i + 1)).c_str(), text, page);
        // Only the first line gets a mnemonic; Tab walks on through the others.
        form->addRow(i == 0 ? tr("&Address:") : QString(), address_[i]);
    }
    logo_ = Edit("logo", company.logo, page);
    auto* browse = new QPushButton(tr("&Browse..."), page);
    browse->setObjectName("browseLogo");
    connect(browse, &QPushButton::clicked, this, &SettingsDialog::BrowseLogo);
    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(logo_, 1);
    logoRow->addWidget(browse);
    auto* logoLabel = new QLabel(tr("&Logo (PNG or SVG):"), page);
    logoLabel->setBuddy(logo_);
    form->addRow(logoLabel, logoRow);
    auto* note =
        new QLabel(tr("The logo is printed 15 mm high beside the address, in its own proportions."), page);
    note->setWordWrap(true);
    form->addRow(note);
    // Labels made by addRow(text, field) take their field as buddy, so Alt+letter reaches it.
    tabs_->addTab(page, tr("Report"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(OkCancel(this));
}

void SettingsDialog::BrowseLogo() {
    // Starts in the current logo's folder; a relative path is resolved against the working
    // directory, and an empty field leaves the folder to the file dialog.
    const QString start = logo_->text().isEmpty() ? QString() : QFileInfo(logo_->text()).absolutePath();
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Logo"), start, tr("Pictures (*.png *.svg);;All files (*)"),
                                     nullptr, QFileDialog::DontUseNativeDialog);
    // Cancel leaves the field as it was.
    if (!path.isEmpty()) logo_->setText(path);
}

shell::CompanyHeader SettingsDialog::Company() const {
    shell::CompanyHeader c;
    c.print = print_->isChecked();
    c.name = Text(name_);
    // Blank lines are skipped, so "A", "", "C" is saved as two lines and reopens with "C" in the
    // second edit.
    for (QLineEdit* e : address_)
        if (!Text(e).empty()) c.address.push_back(Text(e));
    c.logo = Text(logo_);
    return c;
}

JobDetailsDialog::JobDetailsDialog(const shell::JobFields& job, const QString& document, QWidget* parent)
    : QDialog(parent) {
    // The window title names the document only when a file name was given.
    setWindowTitle(document.isEmpty() ? tr("Job Details") : tr("Job Details - %1").arg(document));
    auto* form = new QFormLayout;
    customer_ = Edit("customer", job.customer, this);
    site_ = Edit("siteAddress", job.siteAddress, this);
    job_ = Edit("jobNumber", job.jobNumber, this);
    technician_ = Edit("technician", job.technician, this);
    form->addRow(tr("&Customer:"), customer_);
    form->addRow(tr("&Site address:"), site_);
    form->addRow(tr("&Job number:"), job_);
    form->addRow(tr("&Technician:"), technician_);
    auto* note =
        new QLabel(tr("Printed at the top of every page of this document; kept beside its file."), this);
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(OkCancel(this));
}

shell::JobFields JobDetailsDialog::Job() const {
    // The four values go in the order customer, site address, job number, technician, which must
    // match the order JobFields takes.
    return {Text(customer_), Text(site_), Text(job_), Text(technician_)};
}

}  // namespace gui
