// The File Transfer dialog on the offscreen platform against the simulated meter: connect, list,
// upload with "Open after upload".
#include "gui/viewer/transfer_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>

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
    guitest::BoxAnswerer boxes;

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

    // Select the cable spectrum and upload it with "Open after upload".
    int row = -1;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(1) == "SPEC1.CSPC") row = i;
    ASSERT_GE(row, 0);
    list->topLevelItem(row)->setSelected(true);
    dlg->OpenAfterUpload()->setChecked(true);
    dlg->Button(1002)->click();
    ASSERT_TRUE(guitest::WaitFor([&] { return dlg->Status()->text() == "Transfer Complete."; }, 120000));
    EXPECT_TRUE(table::FileExists(ctx.settings.dataFolder + "SPEC1.CSPC"));
    EXPECT_TRUE(dlg->Button(1002)->isEnabled());
    ASSERT_EQ(frame->Views().size(), 1);
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts()[0];
    // The PC list shows the new file.
    bool shown = false;
    for (int i = 0; i < dlg->PcList()->topLevelItemCount(); ++i)
        shown = shown || dlg->PcList()->topLevelItem(i)->text(1) == "SPEC1.CSPC";
    EXPECT_TRUE(shown);

    dlg->Button(1)->click();
    EXPECT_FALSE(dlg->isVisible());
    frame.reset();
}

}  // namespace
