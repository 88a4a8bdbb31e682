// ostravane: the firmware updater's dialog.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <string>

#include "gui/common/qt_event_loop.h"
#include "gui/common/single_instance.h"
#include "gui/updater/updater_dlg.h"
#include "platform/app_folders.h"
#include "platform/profile.h"
#include "platform/trace.h"
#include "platform/version.h"

// Starts the updater's dialog. It answers --version and --help on the console and refuses to start
// without a display. Otherwise it builds the Qt application, finds the program folder from --home
// or OSTRAVANE_HOME, opens the settings profile and runs the dialog until it closes. The event
// loop adapter and the settings reach the dialog by pointer through the context, so both must
// outlive it, as the locals declared before it do.
int main(int argc, char** argv) {
    // Answered before Qt starts, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--version") {
            platform::PrintVersion("ostravane");
            return 0;
        }
        if (a == "--help" || a == "-h") {
            std::fputs(
                "Usage: ostravane [--home DIR]\n"
                "The meter firmware updater's dialog.\n"
                "  --home DIR   the program folder (settings, history); also OSTRAVANE_HOME\n"
                "  --version    print the version and end\n"
                "Without a display use ostravane-cli.\n",
                stdout);
            return 0;
        }
    }
    // Qt aborts the program when it finds no display; say what to use instead.
    if (!gui::DisplayAvailable(argc, argv)) {
        std::fputs("ostravane: no display; use ostravane-cli\n", stderr);
        return 1;
    }
    platform::SetTraceVariable("OSTRAVANE_TRACE");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Ostravane");

    std::string home;
    const QStringList args = QApplication::arguments();
    // Stops one short of the end, so a --home with no value after it is ignored; when --home is
    // given twice, the last one wins.
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == "--home") home = args[i + 1].toStdString();
    const platform::AppFolders folders =
        platform::ResolveAppFolders("ostravane", "Ostravane.ini", home, "OSTRAVANE_HOME");
    platform::MakeFolders(folders.programFolder);
    platform::Profile settings(folders.settingsFile);

    gui::QtEventLoop loop;
    gui::UpdaterContext ctx;
    ctx.loop = &loop;
    ctx.settings = &settings;
    ctx.programFolder = folders.programFolder;
    gui::UpdaterDialog dlg(ctx);
    // Closing the dialog by any means ends app.exec, whose result becomes the exit code.
    QObject::connect(&dlg, &QDialog::finished, &app, &QApplication::quit);
    dlg.show();
    const int rc = app.exec();
    loop.Stop();
    return rc;
}
