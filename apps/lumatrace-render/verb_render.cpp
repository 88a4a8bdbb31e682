// lumatrace-cli render, in the drawing program lumatrace-cli hands it to: draws a file's view into
// a PNG or SVG (as on screen, or one printed page) or a PDF (pages as printed), with the same
// drawing code as the viewer's windows. The choices of the graph views' property dialogs can be
// given and apply before the first drawing.
#include <QGuiApplication>
#include <QtGlobal>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli_common.h"
#include "gui/render/view_render.h"
#include "platform/prompter.h"
#include "render_start.h"
#include "render_usage.h"
#include "table/level_units.h"
#include "viewer/satellite/report_view.h"
#include "viewer/shell/doc_view.h"
#include "viewer/shell/report_header.h"
#include "viewer/shell/viewer_settings.h"
#include "viewer/views/register_views.h"

namespace {

// The view choices passed on by name, in this order (units go to the document first).
// The second file comes after the choices that shape the first's graph.
constexpr const char* kViewOptions[] = {"mode", "sort", "range", "grid", "markers", "compare"};

// An on/off option of the reports: -1 when absent, 0 or 1, or -2 for any other word.
int Switch(const platform::CliArgs& args, const char* name) {
    std::optional<std::string> v = args.Get(name);
    if (!v) return -1;
    return *v == "on" ? 1 : *v == "off" ? 0 : -2;
}

// The file is there and can be read (whatever it holds).
bool Readable(const std::string& path) {
    std::error_code ec;
    return !std::filesystem::is_directory(path, ec) && std::ifstream(path, std::ios::binary).good();
}

int Usage(const std::string& program) {
    std::fprintf(stderr, "usage: %s %s\n", program.c_str(), cli::kRenderUsage);
    return cli::kUsage;
}

int Run(const platform::CliContext& ctx) {
    const std::vector<std::string> words = render::WithLongOut(ctx.words);
    platform::CliArgs args(words, {"difference"});
    std::string out = args.Get("out", "");
    std::string units = args.Get("units", "");
    std::string widthText = args.Get("width", "1200");
    std::string pageText = args.Get("page", "0");
    std::vector<std::pair<std::string, std::string>> viewOptions;
    for (const char* name : kViewOptions) {
        std::string v = args.Get(name, "");
        if (!v.empty()) viewOptions.emplace_back(name, v);
    }
    // The difference needs a second file; "--compare" with an empty name is no file either.
    if (args.Has("difference")) {
        if (args.Get("compare", "").empty()) {
            std::fprintf(stderr, "%s: --difference needs a file to compare with (--compare OTHER)\n",
                         ctx.program.c_str());
            return Usage(ctx.program);
        }
        viewOptions.emplace_back("difference", "on");
    }
    if (args.Has("compare") && args.Get("compare", "").empty()) {
        std::fprintf(stderr, "%s: --compare needs a file name\n", ctx.program.c_str());
        return Usage(ctx.program);
    }
    char* end = nullptr;
    long width = std::strtol(widthText.c_str(), &end, 10);
    if (!args.Error().empty() || args.Positional().size() != 1 || out.empty() || !end || *end || width < 16 ||
        width > 16000 || (!units.empty() && !table::LevelUnitsFromName(units, nullptr)))
        return Usage(ctx.program);
    // --page N: printed page N (from 1) alone; 0 stands for the whole view.
    end = nullptr;
    long page = std::strtol(pageText.c_str(), &end, 10);
    if (!end || *end || pageText.empty() || page < 0 || page > 9999 || (args.Has("page") && page == 0))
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
    // No display is needed: the offscreen platform draws with the same fonts.
    const auto app = render::StartDrawing();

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

    // Printed pages carry the company's header as the viewer prints it, with the job details of
    // the file's sidecar.
    settings.ClearProblems();
    const shell::CompanyHeader company = shell::CompanyHeader::Load(settings);
    if (!settings.Problems().empty()) {
        for (const std::string& p : settings.Problems())
            std::fprintf(stderr, "%s: %s\n", ctx.program.c_str(), p.c_str());
        return cli::kRefused;
    }
    std::string error, warning;
    int pages = 0;
    int rc = gui::RenderFile(args.Positional()[0], out, static_cast<int>(width), unitCode, vctx, &error,
                             &pages, viewOptions, static_cast<int>(page), &company, &warning);
    if (!warning.empty()) std::fprintf(stderr, "%s: %s\n", ctx.program.c_str(), warning.c_str());
    if (rc == 64) {
        std::fprintf(stderr, "%s: %s\n", ctx.program.c_str(), error.c_str());
        return Usage(ctx.program);
    }
    if (rc != 0) {
        std::fprintf(stderr, "%s: %s\n", ctx.program.c_str(), error.c_str());
        // A file that is there but damaged, empty or of another kind is refused; only a missing
        // or unreadable one "cannot be opened".
        return rc == 1 && !Readable(args.Positional()[0]) ? cli::kCannotOpen : cli::kRefused;
    }
    std::printf("%s\t%d page(s)\n", out.c_str(), pages);
    return cli::kOk;
}

platform::CliVerb reg{"render", cli::kRenderUsage, cli::kRenderSummary, &Run};

}  // namespace
