/*
 * Builds the "File Transfer" dialog's widgets and connects them to a transfer::TransferSession,
 * which makes every decision. The constructor fills the link globals from the profile and gives
 * the session hooks that call back into the dialog: Sync on each change, an overwrite question,
 * opening a file in the viewer, and archiving each upload that lands. It then builds the widgets
 * and starts a USB device watcher, whose descriptor a socket notifier pumps. User actions go to
 * session methods. The session reports changes as a bit mask to Sync, which copies only the
 * flagged groups of its control values into the widgets.
 */
#include "gui/viewer/transfer_dlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/common/after_first_paint.h"
#include "gui/viewer/main_frame.h"
#include "link/comm_port.h"
#include "link/instrument_model.h"
#include "platform/trace.h"
#include "viewer/transfer/drive_sections.h"
#include "viewer/transfer/file_kind.h"

namespace gui {
namespace {

// Reads the bytes in the local 8-bit encoding. Every string from the session, link and archive
// code reaches a widget through this.
QString Q(const std::string& s) {
    return QString::fromLocal8Bit(s.c_str());
}

// Rows are parted by a thin line, as in the meter's own file lists. The line is painted after the
// style's own item painting, so selection, focus and hover look as in every other list.
class RowLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The style's own item painting comes first, and the bottom-edge line is drawn over it in the
    // palette's Midlight color. save/restore keep the pen change from reaching later items painted
    // with the same painter.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(p, option, index);
        p->save();
        p->setPen(option.palette.color(QPalette::Midlight));
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        p->restore();
    }
};

}  // namespace

// Column 0 holds only the row icon, so it has an empty header label and is 24 pixels wide. The
// header sections are clickable so that Build can send their clicks to the session's HeaderClick.
// The delegate is parented to the list and is deleted with it.
QTreeWidget* MakeTransferList(QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setColumnCount(4);
    list->setHeaderLabels({QString(), "Filename", "Date", "Time"});
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setUniformRowHeights(true);
    list->setIconSize(QSize(16, 16));
    list->setItemDelegate(new RowLineDelegate(list));
    list->header()->setSectionsClickable(true);
    list->header()->resizeSection(0, 24);
    list->header()->resizeSection(1, 170);
    list->header()->resizeSection(2, 90);
    list->setMinimumSize(340, 220);
    return list;
}

namespace {

// Icons for the list rows: folders, the parent row, documents by storage class.
QIcon RowIcon(bool folder, bool parent, int kind) {
    // The parent-row test comes first, so a row marked both folder and parent shows the up-arrow
    // icon. Documents map through KindClass, and any class not listed gets the plain file icon.
    QStyle* st = QApplication::style();
    if (parent) return st->standardIcon(QStyle::SP_FileDialogToParent);
    if (folder) return st->standardIcon(QStyle::SP_DirIcon);
    switch (transfer::KindClass(kind)) {
        case transfer::kClassPlainText: return st->standardIcon(QStyle::SP_FileDialogDetailedView);
        case transfer::kClassTransponders: return st->standardIcon(QStyle::SP_DriveNetIcon);
        case transfer::kClassRemoteScan: return st->standardIcon(QStyle::SP_DriveNetIcon);
        default: return st->standardIcon(QStyle::SP_FileIcon);
    }
}

}  // namespace

// The order of steps matters. Drive sections are ensured in the profile before the session is made
// from it. The port is read from the link settings, and a stored port of 0 turns on automatic
// scanning. The port map keeps a pointer to the frame context's profile.
CTransferDlg::CTransferDlg(MainFrame& frame) : QDialog(&frame, Qt::Dialog), frame_(frame), prompter_(this) {
    setWindowTitle("File Transfer");
    setModal(false);
    ViewerContext& ctx = frame.Context();
    transfer::EnsureDriveSections(ctx.profile);
    link_.flavor = comm::LinkFlavor::Viewer;
    link_.settings = comm::ReadViewerLinkSettings(ctx.profile);
    link_.port = link_.settings.port;
    link_.autoScan = link_.port == 0;
    link_.portOptions.ringSize = comm::kViewerRingSize;
    link_.portOptions.map.settings = &ctx.profile;

    transfer::TransferHooks hooks;
    // changed passes the session's bit mask straight to Sync. The other hooks hand questions and
    // results back to the dialog, the frame and the archive.
    hooks.changed = [this](unsigned what) { Sync(what); };
    hooks.askOverwrite = [this](const std::string& name) { return AskOverwrite(name); };
    hooks.openInViewer = [this](const std::string& path) { return frame_.OpenDocumentFile(Q(path)); };
    // archive_ is created before the landed hook, which reads it each time an upload lands. Only
    // Refused and Failed results are traced. Every other status passes silently, and the transfer
    // goes on either way.
    archive_ = std::make_unique<archive::UploadRecorder>(archive::DefaultArchivePath());
    hooks.landed = [this](const std::string& path, const transfer::MeterIdentity& meter) {
        archive::AddResult r = archive_->Record(path, {meter.model, meter.serial, meter.version});
        if (r.status == archive::AddStatus::Refused || r.status == archive::AddStatus::Failed)
            platform::trace("Not archived %s: %s\n", path.c_str(), r.message.c_str());
    };
    // The session exists before Build, so every signal handler wired there, and the Sync call in
    // showEvent, finds it.
    session_ = std::make_unique<transfer::TransferSession>(*ctx.loop, prompter_, ctx.profile, link_,
                                                           ctx.settings.dataFolder, hooks);
    Build();
    // Arrivals reach the session only while the dialog is visible. Departures are always passed
    // on.
    watcher_ = std::make_unique<comm::DeviceWatcher>(comm::MakeSystemDeviceMonitor());
    watcher_->OnArrived([this](const comm::UsbDevice& d) {
        if (isVisible()) session_->MeterArrived(d.device);
    });
    watcher_->OnLeft([this](const comm::UsbDevice& d) { session_->MeterLeft(d.device); });
    watcher_->Start();
    // A negative descriptor gives no notifier, and watch_ stays null. Pump is called only from
    // this notifier.
    if (watcher_->Fd() >= 0) {
        watch_ = new QSocketNotifier(watcher_->Fd(), QSocketNotifier::Read, this);
        connect(watch_, &QSocketNotifier::activated, this, [this] { watcher_->Pump(); });
    }
}

// Teardown runs in reverse of use. The notifier is disabled first, so no Pump reaches a released
// watcher. The watcher goes before the session its callbacks call. The session, which was given
// link_, goes before the link is closed.
CTransferDlg::~CTransferDlg() {
    if (watch_) watch_->setEnabled(false);
    watcher_.reset();
    session_.reset();
    comm::CloseLink(link_);
}

// Maps the dialog ids to their buttons. Any other id gives nullptr.
QPushButton* CTransferDlg::Button(int id) const {
    switch (id) {
        case 1008: return connect_;
        case 1002: return upSelected_;
        case 1003: return upAll_;
        case 1011: return download_;
        case 1010: return erase_;
        case 1: return doneButton_;
        default: return nullptr;
    }
}

// Lays out three bands from top to bottom: the file set with drive and type, the two lists with
// the transfer buttons between them, and the identity, port, status and progress grid. Signals are
// connected last, after every widget they name exists.
void CTransferDlg::Build() {
    auto* top = new QVBoxLayout(this);

    // File set, drive and type.
    auto* setBox = new QGroupBox("File Set / Meter Type", this);
    auto* setLayout = new QHBoxLayout(setBox);
    // The button ids 0 to 3 follow the order of sets. Sync checks the button whose id equals the
    // session's fileSet.
    fileSet_ = new QButtonGroup(this);
    const char* sets[] = {"&Satellite", "&CATV /Terrestrial", "&LNM-4QB Monitor", "LNM-4QB-&PT"};
    for (int i = 0; i < 4; ++i) {
        auto* rb = new QRadioButton(sets[i], setBox);
        fileSet_->addButton(rb, i);
        setLayout->addWidget(rb);
    }
    top->addWidget(setBox);

    auto* choose = new QHBoxLayout;
    choose->addWidget(new QLabel("Logical &Drive", this));
    drive_ = new QComboBox(this);
    drive_->setMinimumWidth(180);
    choose->addWidget(drive_);
    choose->addSpacing(12);
    choose->addWidget(new QLabel("File &type", this));
    type_ = new QComboBox(this);
    type_->setMinimumWidth(220);
    choose->addWidget(type_);
    choose->addStretch();
    top->addLayout(choose);
    note_ = new QLabel(this);
    top->addWidget(note_);

    // The two lists with the transfer buttons between them.
    auto* lists = new QHBoxLayout;
    auto* srcBox = new QGroupBox("Source (Instrument)", this);
    auto* srcLayout = new QVBoxLayout(srcBox);
    instrumentList_ = MakeTransferList(srcBox);
    srcLayout->addWidget(instrumentList_);
    // Both list boxes get stretch factor 1, so they share any extra width equally, and the button
    // column keeps its natural width.
    lists->addWidget(srcBox, 1);

    auto* mid = new QVBoxLayout;
    mid->addStretch();
    upSelected_ = new QPushButton("Transfer &Selected --->", this);
    upAll_ = new QPushButton("Transfer &All --->", this);
    download_ = new QPushButton("<--- Transfer Selecte&d", this);
    erase_ = new QPushButton("&Erase All Files", this);
    for (auto* b : {upSelected_, upAll_, download_, erase_}) mid->addWidget(b);
    openAfter_ = new QCheckBox("&Open after upload", this);
    mid->addWidget(openAfter_);
    mid->addStretch();
    lists->addLayout(mid);

    auto* dstBox = new QGroupBox("Destination (Computer)", this);
    auto* dstLayout = new QVBoxLayout(dstBox);
    pcList_ = MakeTransferList(dstBox);
    dstLayout->addWidget(pcList_);
    lists->addWidget(dstBox, 1);
    top->addLayout(lists, 1);
    activity_ = new QLabel(this);
    activity_->setObjectName("Activity");
    // A long folder name must not widen the dialog: the label takes the width it is given.
    activity_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    activity_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(activity_);

    // Identity, port, status, progress.
    auto* bottom = new QGridLayout;
    bottom->addWidget(new QLabel("Model", this), 0, 0);
    model_ = new QLabel(this);
    bottom->addWidget(model_, 0, 1);
    bottom->addWidget(new QLabel("Version", this), 1, 0);
    version_ = new QLabel(this);
    bottom->addWidget(version_, 1, 1);
    bottom->addWidget(new QLabel("Serial #", this), 2, 0);
    serial_ = new QLabel(this);
    bottom->addWidget(serial_, 2, 1);

    auto* portBox = new QGroupBox("Com &Port", this);
    auto* portLayout = new QHBoxLayout(portBox);
    port_ = new QComboBox(portBox);
    // The chooser starts with "Auto" and then has ports 1 to 12. Each item's data is the plain
    // choice text, while its label adds the mapped device name when there is one. Sync looks the
    // current entry up by this data, and ChoosePort receives it, so the data must be the text the
    // session uses, not the label.
    comm::PortMap map = link_.portOptions.map;
    port_->addItem("Auto", QString("Auto"));
    for (int n = 1; n <= 12; ++n) {
        QString text = Q(comm::PortChoiceText(n));
        std::string dev = map.DeviceForPort(n);
        port_->addItem(dev.empty() ? text : text + "   " + Q(dev), text);
    }
    portLayout->addWidget(port_);
    connect_ = new QPushButton("&Connect", portBox);
    portLayout->addWidget(connect_);
    // The port box spans rows 0 to 2 of column 2, beside the model, version and serial rows.
    bottom->addWidget(portBox, 0, 2, 3, 1);

    status_ = new QLabel(this);
    status_->setObjectName("StatusMsg");
    status_->setMinimumWidth(260);
    bottom->addWidget(status_, 0, 3);
    bottom->addWidget(new QLabel("Files", this), 1, 3);
    progress_ = new QProgressBar(this);
    progress_->setTextVisible(false);
    bottom->addWidget(progress_, 1, 4);
    bottom->addWidget(new QLabel("Records", this), 2, 3);
    records_ = new QLabel(this);
    bottom->addWidget(records_, 2, 4);
    doneButton_ = new QPushButton("Done", this);
    bottom->addWidget(doneButton_, 2, 5);
    top->addLayout(bottom);

    // A click that arrives while syncing_ is set is not passed on.
    connect(fileSet_, &QButtonGroup::idClicked, this, [this](int id) {
        if (!syncing_) session_->ChooseFileSet(id);
    });
    // activated fires only on a user's choice. The clear, addItem and setCurrentIndex calls in
    // Sync therefore send nothing back to the session.
    connect(drive_, &QComboBox::activated, this, [this](int i) { session_->SelectDrive(i); });
    connect(type_, &QComboBox::activated, this, [this](int i) { session_->SelectType(i); });
    connect(port_, &QComboBox::activated, this,
            [this](int i) { session_->ChoosePort(port_->itemData(i).toString().toStdString()); });
    connect(connect_, &QPushButton::clicked, this, [this] { session_->Connect(); });
    // The selection lives only in the list widgets. PushSelection copies it into the session just
    // before the session acts on it.
    connect(upSelected_, &QPushButton::clicked, this, [this] {
        PushSelection();
        session_->TransferSelected();
    });
    connect(upAll_, &QPushButton::clicked, this, [this] { session_->TransferAll(); });
    connect(download_, &QPushButton::clicked, this, [this] {
        PushSelection();
        session_->DownloadSelected();
    });
    connect(erase_, &QPushButton::clicked, this, [this] { session_->EraseAll(); });
    connect(openAfter_, &QCheckBox::toggled, this, [this](bool on) { session_->SetOpenAfterUpload(on); });
    connect(doneButton_, &QPushButton::clicked, this, &QDialog::accept);
    // PC rows are rebuilt in c.pc order, so the row index is the session's own index.
    connect(pcList_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        session_->PcDoubleClick(pcList_->indexOfTopLevelItem(item));
    });
    connect(instrumentList_->header(), &QHeaderView::sectionClicked, this,
            [this](int) { session_->HeaderClick(); });
    connect(pcList_->header(), &QHeaderView::sectionClicked, this, [this](int) { session_->HeaderClick(); });
    resize(900, 560);
}

// Runs only on the first show. Sync(kChangedAll) fills every widget from the session before the
// link is opened. A later show after a hide does not open the session again.
void CTransferDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!opened_) {
        opened_ = true;
        Sync(transfer::kChangedAll);
        // Connecting scans the serial devices and opens a port, and may end in a message box:
        // the dialog (and the main window behind it) is painted first.
        AfterFirstPaint(this, [this] { session_->Open(); });
    }
}

// Done (accept), Escape and closing the window all end here. The session is told before the dialog
// closes.
void CTransferDlg::done(int r) {
    session_->Done();
    QDialog::done(r);
}

// Copies each row's selected state in both lists into the session, by row index.
void CTransferDlg::PushSelection() {
    for (int i = 0; i < instrumentList_->topLevelItemCount(); ++i)
        session_->SetInstrumentSelected(i, instrumentList_->topLevelItem(i)->isSelected());
    for (int i = 0; i < pcList_->topLevelItemCount(); ++i)
        session_->SetPcSelected(i, pcList_->topLevelItem(i)->isSelected());
}

// The added button answers OverwriteAll, and Ok answers Ok. Anything else answers Cancel,
// including closing the box with Escape or from its title bar.
transfer::OverwriteChoice CTransferDlg::AskOverwrite(const std::string& name) {
    QMessageBox box(QMessageBox::Question, "Note",
                    "File already exists in destination folder.\n\n" + Q(name) + "\n\nOverwrite this file?",
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    QPushButton* all = box.addButton("Overwrite &All", QMessageBox::AcceptRole);
    box.exec();
    if (box.clickedButton() == all) return transfer::OverwriteChoice::OverwriteAll;
    return box.clickedButton() == box.button(QMessageBox::Ok) ? transfer::OverwriteChoice::Ok
                                                              : transfer::OverwriteChoice::Cancel;
}

// Reads the control values once. Each set bit refreshes one group of widgets, and syncing_ stays
// set for the whole update.
void CTransferDlg::Sync(unsigned what) {
    const transfer::TransferControls& c = session_->Controls();
    syncing_ = true;
    if (what & transfer::kChangedStatus) status_->setText(Q(c.status));
    if (what & transfer::kChangedIdentity) {
        model_->setText(Q(c.model));
        version_->setText(Q(c.version));
        serial_->setText(Q(c.serial));
    }
    if (what & transfer::kChangedNote) note_->setText(Q(c.note));
    if (what & transfer::kChangedButtons) {
        upSelected_->setEnabled(c.transferSelected);
        upAll_->setEnabled(c.transferAll);
        download_->setEnabled(c.download);
        erase_->setEnabled(c.erase);
    }
    if (what & transfer::kChangedPort) {
        // When no item's data equals the session's choice, the current entry stays as it was.
        int i = port_->findData(Q(c.portChoice));
        if (i >= 0) port_->setCurrentIndex(i);
        port_->setEnabled(c.portChooserEnabled);
    }
    if (what & transfer::kChangedFileSet) {
        // An id outside 0 to 3 gives no button, and the checked button stays unchanged.
        if (auto* b = fileSet_->button(c.fileSet)) b->setChecked(true);
    }
    if (what & transfer::kChangedDrives) {
        drive_->clear();
        for (const auto& d : c.drives) drive_->addItem(Q(d));
        drive_->setCurrentIndex(c.drive);
    }
    if (what & transfer::kChangedTypes) {
        type_->clear();
        for (const auto& t : c.types) type_->addItem(Q(t));
        type_->setCurrentIndex(c.type);
    }
    // For example, with 5 rows shown and 6 wanted, only row 5 is added. With 7 wanted, 3 wanted,
    // or none shown, the list is cleared and rebuilt. Afterwards every row's selection is set from
    // the session, which replaces whatever the user had selected in the widget.
    if (what & transfer::kChangedInstrumentList) {
        // Rows are only ever appended while listing; anything else rebuilds the list.
        int have = instrumentList_->topLevelItemCount();
        int want = static_cast<int>(c.instrument.size());
        if (want < have || have == 0 || want - have > 1) {
            instrumentList_->clear();
            have = 0;
        }
        for (int i = have; i < want; ++i) {
            const auto& r = c.instrument[i];
            auto* item =
                new QTreeWidgetItem(instrumentList_, {QString(), Q(r.name), Q(r.shownDate), Q(r.timeText)});
            item->setIcon(0, RowIcon(false, false, r.kind));
            // The row keeps its session index under UserRole in column 0.
            item->setData(0, Qt::UserRole, i);
            item->setSelected(r.selected);
        }
        for (int i = 0; i < want; ++i)
            instrumentList_->topLevelItem(i)->setSelected(c.instrument[i].selected);
    }
    if (what & transfer::kChangedPcList) {
        // The PC list is always rebuilt in full, and its rows start unselected. The parent row is
        // found by its name, and document icons come from the file kind of the name.
        pcList_->clear();
        for (const auto& r : c.pc) {
            auto* item = new QTreeWidgetItem(pcList_, {QString(), Q(r.name), Q(r.shownDate), Q(r.timeText)});
            item->setIcon(0, RowIcon(r.folder, r.name == transfer::kParentRow, transfer::FileKindOf(r.name)));
        }
    }
    if (what & transfer::kChangedProgress) {
        // A maximum below 1 gives a range of 0 to 1. A session maximum of 0 therefore shows an
        // empty bar, because a 0-to-0 range would make QProgressBar show its busy indicator.
        progress_->setRange(0, std::max(1, c.progressMax));
        progress_->setValue(c.progressPos);
        records_->setText(Q(c.records));
        // Shortened in the middle, so that both the file and the end of the folder stay in view.
        const QString full = Q(c.activity);
        activity_->setText(
            activity_->fontMetrics().elidedText(full, Qt::ElideMiddle, std::max(activity_->width(), 200)));
        activity_->setToolTip(full);
    }
    syncing_ = false;
}

// The frame calls the returned function with itself. The new dialog's parent is that frame, which
// deletes it under Qt's parent ownership.
MainFrame::TransferFactory TransferDialogFactory() {
    return [](MainFrame& frame) -> QWidget* { return new CTransferDlg(frame); };
}

}  // namespace gui
