#include "gui/viewer/main_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <cstdlib>
#include <filesystem>

#include "gui/viewer/view_widget.h"
#include "gui_test_util.h"
#include "test_util.h"
#include "viewer/shell/commands.h"
#include "viewer/shell/tbl_file_view.h"
#include "viewer/views/register_views.h"

namespace {

using guitest::BoxAnswerer;

std::string Sample(const std::string& name) {
    return std::string(LUMA_TEST_DATA) + "/shell/" + name;
}

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        views::RegisterViewerViews();  // as the viewer does at start
        shell::InstallProgramFiles(home_.Path(), {std::string(LUMA_SOURCE_DIR) + "/resources"});
        ctx_.folders = {home_.Path(), home_.File("Lumatrace.ini")};
        ctx_.profile = platform::Profile(ctx_.folders.settingsFile);
        ctx_.settings = shell::ViewerSettings::Load(ctx_.profile, home_.Path());
        frame_ = std::make_unique<gui::MainFrame>(ctx_);
        frame_->show();
    }
    void TearDown() override {
        for (auto* v : frame_->Views())
            if (auto* d = dynamic_cast<shell::TableDocument*>(&v->Document()))
                d->Doc().SetModifiedFlag(false);
        frame_.reset();
    }
    std::string Copy(const std::string& sample, const std::string& as) {
        std::filesystem::copy_file(Sample(sample), home_.File(as));
        return home_.File(as);
    }
    int Views() const { return static_cast<int>(frame_->Views().size()); }

    testutil::TempDir home_;
    gui::ViewerContext ctx_;
    std::unique_ptr<gui::MainFrame> frame_;
};

TEST_F(MainFrameTest, OpensTypedTablesOnceAndShowsTheDocumentMenu) {
    EXPECT_FALSE(frame_->Action(shell::kIdFileClose)->isVisible());
    EXPECT_FALSE(frame_->Action(shell::kIdFileSave)->isEnabled());
    ASSERT_NE(frame_->ToolButton(shell::kIdFilePrint), nullptr);
    EXPECT_TRUE(frame_->ToolButton(shell::kIdFilePrint)->isVisible());
    EXPECT_FALSE(frame_->ToolButton(shell::kIdFilePrint)->isEnabled());
    std::string path = Copy("MonitorSat.csv", "MonitorSat.csv");
    ASSERT_TRUE(frame_->OpenDocumentFile(QString::fromStdString(path)));
    ASSERT_TRUE(frame_->OpenDocumentFile(QString::fromStdString(path)));  // activates the open one
    EXPECT_EQ(Views(), 1);
    EXPECT_EQ(frame_->windowTitle(), "Lumatrace - MonitorSat.csv");
    EXPECT_TRUE(frame_->Action(shell::kIdFileClose)->isVisible());
    EXPECT_TRUE(frame_->Action(shell::kIdFileExportPdf)->isVisible());
    EXPECT_FALSE(frame_->Action(shell::kIdPropertiesReport)->isVisible());  // csv has no Properties
    EXPECT_TRUE(frame_->ToolButton(shell::kIdFilePrint)->isEnabled());

    // The window fills the work area, so a page-wide graph is not cut until maximised.
    ASSERT_NE(frame_->CurrentSubWindow(), nullptr);
    const QSize area = frame_->MdiArea()->viewport()->size();
    if (area.width() > 100 && area.height() > 100) {
        EXPECT_EQ(frame_->CurrentSubWindow()->size(), area);
        EXPECT_EQ(frame_->CurrentSubWindow()->pos(), QPoint(0, 0));
    }

    // The view draws its table on screen.
    gui::ViewWidget* v = frame_->ActiveView();
    ASSERT_NE(v, nullptr);
    QImage shot = v->grab().toImage();
    int dark = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 200);

    // A table of another kind under a spectrum's name is refused, not drawn as an empty graph.
    std::string spc = Copy("MonitorCbl.csv", "scan.SPC");
    BoxAnswerer boxes;
    EXPECT_FALSE(frame_->OpenDocumentFile(QString::fromStdString(spc)));
    EXPECT_EQ(Views(), 1);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0],
              "Cannot open " + spc + ": it is not a satellite spectrum: it has no column \"LEVEL\".");
}

TEST_F(MainFrameTest, FilesThatCannotOpenSayWhy) {
    testutil::WriteFile(home_.File("bad.csv"), "nonsense\n");
    testutil::WriteFile(home_.File("report.spop"), "x\n");
    BoxAnswerer boxes;
    EXPECT_FALSE(frame_->OpenDocumentFile(QString::fromStdString(home_.File("bad.csv"))));
    EXPECT_FALSE(frame_->OpenDocumentFile(QString::fromStdString(home_.File("report.spop"))));
    EXPECT_EQ(Views(), 0);
    // One box each, naming the file and what is wrong with it.
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_EQ(boxes.Texts()[0], "Cannot open " + home_.File("bad.csv") +
                                    ": it is not a table file: its first line begins neither with \"Table\" "
                                    "nor with \"StartFreq\".");
    // A satellite report whose file is not a typed table.
    EXPECT_EQ(boxes.Texts()[1], "Cannot open " + home_.File("report.spop") +
                                    ": it is not a table file: its first line begins neither with \"Table\" "
                                    "nor with \"StartFreq\".");
    EXPECT_EQ(boxes.Titles()[1], "Error");
    EXPECT_TRUE(frame_->RecentFiles().Entries().empty());
}

TEST_F(MainFrameTest, ClosingAModifiedDocumentAsksToSave) {
    std::string path = Copy("MonitorCbl.csv", "cbl.csv");
    ASSERT_TRUE(frame_->OpenDocumentFile(QString::fromStdString(path)));
    auto* doc = dynamic_cast<shell::TableDocument*>(&frame_->ActiveView()->Document());
    ASSERT_NE(doc, nullptr);
    doc->Doc().SetModifiedFlag(true);
    {
        BoxAnswerer boxes({QMessageBox::Cancel});
        frame_->OnCommand(shell::kIdFileClose);
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_EQ(boxes.Texts()[0], "Do you want to SAVE the changes made to the document?");
    }
    EXPECT_EQ(Views(), 1);
    {
        // Yes saves through the Save command, then the window goes.
        std::filesystem::remove(path);
        BoxAnswerer boxes({QMessageBox::Yes});
        frame_->OnCommand(shell::kIdFileClose);
        ASSERT_TRUE(guitest::WaitFor([&] { return Views() == 0; }));
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    ASSERT_TRUE(frame_->OpenDocumentFile(QString::fromStdString(path)));
    dynamic_cast<shell::TableDocument*>(&frame_->ActiveView()->Document())->Doc().SetModifiedFlag(true);
    {
        BoxAnswerer boxes({QMessageBox::No});
        frame_->OnCommand(shell::kIdAppExit);
        ASSERT_TRUE(guitest::WaitFor([&] { return Views() == 0; }));
        EXPECT_EQ(boxes.Texts().size(), 1u);
    }
}

TEST_F(MainFrameTest, RecentFilesAreKeptInTheSettingsFile) {
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) paths.push_back(Copy("MonitorCbl.csv", "f" + std::to_string(i) + ".csv"));
    for (const auto& p : paths) ASSERT_TRUE(frame_->OpenDocumentFile(QString::fromStdString(p)));
    ASSERT_EQ(frame_->RecentFiles().Entries().size(), 4u);
    platform::Profile stored(home_.File("Lumatrace.ini"));
    EXPECT_EQ(stored.GetString("Recent File List", "File1", ""), paths[4]);
    EXPECT_EQ(stored.GetString("Recent File List", "File4", ""), paths[1]);
    EXPECT_TRUE(frame_->Action(shell::kIdFileMruFirst)->isVisible());
    EXPECT_TRUE(frame_->Action(shell::kIdFileMruFirst)->text().endsWith("f4.csv"));

    // A recent file that has gone away is dropped from the list when chosen.
    frame_->MdiArea()->closeAllSubWindows();
    std::filesystem::remove(paths[3]);
    BoxAnswerer boxes;
    frame_->OnCommand(shell::kIdFileMruFirst + 1);
    EXPECT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(frame_->RecentFiles().Entries().size(), 3u);
    EXPECT_EQ(platform::Profile(home_.File("Lumatrace.ini")).Keys("Recent File List").size(), 3u);

    // A new main frame (the next start) reads the list back.
    gui::MainFrame again(ctx_);
    EXPECT_EQ(again.RecentFiles().Entries(), frame_->RecentFiles().Entries());
}

TEST_F(MainFrameTest, ExportAsPdfAndCopyToClipboard) {
    ASSERT_TRUE(frame_->OpenDocumentFile(QString::fromStdString(Copy("MonitorSat.csv", "sat.csv"))));
    gui::ViewWidget* v = frame_->ActiveView();
    // 7 headers + 120 rows: (7 + 120 + 9) / 60 + 1 pages.
    EXPECT_EQ(v->ExportPdf(QString::fromStdString(home_.File("sat.pdf"))), 3);
    EXPECT_EQ(testutil::ReadFile(home_.File("sat.pdf")).substr(0, 5), "%PDF-");

    QApplication::clipboard()->clear();
    frame_->OnCommand(shell::kIdEditCopy);
    QImage img = QApplication::clipboard()->image();
    EXPECT_FALSE(img.isNull());
    EXPECT_GT(img.height(), 1000);  // the whole table, not only the visible part
}

TEST_F(MainFrameTest, PrintPreviewAndDirectPrintLayOutEveryPage) {
    ASSERT_TRUE(frame_->OpenDocumentFile(QString::fromStdString(Copy("MonitorSat.csv", "sat.csv"))));
    int previewPages = -1;
    // Looks for the modal preview until it is up and laid out, then closes it: the dialog's
    // arrival is the event waited for, however long the machine takes to get there.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dlg = QApplication::activeModalWidget();
        if (!dlg) return;
        auto* w = dlg->findChild<QPrintPreviewWidget*>();
        if (!w || w->pageCount() == 0) return;
        previewPages = w->pageCount();
        poll.stop();
        dlg->close();
    });
    poll.start();
    frame_->OnCommand(shell::kIdFilePrintPreview);
    poll.stop();
    EXPECT_EQ(previewPages, 3);

    frame_->Printer().setOutputFormat(QPrinter::PdfFormat);
    frame_->Printer().setOutputFileName(QString::fromStdString(home_.File("direct.pdf")));
    frame_->OnCommand(shell::kIdFilePrintDirect);
    EXPECT_EQ(testutil::ReadFile(home_.File("direct.pdf")).substr(0, 5), "%PDF-");
}

TEST_F(MainFrameTest, TransferCommandUsesTheRegisteredDialog) {
    frame_->OnCommand(shell::kIdFileTransfer);
    EXPECT_EQ(frame_->TransferDialog(), nullptr);

    int made = 0;
    frame_.reset();
    frame_ = std::make_unique<gui::MainFrame>(ctx_, [&made](gui::MainFrame& f) -> QWidget* {
        ++made;
        auto* d = new QDialog(&f);
        d->setWindowTitle("Transfer");
        return d;
    });
    frame_->show();
    frame_->OnCommand(shell::kIdFileTransfer);
    ASSERT_NE(frame_->TransferDialog(), nullptr);
    EXPECT_TRUE(frame_->TransferDialog()->isVisible());
    frame_->TransferDialog()->hide();
    frame_->OnCommand(shell::kIdFileTransfer);
    EXPECT_TRUE(frame_->TransferDialog()->isVisible());
    EXPECT_EQ(made, 1);
}

TEST_F(MainFrameTest, MenusAndToolbarCarryTheCommands) {
    QStringList menus;
    for (QAction* a : frame_->menuBar()->actions())
        if (a->isVisible()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&View", "&Help"}));
    EXPECT_EQ(frame_->Action(shell::kIdFileOpen)->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(frame_->Action(shell::kIdEditCopy)->shortcuts().size(), 2);
    EXPECT_EQ(frame_->Action(shell::kIdEditUndo)->shortcuts().value(1), QKeySequence("Alt+Backspace"));
    ASSERT_TRUE(frame_->OpenDocumentFile(QString::fromStdString(Copy("MonitorCbl.csv", "c.csv"))));
    menus.clear();
    for (QAction* a : frame_->menuBar()->actions())
        if (a->isVisible()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&View", "&Window", "&Help"}));
    EXPECT_FALSE(frame_->Action(shell::kIdEditPaste)->isEnabled());
    EXPECT_TRUE(frame_->Action(shell::kIdEditCopy)->isEnabled());
    // Transfer has its toolbar button beside File > Transfer.
    auto* bar = frame_->findChild<QToolBar*>("toolbar128");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->actions().contains(frame_->Action(shell::kIdFileTransfer)));
    if (const char* shots = std::getenv("LUMA_SHOTS")) {
        frame_->resize(900, 560);
        frame_->grab().save(QString(shots) + "/main-window-toolbar.png");
    }
}

// The keys users expect on a Linux desktop: Ctrl+T shows the transfer dialog, Ctrl+W closes the
// document, Ctrl+Q quits.
TEST_F(MainFrameTest, KeyboardShortcutsOfTheDesktop) {
    frame_.reset();
    int made = 0;
    frame_ = std::make_unique<gui::MainFrame>(ctx_, [&made](gui::MainFrame& f) -> QWidget* {
        ++made;
        return new QDialog(&f);
    });
    frame_->show();
    ASSERT_TRUE(frame_->OpenDocumentFile(QString::fromStdString(Copy("MonitorCbl.csv", "c.csv"))));
    QApplication::setActiveWindow(frame_.get());
    ASSERT_TRUE(guitest::WaitFor([&] { return frame_->isActiveWindow(); }));
    EXPECT_EQ(frame_->Action(shell::kIdFileTransfer)->shortcut(), QKeySequence("Ctrl+T"));
    EXPECT_EQ(frame_->Action(shell::kIdFileClose)->shortcut(), QKeySequence("Ctrl+W"));
    EXPECT_EQ(frame_->Action(shell::kIdAppExit)->shortcut(), QKeySequence("Ctrl+Q"));

    QTest::keyClick(frame_.get(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(guitest::WaitFor([&] { return Views() == 0; }));
    QTest::keyClick(frame_.get(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(made, 1);
    ASSERT_NE(frame_->TransferDialog(), nullptr);
    EXPECT_TRUE(frame_->TransferDialog()->isVisible());
    frame_->TransferDialog()->hide();
    QApplication::setActiveWindow(frame_.get());
    ASSERT_TRUE(guitest::WaitFor([&] { return frame_->isActiveWindow(); }));
    QTest::keyClick(frame_.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(guitest::WaitFor([&] { return !frame_->isVisible(); }));
}

// File > Open offers every supported file at once, first and chosen; the types follow as before.
TEST_F(MainFrameTest, OpenDialogStartsWithAllSupportedFiles) {
    QStringList filters;
    QString chosen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg) return;
        filters = dlg->nameFilters();
        chosen = dlg->selectedNameFilter();
        poll.stop();
        dlg->reject();
    });
    poll.start();
    frame_->OnCommand(shell::kIdFileOpen);
    poll.stop();
    ASSERT_EQ(filters.size(), 29);
    EXPECT_EQ(filters[0],
              "All supported files (*.spop *.slmp *.slmf *.spc *.pop *.lmp *.lmf *.cbl *.json *.pln *.ccsf "
              "*.ccsp *.ccsn *.cfav *.ccon *.clim *.cspc *.csv *.log *.spln *.slim *.cfg *.tran *.slf)");
    EXPECT_EQ(chosen, filters[0]);
    EXPECT_EQ(filters[1], "Satellite PoP scans(*.spop)");
    EXPECT_EQ(filters.last(), "All Files (*)");
}

// Files dropped on the window open (each once; what is not a file is left alone), and the window
// comes back at the size and place it had when the program ended, from the state file.
TEST_F(MainFrameTest, DroppedFilesOpenAndTheWindowKeepsItsPlace) {
    const std::string a = Copy("MonitorSat.csv", "a.csv"), b = Copy("MonitorCbl.csv", "b.csv");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)),
                  QUrl::fromLocalFile(QString::fromStdString(b)), QUrl("https://example.invalid/c.csv")});
    QWidget* target = frame_->MdiArea()->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(Views(), 2);
    EXPECT_EQ(frame_->windowTitle(), "Lumatrace - b.csv");
    // Only links to elsewhere: nothing to take.
    QMimeData web;
    web.setUrls({QUrl("https://example.invalid/c.csv")});
    QDragEnterEvent refused(at, Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &refused);
    EXPECT_FALSE(refused.isAccepted());
    for (auto* v : frame_->Views()) v->parentWidget()->close();

    frame_.reset();
    ctx_.stateFile = home_.Path() + "state/lumatrace/state.ini";
    frame_ = std::make_unique<gui::MainFrame>(ctx_);
    frame_->show();
    frame_->setGeometry(40, 60, 700, 500);
    ASSERT_TRUE(guitest::WaitFor([&] { return frame_->geometry() == QRect(40, 60, 700, 500); }));
    frame_->OnCommand(shell::kIdAppExit);
    EXPECT_FALSE(frame_->isVisible());
    // Written whole under its own name; the settings file knows nothing of it.
    EXPECT_EQ(testutil::FolderNames(home_.Path() + "state/lumatrace"), std::set<std::string>{"state.ini"});
    EXPECT_EQ(platform::Profile(home_.File("Lumatrace.ini")).Keys("MainWindow").size(), 0u);
    EXPECT_FALSE(platform::Profile(ctx_.stateFile).GetString("MainWindow", "Geometry", "").empty());

    frame_.reset();
    frame_ = std::make_unique<gui::MainFrame>(ctx_);
    frame_->show();
    EXPECT_EQ(frame_->geometry(), QRect(40, 60, 700, 500));
}

// The transfer dialog is a window of its own: while it is up and after it closes, the document
// that was active keeps the menus and the title.
TEST_F(MainFrameTest, TheActiveDocumentStaysActiveAcrossTheTransferDialog) {
    frame_.reset();
    QPointer<QDialog> dialog;
    frame_ = std::make_unique<gui::MainFrame>(ctx_, [&dialog](gui::MainFrame& f) -> QWidget* {
        dialog = new QDialog(&f);
        dialog->setWindowTitle("File Transfer");
        return dialog;
    });
    frame_->show();
    ASSERT_TRUE(frame_->OpenDocumentFile(QString::fromStdString(Copy("MonitorSat.csv", "MonitorSat.csv"))));
    ASSERT_TRUE(frame_->OpenDocumentFile(QString::fromStdString(Copy("MonitorSat.csv", "Second.csv"))));
    ASSERT_EQ(frame_->windowTitle(), "Lumatrace - Second.csv");
    frame_->activateWindow();
    ASSERT_TRUE(guitest::WaitFor([&] { return frame_->isActiveWindow(); }));

    auto documentShown = [&] {
        return frame_->ActiveView() != nullptr && frame_->windowTitle() == "Lumatrace - Second.csv" &&
               frame_->Action(shell::kIdFileClose)->isVisible() &&
               frame_->Action(shell::kIdFileSave)->isEnabled();
    };
    frame_->OnCommand(shell::kIdFileTransfer);
    ASSERT_TRUE(dialog);
    // The offscreen platform has no window manager to move the focus; do what one would.
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(guitest::WaitFor([&] { return dialog->isActiveWindow(); }));
    EXPECT_TRUE(documentShown()) << frame_->windowTitle().toStdString();

    dialog->close();
    EXPECT_TRUE(documentShown()) << frame_->windowTitle().toStdString();
    // As the dialog goes, the window system may leave no window of the program focused until the
    // user clicks one: Qt tells the program it is inactive, and the MDI area lets go of its
    // active window (this is what emptied the menus). The offscreen platform never does this
    // by itself, so the test sends what the window system's focus change brings.
    QApplication::setActiveWindow(nullptr);
    QEvent inactive(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &inactive);
    ASSERT_EQ(frame_->MdiArea()->activeSubWindow(), nullptr);
    EXPECT_TRUE(documentShown()) << frame_->windowTitle().toStdString();
    QApplication::setActiveWindow(frame_.get());
    ASSERT_TRUE(guitest::WaitFor([&] { return frame_->isActiveWindow(); }));
    EXPECT_TRUE(documentShown()) << frame_->windowTitle().toStdString();
    ASSERT_NE(frame_->ActiveView(), nullptr);
    EXPECT_EQ(frame_->ActiveView()->Document().PathName(), home_.File("Second.csv"));
}

TEST_F(MainFrameTest, ExportsTheActiveDocumentAsCsvInTheViewsUnits) {
    const std::string path = home_.File("SPEC1.CSPC");
    std::filesystem::copy_file(std::string(LUMA_TEST_DATA) + "/views/SPEC1.CSPC", path);
    ASSERT_TRUE(frame_->OpenDocumentFile(QString::fromStdString(path)));
    EXPECT_TRUE(frame_->Action(shell::kIdFileExportCsv)->isVisible());
    gui::ViewWidget* v = frame_->ActiveView();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->Document().SetDisplayUnits(2));  // dBuV, as the view's units menu sets it
    ctx_.profile.WriteString("CSV", "Decimal", "comma");
    const std::string out = home_.File("out.csv");
    ASSERT_TRUE(frame_->ExportCsvFile(*v, QString::fromStdString(out)));
    const std::string csv = testutil::ReadFile(out);
    const std::string header =
        "Model;Serial Number;Firmware Version;File Date;Site;Frequency (MHz);Level (dBuV);Ref Lvl (dBuV);"
        "PeakLvl (dBuV)\r\n";
    ASSERT_EQ(csv.substr(0, header.size()), header);
    // 7.7 dBmV is 67.7 dBuV; the file has no model, serial number, firmware or site.
    const std::string first = csv.substr(header.size(), csv.find("\r\n", header.size()) - header.size());
    EXPECT_EQ(first.substr(0, 3), ";;;");
    const std::string tail = ";;54,000;67,7;67,6;68,9";  // empty site, then the values
    ASSERT_GT(first.size(), tail.size());
    EXPECT_EQ(first.substr(first.size() - tail.size()), tail);
}

}  // namespace
