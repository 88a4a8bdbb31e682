/*
 * Shows the measurement archive as a filterable, sortable list in a modeless dialog. Reload opens
 * the archive the first time it succeeds, copies all its entries into entries_ and refills the
 * kind choices and the site completer; ApplyFilter then rebuilds every row from entries_, each row
 * keeping the index of its entry, and Selected maps the selected rows back to entries. Because
 * rows refer to entries_ by index, entries_ only changes in Reload, which always ends by clearing
 * or rebuilding the rows. Opening hands a file path to the main frame; comparing builds a document
 * and view from two entries and gives both to the frame.
 */
#include "gui/viewer/archive_window.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <set>

#include "archive/compare_view.h"
#include "gui/common/qt_prompter.h"
#include "gui/viewer/main_frame.h"

namespace gui {
namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The order matches the header labels set in Build; kColCount must stay last since it is the
// column count.
enum Column { kColId, kColMeasured, kColSite, kColKind, kColMeter, kColValues, kColFile, kColCount };

// The measured date sorts as text; the ID and the count of values as numbers.
class EntryItem : public QTreeWidgetItem {
public:
    // The index is a position in entries_ at the time the rows were built, not the entry's ID.
    explicit EntryItem(size_t index) : index_(index) {}
    size_t Index() const { return index_; }
    bool operator<(const QTreeWidgetItem& other) const override {
        int c = treeWidget() ? treeWidget()->sortColumn() : 0;
        // Numeric order puts 9 before 10, where text order would put "10" first; text that is not
        // a number counts as 0.
        if (c == kColId || c == kColValues) return text(c).toLongLong() < other.text(c).toLongLong();
        return QTreeWidgetItem::operator<(other);
    }

private:
    size_t index_;
};

}  // namespace

ArchiveWindow::ArchiveWindow(MainFrame& frame, std::string archivePath, QWidget* parent)
    : QDialog(parent), frame_(frame), path_(std::move(archivePath)) {
    setWindowTitle(tr("Measurement Archive"));
    setModal(false);
    Build();
}

ArchiveWindow::~ArchiveWindow() = default;

void ArchiveWindow::Build() {
    auto* top = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    // The label is the field's buddy, so the & mnemonic in its text moves focus to the field.
    auto field = [&](const QString& label, QWidget* w) {
        auto* l = new QLabel(label, this);
        l->setBuddy(w);
        filters->addWidget(l);
        filters->addWidget(w);
    };
    site_ = new QLineEdit(this);
    site_->setPlaceholderText(tr("any site"));
    site_->setClearButtonEnabled(true);
    field(tr("&Site:"), site_);
    kind_ = new QComboBox(this);
    field(tr("&Kind:"), kind_);
    meter_ = new QLineEdit(this);
    meter_->setPlaceholderText(tr("model or serial"));
    meter_->setClearButtonEnabled(true);
    field(tr("&Meter:"), meter_);
    since_ = new QLineEdit(this);
    since_->setPlaceholderText(tr("YYYY-MM-DD"));
    since_->setMaximumWidth(110);
    field(tr("&From:"), since_);
    until_ = new QLineEdit(this);
    until_->setPlaceholderText(tr("YYYY-MM-DD"));
    until_->setMaximumWidth(110);
    field(tr("&To:"), until_);
    top->addLayout(filters);

    list_ = new QTreeWidget(this);
    list_->setColumnCount(kColCount);
    list_->setHeaderLabels(
        {tr("ID"), tr("Measured"), tr("Site"), tr("Kind"), tr("Meter"), tr("Values"), tr("File")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setAllColumnsShowFocus(true);
    list_->setSortingEnabled(true);
    // Starts with the latest measurements on top, ordered by the Measured text.
    list_->sortByColumn(kColMeasured, Qt::DescendingOrder);
    top->addWidget(list_, 1);

    status_ = new QLabel(this);
    top->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(tr("&Add Files..."), this);
    open_ = new QPushButton(tr("&Open"), this);
    compare_ = new QPushButton(tr("&Compare"), this);
    auto* reload = new QPushButton(tr("&Refresh"), this);
    auto* close = new QPushButton(tr("Close"), this);
    buttons->addWidget(add);
    buttons->addStretch(1);
    for (QPushButton* b : {open_, compare_, reload, close}) buttons->addWidget(b);
    // No button is an auto-default, so pressing Enter in a filter field does not press Open or
    // Close.
    for (QPushButton* b : {add, open_, compare_, reload, close}) b->setAutoDefault(false);
    top->addLayout(buttons);
    resize(900, 480);

    // Each keystroke rebuilds the whole list.
    for (QLineEdit* e : {site_, meter_, since_, until_})
        connect(e, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    connect(kind_, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    // itemActivated fires on a double click or on Enter in the list.
    connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { OpenItem(item); });
    connect(open_, &QPushButton::clicked, this, [this] {
        for (QTreeWidgetItem* item : list_->selectedItems()) OpenItem(item);
    });
    connect(compare_, &QPushButton::clicked, this, [this] { CompareSelected(); });
    connect(reload, &QPushButton::clicked, this, [this] { Reload(); });
    connect(add, &QPushButton::clicked, this, [this] { AddFiles(); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    UpdateButtons();
}

void ArchiveWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Reloads on every show, so reopening the window picks up measurements added in the meantime.
    Reload();
}

void ArchiveWindow::Reload() {
    entries_.clear();
    if (!archive_) {
        auto a = std::make_unique<archive::MeasurementArchive>();
        // Without a path the message gives a reason of its own instead of the archive's error;
        // archive_ stays null, so the next Reload tries to open it again.
        if (path_.empty() || !a->Open(path_)) {
            status_->setText(
                tr("Cannot open the archive %1: %2")
                    .arg(Q(path_), path_.empty() ? tr("no data folder is known") : Q(a->Error())));
            list_->clear();
            UpdateButtons();
            return;
        }
        // Kept open for later reloads, for AddFiles and for CompareSelected.
        archive_ = std::move(a);
    }
    // Asks for every entry; all filtering happens in ApplyFilter.
    entries_ = archive_->List({});
    // The kinds present, for the kind filter; the choice stays when it still exists.
    const QString chosen = kind_->currentData().toString();
    std::set<std::string> kinds;
    std::set<QString> sites;
    for (const auto& e : entries_) {
        kinds.insert(e.kind);
        // Entries without a site add nothing to the completer.
        if (!e.site.empty()) sites.insert(Q(e.site));
    }
    // Signals are blocked so that clearing and refilling the combo box does not run ApplyFilter on
    // each change; it runs once at the end.
    kind_->blockSignals(true);
    kind_->clear();
    kind_->addItem(tr("All kinds"), QString());
    for (const std::string& k : kinds) kind_->addItem(Q(k), Q(k));
    // findData gives -1 when the chosen kind has gone, and max turns that into 0, "All kinds".
    kind_->setCurrentIndex(std::max(0, kind_->findData(chosen)));
    kind_->blockSignals(false);
    // The completer offers sites containing the typed text anywhere, ignoring case.
    auto* completer = new QCompleter(QStringList(sites.begin(), sites.end()), site_);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    site_->setCompleter(completer);
    ApplyFilter();
}

void ArchiveWindow::ApplyFilter() {
    const QString site = site_->text().trimmed(), meter = meter_->text().trimmed();
    const QString kind = kind_->currentData().toString();
    const std::string since = since_->text().trimmed().toStdString(),
                      until = until_->text().trimmed().toStdString();
    // Sorting is off while rows go in; turning it back on sorts them once by the current column
    // and order.
    list_->setSortingEnabled(false);
    list_->clear();
    QList<QTreeWidgetItem*> items;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const archive::Entry& e = entries_[i];
        // Model and serial joined by a space, e.g. model "X1" and serial "123" give "X1 123", so
        // the meter filter can match either part.
        const QString meterText = Q(e.model + (e.serial.empty() ? "" : " " + e.serial));
        if (!site.isEmpty() && !Q(e.site).contains(site, Qt::CaseInsensitive)) continue;
        if (!kind.isEmpty() && Q(e.kind) != kind) continue;
        if (!meter.isEmpty() && !meterText.contains(meter, Qt::CaseInsensitive)) continue;
        // A day given in part ("2024-03") limits by its beginning, both ends included.
        if (!since.empty() && e.measured.compare(0, since.size(), since) < 0) continue;
        // Only as many characters as were typed are compared: with "2024-03" as the end,
        // "2024-03-31" compares equal and stays, while "2024-04-01" compares greater and is
        // dropped.
        if (!until.empty() && e.measured.compare(0, until.size(), until) > 0) continue;
        // Stores i, the position in entries_, not the row number shown after filtering.
        auto* item = new EntryItem(i);
        item->setText(kColId, QString::number(e.id));
        item->setText(kColMeasured, Q(e.measured));
        item->setText(kColSite, Q(e.site));
        item->setText(kColKind, Q(e.kind));
        item->setText(kColMeter, meterText);
        item->setText(kColValues, QString::number(e.rows));
        item->setText(kColFile, QFileInfo(Q(e.path)).fileName());
        item->setToolTip(kColFile, Q(e.path));
        item->setTextAlignment(kColId, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(kColValues, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
    }
    list_->addTopLevelItems(items);
    list_->setSortingEnabled(true);
    // Every column but the last, File, is fitted to its contents.
    for (int c = 0; c < kColFile; ++c) list_->resizeColumnToContents(c);
    status_->setText(tr("%1 of %2 measurements shown. Select two of one site to compare them.")
                         .arg(items.size())
                         .arg(entries_.size()));
    UpdateButtons();
}

std::vector<const archive::Entry*> ArchiveWindow::Selected() const {
    std::vector<const archive::Entry*> out;
    for (QTreeWidgetItem* item : list_->selectedItems())
        out.push_back(&entries_[static_cast<EntryItem*>(item)->Index()]);
    return out;
}

void ArchiveWindow::UpdateButtons() {
    auto sel = Selected();
    open_->setEnabled(!sel.empty());
    // Compare needs exactly two rows of one site, both with at least one value.
    const bool two = sel.size() == 2 && sel[0]->site == sel[1]->site && sel[0]->rows > 0 && sel[1]->rows > 0;
    compare_->setEnabled(two);
    compare_->setToolTip(two ? tr("Compare the two measurements of %1").arg(Q(sel[0]->site))
                             : tr("Select two measurements with values of one site"));
}

void ArchiveWindow::OpenItem(QTreeWidgetItem* item) {
    if (!item) return;
    const archive::Entry& e = entries_[static_cast<EntryItem*>(item)->Index()];
    // A file that has been moved or deleted is reported instead of opened.
    if (!QFileInfo::exists(Q(e.path))) {
        QtPrompter(this).Show("Error",
                              "The file " + e.path + " is no longer there; the archive keeps its values.",
                              platform::Buttons::Ok, platform::Icon::Error);
        return;
    }
    frame_.OpenDocumentFile(Q(e.path));
}

bool ArchiveWindow::CompareSelected() {
    auto sel = Selected();
    // Checked again since the method is public; unlike the button, it does not ask for values in
    // both entries.
    if (sel.size() != 2 || sel[0]->site != sel[1]->site || !archive_) {
        QtPrompter(this).Show("Note", "Select two measurements of one site to compare them.");
        return false;
    }
    archive::Comparison c;
    std::string error;
    // Uses the IDs of the two entries in the order the selection gives them; on failure the
    // returned error text is shown as is.
    if (!archive::LoadComparison(*archive_, std::nullopt, sel[0]->id, sel[1]->id, &c, &error)) {
        QtPrompter(this).Show("Error", error, platform::Buttons::Ok, platform::Icon::Error);
        return false;
    }
    // The title is taken before c is moved into the document.
    const QString title = Q(archive::CompareTitle(c));
    auto doc = std::make_unique<archive::CompareDocument>(std::move(c));
    // The view is built on *doc; both move together into the OpenedDocument handed to the frame.
    auto view = std::make_unique<archive::CompareView>(*doc);
    shell::OpenedDocument opened;
    opened.document = std::move(doc);
    opened.view = std::move(view);
    frame_.OpenView(std::move(opened), title);
    return true;
}

void ArchiveWindow::AddFiles() {
    // Nothing can be added while the archive could not be opened.
    if (!archive_) return;
    QStringList files = QFileDialog::getOpenFileNames(this, tr("Add to the Archive"));
    if (files.isEmpty()) return;
    std::vector<std::string> paths;
    for (const QString& f : files) paths.push_back(f.toStdString());
    int added = 0;
    std::string refused;
    // Added results are counted and Refused or Failed ones listed with their message; results with
    // any other status are neither counted nor reported.
    for (const auto& r : archive_->AddPaths(paths, {})) {
        if (r.status == archive::AddStatus::Added) ++added;
        if (r.status == archive::AddStatus::Refused || r.status == archive::AddStatus::Failed)
            refused += r.path + ": " + r.message + "\n";
    }
    if (!refused.empty())
        QtPrompter(this).Show("Warning", "Not added:\n" + refused, platform::Buttons::Ok,
                              platform::Icon::Warning);
    Reload();
    // Reload rewrites the status line, so the count of added files is appended after it.
    status_->setText(status_->text() + tr(" %1 added.").arg(added));
}

}  // namespace gui
