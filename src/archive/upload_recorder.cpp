#include "archive/upload_recorder.h"

namespace archive {

AddResult UploadRecorder::Record(const std::string& file, const MeterIdentity& meter) {
    AddResult r;
    r.path = file;
    if (path_.empty()) {
        r.message = "no archive: neither XDG_DATA_HOME nor HOME is set";
        return r;
    }
    // Tried again at the next file after a failure: the archive may have been busy or its disk full.
    if (!opened_ && !(opened_ = archive_.Open(path_))) {
        r.message = "cannot open the archive " + path_ + ": " + archive_.Error();
        return r;
    }
    AddOptions options;
    options.identity = meter;
    options.upload = true;
    return archive_.Add(file, options);
}

}  // namespace archive
