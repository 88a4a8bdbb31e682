#pragma once
// Records the files of an upload in the archive as they land. The archive is opened at the first
// file, so a transfer that saves nothing never creates one; a file the archive cannot take is
// reported and the upload goes on: the file itself is saved either way.
#include <string>

#include "archive/measurement_archive.h"

namespace archive {

class UploadRecorder {
public:
    explicit UploadRecorder(std::string archivePath, MeasurementArchive::Clock clock = nullptr)
        : path_(std::move(archivePath)), archive_(std::move(clock)) {}

    // Added, Known, Refused (a file the archive does not take) or Failed (message says why).
    AddResult Record(const std::string& file, const MeterIdentity& meter);
    const std::string& ArchivePath() const { return path_; }

private:
    std::string path_;
    MeasurementArchive archive_;
    bool opened_ = false;
};

}  // namespace archive
