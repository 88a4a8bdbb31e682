/*
 * Reads the updater's settings from the profile's "Updates" section, builds remote addresses from
 * a source's base address, and checks, stages and promotes component files. It also formats the
 * download status texts. ReadUpdaterSettings and WebSiteSetup read the same URL, BETA and Source
 * keys with the same fallbacks, and the dialog writes them back on Save. ClearStagingFolder
 * empties the staging folder that a web run fills, and PromoteStagedFiles moves its files over the
 * program folder's copies.
 */
#include "updater/app/update_source.h"

#include <cstdio>
#include <filesystem>

#include "platform/app_folders.h"
#include "platform/profile.h"

namespace updater {

namespace {

// The beta site lives below the web site unless the settings name it.
constexpr const char* kBetaFolder = "KTV/";

}  // namespace

UpdaterSettings ReadUpdaterSettings(const platform::Profile& p) {
    UpdaterSettings s;
    s.url = p.GetString("Updates", "URL", kDefaultSiteUrl);
    // The beta default is derived from the web address just read, so a configured URL also moves
    // the default beta site below it.
    s.beta = p.GetString("Updates", "BETA", s.url + kBetaFolder);
    // Out of range is refused and kept in p.Problems(): a wait of 2^64 ms is no setting.
    constexpr int kAny = 2147483647;
    // Source accepts any int here and is then clamped by hand: any value outside 0..2, such as 5
    // or -1, becomes 1 (the web site).
    s.source = p.GetIntInRange("Updates", "Source", 1, -kAny - 1, kAny);
    if (s.source > 2 || s.source < 0) s.source = 1;
    s.msg = p.GetIntInRange("Updates", "Msg", 0, 0, 999);
    s.bootOverride = p.GetIntInRange("Updates", "BootOverride", 0, -kAny - 1, kAny);
    s.debug = p.GetIntInRange("Updates", "Debug", 0, -kAny - 1, kAny);
    s.portCloseTime = p.GetIntInRange("Updates", "PortCloseTime", 6000, 0, 120000);
    s.connectRetryTime = p.GetIntInRange("Updates", "ConnectRetryTime", 2000, 10, 120000);
    s.programUrl = p.GetString("Updates", "ProgramUrl", kDefaultProgramUrl);
    s.download.httpHost = p.GetString("Updates", "HttpMirrorHost", "");
    s.download.caFile = p.GetString("Updates", "CAFile", "");
    s.restartWaitMs = p.GetIntInRange("Updates", "RestartWaitTime", kDefaultRestartWaitMs, 0, 120000);
    s.download.timeLimitSeconds =
        p.GetIntInRange("Updates", "DownloadTimeLimit", kDefaultTimeLimitSeconds, 1, kMaxTimeLimitSeconds);
    // The KiB value is widened to long long before the multiply: the largest allowed value,
    // 4194304 KiB, gives 4294967296 bytes, which does not fit in an int.
    s.download.sizeLimitBytes =
        static_cast<long long>(
            p.GetIntInRange("Updates", "DownloadSizeLimit", kDefaultSizeLimitKiB, 1, kMaxSizeLimitKiB)) *
        1024;
    return s;
}

std::string SourceBase(const UpdaterSettings& s) {
    // Local disk and any other value give the empty base.
    if (s.source == WebSite) return s.url;
    if (s.source == BetaSite) return s.beta;
    return std::string();
}

// Each byte outside the unreserved set becomes "%" and two upper-case hex digits, high nibble
// first. For example, "a b#" gives "a%20b%23". Bytes above 127 are encoded one by one because they
// are read as unsigned char.
std::string EncodePathSegment(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        }
    }
    return out;
}

std::string RemoteAddress(const std::string& base, const std::string& model, const std::string& file) {
    return base + EncodePathSegment(model) + "/" + EncodePathSegment(file);
}

bool IsSafeFileName(const std::string& name) {
    // Any "..", even inside a name such as "a..b", is refused, not just a whole ".." segment.
    if (name.empty() || name.find("..") != std::string::npos) return false;
    // A letter followed by ":" at the start is taken as a drive prefix, so "C:x" and "c:" are
    // refused.
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Control bytes below 0x20, DEL and both kinds of separator are refused, which keeps the
        // name one segment inside the folder.
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\') return false;
    }
    return true;
}

std::string StagingFolder(const std::string& programFolder) {
    return platform::JoinPath(programFolder, "incoming");
}

bool ClearStagingFolder(const std::string& programFolder) {
    namespace fs = std::filesystem;
    const std::string folder = StagingFolder(programFolder);
    std::error_code ec;
    // The folder is created first so that a first run, with no staging folder yet, succeeds.
    fs::create_directories(folder, ec);
    if (ec) return false;
    bool ok = true;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (!fs::is_directory(e.path(), ec)) ok = fs::remove(e.path(), ec) && ok;
    return ok && !ec;
}

bool PromoteStagedFiles(const std::string& programFolder, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(StagingFolder(programFolder), ec)) {
        // Directories and other non-regular entries are left in the staging folder.
        if (!e.is_regular_file(ec)) continue;
        const std::string name = e.path().filename().string();
        // One rename per file: the program folder holds the old copy or the new one, never part.
        fs::rename(e.path(), platform::JoinPath(programFolder, name), ec);
        // The loop stops at the first failed rename. Files already moved stay in the program
        // folder, and the remaining ones stay staged.
        if (ec) {
            if (error)
                *error = "Cannot replace " + platform::JoinPath(programFolder, name) + ": " + ec.message();
            return false;
        }
    }
    // Set when the folder itself cannot be read, for example when it does not exist.
    if (ec) {
        if (error) *error = "Cannot read " + StagingFolder(programFolder) + ": " + ec.message();
        return false;
    }
    return true;
}

std::string MessageFileName(int n) {
    char buf[32];
    // The width is a minimum: 7 gives "msg007.txt" and 1234 gives "msg1234.txt".
    std::snprintf(buf, sizeof buf, "msg%03d.txt", n);
    return buf;
}

WebSiteSetup::WebSiteSetup(platform::Profile& settings) : settings_(settings) {
    url_ = settings_.GetString("Updates", "URL", kDefaultSiteUrl);
    beta_ = settings_.GetString("Updates", "BETA", url_ + kBetaFolder);
    // GetInt with no range check, so the clamp below is the only guard.
    source_ = settings_.GetInt("Updates", "Source", 1);
    if (source_ < 0 || source_ > 2) source_ = 1;
    field_ = FieldFor(source_);
}

std::string WebSiteSetup::FieldFor(int source) const {
    if (source == WebSite) return url_;
    if (source == BetaSite) return beta_;
    return "<none>";
}

void WebSiteSetup::StoreField() {
    // Text edited while the local disk is selected is dropped, because neither address takes it.
    if (source_ == WebSite) url_ = field_;
    if (source_ == BetaSite) beta_ = field_;
}

void WebSiteSetup::Select(int source) {
    // An out-of-range button index leaves both the selection and the field as they were.
    if (source < 0 || source > 2) return;
    // The field is stored before switching, so an edit made under one source is not lost when
    // another is selected.
    StoreField();
    source_ = source;
    field_ = FieldFor(source_);
}

bool WebSiteSetup::Save() {
    StoreField();
    // Each write is tried even after an earlier one fails, because ok stands on the right of &&.
    // The result is false if any write failed.
    bool ok = settings_.WriteString("Updates", "URL", url_);
    ok = settings_.WriteString("Updates", "BETA", beta_) && ok;
    ok = settings_.WriteInt("Updates", "Source", source_) && ok;
    return ok;
}

namespace {

// Texts of the download status codes; each names its places in a fixed order (address, bytes
// so far, total), so the formatting below never hands printf more than the text expects.
const char* const kStatusTexts[] = {
    "No error.",
    "Finding resource (%s)...",
    "Connecting...",
    "Redirecting...",
    "Begin download data (%s) %lu of %lu",
    "Downloading data (%s)...%lu of %lu",
    "End download data (%s) %lu of %lu",
    "Begin download components (%s) %lu of %lu",
    "Installing components (%s)...%lu of %lu",
    "End download components (%s) %lu of %lu",
    "Using cached copy (%s)...%lu of %lu",
    "Requesting file (%s)",
    "Class ID available (%s) %lu of %lu",
    "MIME type available (%s) %lu of %lu",
    "Cache filename available (%s) %lu of %lu",
    "Begin sync operation (%s) %lu of %lu",
    "End sync operation (%s)",
    "Begin upload data (%s)",
    "Uploading data (%s)...%lu of %lu",
    "End upload data (%s)",
    "Protocol class ID (%s)",
    "Encoding (%s)...%lu of %lu",
    "Verfied MIME type available (%s)",
    "Class install location (%s)",
    "Decoding (%s)...%lu of %lu",
    "???",
    "Invalid URL (%s).",
    "Could not create the thread.",
    "Download failed (%s).",
    "Canceled (%s).",
};

}  // namespace

std::string DownloadStatusText(int code, const std::string& address, unsigned long done,
                               unsigned long total) {
    if (code < 0 || code > 29) code = 25;
    const std::string fmt = kStatusTexts[code];
    std::string out;
    int arg = 0;  // 0 address, 1 bytes so far, 2 total
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        // Each "%s" takes the address. Each "%lu" takes the bytes so far the first time and the
        // total after that. For example, code 4 with address "a", 5 and 10 gives "Begin download
        // data (a) 5 of 10".
        if (fmt[i] == '%' && fmt.compare(i, 2, "%s") == 0) {
            out += address;
            ++i;
            arg = 1;
        } else if (fmt[i] == '%' && fmt.compare(i, 3, "%lu") == 0) {
            out += std::to_string(arg <= 1 ? done : total);
            arg = 2;
            i += 2;
        } else {
            out += fmt[i];
        }
    }
    return out;
}

}  // namespace updater
