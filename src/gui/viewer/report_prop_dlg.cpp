/*
 * Builds the Qt faces of the satellite report's two property dialogs and the host that shows them.
 * Controls made through Control get "ctl" plus their id as object name, and OK gets "ctl1".
 * RptPropDialog loads its logic object's fields into the controls and copies them back only when
 * accepted. LimitPropDialog has no copy-back; each radio click goes to the logic's OnCommand,
 * whose result decides whether it closes. InstallReportDialogs registers one static host, and each
 * Show call builds a fresh dialog and runs it modally.
 */
#include "gui/viewer/report_prop_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace gui {

namespace {

// T needs a (QString, QWidget*) constructor; the text is read as Latin-1, and id 1011 gives the
// name "ctl1011".
template <class T>
T* Control(int id, const char* text, QWidget* parent) {
    auto* c = new T(QString::fromLatin1(text), parent);
    c->setObjectName(QStringLiteral("ctl%1").arg(id));
    return c;
}

// Offers only OK. Escape or the close box still reject through QDialog, which leaves the logic
// object unchanged.
QDialogButtonBox* OkButton(QDialog* dlg) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok, dlg);
    box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ctl1"));
    box->button(QDialogButtonBox::Ok)->setDefault(true);
    QObject::connect(box, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    return box;
}

}  // namespace

RptPropDialog::RptPropDialog(satellite::RptProp& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
    using satellite::RptProp;
    setWindowTitle(QStringLiteral("Properties"));
    auto* format = new QGroupBox(QStringLiteral("Report Format"), this);
    all_ = Control<QRadioButton>(RptProp::kIdAllFields, "All fields", format);
    results_ = Control<QRadioButton>(RptProp::kIdResultsOnly, "Results only", format);
    auto* fl = new QVBoxLayout(format);
    fl->addWidget(all_);
    fl->addWidget(results_);
    summary_ = Control<QCheckBox>(RptProp::kIdSummary, "Print Summary", this);
    adjacent_ = Control<QCheckBox>(RptProp::kIdAdjacent, "Print Adjacent Channel Summary", this);
    sort_ = Control<QCheckBox>(RptProp::kIdSortByFreq, "Sort PoP Scan Results by Frequency", this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(format);
    layout->addWidget(summary_);
    layout->addWidget(adjacent_);
    layout->addWidget(sort_);
    layout->addWidget(OkButton(this));

    (logic_.choice == 0 ? all_ : results_)->setChecked(true);
    summary_->setChecked(logic_.summary);
    adjacent_->setChecked(logic_.adjacent);
    sort_->setChecked(logic_.sortByFreq);
    // Only OK takes the controls: Escape and the close box leave the settings as they were.
    connect(this, &QDialog::accepted, this, [this] { ReadBack(); });
}

// Called from the accepted signal, after the controls have their final state.
void RptPropDialog::ReadBack() {
    logic_.choice = results_->isChecked() ? 1 : 0;
    logic_.summary = summary_->isChecked();
    logic_.adjacent = adjacent_->isChecked();
    logic_.sortByFreq = sort_->isChecked();
}

LimitPropDialog::LimitPropDialog(satellite::LimitPropDlg& logic, QWidget* parent)
    : QDialog(parent), logic_(logic) {
    using satellite::LimitPropDlg;
    setWindowTitle(QStringLiteral("Limit Scan Properties"));
    auto* view = new QGroupBox(QStringLiteral("View"), this);
    auto* table = Control<QRadioButton>(LimitPropDlg::kIdTable, "Table", view);
    auto* graph = Control<QRadioButton>(LimitPropDlg::kIdGraph, "Graph", view);
    auto* vl = new QVBoxLayout(view);
    vl->addWidget(table);
    vl->addWidget(graph);
    auto* format = new QGroupBox(QStringLiteral("Report Format"), this);
    auto* all = Control<QRadioButton>(LimitPropDlg::kIdAllFields, "All fields", format);
    auto* results = Control<QRadioButton>(LimitPropDlg::kIdResultsOnly, "Results only", format);
    auto* fl = new QVBoxLayout(format);
    fl->addWidget(all);
    fl->addWidget(results);

    auto* groups = new QHBoxLayout;
    groups->addWidget(view);
    groups->addWidget(format);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(OkButton(this));

    (logic_.viewChoice == 1 ? graph : table)->setChecked(true);
    (logic_.formatChoice == 0 ? all : results)->setChecked(true);
    // clicked is emitted only by user clicks, not by the setChecked calls above, so loading the
    // initial state never calls OnCommand. The id is copied into the lambda because structured
    // bindings cannot be captured before C++20.
    for (auto [button, id] :
         {std::pair{table, LimitPropDlg::kIdTable}, std::pair{graph, LimitPropDlg::kIdGraph},
          std::pair{all, LimitPropDlg::kIdAllFields}, std::pair{results, LimitPropDlg::kIdResultsOnly}}) {
        connect(button, &QRadioButton::clicked, this, [this, id = id] {
            // When OnCommand returns false the dialog stays open with the new button checked;
            // whatever OnCommand changed stays changed.
            if (logic_.OnCommand(id)) accept();
        });
    }
}

// With no active window the dialog has no parent and becomes a top-level window. The exec result
// is ignored because the accepted connection already did the copying.
void QtReportDialogHost::ShowRptProp(satellite::RptProp& logic) {
    RptPropDialog dlg(logic, QApplication::activeWindow());
    dlg.exec();
}

void QtReportDialogHost::ShowLimitProp(satellite::LimitPropDlg& logic) {
    LimitPropDialog dlg(logic, QApplication::activeWindow());
    dlg.exec();
}

// The function-local host is built on the first call and lives until exit; a later call registers
// the same host again.
void InstallReportDialogs() {
    static QtReportDialogHost host;
    satellite::SetReportDialogHost(&host);
}

}  // namespace gui
