#pragma once
// "export --format csv": any document the viewer shows, written as CSV.
#include "platform/cli.h"

namespace cli {

// Runs the CSV form of the export verb on parsed arguments; returns the verb's exit code.
int ExportCsv(const platform::CliContext& ctx, const platform::CliArgs& args);

}  // namespace cli
