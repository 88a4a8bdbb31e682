// What leaves the viewer's window besides paper: PDF and CSV exports, the page header printed
// pages carry (the company and the job details kept beside a document), the report settings
// behind it, and a second file laid over a graph to compare the two.
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QStatusBar>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "gui/common/qt_prompter.h"
#include "gui/render/page_header.h"
#include "gui/viewer/main_frame.h"
#include "gui/viewer/report_settings_dlg.h"
#include "gui/viewer/view_widget.h"
#include "platform/atomic_file.h"
#include "platform/profile.h"
#include "viewer/export/csv_export.h"
#include "viewer/export/job_prefill.h"
#include "viewer/shell/doc_view.h"
#include "viewer/shell/document_types.h"
#include "viewer/views/compare.h"

namespace gui {

using namespace shell;

// Exports the active view to PDF with the page header built by MakePageHeader; does nothing
// without a view. The suggested name sits beside the document with only the last suffix swapped,
// e.g. "/data/run.v2.dat" suggests "/data/run.v2.pdf". A document without a path suggests
// "Lumatrace.pdf" appended straight to the data folder string.
void MainFrame::OnFileExportPdf() {
    ViewWidget* v = ActiveView();
    if (!v || !v->HasView()) return;
    QString base = QString::fromStdString(v->Document().PathName());
    QString suggestion =
        base.isEmpty() ? QString::fromStdString(ctx_.settings.dataFolder) + "Lumatrace.pdf"
                       : QFileInfo(base).absolutePath() + "/" + QFileInfo(base).completeBaseName() + ".pdf";
    QString path =
        QFileDialog::getSaveFileName(this, tr("Export as PDF"), suggestion, tr("PDF files (*.pdf)"), nullptr,
                                     QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) return;
    // Only a name with no suffix gets ".pdf" added; any other suffix is kept, so "report.txt" is
    // written under that name.
    if (QFileInfo(path).suffix().isEmpty()) path += ".pdf";
    const PageHeader header = MakePageHeader(*v);
    // The status bar reports only a positive page count; zero or less leaves it as it was.
    int pages = v->ExportPdf(path, &header);
    if (pages > 0) statusBar()->showMessage(tr("Exported %1 page(s) to %2").arg(pages).arg(path), 6000);
}

// Same naming rules as the PDF export. Errors are shown inside ExportCsvFile, so a false return
// simply ends here.
void MainFrame::OnFileExportCsv() {
    ViewWidget* v = ActiveView();
    if (!v || !v->HasView()) return;
    QString base = QString::fromStdString(v->Document().PathName());
    QString suggestion =
        base.isEmpty() ? QString::fromStdString(ctx_.settings.dataFolder) + "Lumatrace.csv"
                       : QFileInfo(base).absolutePath() + "/" + QFileInfo(base).completeBaseName() + ".csv";
    QString path =
        QFileDialog::getSaveFileName(this, tr("Export as CSV"), suggestion, tr("CSV files (*.csv)"), nullptr,
                                     QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += ".csv";
    if (!ExportCsvFile(*v, path)) return;
    statusBar()->showMessage(tr("Exported the values to %1").arg(path), 6000);
}

bool MainFrame::ExportCsvFile(ViewWidget& v, const QString& path) {
    csvexport::CsvOptions opt;
    // Only the exact value "comma" gives a decimal comma; a missing key (default "point"), "Comma"
    // or anything else gives a point.
    opt.decimalComma = ctx_.profile.GetString("CSV", "Decimal", "point") == "comma";
    std::string csv;
    // TypeIndex is used as an unchecked index into DocTypes, so it must be a valid document type.
    const shell::ViewKind kind = DocTypes()[static_cast<size_t>(v.TypeIndex())].view;
    // The whole text is built before any file is touched, so a document with no values leaves an
    // existing file at the path unchanged.
    if (!csvexport::DocumentCsv(v.Document(), kind, opt, &csv)) {
        QtPrompter(this).Show("Error", "This document holds no values to export.", platform::Buttons::Ok,
                              platform::Icon::Error);
        return false;
    }
    if (!platform::WriteFileAtomic(path.toStdString(), csv)) {
        QtPrompter(this).Show("Error", "Cannot write " + path.toStdString() + ".", platform::Buttons::Ok,
                              platform::Icon::Error);
        return false;
    }
    return true;
}

// Only views that are ComparableView accept a second file. The dialog starts in the document's
// folder, or in the data folder for a document with no path.
void MainFrame::OnCompare() {
    ViewWidget* v = ActiveView();
    if (!v || !v->HasView() || !dynamic_cast<views::ComparableView*>(&v->View())) return;
    const QString base = QString::fromStdString(v->Document().PathName());
    const QString start =
        base.isEmpty() ? QString::fromStdString(ctx_.settings.dataFolder) : QFileInfo(base).absolutePath();
    // The files of the active one's kind first; any other file is refused with the reason.
    QStringList filters{QString::fromLatin1(DocTypes()[static_cast<size_t>(v->TypeIndex())].filterName),
                        tr("All Files (*)")};
    QFileDialog dlg(this, tr("Compare with"), start);
    dlg.setNameFilters(filters);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setObjectName("CompareDialog");
    // Cancel or an empty selection leaves the view as it was.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    const QString path = dlg.selectedFiles().first();
    std::string why;
    // The view itself decides whether the file fits. Its reason gets a capital first letter and a
    // full stop, e.g. "not the same kind" becomes "Not the same kind.".
    if (!v->View().ApplyOption("compare", path.toStdString(), &why)) {
        if (!why.empty()) why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
        QtPrompter(this).Show("Error", why + ".", platform::Buttons::Ok, platform::Icon::Error);
        return;
    }
    // The repaint shows the overlay, and UpdateMenus lets the menus follow the view's new
    // comparison state.
    v->viewport()->update();
    UpdateMenus();
    statusBar()->showMessage(tr("Compared with %1").arg(QFileInfo(path).fileName()), 6000);
}

// The reason for a refusal is dropped. Menus are refreshed either way, so they match whatever the
// view now holds.
void MainFrame::ApplyCompareChoice(const char* name, const char* value) {
    ViewWidget* v = ActiveView();
    if (!v || !v->HasView()) return;
    std::string why;
    if (v->View().ApplyOption(name, value, &why)) v->viewport()->update();
    UpdateMenus();
}

// A job kept in memory for this window wins over one derived from the document and from whether
// the company block is shown.
PageHeader MainFrame::MakePageHeader(ViewWidget& v) {
    const shell::CompanyHeader company = shell::CompanyHeader::Load(ctx_.profile);
    shell::JobFields job;
    if (const shell::JobFields* kept = v.KeptJob())
        job = *kept;
    else
        job = csvexport::JobFieldsFor(v.Document(), company.Shown());
    PageHeader header(company, job);
    // Said once: the pages print without the logo, every time, until the file is mended.
    if (!header.LogoProblem().empty() && !logoWarned_.contains(QString::fromStdString(company.logo))) {
        logoWarned_.insert(QString::fromStdString(company.logo));
        QtPrompter(this).Show("Logo", header.LogoProblem(), platform::Buttons::Ok, platform::Icon::Warning);
    }
    return header;
}

// The fields come from the copy kept in memory, else from the file beside the document, else are
// prefilled from the document itself.
void MainFrame::OnJobDetails() {
    ViewWidget* v = ActiveView();
    if (!v || !v->HasView()) return;
    const std::string path = v->Document().PathName();
    shell::JobFields job;
    if (const shell::JobFields* kept = v->KeptJob())
        job = *kept;
    else if (!shell::LoadJobFields(path, &job))
        job = csvexport::PrefillJobFields(v->Document());
    JobDetailsDialog dlg(job, QFileInfo(QString::fromStdString(path)).fileName(), this);
    // Cancel changes nothing, neither the file nor the kept copy.
    if (dlg.exec() != QDialog::Accepted) return;
    job = dlg.Job();
    std::string why;
    // Once saved, the kept copy is cleared, so MakePageHeader goes back to JobFieldsFor for later
    // pages.
    if (shell::SaveJobFields(path, job, &why)) {
        v->KeepJob(nullptr);
        statusBar()->showMessage(tr("The job details are kept beside the document."), 6000);
        return;
    }
    // Printing goes on with what the user typed, for as long as the window is open.
    v->KeepJob(&job);
    QtPrompter(this).Show("Job Details",
                          "The job details are used for printing while this window is open, but " + why + ".",
                          platform::Buttons::Ok, platform::Icon::Warning);
}

// Shows the stored company header for editing; Cancel leaves the settings file untouched.
void MainFrame::OnSettings() {
    SettingsDialog dlg(shell::CompanyHeader::Load(ctx_.profile), this);
    if (dlg.exec() != QDialog::Accepted) return;
    if (!dlg.Company().Save(ctx_.profile)) {
        // errno is read straight after the failed Save, because building the message and showing
        // the prompt can overwrite it.
        const int err = errno;
        QtPrompter(this).Show(
            "Error", "Cannot write the settings file " + ctx_.profile.Path() + ": " + std::strerror(err),
            platform::Buttons::Ok, platform::Icon::Error);
    }
}

}  // namespace gui
