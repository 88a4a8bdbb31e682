#pragma once
// Where the updater takes its descriptions, pictures, messages and component files from: the
// local disk (the program folder), the update web site or its beta site. Also the updater's
// settings as the dialog reads them, and the logic of the "Web Site Setup" dialog.
#include <string>

namespace platform {
class Profile;
}

namespace updater {

enum Source { LocalDisk = 0, WebSite = 1, BetaSite = 2 };

// The web site's base address when the settings name none. Sites are configured per
// installation ("Updates"/"URL" and "Updates"/"BETA"); nothing real is built in.
constexpr const char* kDefaultSiteUrl = "https://updates.example.invalid/ostravane/";
// Where a newer updater program can be downloaded ("Updates"/"ProgramUrl").
constexpr const char* kDefaultProgramUrl = "https://updates.example.invalid/ostravane/download/";
// This program's own version for the description's "PC" row (2.40).
constexpr int kProgramVersion = 240;

// Limits and trust of the downloads from a web source.
struct DownloadPolicy {
    // The one host whose plain http addresses are fetched (a local mirror); empty: https only.
    std::string httpHost;  // "Updates"/"HttpMirrorHost"
    // Certificate authorities trusted for https instead of the system's store (a PEM file);
    // empty: the system's store.
    std::string caFile;  // "Updates"/"CAFile"
    // Each file, with its redirects and its checksum list, must arrive within this time...
    int timeLimitSeconds = 600;  // "Updates"/"DownloadTimeLimit", 1..86400
    // ...and be no larger than this.
    long long sizeLimitBytes = 64LL << 20;  // "Updates"/"DownloadSizeLimit" in KiB, 1..4194304
};

// Ranges of the download settings; a value outside its range is refused (the profile's Problems())
// and the default is used.
constexpr int kDefaultTimeLimitSeconds = 600;
constexpr int kMaxTimeLimitSeconds = 86400;
constexpr int kDefaultSizeLimitKiB = 65536;
constexpr int kMaxSizeLimitKiB = 4194304;
// How long a meter returning to its main program is waited for ("Updates"/"RestartWaitTime").
constexpr int kDefaultRestartWaitMs = 30000;

struct UpdaterSettings {
    std::string url;   // "Updates"/"URL"
    std::string beta;  // "Updates"/"BETA"
    int source = WebSite;
    int msg = 0;
    int bootOverride = 0;
    int debug = 0;
    int portCloseTime = 6000;
    int connectRetryTime = 2000;
    int restartWaitMs = kDefaultRestartWaitMs;  // "RestartWaitTime", 0..120000
    std::string programUrl;
    DownloadPolicy download;
};

UpdaterSettings ReadUpdaterSettings(const platform::Profile& p);

// The base address of a source: empty for the local disk.
std::string SourceBase(const UpdaterSettings& s);
// base + model + "/" + file, the model and the file name percent-encoded (every byte but
// letters, digits and "-._~"), so that a name with "#", "?", "%" or blanks names the file.
std::string RemoteAddress(const std::string& base, const std::string& model, const std::string& file);
// The percent-encoded form of one path segment.
std::string EncodePathSegment(const std::string& text);

// True when a component file name built from the description may be fetched and stored in the
// program folder: not empty, and no "/", "\", "..", drive prefix ("C:") or control character.
// Everything else ("&", "#", "'", "[", "]", "!", blanks, bytes above 127) is allowed: the
// address encodes it and the name stays inside the folder.
bool IsSafeFileName(const std::string& name);

// A web run fetches the component files into this folder of the program folder; they take the
// place of the program folder's copies only once they have passed the image checks, so that a
// page or a damaged file served in their place never replaces a good copy.
std::string StagingFolder(const std::string& programFolder);
// Creates the staging folder and removes what an earlier run left in it.
bool ClearStagingFolder(const std::string& programFolder);
// Moves every file of the staging folder over its copy in the program folder; false (with
// `error` naming the file) when one cannot be moved.
bool PromoteStagedFiles(const std::string& programFolder, std::string* error);

// "msg%03d.txt".
std::string MessageFileName(int n);

// The logic of the "Web Site Setup" dialog: three radio buttons and one address field that
// shows the selected source's address ("<none>" for the local disk).
class WebSiteSetup {
public:
    explicit WebSiteSetup(platform::Profile& settings);

    int Source() const { return source_; }
    const std::string& Field() const { return field_; }
    // The user edits the address field.
    void SetField(std::string text) { field_ = std::move(text); }
    // A radio button is clicked: the field is kept as the address of the source that was
    // selected, then shows the new source's address.
    void Select(int source);
    // OK: stores the field and writes "URL", "BETA" and "Source".
    bool Save();

private:
    void StoreField();
    std::string FieldFor(int source) const;

    platform::Profile& settings_;
    std::string url_, beta_, field_;
    int source_ = WebSite;
};

// The text shown for a download status code (0..29) with the address, the bytes so far and the
// total filled in where the text has places for them.
std::string DownloadStatusText(int code, const std::string& address, unsigned long done = 0,
                               unsigned long total = 0);

}  // namespace updater
