/*
 * Qt front ends for the SPC and sweep property dialogs, whose values and rules live in
 * views::SpcPropDlg and views::SweepPropDlg. Each dialog copies the logic object's fields into
 * radio groups and level edits when built, and reads them back on OK; the radio groups use button
 * IDs from views, so a checked ID turns back into a field value by subtraction or comparison.
 * InstallPropertyDialogs registers one static QtPropertyDialogs with views, whose Run methods open
 * these dialogs modally over the active window and leave the chosen values in the logic object.
 */
#include "gui/viewer/graph_prop_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "viewer/views/spc_prop_dlg.h"
#include "viewer/views/sweep_prop_dlg.h"

namespace gui {

namespace {

// A group box of radio buttons with the given ids; the box lays them out top to bottom.
QButtonGroup* RadioBox(QWidget* owner, QVBoxLayout* into, const QString& title,
                       std::initializer_list<std::pair<const char*, int>> buttons,
                       const char* caption = nullptr) {
    auto* box = new QGroupBox(title, owner);
    auto* lay = new QVBoxLayout(box);
    auto* group = new QButtonGroup(owner);
    int n = 0;
    for (const auto& [text, id] : buttons) {
        // A caption goes just before the second button, e.g. "Graph view:" sits between the first
        // and second of the four view choices.
        if (caption && n == 1) lay->addWidget(new QLabel(QString::fromUtf8(caption), box));
        auto* b = new QRadioButton(QString::fromUtf8(text), box);
        // Each button is named "radio" followed by its ID, so it can be found by name.
        b->setObjectName(QStringLiteral("radio%1").arg(id));
        group->addButton(b, id);
        lay->addWidget(b);
        ++n;
    }
    into->addWidget(box);
    return group;
}

QString LevelText(float v) {
    // One decimal, the precision the level validators allow, e.g. 45.0f gives "45.0".
    return QString::number(static_cast<double>(v), 'f', 1);
}

}  // namespace

SpcPropDialog::SpcPropDialog(views::SpcPropDlg& logic, QWidget* parent) : QDialog(parent), d_(logic) {
    setWindowTitle(QString::fromUtf8(d_.Caption()));
    auto* top = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    top->addLayout(columns);

    // This layout has only the first two view choices; the others get all four.
    if (d_.Layout() == views::kIddCblTestProp) {
        view_ = RadioBox(this, left, "View", {{d_.ViewChoiceText(0), 1019}, {d_.ViewChoiceText(1), 1020}});
    } else {
        view_ = RadioBox(this, left, "View",
                         {{d_.ViewChoiceText(0), 1019},
                          {d_.ViewChoiceText(1), 1020},
                          {d_.ViewChoiceText(2), 1021},
                          {d_.ViewChoiceText(3), 1022}},
                         "Graph view:");
        // Without reference data the two reference modes cannot be shown.
        view_->button(views::kIdcRefLine)->setEnabled(d_.ReferenceChoicesEnabled());
        view_->button(views::kIdcNormalized)->setEnabled(d_.ReferenceChoicesEnabled());
    }
    cursor_ = RadioBox(this, left, "Cursor", {{"Off", views::kIdcCursorOff}, {"On", views::kIdcCursorOn}});
    grid_ = RadioBox(this, right, "Grid", {{"Off", views::kIdcGridOff}, {"On", views::kIdcGridOn}});
    units_ = RadioBox(this, right, "Units",
                      {{"dBm", views::kIdcDbm}, {"dBmV", views::kIdcDbmv}, {"dBuV", views::kIdcDbuv}});

    auto* range = new QGroupBox("Level Range", this);
    auto* grid = new QGridLayout(range);
    min_ = new QLineEdit(range);
    max_ = new QLineEdit(range);
    min_->setObjectName("edit1017");
    max_->setObjectName("edit1018");
    for (QLineEdit* e : {min_, max_}) {
        // C locale on both validators, so the decimal point is '.' whatever the system locale,
        // matching LevelText and the parsing in ReadControls.
        auto* v = new QDoubleValidator(-3276.7, 3276.7, 1, e);
        v->setNotation(QDoubleValidator::StandardNotation);
        v->setLocale(QLocale::c());
        e->setValidator(v);
    }
    auto* minLabel = new QLabel("Min", range);
    auto* maxLabel = new QLabel("Max", range);
    minLabel->setBuddy(min_);
    maxLabel->setBuddy(max_);
    grid->addWidget(minLabel, 0, 0);
    grid->addWidget(min_, 0, 1);
    grid->addWidget(maxLabel, 1, 0);
    grid->addWidget(max_, 1, 1);
    right->addWidget(range);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    top->addWidget(buttons);

    WriteControls();
    connect(units_, &QButtonGroup::idClicked, this, &SpcPropDialog::OnUnits);
}

void SpcPropDialog::WriteControls() {
    // The button for viewChoice may not exist, e.g. a choice above 1 in the two-choice layout;
    // then no view button is checked.
    if (auto* b = view_->button(views::kIdcViewFirst + d_.viewChoice)) b->setChecked(true);
    cursor_->button(d_.cursor ? views::kIdcCursorOn : views::kIdcCursorOff)->setChecked(true);
    grid_->button(d_.grid ? views::kIdcGridOn : views::kIdcGridOff)->setChecked(true);
    units_->button(views::kIdcDbm + d_.units)->setChecked(true);
    min_->setText(LevelText(d_.minLevel));
    max_->setText(LevelText(d_.maxLevel));
}

void SpcPropDialog::ReadControls() {
    int v = view_->checkedId() - views::kIdcViewFirst;
    // A choice out of range, or -1 from checkedId when nothing is checked, becomes choice 0.
    d_.viewChoice = v < 0 || v >= d_.ViewChoiceCount() ? 0 : v;
    d_.cursor = cursor_->checkedId() == views::kIdcCursorOn ? 1 : 0;
    d_.grid = grid_->checkedId() == views::kIdcGridOn ? 1 : 0;
    int u = units_->checkedId() - views::kIdcDbm;
    // Units are held as 0 to 2; anything else becomes 0.
    d_.units = u < 0 || u > 2 ? 0 : u;
    bool ok = false;
    // Text that does not parse, such as a lone "-", leaves the stored level unchanged.
    double lo = QLocale::c().toDouble(min_->text().trimmed(), &ok);
    if (ok) d_.minLevel = static_cast<float>(lo);
    double hi = QLocale::c().toDouble(max_->text().trimmed(), &ok);
    if (ok) d_.maxLevel = static_cast<float>(hi);
}

void SpcPropDialog::OnUnits(int id) {
    // The units member still holds the units before the click; the edits are read in those.
    int before = d_.units;
    ReadControls();
    // ReadControls has already stored the clicked units; putting the old value back means
    // OnUnitChange receives the new index while units still holds the old one, e.g. going from dBm
    // to dBmV it gets 1 with units still 0, and WriteControls then shows the resulting levels.
    d_.units = before;
    d_.OnUnitChange(id - views::kIdcDbm);
    WriteControls();
}

void SpcPropDialog::accept() {
    ReadControls();
    QDialog::accept();
}

SweepPropDialog::SweepPropDialog(views::SweepPropDlg& logic, QWidget* parent) : QDialog(parent), d_(logic) {
    setWindowTitle("Properties");
    auto* top = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    top->addLayout(columns);
    view_ =
        RadioBox(this, left, "View", {{"Table", views::kIdcSweepTable}, {"Graph", views::kIdcSweepGraph}});
    units_ = RadioBox(
        this, right, "Units",
        {{"dBm", views::kIdcSweepDbm}, {"dBmV", views::kIdcSweepDbmv}, {"dBuV", views::kIdcSweepDbuv}});
    sort_ = RadioBox(this, left, "Sort By",
                     {{"Channel", views::kIdcSortChannel}, {"Frequency", views::kIdcSortFrequency}});
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    top->addWidget(buttons);

    // The initial view comes from d_.graph, while ReadControls stores the choice in d_.viewChoice.
    view_->button(d_.graph ? views::kIdcSweepGraph : views::kIdcSweepTable)->setChecked(true);
    static const int kUnitIds[] = {views::kIdcSweepDbm, views::kIdcSweepDbmv, views::kIdcSweepDbuv};
    // Units out of range are shown as dBm.
    units_->button(kUnitIds[d_.units < 0 || d_.units > 2 ? 0 : d_.units])->setChecked(true);
    sort_->button(d_.sort ? views::kIdcSortFrequency : views::kIdcSortChannel)->setChecked(true);
    // Picking "Table" or "Graph" is the user's last word: the dialog closes as with OK.
    connect(view_, &QButtonGroup::idClicked, this, [this](int id) {
        // Read first, so units and sort chosen before clicking a view button are kept.
        ReadControls();
        d_.OnViewButton(id == views::kIdcSweepGraph ? 1 : 0);
        QDialog::accept();
    });
}

void SweepPropDialog::ReadControls() {
    d_.viewChoice = view_->checkedId() == views::kIdcSweepGraph ? 1 : 0;
    int u = units_->checkedId();
    // IDs map to 0 for dBm, 1 for dBmV and 2 for dBuV; any other ID gives 0.
    d_.units = u == views::kIdcSweepDbmv ? 1 : u == views::kIdcSweepDbuv ? 2 : 0;
    d_.sort = sort_->checkedId() == views::kIdcSortFrequency ? 1 : 0;
}

void SweepPropDialog::accept() {
    ReadControls();
    QDialog::accept();
}

void QtPropertyDialogs::RunSpcProp(views::SpcPropDlg& dlg) {
    SpcPropDialog d(dlg, QApplication::activeWindow());
    // The result of exec() is not used; the logic object is changed only by the dialog's accept
    // paths.
    d.exec();
}

void QtPropertyDialogs::RunSweepProp(views::SweepPropDlg& dlg) {
    SweepPropDialog d(dlg, QApplication::activeWindow());
    d.exec();
}

void InstallPropertyDialogs() {
    // A single static object lives for the whole program; calling this again registers the same
    // object.
    static QtPropertyDialogs dialogs;
    views::SetPropertyDialogs(&dialogs);
}

}  // namespace gui
