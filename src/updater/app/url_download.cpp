#include "updater/app/url_download.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>

#include "platform/shared_library.h"
#include "platform/trace.h"
#include "updater/app/update_source.h"

namespace updater {

namespace {

// libcurl is loaded when the first address check or download needs it, not when the program
// starts: it brings some thirty libraries (TLS, Kerberos, LDAP, ...), and most runs of the
// command line (image, header, module) never go to the network. Loaded once, never unloaded.
struct CurlApi {
    CURLcode (*global_init)(long) = nullptr;
    void (*global_cleanup)() = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;
    CURLU* (*url)() = nullptr;
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int) = nullptr;
    CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int) = nullptr;
    void (*url_cleanup)(CURLU*) = nullptr;
    void (*free)(void*) = nullptr;
    bool ok = false;

    CurlApi() {
        void* lib = platform::OpenLibrary("libcurl.so.4");
        using platform::LoadFunction;
        ok = lib && LoadFunction(lib, global_init, "curl_global_init") &&
             LoadFunction(lib, global_cleanup, "curl_global_cleanup") &&
             LoadFunction(lib, easy_init, "curl_easy_init") &&
             LoadFunction(lib, easy_setopt, "curl_easy_setopt") &&
             LoadFunction(lib, easy_perform, "curl_easy_perform") &&
             LoadFunction(lib, easy_getinfo, "curl_easy_getinfo") &&
             LoadFunction(lib, easy_strerror, "curl_easy_strerror") &&
             LoadFunction(lib, easy_cleanup, "curl_easy_cleanup") &&
             LoadFunction(lib, slist_append, "curl_slist_append") &&
             LoadFunction(lib, slist_free_all, "curl_slist_free_all") && LoadFunction(lib, url, "curl_url") &&
             LoadFunction(lib, url_set, "curl_url_set") && LoadFunction(lib, url_get, "curl_url_get") &&
             LoadFunction(lib, url_cleanup, "curl_url_cleanup") && LoadFunction(lib, free, "curl_free");
        // Initialised once, on first use, before any worker exists (curl_global_init is not
        // thread-safe on every build).
        if (ok && global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            platform::trace("libcurl cannot be initialised\n");
            ok = false;
        }
    }
    ~CurlApi() {
        if (ok) global_cleanup();
    }
    CurlApi(const CurlApi&) = delete;
    CurlApi& operator=(const CurlApi&) = delete;
};

// Null when libcurl cannot be loaded: address checks then fail and downloads report failure.
const CurlApi* Curl() {
    static const CurlApi api;
    return api.ok ? &api : nullptr;
}

struct CurlDeleter {
    void operator()(CURL* c) const { Curl()->easy_cleanup(c); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* u) const { Curl()->url_cleanup(u); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { Curl()->slist_free_all(l); }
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
    const CurlApi* curl = Curl();
    if (!curl) return false;
    std::unique_ptr<CURLU, CurlUrlDeleter> u(curl->url());
    if (!u || curl->url_set(u.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    if (curl->url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
    const std::string s = scheme;
    curl->free(scheme);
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
    int result = DownloadFailed;
    const CurlApi* api = Curl();
    if (api) {
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path_.c_str(), "wb"));
        std::unique_ptr<CURL, CurlDeleter> curl(api->easy_init());
        std::unique_ptr<curl_slist, SlistDeleter> headers;
        if (file && curl) {
            curl_slist* h = api->slist_append(nullptr, "Cache-Control: no-cache");
            if (h) h = api->slist_append(h, "Pragma: no-cache");
            headers.reset(h);
            CURL* c = curl.get();
            api->easy_setopt(c, CURLOPT_URL, address_.c_str());
            api->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,file");
            api->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            api->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
            api->easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
            api->easy_setopt(c, CURLOPT_FAILONERROR, 1L);
            api->easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
            api->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
            api->easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
            // A stalled server is given up after a minute below 1 byte/s, so no download hangs.
            api->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
            api->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
            api->easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteToFile);
            api->easy_setopt(c, CURLOPT_WRITEDATA, file.get());
            api->easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
            api->easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &UrlDownload::OnProgress);
            api->easy_setopt(c, CURLOPT_XFERINFODATA, this);
            Report(ProgressConnecting, 0, 0);
            const CURLcode rc = api->easy_perform(c);
            const bool written = std::fflush(file.get()) == 0 && !std::ferror(file.get());
            if (rc == CURLE_OK && written) {
                curl_off_t size = 0;
                api->easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &size);
                Report(ProgressEnd, static_cast<unsigned long>(size), static_cast<unsigned long>(size));
                result = NoDownloadError;
            } else {
                platform::trace("Download %s: %s\n", address_.c_str(), api->easy_strerror(rc));
                result = cancel_.load() ? Canceled : DownloadFailed;
            }
        }
    }
    if (result != NoDownloadError) std::remove(path_.c_str());
    error_ = result;
    loop_->Post(target_, completionMessage_);
}

}  // namespace updater
