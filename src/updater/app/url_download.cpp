#include "updater/app/url_download.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>

#include "platform/trace.h"
#include "updater/app/update_source.h"

namespace updater {

namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

void EnsureCurl() {
    // Initialised once, on first use, before any worker exists (curl_global_init is not
    // thread-safe on every build).
    static CurlGlobal global;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::size_t WriteToFile(char* data, std::size_t size, std::size_t n, void* file) {
    return std::fwrite(data, size, n, static_cast<std::FILE*>(file));
}

}  // namespace

int NormalizeProgressCode(int code) {
    return code <= 0 || code > 24 ? ProgressUnknown : code;
}

UrlDownload::~UrlDownload() {
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

bool UrlDownload::IsValidUrl(const std::string& address) {
    if (address.empty()) return false;
    EnsureCurl();
    std::unique_ptr<CURLU, CurlUrlDeleter> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
    const std::string s = scheme;
    curl_free(scheme);
    return s == "http" || s == "https" || s == "file";
}

bool UrlDownload::Start(platform::EventLoop& loop, platform::TargetId target, std::string address,
                        std::string targetPath, unsigned completionMessage, unsigned progressMessage) {
    if (worker_.joinable()) {
        cancel_ = true;
        worker_.join();
    }
    cancel_ = false;
    begun_ = false;
    loop_ = &loop;
    target_ = target;
    address_ = std::move(address);
    path_ = std::move(targetPath);
    completionMessage_ = completionMessage;
    progressMessage_ = progressMessage;
    error_ = NoDownloadError;
    if (!IsValidUrl(address_)) {
        error_ = InvalidUrl;
        return false;
    }
    try {
        worker_ = std::thread([this] { Work(); });
    } catch (...) {
        error_ = ThreadFailed;
        return false;
    }
    return true;
}

std::string UrlDownload::ErrorText() const {
    return DownloadStatusText(error_.load(), address_);
}

DownloadProgress UrlDownload::LastProgress() {
    std::lock_guard<std::mutex> lock(progressMutex_);
    progressPending_ = false;
    return progress_;
}

void UrlDownload::Report(int code, unsigned long done, unsigned long total) {
    code = NormalizeProgressCode(code);
    {
        std::lock_guard<std::mutex> lock(progressMutex_);
        progress_ = DownloadProgress{code, done, total};
    }
    // One message in flight is enough: the handler reads the latest figures.
    if (!progressPending_.exchange(true))
        loop_->Post(target_, progressMessage_, static_cast<std::uintptr_t>(code));
}

int UrlDownload::OnProgress(void* p, std::int64_t dltotal, std::int64_t dlnow, std::int64_t, std::int64_t) {
    auto* self = static_cast<UrlDownload*>(p);
    if (self->cancel_.load()) return 1;
    if (dlnow > 0) {
        self->Report(self->begun_ ? ProgressData : ProgressBegin, static_cast<unsigned long>(dlnow),
                     static_cast<unsigned long>(dltotal));
        self->begun_ = true;
    }
    return 0;
}

void UrlDownload::Work() {
    EnsureCurl();
    int result = DownloadFailed;
    {
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path_.c_str(), "wb"));
        std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
        std::unique_ptr<curl_slist, SlistDeleter> headers;
        if (file && curl) {
            curl_slist* h = curl_slist_append(nullptr, "Cache-Control: no-cache");
            if (h) h = curl_slist_append(h, "Pragma: no-cache");
            headers.reset(h);
            CURL* c = curl.get();
            curl_easy_setopt(c, CURLOPT_URL, address_.c_str());
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,file");
            curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
            curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
            curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
            // A stalled server is given up after a minute below 1 byte/s, so no download hangs.
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteToFile);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, file.get());
            curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &UrlDownload::OnProgress);
            curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
            Report(ProgressConnecting, 0, 0);
            const CURLcode rc = curl_easy_perform(c);
            const bool written = std::fflush(file.get()) == 0 && !std::ferror(file.get());
            if (rc == CURLE_OK && written) {
                curl_off_t size = 0;
                curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &size);
                Report(ProgressEnd, static_cast<unsigned long>(size), static_cast<unsigned long>(size));
                result = NoDownloadError;
            } else {
                platform::trace("Download %s: %s\n", address_.c_str(), curl_easy_strerror(rc));
                result = cancel_.load() ? Canceled : DownloadFailed;
            }
        }
    }
    if (result != NoDownloadError) std::remove(path_.c_str());
    error_ = result;
    loop_->Post(target_, completionMessage_);
}

}  // namespace updater
