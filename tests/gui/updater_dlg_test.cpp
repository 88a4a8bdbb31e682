// The updater dialog on the offscreen platform against the simulated meter: rows filled and
// ticked, UPDATE enabled; and the web site setup's radio buttons.
#include "gui/updater/updater_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "gui/common/qt_event_loop.h"
#include "gui_test_util.h"
#include "integration/sim_harness.cpp"  // the simulator as a child process
#include "platform/profile.h"
#include "test_util.h"
#include "unit/flash/records.h"

namespace {

namespace fs = std::filesystem;

// Path of the simulator built next to the tests; each test that needs a meter skips when the file
// is missing, so a build without the tool still runs the web site test.
const std::string kSimExe = std::string(LUMA_BINARY_DIR) + "/tools/instrument-sim/instrument-sim";

// A plain model picture, so the dialog's picture path is exercised with a real bitmap file.
void WritePicture(const std::string& path) {
    // A 240 by 180 picture with a dark background, a light rounded body, a green screen with the
    // model name and a three by three grid of keys; its content is only checked by eye.
    QImage img(240, 180, QImage::Format_RGB32);
    img.fill(QColor(40, 60, 90));
    QPainter p(&img);
    p.setBrush(QColor(230, 230, 225));
    p.drawRoundedRect(60, 15, 120, 150, 12, 12);
    p.setBrush(QColor(20, 110, 60));
    p.drawRect(75, 30, 90, 60);
    p.setPen(Qt::white);
    p.drawText(QRect(75, 30, 90, 60), Qt::AlignCenter, "VM-9");
    p.setBrush(QColor(90, 90, 95));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) p.drawEllipse(80 + c * 28, 100 + r * 20, 18, 14);
    // Painting is ended before saving so every shape is in the image when it is written; the
    // format is named so the file is BMP whatever its extension.
    p.end();
    img.save(QString::fromStdString(path), "BMP");
}

TEST(UpdaterDialog, RowsFilledAndTickedAgainstTheSimulatedMeter) {
    if (!fs::exists(kSimExe)) GTEST_SKIP() << "instrument-sim not built";
    testutil::TempDir home, meter;
    fs::create_directories(meter.Path() + "A");
    testsim::SimProcess sim;
    testsim::SimConfig cfg;
    cfg.model = "VM-9";
    cfg.folder = meter.Path();
    // Module slot 0 reports Kestrel-S2 at 1.20, which is why the tuner row below picks that
    // catalogue line of the two Tm0 lines and shows 1.20 on both sides, unticked.
    cfg.extra = {"--family", "1", "--layout", "2", "--module-version", "0=1.20 Kestrel-S2"};
    std::string error;
    ASSERT_TRUE(sim.Start(cfg, &error, kSimExe)) << error;

    // Catalogue of tab-separated, CRLF-ended lines. Seven component lines give five rows: the two
    // Tm0 lines become one row for the fitted module, and the two Lm12 lines one row whose chooser
    // holds both options. The leading star of *Guide does not appear in the row's identifier.
    testutil::WriteFile(home.File("VM-9.txt"),
                        "MODEL\tVM-9\r\n\r\nSECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\n"
                        "Lb0\tBoot Program\tVM-9Boot\t1.02\t1\t0\r\n"
                        "Lm4\tMain Program\tVM-9Main\t2.10\t6\t0\r\n"
                        "Lm8\tField guide\t*Guide\t1.50\t4\t0\r\n"
                        "Tm0\tTuner code\tZarav-Ira\t1.00\t4\t0\r\n"
                        "Tm0\tTuner code\tKestrel-S2\t1.20\t4\t0\r\n"
                        "Lm12\tOptions\tStandard\t1.00\t2\t0\r\n"
                        "Lm12\tOptions\tExtended\t1.10\t2\t0\r\n");
    WritePicture(home.File("VM-9.bmp"));
    // Com1 points at the simulator's terminal. With Source 0 the components are taken from the
    // program folder, the case whose notice is checked in the update test below.
    platform::Profile settings(home.File("Ostravane.ini"));
    settings.WriteString("Ports", "Com1", sim.PtyPath());
    settings.WriteInt("Communication", "Port", 1);
    settings.WriteInt("Updates", "Source", 0);

    gui::QtEventLoop loop;
    gui::UpdaterContext ctx;
    ctx.loop = &loop;
    ctx.settings = &settings;
    ctx.programFolder = home.Path();
    // No USB meter is reported, so the dialog uses the numbered port from the profile; the chooser
    // then shows Com 1.
    ctx.detectUsb = [] { return false; };
    guitest::BoxAnswerer boxes;
    gui::UpdaterDialog dlg(ctx);
    dlg.show();
    // On a timeout the message carries the status line and the first box text, if any, so a failed
    // connection says why.
    ASSERT_TRUE(guitest::WaitFor([&] { return dlg.Session().Compared(); }, 60000))
        << dlg.Status()->text().toStdString() << (boxes.Texts().empty() ? "" : boxes.Texts()[0]);

    // The streamed text is only evaluated when the expectation fails, that is when a box was
    // shown, so indexing the first text cannot run on an empty list.
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts()[0];
    // Each line is row, component, identifier, catalogue version, installed version, and the state
    // of the tick box; a question mark stands for a version the meter did not report, and those
    // rows start ticked.
    EXPECT_EQ(
        updater::RowLines(dlg.Session()),
        (std::vector<std::string>{
            "0\tBoot Program\tVM-9Boot\t1.02\t 1.23\tdisabled", "1\tMain Program\tVM-9Main\t2.10\t?\tticked",
            "2\tField guide\tGuide\t1.50\t?\tticked", "3\tTuner code\tKestrel-S2\t1.20\t1.20\tunticked",
            "4\tOptions\tStandard\t1.00\t?\tticked"}));
    EXPECT_TRUE(dlg.RowCheck(1)->isChecked());
    EXPECT_TRUE(dlg.RowCheck(1)->isEnabled());
    EXPECT_FALSE(dlg.RowCheck(0)->isEnabled());
    // Only five rows are filled, so a sixth tick box exists but stays hidden.
    EXPECT_FALSE(dlg.RowCheck(5)->isVisible());
    // The options row offers Standard and Extended in its chooser.
    EXPECT_TRUE(dlg.RowOptions(4)->isVisible());
    EXPECT_EQ(dlg.RowOptions(4)->count(), 2);
    EXPECT_FALSE(dlg.RowOptions(3)->isVisible());  // the tuner's option follows the fitted module
    EXPECT_TRUE(dlg.UpdateButton()->isEnabled());
    EXPECT_EQ(dlg.Status()->text(), "Click UPDATE to continue.");
    EXPECT_EQ(dlg.PortChooser()->currentData().toString(), "Com 1");

    // Unticking every row disables UPDATE.
    for (int row : {1, 2, 4}) dlg.RowCheck(row)->click();
    EXPECT_FALSE(dlg.UpdateButton()->isEnabled());
    EXPECT_EQ(dlg.Status()->text(), "All components are up to date.");
    for (int row : {1, 2, 4}) dlg.RowCheck(row)->click();
    EXPECT_TRUE(dlg.UpdateButton()->isEnabled());

    // LUMA_SCREENSHOT_DIR asks for a picture of the dialog (the README's).
    if (const char* dir = std::getenv("LUMA_SCREENSHOT_DIR"))
        dlg.grab().save(QString::fromStdString(std::string(dir) + "/ostravane-dialog.png"));
    dlg.reject();
    loop.Stop();
}

// Two meters of the same kind plugged in at the start: the dialog names them by their own serial
// numbers and connects to the one chosen, though the other is the first on the bus; declining to
// choose closes the dialog without connecting.
TEST(UpdaterDialog, SeveralMetersAreNamedAndTheChosenOneConnected) {
    // Two meters on the fake USB bus: the list file starts empty and each simulator announces
    // itself through it.
    if (!fs::exists(kSimExe)) GTEST_SKIP() << "instrument-sim not built";
    testutil::TempDir home, meter;
    fs::create_directories(meter.Path() + "A");
    const std::string list = home.File("usb.list");
    testutil::WriteFile(list, "");
    qputenv("LUMATRACE_FAKE_USB", QByteArray::fromStdString(list));
    // Clearing the variable in a destructor also undoes it when an ASSERT returns from the test
    // early.
    struct Unset {
        ~Unset() { qunsetenv("LUMATRACE_FAKE_USB"); }
    } unset;
    testsim::SimProcess first, second;
    std::string error;
    // The pairs are bound by value: a pointer to the process and the serial string it is started
    // with; first is started first and so comes first on the bus.
    for (auto [sim, serial] : {std::pair{&first, "1111111"}, std::pair{&second, "2222222"}}) {
        testsim::SimConfig cfg;
        cfg.model = "VM-9";
        cfg.folder = meter.Path();
        cfg.usbList = list;
        cfg.extra = {"--family", "1", "--layout", "2", "--serial", serial};
        ASSERT_TRUE(sim->Start(cfg, &error, kSimExe)) << error;
    }
    testutil::WriteFile(home.File("VM-9.txt"),
                        "MODEL\tVM-9\r\n\r\nSECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\n"
                        "Lm4\tMain Program\tVM-9Main\t2.10\t6\t0\r\n");
    platform::Profile settings(home.File("Ostravane.ini"));
    // No port is set and no USB detector is given, so the meters are found through the fake USB
    // list.
    settings.WriteInt("Updates", "Source", 0);

    gui::QtEventLoop loop;
    gui::UpdaterContext ctx;
    ctx.loop = &loop;
    ctx.settings = &settings;
    ctx.programFolder = home.Path();
    guitest::BoxAnswerer boxes;
    // Each meter is offered as its serial, the model in brackets and its terminal path, in bus
    // order.
    const QStringList named = {QString::fromStdString("1111111 (VM-9) on " + first.PtyPath()),
                               QString::fromStdString("2222222 (VM-9) on " + second.PtyPath())};
    {
        gui::UpdaterDialog declined(ctx);
        QStringList shown;
        // Returning -1 declines the choice; the dialog then hides itself and no serial is taken.
        declined.askMeter = [&](const QStringList& meters) {
            shown = meters;
            return -1;
        };
        declined.show();
        ASSERT_TRUE(guitest::WaitFor([&] { return !declined.isVisible(); }, 60000));
        EXPECT_EQ(shown, named);
        EXPECT_TRUE(declined.Session().Controls().serial.empty());
    }
    gui::UpdaterDialog dlg(ctx);
    // Picks the second meter's entry, index 1 here; an entry missing from the list would give -1
    // and decline.
    dlg.askMeter = [&](const QStringList& meters) { return static_cast<int>(meters.indexOf(named[1])); };
    dlg.show();
    ASSERT_TRUE(guitest::WaitFor([&] { return dlg.Session().Compared(); }, 60000))
        << dlg.Status()->text().toStdString() << (boxes.Texts().empty() ? "" : boxes.Texts()[0]);
    EXPECT_EQ(dlg.Session().Controls().serial, "2222222");
    EXPECT_EQ(dlg.Session().Follow().Serial(), "2222222");
    dlg.reject();
    loop.Stop();
}

// An identification block at the end of `b`: name, major, minor and the marks the meter and the
// module read back.
void Block(std::vector<uint8_t>& b, const std::string& name, uint8_t major, uint8_t minor, bool module) {
    // Writes into the last 32 bytes of b, so b must hold at least that many; the name starts at
    // offset 0 and must stay within 16 bytes, or it runs into the version bytes.
    uint8_t* h = b.data() + b.size() - 32;
    std::fill(h, h + 32, 0xFF);
    std::copy(name.begin(), name.end(), h);
    // The version is two bytes: major 2 and minor 10 read back as 2.10 in the rows.
    h[16] = major;
    h[17] = minor;
    // The last two bytes carry the same pair of values in opposite order for a module and for the
    // meter's own program.
    h[30] = module ? 0x06 : 0x21;
    h[31] = module ? 0x21 : 0x06;
}

// Deterministic filler that differs between images through the salt; the i >> 8 term shifts each
// 256-byte page, so with salt 1 byte 0 is 7 and byte 256 is 8, and pages are not copies of each
// other.
std::vector<uint8_t> Pattern(std::size_t n, unsigned salt) {
    std::vector<uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 131 + salt * 7 + (i >> 8)) & 0xFF);
    return b;
}

TEST(UpdaterDialog, UpdateProgramsShowsProgressAndConfirmsTheNewVersions) {
    if (!fs::exists(kSimExe)) GTEST_SKIP() << "instrument-sim not built";
    testutil::TempDir home, meter;
    fs::create_directories(meter.Path() + "A");
    // Installed: the boot program 1.02 (up to date); nothing readable for the main program.
    std::vector<uint8_t> boot = Pattern(0x1000, 1);
    Block(boot, "VM-9Boot", 1, 2, false);
    testutil::WriteFile(home.File("boot.bin"), std::string(boot.begin(), boot.end()));
    testsim::SimProcess sim;
    testsim::SimConfig cfg;
    cfg.model = "VM-9";
    cfg.folder = meter.Path();
    // Family 1 restarts after the final reset: its port comes back under the same link.
    cfg.extra = {"--family",        "1",
                 "--layout",        "2",
                 "--link",          home.File("meter"),
                 "--restart-delay", "100",
                 "--preload",       "0=" + home.File("boot.bin")};
    // The meter's port is reached through a link in the home folder, and Com1 below names that
    // link, so the same setting finds the meter again after it restarts.
    std::string error;
    ASSERT_TRUE(sim.Start(cfg, &error, kSimExe)) << error;

    testutil::WriteFile(home.File("VM-9.txt"),
                        "MODEL\tVM-9\r\n\r\nSECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\n"
                        "Lb0\tBoot Program\tVM-9Boot\t1.02\t1\t0\r\n"
                        "Lm4\tMain Program\tVM-9Main\t2.10\t4\t0\r\n"
                        "T20\tFront end\tFE1\t1.10\t1\t0\r\n");
    // The main program: 16 KiB from 0x4000 in HEX; the front end module: 4 KiB in S-records.
    std::vector<uint8_t> main = Pattern(0x4000, 2);
    // 0x4000 bytes in 32-byte records at addresses 0x4000 to 0x7FE0, 512 records in all; every
    // address fits the 16-bit field, and the last line is the Intel HEX end-of-file record.
    Block(main, "VM-9Main", 2, 10, false);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < main.size(); i += 32)
        lines.push_back(flashtest::IHex(0, static_cast<uint16_t>(0x4000 + i),
                                        std::vector<uint8_t>(main.begin() + static_cast<long>(i),
                                                             main.begin() + static_cast<long>(i + 32))));
    lines.push_back(":00000001FF");
    // The file name joins identifier and version without the dot; the status line below names this
    // file while it downloads.
    testutil::WriteFile(home.File("VM-9MainV210.hex"), flashtest::Lines(lines));
    std::vector<uint8_t> module = Pattern(0x1000, 3);
    // Module image marked as a module, version 1.10 against the 1.00 the meter reports, so its row
    // starts ticked.
    Block(module, "FE1", 1, 10, true);
    // An S0 header, 256 S1 records of 16 bytes from address 0 to 0xFF0, and an S9 end record.
    lines = {flashtest::SRec('0', 0, {'f'})};
    for (std::size_t i = 0; i < module.size(); i += 16)
        lines.push_back(flashtest::SRec('1', static_cast<uint32_t>(i),
                                        std::vector<uint8_t>(module.begin() + static_cast<long>(i),
                                                             module.begin() + static_cast<long>(i + 16))));
    lines.push_back(flashtest::SRec('9', 0, {}));
    testutil::WriteFile(home.File("FE1V110.s19"), flashtest::Lines(lines));

    platform::Profile settings(home.File("Ostravane.ini"));
    settings.WriteString("Ports", "Com1", home.File("meter"));
    settings.WriteInt("Communication", "Port", 1);
    settings.WriteInt("Updates", "Source", 0);
    settings.WriteInt("Updates", "PortCloseTime", 300);

    gui::QtEventLoop loop;
    gui::UpdaterContext ctx;
    ctx.loop = &loop;
    ctx.settings = &settings;
    ctx.programFolder = home.Path();
    ctx.detectUsb = [] { return false; };
    guitest::BoxAnswerer boxes;
    gui::UpdaterDialog dlg(ctx);
    dlg.show();
    ASSERT_TRUE(guitest::WaitFor([&] { return dlg.Session().Compared(); }, 60000))
        << dlg.Status()->text().toStdString();
    ASSERT_EQ(updater::RowLines(dlg.Session()),
              (std::vector<std::string>{"0\tBoot Program\tVM-9Boot\t1.02\t 1.02\tdisabled",
                                        "1\tMain Program\tVM-9Main\t2.10\t?\tticked",
                                        "2\tFront end\tFE1\t1.10\t1.00\tticked"}));

    // Waits until the bar is past a third of its maximum, so the checks below see a transfer under
    // way.
    dlg.UpdateButton()->click();
    // Part way through the main program: the controls are off, the bar moves.
    ASSERT_TRUE(
        guitest::WaitFor([&] { return dlg.Progress()->value() > dlg.Progress()->maximum() / 3; }, 60000));
    EXPECT_EQ(dlg.Status()->text(), "Downloading VM-9MainV210.hex, please wait");
    EXPECT_FALSE(dlg.UpdateButton()->isEnabled());
    EXPECT_FALSE(dlg.ConnectButton()->isEnabled());
    EXPECT_FALSE(dlg.RowCheck(1)->isEnabled());
    // Escape while programming is refused: the dialog stays open.
    dlg.reject();  // Escape while programming: the dialog stays
    EXPECT_TRUE(dlg.isVisible());
    const char* shots = std::getenv("LUMA_SCREENSHOT_DIR");
    if (shots) dlg.grab().save(QString::fromStdString(std::string(shots) + "/ostravane-update-running.png"));

    // The run ends when its outcome leaves None; Verified means the meter reported the new
    // versions.
    ASSERT_TRUE(guitest::WaitFor([&] { return dlg.Run().Outcome() != updater::RunOutcome::None; }, 120000))
        << dlg.Status()->text().toStdString();
    EXPECT_EQ(dlg.Run().Outcome(), updater::RunOutcome::Verified);
    // The only box is the notice that the update comes from the local drive.
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"You are updating from your local drive"}));
    // Both components now report their catalogue versions and are unticked, so UPDATE is off and
    // CONNECT is on again.
    EXPECT_EQ(updater::RowLines(dlg.Session()),
              (std::vector<std::string>{"0\tBoot Program\tVM-9Boot\t1.02\t 1.02\tdisabled",
                                        "1\tMain Program\tVM-9Main\t2.10\t 2.10\tunticked",
                                        "2\tFront end\tFE1\t1.10\t1.10\tunticked"}));
    EXPECT_EQ(dlg.Status()->text(), "Update complete.");
    EXPECT_FALSE(dlg.UpdateButton()->isEnabled());
    EXPECT_TRUE(dlg.ConnectButton()->isEnabled());
    if (shots) dlg.grab().save(QString::fromStdString(std::string(shots) + "/ostravane-update-done.png"));
    dlg.reject();
    loop.Stop();
}

TEST(UpdaterDialog, WebSiteSetupKeepsAnEditedAddressAcrossRadioClicks) {
    testutil::TempDir home;
    platform::Profile settings(home.File("Ostravane.ini"));
    settings.WriteString("Updates", "URL", "http://a.local/");
    settings.WriteString("Updates", "BETA", "http://b.local/");
    settings.WriteInt("Updates", "Source", 1);
    gui::WebSiteSetupDialog dlg(settings);
    auto radios = dlg.findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 3);
    auto* address = dlg.findChild<QLineEdit*>();
    ASSERT_NE(address, nullptr);
    EXPECT_TRUE(radios[1]->isChecked());
    EXPECT_EQ(address->text(), "http://a.local/");
    address->setText("http://edited.local/");
    radios[2]->click();
    EXPECT_EQ(address->text(), "http://b.local/");
    radios[0]->click();
    EXPECT_EQ(address->text(), "<none>");
    radios[1]->click();
    EXPECT_EQ(address->text(), "http://edited.local/");
    dlg.accept();
    EXPECT_EQ(settings.GetString("Updates", "URL", ""), "http://edited.local/");
    EXPECT_EQ(settings.GetInt("Updates", "Source", -1), 1);
}

}  // namespace
