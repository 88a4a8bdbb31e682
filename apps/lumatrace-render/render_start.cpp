#include "render_start.h"

#include <QString>
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace render {

namespace {

// Qt's complaint about a missing or foreign runtime folder (XDG_RUNTIME_DIR): drawing into a file
// never uses that folder, and a command line that warns on every run of a script teaches users to
// ignore its stderr.
void QtMessages(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (text.startsWith(QLatin1String("QStandardPaths: "))) return;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

}  // namespace

std::vector<std::string> WithLongOut(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "-o") {
            out.push_back("--out");
            if (i + 1 < words.size()) out.push_back(words[++i]);
        } else {
            out.push_back(words[i]);
        }
    }
    return out;
}

std::unique_ptr<QGuiApplication> StartDrawing() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qInstallMessageHandler(QtMessages);
    // Qt keeps references to these for the application's life.
    static int argc = 1;
    static char arg0[] = "lumatrace-render";
    static char* argv[] = {arg0, nullptr};
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // Qt adopts the user's locale; keep printf's decimal point
    return app;
}

}  // namespace render
