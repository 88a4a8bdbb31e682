#pragma once
// One background download of a web address into a file, on a worker thread of its own.
//
// The worker touches only its own copies of the address and the path. It reports progress by
// posting the progress message (the latest figures are read back with LastProgress(), so a slow
// dialog never makes the worker wait) and completion by posting the completion message. The
// destructor cancels a running transfer and waits for the worker to end.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/event_loop.h"

namespace updater {

// Message numbers of the download worker's reports.
constexpr unsigned kMsgDescriptionFetched = 0x46A;
constexpr unsigned kMsgDownloadProgress = 0x46B;
constexpr unsigned kMsgComponentFetched = 0x46C;
constexpr unsigned kMsgMessageFetched = 0x46E;
constexpr unsigned kMsgPictureFetched = 0x46F;

enum DownloadError {
    NoDownloadError = 0,
    InvalidUrl = 26,
    ThreadFailed = 27,
    DownloadFailed = 28,
    Canceled = 29
};

// Progress codes as the status texts number them.
enum DownloadProgressCode {
    ProgressConnecting = 2,
    ProgressRedirecting = 3,
    ProgressBegin = 4,
    ProgressData = 5,
    ProgressEnd = 6,
    ProgressUnknown = 25,
};

struct DownloadProgress {
    int code = 0;
    unsigned long done = 0;
    unsigned long total = 0;
};

// Progress codes outside 1..24 are reported as 25 ("???").
int NormalizeProgressCode(int code);

class UrlDownload {
public:
    UrlDownload() = default;
    ~UrlDownload();
    UrlDownload(const UrlDownload&) = delete;
    UrlDownload& operator=(const UrlDownload&) = delete;

    // Checks the address and starts the worker; false (and Error() set) when nothing started.
    bool Start(platform::EventLoop& loop, platform::TargetId target, std::string address,
               std::string targetPath, unsigned completionMessage,
               unsigned progressMessage = kMsgDownloadProgress);

    // After the completion message: 0, or DownloadFailed (the target file is then removed).
    int Error() const { return error_.load(); }
    // The status text of the error code with the address.
    std::string ErrorText() const;
    DownloadProgress LastProgress();
    const std::string& Address() const { return address_; }

    // Web addresses the updater accepts: http, https and file (for a local mirror).
    static bool IsValidUrl(const std::string& address);

private:
    void Work();
    void Report(int code, unsigned long done, unsigned long total);
    static int OnProgress(void* self, std::int64_t dltotal, std::int64_t dlnow, std::int64_t, std::int64_t);

    platform::EventLoop* loop_ = nullptr;
    platform::TargetId target_ = platform::kNoTarget;
    unsigned completionMessage_ = 0;
    unsigned progressMessage_ = 0;
    std::string address_;
    std::string path_;
    std::atomic<int> error_{0};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> progressPending_{false};
    std::mutex progressMutex_;
    DownloadProgress progress_;
    bool begun_ = false;
    std::thread worker_;
};

}  // namespace updater
