#pragma once
// The meter's older record streams (satellite measurements, limit scans, logs and the ".SPC"
// fall-back of typed tables) turned into the upload's document, one record at a time.
#include <cstdint>
#include <span>
#include <string>

#include "viewer/satellite/upload_sink.h"

namespace satellite {

// What one file's record stream carries from record to record; a new file starts from a fresh one.
struct RecordStream {
    // Given by the caller: the listed time of the file (the header record has no time of day)
    // and the model's data-file word.
    std::string timeText;
    std::string modelWord;

    double orbit = 0;  // orbit position of the last transponder, named by a satellite record
    int satelliteCount = 0;
    std::string pendingPair;
    bool limitFlag = false;  // a level limit was given: the file is a limit scan
    bool passFlag = true;    // every transponder's grade passed
};

// Adds what one record says to `sink`. Bytes beyond the record's end read as 0.
void ConvertRecord(std::span<const std::uint8_t> record, RecordStream& stream, UploadSink& sink);

}  // namespace satellite
