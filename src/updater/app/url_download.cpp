/*
 * Downloads one address to a file on a worker thread, using libcurl loaded on first use. Work
 * first fetches the checksum list from the file's folder. It then fetches the file itself,
 * compares its SHA-256 with the list when there is one, and posts the completion message to the
 * event loop. Fetcher follows redirects one hop at a time and only within the first address's
 * scheme, host and port. Progress is sent as coalesced messages whose figures are read with
 * LastProgress. Start joins any earlier worker before it sets up the members the new worker reads,
 * and the destructor cancels and joins.
 */
#include "updater/app/url_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/shared_library.h"
#include "platform/trace.h"
#include "updater/app/checksums.h"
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
    // True only when every symbol was found and curl_global_init succeeded; Curl() hands out the
    // object only then.
    bool ok = false;

    CurlApi() {
        void* lib = platform::OpenLibrary("libcurl.so.4");
        using platform::LoadFunction;
        // The && chain stops at the first symbol that is missing, leaving ok false.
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
    // Global cleanup runs only when global init succeeded.
    ~CurlApi() {
        if (ok) global_cleanup();
    }
    CurlApi(const CurlApi&) = delete;
    CurlApi& operator=(const CurlApi&) = delete;
};

// Null when libcurl cannot be loaded: address checks then fail and downloads report failure.
const CurlApi* Curl() {
    // A function-local static, so it is built once, on the first call, and C++ makes that first
    // construction thread-safe.
    static const CurlApi api;
    return api.ok ? &api : nullptr;
}

// These deleters are only given handles made through a loaded api, so Curl() is non-null when they
// run.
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

using Clock = std::chrono::steady_clock;

// The loop below makes at most 11 requests: the first one plus up to 10 redirects.
constexpr int kMaxRedirects = 10;
// The checksum list is a short text whatever the limit for the files.
constexpr long long kListSizeLimit = 1LL << 20;

struct Origin {
    std::string scheme, host, port;
    bool ok = false;
};

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Brackets are dropped and case is lowered, so "[::1]" and "::1" compare equal whichever form the
// settings or libcurl use.
std::string Unbracketed(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return Lower(host);
}

// Scheme, host and port (the scheme's default when the address names none).
Origin OriginOf(const std::string& address) {
    Origin o;
    const CurlApi* curl = Curl();
    if (!curl || address.empty()) return o;
    std::unique_ptr<CURLU, CurlUrlDeleter> u(curl->url());
    if (!u || curl->url_set(u.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return o;
    auto part = [&](CURLUPart what, unsigned flags, std::string* out) {
        char* text = nullptr;
        if (curl->url_get(u.get(), what, &text, flags) != CURLUE_OK) return false;
        *out = text ? text : "";
        curl->free(text);
        return true;
    };
    if (!part(CURLUPART_SCHEME, 0, &o.scheme)) return o;
    o.scheme = Lower(o.scheme);
    // A file address has no host or port, so those stay empty and only the scheme is compared.
    if (o.scheme == "file") {
        o.ok = true;
        return o;
    }
    if (!part(CURLUPART_HOST, 0, &o.host) || !part(CURLUPART_PORT, CURLU_DEFAULT_PORT, &o.port)) return o;
    o.host = Unbracketed(o.host);
    o.ok = true;
    return o;
}

// The file name an address ends in, its escapes decoded, for messages and the checksum list.
std::string FileNameOf(const std::string& address) {
    // Query and fragment are cut off first. When there is no "/", npos + 1 wraps to 0 and the
    // whole path is taken.
    std::string path = address.substr(0, address.find_first_of("?#"));
    const std::string last = path.substr(path.find_last_of('/') + 1);
    std::string out;
    for (std::size_t i = 0; i < last.size(); ++i) {
        // Only a "%" followed by two hex digits is decoded, so "a%20b.bin" gives "a b.bin". A
        // broken escape such as "%G1" is copied as it stands.
        if (last[i] == '%' && i + 2 < last.size() && std::isxdigit(static_cast<unsigned char>(last[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(last[i + 2]))) {
            out += static_cast<char>(std::stoi(last.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += last[i];
        }
    }
    return out;
}

// The checksum list in the folder of an address.
std::string ListAddressOf(const std::string& address) {
    const std::string path = address.substr(0, address.find_first_of("?#"));
    return path.substr(0, path.find_last_of('/') + 1) + kChecksumListName;
}

std::string Kib(long long bytes) {
    // Rounds up: 1025 bytes shows as 2 KiB and 0 bytes as 0 KiB.
    return std::to_string((bytes + 1023) / 1024) + " KiB";
}

// Where a fetch writes: started afresh for each answer (a redirect's body is thrown away).
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool Restart() = 0;
    virtual bool Write(const char* data, std::size_t n) = 0;
};

class FileSink : public Sink {
public:
    explicit FileSink(std::string path) : path_(std::move(path)) {}
    // Truncates the file and resets the digest for each hop, so only the final answer's bytes are
    // kept and hashed.
    bool Restart() override {
        file_.reset(std::fopen(path_.c_str(), "wb"));
        sum_.Reset();
        return file_ != nullptr;
    }
    bool Write(const char* data, std::size_t n) override {
        sum_.Add(data, n);
        return std::fwrite(data, 1, n, file_.get()) == n;
    }
    bool Close() {
        // The flush and error check catch write errors that buffering delayed. Close is false when
        // the file was never opened.
        const bool ok = file_ && std::fflush(file_.get()) == 0 && !std::ferror(file_.get());
        file_.reset();
        return ok;
    }
    std::string Sum() { return sum_.HexDigest(); }

private:
    std::string path_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    Sha256 sum_;
};

// The whole body is held in memory; Fetcher bounds it with kListSizeLimit.
class TextSink : public Sink {
public:
    bool Restart() override {
        text.clear();
        return true;
    }
    bool Write(const char* data, std::size_t n) override {
        text.append(data, n);
        return true;
    }
    std::string text;
};

struct FetchResult {
    // When neither refusal nor detail is set, the fetch was cancelled or no handle could be made.
    bool ok = false;
    bool missing = false;  // the server has no such file (404, 410, a missing local file)
    std::string refusal;   // a rule or a limit stopped it
    std::string detail;    // libcurl's words for an ordinary failure, for the trace
};

// One address to a sink with the rules of the policy, its redirects followed by hand so that
// each target is checked before it is asked.
class Fetcher {
public:
    // The policy and the cancel flag are held by reference and must outlive the fetcher.
    Fetcher(const CurlApi& api, const DownloadPolicy& policy, Clock::time_point deadline,
            const std::atomic<bool>& cancel)
        : api_(api), policy_(policy), deadline_(deadline), cancel_(cancel) {}

    using Progress = int (*)(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    FetchResult Fetch(const std::string& address, Sink& sink, long long sizeLimit, Progress progress,
                      void* progressData) {
        FetchResult r;
        std::unique_ptr<CURL, CurlDeleter> curl(api_.easy_init());
        if (!curl) return r;
        std::unique_ptr<curl_slist, SlistDeleter> headers;
        curl_slist* h = api_.slist_append(nullptr, "Cache-Control: no-cache");
        if (h) h = api_.slist_append(h, "Pragma: no-cache");
        headers.reset(h);
        sink_ = &sink;
        limit_ = sizeLimit;
        // The first address fixes the one scheme libcurl may use on every hop and the origin every
        // redirect must match.
        const Origin first = OriginOf(address);
        std::string url = address;
        for (int hop = 0; hop <= kMaxRedirects; ++hop) {
            CURL* c = curl.get();
            // The time left is recomputed on each hop, so redirects share one deadline with each
            // other and with every other fetch made by this Fetcher.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0) {
                r.refusal = TimeText(address);
                return r;
            }
            if (!sink.Restart()) {
                r.detail = "the file cannot be written";
                return r;
            }
            // The counters are reset for each hop along with the sink.
            received_ = 0;
            tooLarge_ = false;
            writeFailed_ = false;
            api_.easy_setopt(c, CURLOPT_URL, url.c_str());
            api_.easy_setopt(c, CURLOPT_PROTOCOLS_STR, first.scheme.c_str());
            // Automatic redirects are off so that each target can be checked below before it is
            // requested.
            api_.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
            // Any HTTP status from 400 up fails as CURLE_HTTP_RETURNED_ERROR, and the status is
            // still read for the 404 and 410 check.
            api_.easy_setopt(c, CURLOPT_FAILONERROR, 1L);
            api_.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
            // Keeps libcurl from using signals for timeouts, which would be unsafe on a worker
            // thread.
            api_.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
            api_.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
            api_.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
            if (!policy_.caFile.empty()) {
                api_.easy_setopt(c, CURLOPT_CAINFO, policy_.caFile.c_str());
                // Clearing CAPATH makes the named file the only set of trusted authorities.
                api_.easy_setopt(c, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
            }
            api_.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
            // Connecting may take at most 30 s, or less when less time is left.
            api_.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(std::min<long long>(left, 30000)));
            // A server that stops sending is given up after a minute, before the time limit.
            api_.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
            api_.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
            // A size the server declares above the limit fails early as CURLE_FILESIZE_EXCEEDED.
            // OnWrite counts the bytes actually received for servers that declare none.
            api_.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sizeLimit));
            api_.easy_setopt(c, CURLOPT_WRITEFUNCTION, &Fetcher::OnWrite);
            api_.easy_setopt(c, CURLOPT_WRITEDATA, this);
            api_.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
            api_.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
            api_.easy_setopt(c, CURLOPT_XFERINFODATA, progressData);
            const CURLcode rc = api_.easy_perform(c);
            long status = 0;
            api_.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
            if (rc != CURLE_OK) {
                // A cancelled fetch returns with nothing set, so the caller reports it as
                // cancelled rather than as a failure.
                if (cancel_.load()) return r;
                if (tooLarge_ || rc == CURLE_FILESIZE_EXCEEDED) {
                    r.refusal = FileNameOf(address) + " is larger than the limit of " + Kib(sizeLimit) +
                                " (\"Updates\"/\"DownloadSizeLimit\"): the download was stopped.";
                } else if (rc == CURLE_OPERATION_TIMEDOUT &&
                           Clock::now() + std::chrono::milliseconds(50) >= deadline_) {
                    r.refusal = TimeText(address);
                } else if (rc == CURLE_PEER_FAILED_VERIFICATION) {
                    r.refusal = "The certificate of " + OriginOf(url).host +
                                " could not be verified: nothing was downloaded from it.";
                } else if (rc == CURLE_SSL_CACERT_BADFILE) {
                    r.refusal = "The certificate file " + policy_.caFile +
                                " (\"Updates\"/\"CAFile\") cannot be read: nothing was downloaded.";
                } else {
                    // Only these cases mark the file as absent, which lets a missing checksum list
                    // be skipped rather than stop the download.
                    r.missing = (rc == CURLE_HTTP_RETURNED_ERROR && (status == 404 || status == 410)) ||
                                rc == CURLE_FILE_COULDNT_READ_FILE || rc == CURLE_REMOTE_FILE_NOT_FOUND;
                    r.detail = api_.easy_strerror(rc);
                    if (status != 0) r.detail += " (" + std::to_string(status) + ")";
                }
                return r;
            }
            char* next = nullptr;
            if (status >= 300 && status < 400 &&
                api_.easy_getinfo(c, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next) {
                const std::string target = next;
                const Origin o = OriginOf(target);
                // The target is compared with the first address, not the previous hop, so a chain
                // of redirects cannot drift to another site.
                if (!o.ok || o.scheme != first.scheme || o.host != first.host || o.port != first.port) {
                    r.refusal =
                        "The update site sent " + FileNameOf(address) + " to another site (" + target +
                        "): only redirects within the same site (scheme, host and port) are followed.";
                    return r;
                }
                url = target;
                continue;
            }
            // A 3xx answer with no target, such as 304, is a failure.
            if (status >= 300 && status < 400) {
                r.detail = "redirect without a target (" + std::to_string(status) + ")";
                return r;
            }
            // Any other answer that libcurl completed without error, including the status 0 of a
            // local file, is success.
            r.ok = true;
            return r;
        }
        r.refusal = "The update site redirected " + FileNameOf(address) + " more than " +
                    std::to_string(kMaxRedirects) + " times: the download was stopped.";
        return r;
    }

private:
    std::string TimeText(const std::string& address) const {
        return FileNameOf(address) + " did not arrive within the limit of " +
               std::to_string(policy_.timeLimitSeconds) +
               " s (\"Updates\"/\"DownloadTimeLimit\"): the download was stopped.";
    }

    // Returning 0 instead of the byte count makes libcurl abort the transfer. For example, with a
    // limit of 1000 and two chunks of 600, the second brings the total to 1200 and stops it; the
    // first 600 bytes stay in the sink.
    static std::size_t OnWrite(char* data, std::size_t size, std::size_t n, void* p) {
        auto* self = static_cast<Fetcher*>(p);
        const std::size_t bytes = size * n;
        if (self->cancel_.load()) return 0;
        self->received_ += static_cast<long long>(bytes);
        if (self->received_ > self->limit_) {
            self->tooLarge_ = true;
            return 0;
        }
        if (!self->sink_->Write(data, bytes)) {
            self->writeFailed_ = true;
            return 0;
        }
        return bytes;
    }

    const CurlApi& api_;
    const DownloadPolicy& policy_;
    Clock::time_point deadline_;
    const std::atomic<bool>& cancel_;
    Sink* sink_ = nullptr;
    long long limit_ = 0;
    long long received_ = 0;
    bool tooLarge_ = false;
    bool writeFailed_ = false;
};

// Progress callback for the checksum list: it reports nothing and aborts only on cancel.
int Quiet(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(p)->load() ? 1 : 0;
}

}  // namespace

int NormalizeProgressCode(int code) {
    // Codes 1..24 pass unchanged; 0, negatives and anything above 24 become ProgressUnknown.
    return code <= 0 || code > 24 ? ProgressUnknown : code;
}

UrlDownload::~UrlDownload() {
    // The callbacks watch cancel_ and return nonzero, so a running transfer aborts and the join
    // does not wait for the full time limit.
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
    // Only these three schemes are accepted; for others, such as ftp, IsValidUrl returns false.
    return s == "http" || s == "https" || s == "file";
}

std::string UrlDownload::AddressProblem(const std::string& address, const DownloadPolicy& policy) {
    const Origin o = OriginOf(address);
    // An empty result means allowed. Non-http schemes and unparseable addresses pass here and are
    // left to IsValidUrl.
    if (!o.ok || o.scheme != "http") return std::string();
    if (!policy.httpHost.empty() && o.host == Unbracketed(policy.httpHost)) return std::string();
    return "Updates are fetched over https only: " + address +
           " is refused. A local mirror that offers plain http is allowed by naming its host in "
           "\"Updates\"/\"HttpMirrorHost\".";
}

std::string UrlDownload::PlainHttpWarning(const std::string& address, const DownloadPolicy& policy) {
    const Origin o = OriginOf(address);
    // Non-empty only for a plain http address that the mirror setting allows.
    if (!o.ok || o.scheme != "http" || AddressProblem(address, policy) != "") return std::string();
    return "Updates are fetched from " + o.host +
           " over plain http (\"Updates\"/\"HttpMirrorHost\"): the files are not protected on the way.";
}

bool UrlDownload::Start(platform::EventLoop& loop, platform::TargetId target, std::string address,
                        std::string targetPath, unsigned completionMessage, unsigned progressMessage) {
    // The earlier worker is stopped and joined before any member it reads is rewritten, so at most
    // one Work runs.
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
    // The policy is copied when the download starts, so later changes to nextPolicy_ reach only
    // the next Start.
    policy_ = nextPolicy_;
    error_ = NoDownloadError;
    SetRefusal(std::string());
    // A false return sets error_ synchronously, and no completion message is posted. After a true
    // return, Work always posts one.
    if (!IsValidUrl(address_)) {
        error_ = InvalidUrl;
        return false;
    }
    if (std::string problem = AddressProblem(address_, policy_); !problem.empty()) {
        SetRefusal(std::move(problem));
        error_ = InvalidUrl;
        return false;
    }
    try {
        // Thread creation can throw std::system_error, which is reported as ThreadFailed.
        worker_ = std::thread([this] { Work(); });
    } catch (...) {
        error_ = ThreadFailed;
        return false;
    }
    return true;
}

void UrlDownload::SetRefusal(std::string text) {
    // The worker writes the refusal while the UI thread reads it, so both sides take the mutex.
    std::lock_guard<std::mutex> lock(progressMutex_);
    refusal_ = std::move(text);
}

std::string UrlDownload::Refusal() const {
    std::lock_guard<std::mutex> lock(progressMutex_);
    return refusal_;
}

std::string UrlDownload::ErrorText() const {
    // error_ selects the status text, and any refusal is appended after it.
    const std::string text = DownloadStatusText(error_.load(), address_);
    const std::string why = Refusal();
    return why.empty() ? text : text + " " + why;
}

DownloadProgress UrlDownload::LastProgress() {
    std::lock_guard<std::mutex> lock(progressMutex_);
    // Clearing the flag lets the next Report post a new message.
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
    // Returning nonzero aborts the transfer in libcurl.
    if (self->cancel_.load()) return 1;
    if (dlnow > 0) {
        // The first report with data is ProgressBegin and later ones are ProgressData. begun_ is
        // reset only by Start, so redirect hops do not repeat Begin.
        self->Report(self->begun_ ? ProgressData : ProgressBegin, static_cast<unsigned long>(dlnow),
                     static_cast<unsigned long>(dltotal));
        self->begun_ = true;
    }
    return 0;
}

void UrlDownload::Work() {
    int result = DownloadFailed;
    std::string refusal;
    const CurlApi* api = Curl();
    if (api) {
        // One deadline covers the checksum list and the file together.
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(policy_.timeLimitSeconds);
        Fetcher fetcher(*api, policy_, deadline, cancel_);
        const std::string name = FileNameOf(address_);
        Report(ProgressConnecting, 0, 0);

        // The site's checksum list, when it offers one; a page served in its place (a site that
        // answers every missing address with its start page) counts as none.
        bool listed = false;
        ChecksumList list;
        TextSink listText;
        // Quiet keeps the list's bytes out of the file's progress. The const_cast only fits the
        // flag to the void* parameter, and Quiet only loads it.
        const FetchResult lr = fetcher.Fetch(ListAddressOf(address_), listText, kListSizeLimit, &Quiet,
                                             const_cast<std::atomic<bool>*>(&cancel_));
        const std::size_t firstChar = listText.text.find_first_not_of(" \t\r\n");
        // A body whose first non-blank character is "<" is taken as a served page and treated like
        // a missing list.
        const bool page = firstChar != std::string::npos && listText.text[firstChar] == '<';
        if (lr.ok && !page) {
            if (list.Parse(listText.text)) {
                listed = true;
            } else {
                refusal = list.Problem() + " Nothing is downloaded from this folder until it is mended.";
            }
        } else if (!lr.ok && !lr.missing) {
            if (!lr.refusal.empty()) {
                refusal = lr.refusal;
            } else {
                platform::trace("Download %s: %s\n", ListAddressOf(address_).c_str(), lr.detail.c_str());
            }
        }
        // The list fetch failed for an ordinary reason or was cancelled, so the file is not
        // fetched without a check.
        if (!lr.ok && !lr.missing && lr.refusal.empty()) {
            // The list could not be asked for: the file is not fetched unchecked.
            result = cancel_.load() ? Canceled : DownloadFailed;
        } else if (refusal.empty()) {
            FileSink file(path_);
            const FetchResult r =
                fetcher.Fetch(address_, file, policy_.sizeLimitBytes, &UrlDownload::OnProgress, this);
            // The file is closed before anything is checked, so buffered bytes are on disk before
            // the size is read.
            const bool written = file.Close();
            if (r.ok && written) {
                const std::string sum = file.Sum();
                const std::string want = listed ? list.SumOf(name) : std::string();
                // With a list present, an unlisted file is refused only for component fetches.
                // Other downloads, and any download with no list, are accepted without a sum.
                if (listed && want.empty() && completionMessage_ == kMsgComponentFetched) {
                    refusal = name + " is not listed in the update site's " + kChecksumListName +
                              ": the file is refused.";
                } else if (!want.empty() && want != sum) {
                    refusal = name + " does not match its SHA-256 sum in the update site's " +
                              kChecksumListName + ": the file is refused.";
                    platform::trace("%s: listed %s, received %s\n", name.c_str(), want.c_str(), sum.c_str());
                } else {
                    std::error_code ec;
                    const auto size = std::filesystem::file_size(path_, ec);
                    Report(ProgressEnd, static_cast<unsigned long>(size), static_cast<unsigned long>(size));
                    result = NoDownloadError;
                }
            } else {
                refusal = r.refusal;
                if (!r.detail.empty())
                    platform::trace("Download %s: %s\n", address_.c_str(), r.detail.c_str());
                // Any failure other than cancel keeps DownloadFailed.
                if (cancel_.load()) result = Canceled;
            }
        }
    }
    // A partial, refused or failed file is deleted, so the target path holds only a file that
    // passed.
    if (result != NoDownloadError) std::remove(path_.c_str());
    // The refusal and error are stored before the post, so the handler sees them through
    // ErrorText.
    SetRefusal(refusal);
    error_ = result;
    loop_->Post(target_, completionMessage_);
}

}  // namespace updater
