#pragma once
// One background download of a web address into a file, on a worker thread of its own.
//
// The worker touches only its own copies of the address, the path and the policy. It reports
// progress by posting the progress message (the latest figures are read back with
// LastProgress(), so a slow dialog never makes the worker wait) and completion by posting the
// completion message. The destructor cancels a running transfer and waits for the worker to end.
//
// Rules every download follows (the policy names the host and the limits):
// - https with the server's certificate checked; plain http only for the policy's mirror host;
//   file addresses (a mirror folder) as they are.
// - Redirects are followed only to the same scheme, host and port, at most 10.
// - The whole file, with its redirects and its checksum list, arrives within the time limit
//   and is no larger than the size limit.
// - When the folder of the file offers a checksum list ("SHA256SUMS"), the file must match the
//   sum listed for it; a component file must be listed. A file that fails is never left in
//   the target path.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/event_loop.h"
#include "updater/app/update_source.h"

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

    // The rules of the next Start (the default: https only, the default limits); a running
    // download keeps its own.
    void SetPolicy(DownloadPolicy policy) { nextPolicy_ = std::move(policy); }

    // Checks the address and starts the worker; false (and Error() set) when nothing started.
    // The completion message names the kind of file: component files (kMsgComponentFetched)
    // must be named by the site's checksum list when it offers one.
    bool Start(platform::EventLoop& loop, platform::TargetId target, std::string address,
               std::string targetPath, unsigned completionMessage,
               unsigned progressMessage = kMsgDownloadProgress);

    // After the completion message: 0, or DownloadFailed (the target file is then removed).
    int Error() const { return error_.load(); }
    // The status text of the error code with the address, followed by Refusal() when set.
    std::string ErrorText() const;
    // Why the address was refused or the download stopped, in the user's words: a rule above
    // or a limit. Empty for an ordinary failure (no answer, a file the server does not have).
    std::string Refusal() const;
    DownloadProgress LastProgress();
    const std::string& Address() const { return address_; }

    // Web addresses the updater can take: http, https and file (for a local mirror).
    static bool IsValidUrl(const std::string& address);
    // Empty when the policy allows the address; otherwise why it is refused.
    static std::string AddressProblem(const std::string& address, const DownloadPolicy& policy);
    // The warning shown before plain http is used for the mirror host; empty for any other
    // address.
    static std::string PlainHttpWarning(const std::string& address, const DownloadPolicy& policy);

private:
    void Work();
    void SetRefusal(std::string text);
    void Report(int code, unsigned long done, unsigned long total);
    static int OnProgress(void* self, std::int64_t dltotal, std::int64_t dlnow, std::int64_t, std::int64_t);

    platform::EventLoop* loop_ = nullptr;
    platform::TargetId target_ = platform::kNoTarget;
    unsigned completionMessage_ = 0;
    unsigned progressMessage_ = 0;
    std::string address_;
    std::string path_;
    DownloadPolicy nextPolicy_;
    DownloadPolicy policy_;  // the worker's copy
    std::atomic<int> error_{0};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> progressPending_{false};
    mutable std::mutex progressMutex_;
    DownloadProgress progress_;
    std::string refusal_;  // guarded by progressMutex_
    bool begun_ = false;
    std::thread worker_;
};

}  // namespace updater
