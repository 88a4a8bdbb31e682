/*
 * A Qt front end for a firmware updater session. UpdaterDialog builds its widgets once, passes
 * each user action on to updater::UpdaterSession, and redraws every widget from the session's
 * Controls() snapshot in Sync whenever the session's changed hook fires. On the first show it may
 * ask which of several plugged-in meters to follow before it starts the session, and closing goes
 * through the session's Exit. An about dialog holds a hidden flat button that opens
 * WebSiteSetupDialog, which edits and saves the update source through updater::WebSiteSetup.
 */
#include "gui/updater/updater_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "link/meter_probe.h"
#include "platform/profile.h"
#include "updater/app/flash_client_link.h"

namespace gui {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The meter sends '\r' line breaks; labels show them as lines.
QLabel* ValueLabel() {
    // A sunken panel that the user can select text from, at least 110 pixels wide, used for each
    // identity value.
    auto* l = new QLabel;
    l->setFrameShape(QFrame::StyledPanel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumWidth(110);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

}  // namespace

UpdaterDialog::UpdaterDialog(UpdaterContext ctx, QWidget* parent)
    : QDialog(parent), ctx_(std::move(ctx)), prompter_(this) {
    // Build runs before session_ exists, so every lambda it connects must only run once a user
    // acts, which is after the constructor has returned.
    setWindowTitle("Ostravane");
    link_.flavor = comm::LinkFlavor::Updater;
    link_.portOptions.ringSize = comm::kUpdaterRingSize;
    link_.portOptions.map.settings = ctx_.settings;
    Build();
    updater::UpdaterHooks hooks;
    hooks.changed = [this] { Sync(); };
    // The close is queued so the dialog is never torn down from inside a session callback. It
    // calls QDialog::reject directly, so neither the exitEnabled guard nor session_->Exit() in
    // UpdaterDialog::reject runs on this path.
    hooks.close = [this] {
        QMetaObject::invokeMethod(
            this, [this] { QDialog::reject(); }, Qt::QueuedConnection);
    };
    hooks.detectUsb = ctx_.detectUsb;
    // An injected factory takes priority; otherwise flash clients come from the default factory
    // for the program folder.
    auto factory = ctx_.flashFactory ? ctx_.flashFactory : updater::FlashClientFactory(ctx_.programFolder);
    session_ = std::make_unique<updater::UpdaterSession>(*ctx_.loop, prompter_, *ctx_.settings, link_,
                                                         factory, ctx_.programFolder, hooks);
    // run_ keeps a reference to *session_, so it must be built after session_ and released before
    // it.
    run_ = std::make_unique<updater::ProgrammingRun>(*session_, *ctx_.loop, prompter_, ctx_.programFolder);
    // While session_ is being constructed, Sync returns early because session_ is still null. This
    // call is what first fills the widgets.
    Sync();
}

UpdaterDialog::~UpdaterDialog() {
    // run_ is released explicitly and first, whatever order the members are declared in, because
    // it refers to session_.
    run_.reset();
}

void UpdaterDialog::Build() {
    auto* menu = new QMenuBar(this);
    QMenu* help = menu->addMenu("&Help");
    help->addAction("&About Ostravane...", this, &UpdaterDialog::ShowAbout);

    // Identity and picture.
    auto* identity = new QGroupBox("Instrument");
    auto* ig = new QGridLayout(identity);
    model_ = ValueLabel();
    module_ = ValueLabel();
    version_ = ValueLabel();
    serial_ = ValueLabel();
    hardware_ = ValueLabel();
    const std::pair<const char*, QLabel*> fields[] = {{"Model:", model_},
                                                      {"Module:", module_},
                                                      {"Version:", version_},
                                                      {"Serial:", serial_},
                                                      {"Hardware:", hardware_}};
    int r = 0;
    for (const auto& [name, label] : fields) {
        ig->addWidget(new QLabel(name), r, 0);
        ig->addWidget(label, r, 1);
        ++r;
    }
    port_ = new QComboBox;
    port_->setAccessibleName("Port");
    // Item 0 is Auto, and items 1 to 12 show a mapped device next to the choice text. Each item's
    // data holds only the plain choice text, so Sync's findData(c.portChoice) and ChoosePort both
    // deal in that text whatever device is shown.
    comm::PortMap map = link_.portOptions.map;
    port_->addItem("Auto", QString("Auto"));
    for (int n = 1; n <= 12; ++n) {
        const QString text = Q(comm::PortChoiceText(n));
        const std::string dev = map.DeviceForPort(n);
        port_->addItem(dev.empty() ? text : text + "   " + Q(dev), text);
    }
    auto* portLabel = new QLabel("&Port:");
    portLabel->setBuddy(port_);
    ig->addWidget(portLabel, r, 0);
    ig->addWidget(port_, r, 1);
    ++r;
    usb_ = new QLabel("  ");
    ig->addWidget(usb_, r, 0, 1, 2);

    picture_ = new QLabel;
    picture_->setFixedSize(240, 180);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setAutoFillBackground(true);
    picture_->setBackgroundRole(QPalette::Button);
    picture_->setScaledContents(true);

    auto* top = new QHBoxLayout;
    top->addWidget(identity, 1);
    top->addWidget(picture_);

    // Component rows.
    auto* comps = new QGroupBox("Components");
    auto* grid = new QGridLayout(comps);
    const char* heads[] = {"COMPONENT", "OPTION", "AVAILABLE", "INSTALLED", "UPDATE"};
    for (int c = 0; c < 5; ++c) {
        auto* h = new QLabel(heads[c]);
        QFont f = h->font();
        f.setBold(true);
        h->setFont(f);
        grid->addWidget(h, 0, c);
    }
    // The option label and the option list share column 1 of each row. Sync shows one or the other
    // through optionTextVisible and optionListVisible.
    for (int i = 0; i < updater::kRowCount; ++i) {
        RowWidgets& w = rows_[static_cast<std::size_t>(i)];
        w.label = new QLabel;
        w.label->setMinimumWidth(130);
        w.option = new QLabel;
        w.option->setMinimumWidth(150);
        w.list = new QComboBox;
        w.list->setMinimumWidth(150);
        w.available = new QLabel;
        w.installed = new QLabel;
        w.check = new QCheckBox;
        grid->addWidget(w.label, i + 1, 0);
        grid->addWidget(w.option, i + 1, 1);
        grid->addWidget(w.list, i + 1, 1);
        grid->addWidget(w.available, i + 1, 2);
        grid->addWidget(w.installed, i + 1, 3);
        grid->addWidget(w.check, i + 1, 4, Qt::AlignHCenter);
        // activated and clicked are emitted only by the user, not by setCurrentIndex or
        // setChecked. Sync can therefore set these widgets without calling back into the session.
        connect(w.list, qOverload<int>(&QComboBox::activated), this,
                [this, i](int index) { session_->OptionChanged(i, index); });
        connect(w.check, &QCheckBox::clicked, this, [this, i](bool on) { session_->CheckClicked(i, on); });
    }
    grid->setColumnStretch(1, 1);

    status_ = new QLabel;
    status_->setFrameShape(QFrame::StyledPanel);
    status_->setFrameShadow(QFrame::Sunken);
    progress_ = new QProgressBar;
    progress_->setTextVisible(false);

    connect_ = new QPushButton("&Connect");
    update_ = new QPushButton("&UPDATE");
    exit_ = new QPushButton("E&xit");
    toBoot_ = new QPushButton("Sw2Boot");
    toMain_ = new QPushButton("Sw2Main");
    reset_ = new QPushButton("Reset Unit");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(toBoot_);
    buttons->addWidget(toMain_);
    buttons->addWidget(reset_);
    buttons->addStretch(1);
    buttons->addWidget(connect_);
    buttons->addWidget(update_);
    buttons->addWidget(exit_);

    auto* main = new QVBoxLayout(this);
    main->setMenuBar(menu);
    main->addLayout(top);
    main->addWidget(comps);
    main->addWidget(status_);
    main->addWidget(progress_);
    main->addLayout(buttons);

    connect(connect_, &QPushButton::clicked, this, [this] { session_->ConnectAnew(); });
    connect(update_, &QPushButton::clicked, this, [this] { session_->Update(); });
    connect(exit_, &QPushButton::clicked, this, &UpdaterDialog::reject);
    connect(toBoot_, &QPushButton::clicked, this, [this] { session_->SwitchToBoot(); });
    connect(toMain_, &QPushButton::clicked, this, [this] { session_->SwitchToMain(); });
    connect(reset_, &QPushButton::clicked, this, [this] { session_->ResetUnit(); });
    connect(port_, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { session_->ChoosePort(port_->itemData(index).toString().toStdString()); });
    // Neither UPDATE nor Connect becomes the default button, so pressing Enter in the dialog never
    // starts programming or a new connection.
    update_->setDefault(false);
    update_->setAutoDefault(false);
    connect_->setAutoDefault(false);
}

void UpdaterDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The meter is chosen and the session started only on the first show; later shows, such as
    // after a restore, do nothing more.
    if (!started_) {
        started_ = true;
        if (!ChooseMeter()) {
            // The reject is queued because the dialog is still in the middle of being shown.
            QMetaObject::invokeMethod(this, &UpdaterDialog::reject, Qt::QueuedConnection);
            return;
        }
        session_->Start();
    }
}

bool UpdaterDialog::ChooseMeter() {
    std::unique_ptr<comm::UsbBus> own;
    comm::UsbBus* bus = link_.portOptions.usb;
    if (!bus) {
        // With no bus supplied and USB searching turned off there is nothing to choose from, so
        // the session starts with no meter followed.
        if (!link_.portOptions.searchUsb) return true;
        // own keeps the system bus alive until this method returns.
        own = comm::MakeSystemUsbBus();
        bus = own.get();
    }
    const std::vector<comm::UsbDevice> bridges = comm::MeterBridges(*bus);
    if (bridges.size() < 2) return true;
    QStringList names;
    std::vector<std::string> serials;
    // names and serials stay parallel: only meters that answered and reported a serial are added,
    // so index k of one matches index k of the other. For example, with three bridges where two
    // answer with serials, picking the second name follows serials[1].
    for (const comm::MeterOnBridge& m : comm::ProbeMeters(*bus, bridges)) {
        if (!m.answered || m.serial.empty()) continue;
        names << Q(comm::MeterLabel(m));
        serials.push_back(m.serial);
    }
    // One meter answering is the one the updater connects to and then follows.
    if (names.size() < 2) return true;
    int chosen = -1;
    // askMeter, when set, replaces the input dialog and returns the chosen index.
    if (askMeter) {
        chosen = askMeter(names);
    } else {
        bool ok = false;
        const QString pick = QInputDialog::getItem(
            this, "Choose the meter", "Several meters are plugged in. Which one is to be updated?", names, 0,
            false, &ok);
        // Cancelling leaves chosen at -1. If two meters share a label, indexOf returns the first
        // of them.
        if (ok) chosen = static_cast<int>(names.indexOf(pick));
    }
    // A cancelled or out-of-range choice returns false, and showEvent then closes the dialog
    // without starting the session.
    if (chosen < 0 || chosen >= static_cast<int>(serials.size())) return false;
    session_->FollowMeter(serials[static_cast<std::size_t>(chosen)]);
    return true;
}

void UpdaterDialog::reject() {
    // Escape and the window's close button stand for Exit, and Exit is disabled while the meter
    // is being programmed: leaving then would cut the meter off halfway.
    if (session_ && !session_->Controls().exitEnabled) return;
    // The session is told to exit before the dialog closes.
    if (session_) session_->Exit();
    QDialog::reject();
}

void UpdaterDialog::ShowPicture(const std::string& path) {
    // Sync calls this on every change, so the image is reloaded only when the path differs. A path
    // that failed to load is still remembered and is not retried until the path changes.
    if (path == picturePath_) return;
    picturePath_ = path;
    QImage img;
    if (!path.empty() && img.load(Q(path)))
        picture_->setPixmap(QPixmap::fromImage(img));
    else
        picture_->clear();
}

void UpdaterDialog::Sync() {
    // A Sync that starts while another is running returns at once.
    if (syncing_ || !session_) return;
    syncing_ = true;
    const updater::UpdaterControls& c = session_->Controls();
    model_->setText(Q(c.model));
    module_->setText(Q(c.module));
    version_->setText(Q(c.version));
    serial_->setText(Q(c.serial));
    hardware_->setText(Q(c.hardware));
    usb_->setText(Q(c.usbText));
    const int pi = port_->findData(Q(c.portChoice));
    if (pi >= 0) port_->setCurrentIndex(pi);
    port_->setEnabled(c.portChooserEnabled);
    ShowPicture(c.picturePath);
    connect_->setEnabled(c.connectEnabled);
    exit_->setEnabled(c.exitEnabled);
    update_->setEnabled(c.updateEnabled);
    toBoot_->setVisible(c.debugButtons);
    toMain_->setVisible(c.debugButtons);
    reset_->setVisible(c.debugButtons);
    status_->setText(Q(c.status));
    // The maximum is kept at 1 or more, because a 0 to 0 range would turn the bar into a busy
    // indicator. The value is capped at that maximum. For example, progressMax 0 with progressPos
    // 5 gives the range 0..1 and the value 1, and progressMax 200 with progressPos 250 gives 200.
    progress_->setRange(0, c.progressMax > 0 ? c.progressMax : 1);
    progress_->setValue(std::min(c.progressPos, std::max(c.progressMax, 1)));
    for (int i = 0; i < updater::kRowCount; ++i) {
        const updater::RowControls& rc = c.rows[static_cast<std::size_t>(i)];
        RowWidgets& w = rows_[static_cast<std::size_t>(i)];
        w.label->setText(Q(rc.label));
        w.label->setVisible(rc.visible);
        w.available->setText(Q(rc.available));
        w.available->setVisible(rc.visible);
        w.installed->setText(Q(rc.installed));
        w.installed->setVisible(rc.visible);
        w.check->setChecked(rc.checked);
        w.check->setEnabled(rc.checkEnabled);
        w.check->setVisible(rc.visible);
        w.check->setAccessibleName(Q("Update " + rc.label));
        w.option->setText(Q(rc.option));
        w.option->setVisible(rc.visible && rc.optionTextVisible);
        QStringList items;
        for (const auto& o : rc.options) items << Q(o);
        QStringList have;
        for (int k = 0; k < w.list->count(); ++k) have << w.list->itemText(k);
        // The list is rebuilt only when its texts have changed, so a Sync that changes nothing
        // does not clear the list and reset its selection.
        if (have != items) {
            w.list->clear();
            w.list->addItems(items);
        }
        // A selected index of -1, or one past the list's end, leaves the current item as it is.
        if (rc.selected >= 0 && rc.selected < w.list->count()) w.list->setCurrentIndex(rc.selected);
        w.list->setEnabled(rc.optionListEnabled);
        w.list->setVisible(rc.visible && rc.optionListVisible);
    }
    syncing_ = false;
}

void UpdaterDialog::ShowAbout() {
    UpdaterAboutDialog about(*ctx_.settings, this);
    about.exec();
}

// ---------------------------------------------------------------------------------------------

UpdaterAboutDialog::UpdaterAboutDialog(platform::Profile& settings, QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Ostravane");
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel("Ostravane V2.40\n\nFirmware updater for the signal-level meters.");
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(ok);
    // A flat, caption-less button along the bottom: the way into the web site setup.
    setup_ = new QPushButton;
    setup_->setFlat(true);
    setup_->setFixedHeight(8);
    setup_->setAccessibleName("Web Site Setup");
    setup_->setToolTip("Web Site Setup");
    setup_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(setup_);
    // settings is captured by reference, so the profile must outlive this dialog. Here it is the
    // updater context's settings.
    connect(setup_, &QPushButton::clicked, this, [this, &settings] {
        WebSiteSetupDialog dlg(settings, this);
        dlg.exec();
    });
}

// ---------------------------------------------------------------------------------------------

WebSiteSetupDialog::WebSiteSetupDialog(platform::Profile& settings, QWidget* parent)
    : QDialog(parent), setup_(std::make_unique<updater::WebSiteSetup>(settings)) {
    setWindowTitle("Web Site Setup");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Updates From");
    auto* gl = new QVBoxLayout(group);
    const char* names[] = {"&Local Disk", "&Website", "&Beta Test Site"};
    auto* buttons = new QButtonGroup(this);
    // The button ids 0 to 2 are both the indices into radios_ and the values passed to Select.
    // Sync indexes radios_ by Source(), so Source() must stay within 0 to 2.
    for (int i = 0; i < 3; ++i) {
        radios_[static_cast<std::size_t>(i)] = new QRadioButton(names[i]);
        gl->addWidget(radios_[static_cast<std::size_t>(i)]);
        buttons->addButton(radios_[static_cast<std::size_t>(i)], i);
    }
    layout->addWidget(group);
    address_ = new QLineEdit;
    address_->setMinimumWidth(380);
    auto* al = new QLabel("&Address:");
    al->setBuddy(address_);
    layout->addWidget(al);
    layout->addWidget(address_);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(box, &QDialogButtonBox::accepted, this, &WebSiteSetupDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    connect(buttons, &QButtonGroup::idClicked, this, [this](int id) {
        // The typed address is handed to setup_ before the source changes. Sync, which rewrites
        // the box from Field(), then starts from what the user typed.
        setup_->SetField(address_->text().toStdString());
        setup_->Select(id);
        Sync();
    });
    Sync();
}

WebSiteSetupDialog::~WebSiteSetupDialog() = default;

void WebSiteSetupDialog::Sync() {
    radios_[static_cast<std::size_t>(setup_->Source())]->setChecked(true);
    address_->setText(Q(setup_->Field()));
    // The address can be edited only for the two web sources.
    address_->setEnabled(setup_->Source() != updater::LocalDisk);
}

void WebSiteSetupDialog::accept() {
    // Only OK stores and saves the box's text. Cancel goes through QDialog::reject and saves
    // nothing.
    setup_->SetField(address_->text().toStdString());
    setup_->Save();
    QDialog::accept();
}

}  // namespace gui
