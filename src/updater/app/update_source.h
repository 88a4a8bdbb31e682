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

struct UpdaterSettings {
    std::string url;   // "Updates"/"URL"
    std::string beta;  // "Updates"/"BETA"
    int source = WebSite;
    int msg = 0;
    int bootOverride = 0;
    int debug = 0;
    int portCloseTime = 6000;
    int connectRetryTime = 2000;
    std::string programUrl;
};

UpdaterSettings ReadUpdaterSettings(const platform::Profile& p);

// The base address of a source: empty for the local disk.
std::string SourceBase(const UpdaterSettings& s);
// base + model + "/" + file.
std::string RemoteAddress(const std::string& base, const std::string& model, const std::string& file);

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
