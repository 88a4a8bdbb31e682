// The File Transfer dialog on the offscreen platform against the simulated meter: connect, list,
// upload with "Open after upload".
#include "gui/viewer/transfer_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "gui/common/after_first_paint.h"
#include "gui/common/qt_event_loop.h"
#include "gui/viewer/main_frame.h"
#include "gui/viewer/view_widget.h"
#include "gui_test_util.h"
#include "integration/sim_harness.cpp"  // the simulator as a child process
#include "table/file_helpers.h"
#include "test_util.h"
#include "viewer/shell/commands.h"

namespace {

namespace fs = std::filesystem;

const std::string kSimExe = std::string(LUMA_BINARY_DIR) + "/tools/instrument-sim/instrument-sim";

// Pixels of a row that stand out from its background: the text, the icon and the parting line.
int Contrasting(const QImage& img, const QRect& row, const QColor& bg) {
    int n = 0;
    for (int y = row.top() + 1; y < row.bottom() - 1; ++y)
        for (int x = row.left(); x <= row.right() && x < img.width(); ++x)
            n += std::abs(qGray(img.pixel(x, y)) - qGray(bg.rgb())) > 80;
    return n;
}

// A selected row looks as in every other list of the desktop: the selection colour behind text
// that can be read; unselected rows keep the list's base colour.
TEST(TransferDialog, SelectedRowsShowTheirSelectionAndText) {
    QWidget host;
    host.resize(420, 260);
    QTreeWidget* list = gui::MakeTransferList(&host);
    list->resize(420, 260);
    for (const char* name : {"SCAN1.SPOP", "SPEC1.CSPC", "PLAN.PLN"})
        new QTreeWidgetItem(list, {QString(), name, "05/07/2023", "14:03:00"});
    host.show();
    list->setFocus();
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(2)->setSelected(true);
    const QImage img = list->viewport()->grab().toImage();
    if (const char* shots = std::getenv("LUMA_SHOTS"))
        img.save(QString(shots) + "/transfer-list-selection.png");
    const QColor base = list->palette().color(QPalette::Base);
    for (int row = 0; row < 3; ++row) {
        const QRect r = list->visualItemRect(list->topLevelItem(row));
        const QColor bg = img.pixelColor(r.right() - 3, r.center().y());  // past the time text
        const bool selected = row != 1;
        if (selected)
            EXPECT_NE(bg.rgb(), base.rgb()) << row;
        else
            EXPECT_EQ(bg.rgb(), base.rgb()) << row;
        EXPECT_GT(Contrasting(img, QRect(r.left() + 24, r.top(), 170, r.height()), bg), 30) << row;
    }
}

// Counts the paint events of the widgets of two windows, and how far each had got when the first
// message box appeared.
class PaintWatch : public QObject {
public:
    QWidget* frame = nullptr;
    QWidget* dialog = nullptr;
    int framePaints = 0, dialogPaints = 0;
    int frameAtBox = -1, dialogAtBox = -1;
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) return false;
        if (e->type() == QEvent::Paint) {
            if (w->window() == frame) ++framePaints;
            if (dialog && w->window() == dialog) ++dialogPaints;
        } else if (e->type() == QEvent::Show && qobject_cast<QMessageBox*>(w) && frameAtBox < 0) {
            frameAtBox = framePaints;
            dialogAtBox = dialogPaints;
        }
        return false;
    }
};

// Start-up as the program does it: the main window, then the transfer dialog, whose connection
// fails here (a port that cannot be opened). Both windows are painted before that attempt, so the
// error box does not stand in front of empty windows.
TEST(TransferDialog, WindowsArePaintedBeforeTheFirstConnectionAttempt) {
    testutil::TempDir home;
    gui::QtEventLoop loop;
    gui::ViewerContext ctx;
    ctx.folders = {home.Path(), home.File("Lumatrace.ini")};
    ctx.profile = platform::Profile(ctx.folders.settingsFile);
    ctx.profile.WriteString("Ports", "Com1", home.File("no-such-port"));
    ctx.profile.WriteInt("Communication", "Port", 1);
    ctx.settings = shell::ViewerSettings::Load(ctx.profile, home.Path());
    platform::MakeFolders(ctx.settings.dataFolder);
    ctx.loop = &loop;
    auto frame = std::make_unique<gui::MainFrame>(ctx, gui::TransferDialogFactory());
    PaintWatch watch;
    watch.frame = frame.get();
    qApp->installEventFilter(&watch);
    guitest::BoxAnswerer boxes;
    frame->show();
    gui::AfterFirstPaint(frame.get(), [&] {
        frame->OnCommand(shell::kIdFileTransfer);
        watch.dialog = frame->TransferDialog();
    });
    ASSERT_TRUE(guitest::WaitFor([&] { return !boxes.Texts().empty(); }));
    qApp->removeEventFilter(&watch);
    EXPECT_EQ(boxes.Texts()[0].substr(0, 20), "Error opening port, ");
    EXPECT_GT(watch.frameAtBox, 0);
    EXPECT_GT(watch.dialogAtBox, 0);
    if (auto* dlg = qobject_cast<gui::CTransferDlg*>(frame->TransferDialog())) dlg->Button(1)->click();
    frame.reset();
}

TEST(TransferDialog, ConnectsListsAndUploadsIntoTheViewer) {
    if (!fs::exists(kSimExe)) GTEST_SKIP() << "instrument-sim not built";
    testutil::TempDir home;
    fs::copy(std::string(LUMA_TEST_DATA) + "/transfer/content/catv", home.Path() + "meter",
             fs::copy_options::recursive);
    testsim::SimProcess sim;
    testsim::SimConfig cfg;
    cfg.model = "VM-9";
    cfg.folder = home.Path() + "meter";
    std::string error;
    ASSERT_TRUE(sim.Start(cfg, &error, kSimExe)) << error;

    gui::QtEventLoop loop;
    gui::ViewerContext ctx;
    ctx.folders = {home.Path(), home.File("Lumatrace.ini")};
    ctx.profile = platform::Profile(ctx.folders.settingsFile);
    ctx.profile.WriteString("Ports", "Com1", sim.PtyPath());
    ctx.profile.WriteInt("Communication", "Port", 1);
    // Far more time for each answer than the meter needs, so that a loaded machine never looks
    // like a silent meter.
    ctx.profile.WriteInt("Communication", "Timeout", 30000);
    ctx.profile.WriteInt("Updates", "ConnectRetryTime", 30000);
    ctx.settings = shell::ViewerSettings::Load(ctx.profile, home.Path());
    platform::MakeFolders(ctx.settings.dataFolder);
    ctx.loop = &loop;
    auto frame = std::make_unique<gui::MainFrame>(ctx, gui::TransferDialogFactory());
    frame->show();
    // Answers OK to anything until the erase question below, which must be answered apart.
    auto boxes = std::make_unique<guitest::BoxAnswerer>();

    frame->OnCommand(shell::kIdFileTransfer);
    auto* dlg = qobject_cast<gui::CTransferDlg*>(frame->TransferDialog());
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(guitest::WaitFor(
        [&] { return dlg->Session().State() == transfer::Ready && !dlg->Session().Controls().model.empty(); },
        120000));
    EXPECT_EQ(dlg->Status()->text(), "Connected");
    EXPECT_EQ(dlg->PortChooser()->currentData().toString(), "Com 1");
    EXPECT_NE(dlg->PortChooser()->currentText().indexOf(QString::fromStdString(sim.PtyPath())), -1);
    QTreeWidget* list = dlg->InstrumentList();
    ASSERT_GT(list->topLevelItemCount(), 5);

    // Select the cable spectrum and a constellation and upload them with "Open after upload".
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(1) == "SPEC1.CSPC" || list->topLevelItem(i)->text(1) == "VSB.CCON")
            list->topLevelItem(i)->setSelected(true);
    ASSERT_EQ(list->selectedItems().size(), 2);
    if (const char* shots = std::getenv("LUMA_SHOTS"))
        dlg->grab().save(QString(shots) + "/transfer-dialog-selection.png");
    dlg->OpenAfterUpload()->setChecked(true);
    // Each file appears in the PC list as soon as it is complete, while the transfer goes on,
    // and the dialog says meanwhile which file is under way and into which folder.
    const QString folder = QString::fromStdString(ctx.settings.dataFolder);
    QStringList landedWhileBusy, activityThen;
    QObject::connect(dlg->PcList()->model(), &QAbstractItemModel::rowsInserted, dlg,
                     [&](const QModelIndex&, int first, int last) {
                         if (!dlg->Session().Busy()) return;
                         for (int r = first; r <= last; ++r) {
                             const QString name = dlg->PcList()->topLevelItem(r)->text(1);
                             if (name == "[parent]" || landedWhileBusy.contains(name)) continue;
                             landedWhileBusy << name;
                             activityThen << dlg->Activity()->toolTip();
                         }
                         if (const char* shots = std::getenv("LUMA_SHOTS");
                             shots && landedWhileBusy.size() == 1)
                             dlg->grab().save(QString(shots) + "/transfer-dialog-uploading.png");
                     });
    dlg->Button(1002)->click();
    ASSERT_TRUE(guitest::WaitFor([&] { return dlg->Status()->text() == "Transfer Complete."; }, 120000));
    EXPECT_EQ(landedWhileBusy, (QStringList{"SPEC1.CSPC", "VSB.CCON"}));
    EXPECT_EQ(activityThen, (QStringList{"Uploading SPEC1.CSPC (1 of 2) into " + folder,
                                         "Uploading VSB.CCON (2 of 2) into " + folder}));
    EXPECT_EQ(dlg->Activity()->toolTip(), "2 files saved in " + folder);
    EXPECT_TRUE(table::FileExists(ctx.settings.dataFolder + "SPEC1.CSPC"));
    EXPECT_TRUE(dlg->Button(1002)->isEnabled());
    ASSERT_EQ(frame->Views().size(), 2);
    EXPECT_TRUE(boxes->Texts().empty()) << boxes->Texts()[0];
    boxes.reset();

    // The erase question names the drive and its number of files; Enter answers Cancel.
    {
        guitest::BoxAnswerer erase({QMessageBox::Cancel});
        dlg->Button(1010)->click();
        ASSERT_EQ(erase.Texts().size(), 1u);
        EXPECT_EQ(erase.Texts()[0],
                  "This will erase ALL 12 files from drive A: Measurements on the instrument. Proceed?");
        EXPECT_EQ(erase.Defaults()[0], QMessageBox::Cancel);
        EXPECT_EQ(dlg->Session().State(), transfer::Ready);
    }

    dlg->Button(1)->click();
    EXPECT_FALSE(dlg->isVisible());
    frame.reset();
}

// The meter plugged in while the dialog waits is connected at once; pulled out during an upload,
// the upload ends with the lost-link message, keeps no partial file, and the dialog says so until
// the meter is back.
TEST(TransferDialog, MeterPluggedInConnectsAndPulledOutEndsTheUploadKeepingNothing) {
    if (!fs::exists(kSimExe)) GTEST_SKIP() << "instrument-sim not built";
    testutil::TempDir home;
    fs::copy(std::string(LUMA_TEST_DATA) + "/transfer/content/catv", home.Path() + "meter",
             fs::copy_options::recursive);
    const std::string list = home.File("usb.list");
    testutil::WriteFile(list, "");
    qputenv("LUMATRACE_FAKE_USB", QByteArray::fromStdString(list));
    struct Unset {
        ~Unset() { qunsetenv("LUMATRACE_FAKE_USB"); }
    } unset;

    gui::QtEventLoop loop;
    gui::ViewerContext ctx;
    ctx.folders = {home.Path(), home.File("Lumatrace.ini")};
    ctx.profile = platform::Profile(ctx.folders.settingsFile);
    ctx.profile.WriteString("Ports", "Com1", home.File("no-meter-here"));
    ctx.profile.WriteInt("Communication", "Port", 1);
    ctx.profile.WriteInt("Communication", "Timeout", 30000);
    ctx.profile.WriteInt("Updates", "ConnectRetryTime", 30000);
    ctx.settings = shell::ViewerSettings::Load(ctx.profile, home.Path());
    platform::MakeFolders(ctx.settings.dataFolder);
    ctx.loop = &loop;
    auto frame = std::make_unique<gui::MainFrame>(ctx, gui::TransferDialogFactory());
    frame->show();
    auto boxes = std::make_unique<guitest::BoxAnswerer>();
    frame->OnCommand(shell::kIdFileTransfer);
    auto* dlg = qobject_cast<gui::CTransferDlg*>(frame->TransferDialog());
    ASSERT_NE(dlg, nullptr);
    // No meter yet: the first attempt fails and the dialog waits.
    ASSERT_TRUE(
        guitest::WaitFor([&] { return dlg->Status()->text() == "Press CONNECT to try again."; }, 60000));
    const std::size_t boxesBefore = boxes->Texts().size();

    testsim::SimProcess sim;
    testsim::SimConfig cfg;
    cfg.model = "VM-9";
    cfg.folder = home.Path() + "meter";
    cfg.usbList = list;
    cfg.baud = 19200;  // slow enough that the meter is pulled out while its file is still coming
    std::string error;
    ASSERT_TRUE(sim.Start(cfg, &error, kSimExe)) << error;
    ASSERT_TRUE(guitest::WaitFor(
        [&] { return dlg->Session().Connected() && dlg->Session().State() == transfer::Ready; }, 120000));
    EXPECT_EQ(dlg->Status()->text(), "USB Communication");
    EXPECT_EQ(boxes->Texts().size(), boxesBefore);  // connected without a word to the user

    QTreeWidget* items = dlg->InstrumentList();
    for (int i = 0; i < items->topLevelItemCount(); ++i)
        if (items->topLevelItem(i)->text(1) == "SPEC1.CSPC") items->topLevelItem(i)->setSelected(true);
    ASSERT_EQ(items->selectedItems().size(), 1);
    dlg->Button(1002)->click();
    ASSERT_TRUE(guitest::WaitFor([&] { return dlg->Session().RecordsDone() > 0; }, 120000));
    sim.Stop();  // the cable pulled: the meter leaves the bus
    ASSERT_TRUE(guitest::WaitFor([&] { return dlg->Status()->text() == "Not connected"; }, 60000));
    if (const char* shots = std::getenv("LUMA_SHOTS"))
        dlg->grab().save(QString(shots) + "/transfer-dialog-pulled-out.png");
    ASSERT_EQ(boxes->Texts().size(), boxesBefore + 1);
    EXPECT_EQ(
        boxes->Texts().back(),
        "No response from instrument. Make sure unit is powered on and connected, then press CONNECT to "
        "try again.");
    EXPECT_FALSE(dlg->Session().Busy());
    EXPECT_EQ(dlg->Activity()->toolTip(), "The meter was unplugged; SPEC1.CSPC was not saved");
    EXPECT_TRUE(dlg->PortChooser()->isEnabled());  // no USB meter left: the numbered ports again
    EXPECT_TRUE(dlg->Session().Controls().model.empty());
    EXPECT_EQ(dlg->Session().Controls().instrument.size(), 0u);
    // Nothing of the file, under its name or any other, is in the data folder.
    for (const std::string& name : testutil::FolderNames(ctx.settings.dataFolder))
        EXPECT_EQ(name.find("SPEC1"), std::string::npos) << name;

    // Plugged in again, it is connected again.
    testsim::SimProcess again;
    cfg.baud = 0;
    ASSERT_TRUE(again.Start(cfg, &error, kSimExe)) << error;
    ASSERT_TRUE(guitest::WaitFor(
        [&] { return dlg->Session().Connected() && dlg->Session().State() == transfer::Ready; }, 120000));
    EXPECT_EQ(dlg->Status()->text(), "USB Communication");
    if (const char* shots = std::getenv("LUMA_SHOTS"))
        dlg->grab().save(QString(shots) + "/transfer-dialog-replugged.png");
    dlg->Button(1)->click();
    frame.reset();
}

}  // namespace
