#pragma once
// Which archive a verb uses: --archive FILE, else the default in the user's data folder.
#include <string>

#include "archive/measurement_archive.h"
#include "platform/cli.h"

namespace cli {

inline std::string ArchivePath(const platform::CliArgs& args) {
    return args.Get("archive", archive::DefaultArchivePath());
}

}  // namespace cli
