#include "gui/viewer/lumatrace_app.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <clocale>
#include <cstdio>

#include "gui/common/after_first_paint.h"
#include "gui/common/icons.h"
#include "gui/common/qt_event_loop.h"
#include "gui/common/single_instance.h"
#include "gui/viewer/graph_prop_dialogs.h"
#include "gui/viewer/main_frame.h"
#include "gui/viewer/report_prop_dlg.h"
#include "gui/viewer/transfer_dlg.h"
#include "platform/app_folders.h"
#include "platform/atomic_file.h"
#include "platform/trace.h"
#include "viewer/shell/commands.h"
#include "viewer/shell/report_header.h"
#include "viewer/views/register_views.h"

namespace gui {

LumatraceOptions ParseLumatraceArgs(const QStringList& args) {
    LumatraceOptions o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--home") {
            if (i + 1 >= args.size()) {
                o.error = "option --home needs a folder";
                return o;
            }
            o.home = args[++i].toStdString();
        } else if (a.startsWith("--home=")) {
            o.home = a.mid(7).toStdString();
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a.startsWith("-") && a.size() > 1) {
            // Options Qt itself understands (-platform, -style, ...) were taken out by QApplication.
            o.error = "unknown option " + a.toStdString();
            return o;
        } else {
            o.files << a;
        }
    }
    return o;
}

std::vector<std::string> ShippedFolders() {
    std::string exe = platform::ExecutableFolder();
    std::vector<std::string> out;
    if (!exe.empty()) {
        out.push_back(exe);
        out.push_back(exe + "../share/lumatrace/");
    }
#ifdef LUMA_RESOURCE_DIR
    out.push_back(LUMA_RESOURCE_DIR);
#endif
    return out;
}

int RunLumatrace(int& argc, char** argv) {
    platform::SetTraceVariable("LUMATRACE_TRACE");
    QApplication app(argc, argv);
    // An upload cut short by Ctrl-C or the end of the session leaves no temporary file behind.
    platform::InstallInterruptCleanup();
    // Qt adopts the user's locale for the C library too; the file writers format numbers with
    // printf and must keep the decimal point whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Lumatrace");
    QApplication::setOrganizationName("Lumatrace");
    QApplication::setWindowIcon(MakeIcon(IconKind::App));

    LumatraceOptions opt = ParseLumatraceArgs(QApplication::arguments());
    if (opt.help || !opt.error.empty()) {
        if (!opt.error.empty()) std::fprintf(stderr, "lumatrace: %s\n", opt.error.c_str());
        std::fputs(kLumatraceUsage, opt.help ? stdout : stderr);
        return opt.help ? 0 : 64;
    }

    QStringList files;
    for (const QString& f : opt.files) files << QFileInfo(f).absoluteFilePath();
    SingleInstance instance(QString::fromLatin1(shell::kInstanceMutex),
                            QString::fromLatin1(shell::kInstanceMessage));
    if (instance.NotifyRunning(files)) {
        platform::trace("another instance is running; it was activated\n");
        return 0;
    }
    if (!instance.Listen()) {
        // A running viewer that was slow to answer (a loaded machine) still owns the name: give
        // it time rather than starting a second viewer beside it.
        if (instance.HeldByAnother() && instance.NotifyRunning(files, 10000)) {
            platform::trace("another instance is running; it was activated\n");
            return 0;
        }
        platform::trace("cannot listen on %s\n", instance.SocketName().toLocal8Bit().constData());
    }

    ViewerContext ctx;
    ctx.folders = platform::ResolveAppFolders("lumatrace", "Lumatrace.ini", opt.home, "LUMATRACE_HOME");
    shell::InstallProgramFiles(ctx.folders.programFolder, ShippedFolders());
    ctx.profile = platform::Profile(ctx.folders.settingsFile);
    if (std::string state = platform::StateFolder("lumatrace"); !state.empty())
        ctx.stateFile = state + "state.ini";
    ctx.settings = shell::ViewerSettings::Load(ctx.profile, ctx.folders.programFolder);
    platform::MakeFolders(ctx.settings.dataFolder);
    // Temporary files of a viewer or command that was killed while writing are cleared here.
    platform::RemoveStaleTemps(ctx.folders.programFolder);
    platform::RemoveStaleTemps(ctx.settings.dataFolder);
    QtEventLoop loop;
    ctx.loop = &loop;
    views::RegisterViewerViews();
    InstallPropertyDialogs();

    InstallReportDialogs();
    MainFrame frame(ctx, TransferDialogFactory());
    QObject::connect(&instance, &SingleInstance::activateRequested, &frame,
                     &MainFrame::ActivateFromOtherInstance);
    frame.show();
    // Read here once so that a value outside its range is reported with the others.
    (void)shell::CompanyHeader::Load(ctx.profile);
    // A setting outside its range was replaced by its default; the user hears which one.
    std::string problems;
    for (const std::string& p : ctx.profile.Problems()) problems += p + "\n";
    // The main window is painted before the transfer dialog starts looking for the meter.
    AfterFirstPaint(&frame, [&frame, files, problems] {
        if (!problems.empty())
            QMessageBox::warning(&frame, QStringLiteral("Warning"), QString::fromStdString(problems));
        frame.OnCommand(shell::kIdFileTransfer);
        for (const QString& f : files) frame.OpenDocumentFile(f);
    });
    int rc = app.exec();
    loop.Stop();
    return rc;
}

}  // namespace gui
