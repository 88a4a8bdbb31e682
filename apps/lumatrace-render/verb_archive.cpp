// lumatrace-cli archive compare --format pdf, in the drawing program: the comparison drawn on the
// same canvas and written through the same PDF path as the viewer's printed views.
#include <QGuiApplication>
#include <QString>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/compare_view.h"
#include "archive/measurement_archive.h"
#include "archive_cli.h"
#include "cli_common.h"
#include "gui/render/page_header.h"
#include "gui/render/view_render.h"
#include "platform/profile.h"
#include "render_start.h"
#include "viewer/shell/report_header.h"

namespace {

int Run(const platform::CliContext& ctx) {
    // -o is first rewritten as --out, so both spellings reach args as one option.
    const std::vector<std::string> words = render::WithLongOut(ctx.words);
    platform::CliArgs args(words, {"help"});
    const std::vector<std::string>& pos = args.Positional();
    const std::string out = args.Get("out", "");
    const auto site = args.Get("site");
    std::int64_t ids[2] = {0, 0};
    // With --site, the only positional word is "compare"; otherwise it is "compare ID1 ID2", so
    // "compare 12 40" gives ids {12, 40}, and with a site they stay {0, 0}.
    bool idsOk = site ? pos.size() == 1 : pos.size() == 3;
    for (size_t i = 1; idsOk && !site && i < 3; ++i) {
        char* end = nullptr;
        ids[i - 1] = std::strtoll(pos[i].c_str(), &end, 10);
        // An ID must parse to its end and be above zero: "12x", "0" and "-3" all fail.
        idsOk = *end == '\0' && ids[i - 1] > 0;
    }
    // Any failure here prints the same usage line and returns kUsage; pdf is the only format this
    // verb accepts.
    if (!args.Error().empty() || pos.empty() || pos[0] != "compare" || args.Get("format", "") != "pdf" ||
        out.empty() || !idsOk) {
        std::fprintf(stderr,
                     "usage: %s archive [--archive FILE] compare (ID1 ID2 | --site S) --format pdf -o FILE\n",
                     ctx.program.c_str());
        return cli::kUsage;
    }
    archive::MeasurementArchive a;
    // An empty path means no archive location could be worked out, and the message names the
    // variables it needs.
    const std::string path = cli::ArchivePath(args);
    if (path.empty() || !a.Open(path)) {
        std::fprintf(stderr, "%s: cannot open the archive %s: %s\n", ctx.program.c_str(), path.c_str(),
                     path.empty() ? "neither XDG_DATA_HOME nor HOME is set" : a.Error().c_str());
        return cli::kCannotOpen;
    }
    archive::Comparison c;
    std::string error;
    // A comparison that cannot be loaded returns kRefused, which is kept apart from kCannotOpen
    // for the archive itself.
    if (!archive::LoadComparison(a, site, ids[0], ids[1], &c, &error)) {
        std::fprintf(stderr, "%s: %s\n", ctx.program.c_str(), error.c_str());
        return cli::kRefused;
    }
    // Qt starts only after the arguments and the archive have passed, and app stays alive until
    // Run returns, through all the drawing below.
    const auto app = render::StartDrawing();
    archive::CompareDocument doc(std::move(c));
    archive::CompareView view(doc);
    // The company's header of the settings file, as on every printed report; a comparison belongs
    // to no single file, so it has no job details.
    const platform::Profile settings(cli::ViewerFolders(ctx).settingsFile);
    const gui::PageHeader header(shell::CompanyHeader::Load(settings), {});
    // A logo problem is reported, but the PDF is still written.
    if (!header.LogoProblem().empty())
        std::fprintf(stderr, "%s: %s\n", ctx.program.c_str(), header.LogoProblem().c_str());
    int pages = 0;
    if (!gui::ExportViewPdf(view, QString::fromStdString(out), &error, &pages, 0, &header)) {
        std::fprintf(stderr, "%s: %s\n", ctx.program.c_str(), error.c_str());
        return cli::kCannotOpen;
    }
    // A tab separates the file from the page count, so a script can split the two.
    std::printf("%s\t%d page(s)\n", out.c_str(), pages);
    return cli::kOk;
}

platform::CliVerb reg{"archive", "archive [--archive FILE] compare (ID1 ID2 | --site S) --format pdf -o FILE",
                      "Write the comparison of two archived measurements as a PDF.", &Run};

}  // namespace
