// ostravane: the firmware updater's dialog.
#include <QApplication>
#include <QIcon>
#include <string>

#include "gui/common/qt_event_loop.h"
#include "gui/updater/updater_dlg.h"
#include "platform/app_folders.h"
#include "platform/profile.h"
#include "platform/trace.h"
#include "platform/version.h"

int main(int argc, char** argv) {
    // Answered before Qt starts, so it works without a display.
    if (argc == 2 && std::string(argv[1]) == "--version") {
        platform::PrintVersion("ostravane");
        return 0;
    }
    platform::SetTraceVariable("OSTRAVANE_TRACE");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Ostravane");

    std::string home;
    const QStringList args = QApplication::arguments();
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
    QObject::connect(&dlg, &QDialog::finished, &app, &QApplication::quit);
    dlg.show();
    const int rc = app.exec();
    loop.Stop();
    return rc;
}
