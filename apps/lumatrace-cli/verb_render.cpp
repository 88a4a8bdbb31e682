// lumatrace-cli render: draws a file's view into a PNG or SVG (as on screen) or a PDF (pages as
// printed), with the same drawing code as the viewer's windows. The choices of the graph views'
// property dialogs can be given and apply before the first drawing.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli_common.h"
#include "table/level_units.h"

#ifdef LUMA_HAVE_RENDER
#include <QGuiApplication>
#include <clocale>

#include "gui/render/view_render.h"
#include "platform/prompter.h"
#include "viewer/satellite/report_view.h"
#include "viewer/shell/doc_view.h"
#include "viewer/shell/viewer_settings.h"
#include "viewer/views/register_views.h"
#endif

namespace {

constexpr const char* kUsage =
    "render FILE -o OUT.png|OUT.svg|OUT.pdf [--units dBm|dBmV|dBuV] [--width PX]\n"
    "       [--mode table|standard|reference|normalized|graph|analysis|raw] [--sort freq|chan] [--range "
    "LOW:HIGH]\n"
    "       [--grid on|off] [--markers on|off]\n"
    "       [--fields all|results] [--summary on|off] [--adjacent on|off] [--sort-by-freq on|off] [--graph "
    "on|off]";

// The view choices passed on by name, in this order (units go to the document first).
constexpr const char* kViewOptions[] = {"mode", "sort", "range", "grid", "markers"};

// An on/off option of the reports: -1 when absent, 0 or 1, or -2 for any other word.
int Switch(const platform::CliArgs& args, const char* name) {
    std::optional<std::string> v = args.Get(name);
    if (!v) return -1;
    return *v == "on" ? 1 : *v == "off" ? 0 : -2;
}

int Usage(const std::string& program) {
    std::fprintf(stderr, "usage: %s %s\n", program.c_str(), kUsage);
    return cli::kUsage;
}

int Run(const platform::CliContext& ctx) {
    // "-o OUT" is the short form of "--out OUT".
    std::vector<std::string> words;
    for (size_t i = 0; i < ctx.words.size(); ++i) {
        if (ctx.words[i] == "-o") {
            words.push_back("--out");
            if (i + 1 < ctx.words.size()) words.push_back(ctx.words[++i]);
        } else {
            words.push_back(ctx.words[i]);
        }
    }
    platform::CliArgs args(words, {});
    std::string out = args.Get("out", "");
    std::string units = args.Get("units", "");
    std::string widthText = args.Get("width", "1200");
    std::vector<std::pair<std::string, std::string>> viewOptions;
    for (const char* name : kViewOptions) {
        std::string v = args.Get(name, "");
        if (!v.empty()) viewOptions.emplace_back(name, v);
    }
    char* end = nullptr;
    long width = std::strtol(widthText.c_str(), &end, 10);
    if (!args.Error().empty() || args.Positional().size() != 1 || out.empty() || !end || *end || width < 16 ||
        width > 16000 || (!units.empty() && !table::LevelUnitsFromName(units, nullptr)))
        return Usage(ctx.program);
    std::string fields = args.Get("fields", "");
    int summary = Switch(args, "summary"), adjacent = Switch(args, "adjacent"),
        sortByFreq = Switch(args, "sort-by-freq"), graph = Switch(args, "graph");
    if ((!fields.empty() && fields != "all" && fields != "results") || summary == -2 || adjacent == -2 ||
        sortByFreq == -2 || graph == -2)
        return Usage(ctx.program);
    int unitCode = -1;
    if (!units.empty()) {
        table::LevelUnits u;
        table::LevelUnitsFromName(units, &u);
        unitCode = static_cast<int>(u);
    }
#ifdef LUMA_HAVE_RENDER
    // No display is needed: the offscreen platform draws with the same fonts.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char arg0[] = "lumatrace-cli";
    char* argv[] = {arg0, nullptr};
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // Qt adopts the user's locale; keep printf's decimal point

    platform::AppFolders folders = cli::ViewerFolders(ctx);
    // Beside the viewer in the build tree; under share/ once installed.
    std::vector<std::string> shipped{platform::ExecutableFolder() + "../lumatrace/",
                                     platform::ExecutableFolder() + "../share/lumatrace/"};
#ifdef LUMA_RESOURCE_DIR
    shipped.push_back(LUMA_RESOURCE_DIR);
#endif
    shell::InstallProgramFiles(folders.programFolder, shipped);
    platform::Profile settings(folders.settingsFile);
    platform::StderrPrompter prompter(false, false);
    shell::ViewContext vctx{&prompter, &settings, folders.programFolder};
    // The report settings of the settings file, with the options given here in front of them.
    satellite::ReportSettings report = satellite::ReportSettings::Load(settings);
    if (!fields.empty()) report.allFields = fields == "all" ? 0 : 1;
    if (summary >= 0) report.printSummary = summary;
    if (adjacent >= 0) report.adjChannel = adjacent;
    if (sortByFreq >= 0) report.sortByFreq = sortByFreq;
    satellite::UseReportSettings(report);
    satellite::SetGraphAtStart(graph == 1);
    views::RegisterViewerViews();

    std::string error;
    int pages = 0;
    int rc = gui::RenderFile(args.Positional()[0], out, static_cast<int>(width), unitCode, vctx, &error,
                             &pages, viewOptions);
    if (rc == 64) {
        std::fprintf(stderr, "%s: %s\n", ctx.program.c_str(), error.c_str());
        return Usage(ctx.program);
    }
    if (rc != 0) {
        std::fprintf(stderr, "%s: %s\n", ctx.program.c_str(), error.c_str());
        return rc == 1 ? cli::kCannotOpen : cli::kRefused;
    }
    std::printf("%s\t%d page(s)\n", out.c_str(), pages);
    return cli::kOk;
#else
    (void)unitCode;
    (void)graph;
    std::fprintf(stderr, "%s: render needs the Qt build (LUMA_GUI=ON)\n", ctx.program.c_str());
    return cli::kRefused;
#endif
}

platform::CliVerb reg{"render", kUsage,
                      "Draw a file's view into a PNG or SVG (as on screen) or a PDF (as printed)", &Run};

}  // namespace
