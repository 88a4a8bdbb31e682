// Update sources: the settings, the "Web Site Setup" radio behaviour and the status texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/profile.h"
#include "test_util.h"
#include "updater/app/update_source.h"
#include "updater/app/url_download.h"

namespace {

// Nothing has been written to the profile yet, so each value read is a built-in default. The beta
// default is the web address with "KTV/" appended, and source 1 makes SourceBase return the web
// address.
TEST(UpdaterSettingsTest, DefaultsAndSourceAboveTwo) {
    testutil::TempDir dir;
    platform::Profile p(dir.File("Ostravane.ini"));
    updater::UpdaterSettings s = updater::ReadUpdaterSettings(p);
    EXPECT_EQ(s.url, "https://updates.example.invalid/ostravane/");
    EXPECT_EQ(s.beta, "https://updates.example.invalid/ostravane/KTV/");
    EXPECT_EQ(s.source, 1);
    EXPECT_EQ(s.msg, 0);
    EXPECT_EQ(s.portCloseTime, 6000);
    EXPECT_EQ(s.connectRetryTime, 2000);
    EXPECT_EQ(updater::SourceBase(s), s.url);
    // WebSiteSetup reads the same profile, so choosing the beta site fills the field with that
    // derived beta default.
    updater::WebSiteSetup setup(p);
    setup.Select(updater::BetaSite);
    EXPECT_EQ(setup.Field(), "https://updates.example.invalid/ostravane/KTV/");

    testutil::WriteFile(p.Path(), "[Updates]\r\nURL=http://mirror.local/u/\r\nSource=3\r\n");
    s = updater::ReadUpdaterSettings(p);
    EXPECT_EQ(s.source, 1);
    EXPECT_EQ(s.beta, "http://mirror.local/u/KTV/");
    // The source is set on the struct rather than read, so only SourceBase and RemoteAddress are
    // exercised: the beta base ".../KTV/" gets the folder "VM-9/" and then the file name.
    s.source = updater::BetaSite;
    EXPECT_EQ(updater::RemoteAddress(updater::SourceBase(s), "VM-9", "VM-9.txt"),
              "http://mirror.local/u/KTV/VM-9/VM-9.txt");
    // The local-disk source has no address, so its base is empty.
    s.source = updater::LocalDisk;
    EXPECT_EQ(updater::SourceBase(s), "");
}

TEST(UpdaterSettingsTest, DownloadSettingsAndTheirRanges) {
    testutil::TempDir dir;
    platform::Profile p(dir.File("Ostravane.ini"));
    updater::UpdaterSettings s = updater::ReadUpdaterSettings(p);
    // With no [Updates] keys the host and CA file are empty, the time limit is 600 s, the size
    // limit is 64 MiB (67108864 bytes) and the restart wait is 30000 ms, and the read records no
    // problem.
    EXPECT_EQ(s.download.httpHost, "");
    EXPECT_EQ(s.download.caFile, "");
    EXPECT_EQ(s.download.timeLimitSeconds, 600);
    EXPECT_EQ(s.download.sizeLimitBytes, 64LL * 1024 * 1024);
    EXPECT_EQ(s.restartWaitMs, 30000);
    EXPECT_TRUE(p.Problems().empty());
    // Each end of a range is taken; a value past it is named and the default used (a wait of
    // 2^31 ms for a meter that never comes back would hold the update for 24 days).
    const struct {
        const char* time;
        // DownloadSizeLimit counts units of 1024 bytes: "1" gives 1024 bytes and the top value
        // "4194304" gives 4294967296 bytes, which is why the expected size is a long long.
        const char* size;
        // The third row's "-1" and the fourth row's 2^64, past even an unsigned 64-bit value, both
        // fall back to 30000 ms, and the message quotes the text exactly as written.
        const char* wait;
        int seconds;
        long long bytes;
        int waitMs;
        // EXPECT_EQ compares whole vectors, so RestartWaitTime must be named before the two
        // download keys.
        std::vector<std::string> refused;  // the keys named, with their ranges
    } cases[] = {
        {"1", "1", "0", 1, 1024, 0, {}},
        {"86400", "4194304", "120000", 86400, 4194304LL * 1024, 120000, {}},
        {"0",
         "0",
         "-1",
         600,
         65536LL * 1024,
         30000,
         {"\"RestartWaitTime\" in [Updates] of {F} is -1; it must be 0 to 120000.",
          "\"DownloadTimeLimit\" in [Updates] of {F} is 0; it must be 1 to 86400.",
          "\"DownloadSizeLimit\" in [Updates] of {F} is 0; it must be 1 to 4194304."}},
        {"86401",
         "4194305",
         "18446744073709551616",
         600,
         65536LL * 1024,
         30000,
         {"\"RestartWaitTime\" in [Updates] of {F} is 18446744073709551616; it must be 0 to 120000.",
          "\"DownloadTimeLimit\" in [Updates] of {F} is 86401; it must be 1 to 86400.",
          "\"DownloadSizeLimit\" in [Updates] of {F} is 4194305; it must be 1 to 4194304."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        testutil::WriteFile(p.Path(),
                            std::string("[Updates]\r\nHttpMirrorHost=mirror.lan\r\nCAFile=/etc/own.pem\r\n") +
                                "DownloadTimeLimit=" + c.time + "\r\nDownloadSizeLimit=" + c.size +
                                "\r\nRestartWaitTime=" + c.wait + "\r\n");
        // Problems are cleared before each read so the comparison sees only what this read
        // reported.
        p.ClearProblems();
        s = updater::ReadUpdaterSettings(p);
        EXPECT_EQ(s.download.httpHost, "mirror.lan");
        EXPECT_EQ(s.download.caFile, "/etc/own.pem");
        EXPECT_EQ(s.download.timeLimitSeconds, c.seconds);
        EXPECT_EQ(s.download.sizeLimitBytes, c.bytes);
        EXPECT_EQ(s.restartWaitMs, c.waitMs);
        std::vector<std::string> want;
        // r is a copy, so replace can change it. The single "{F}" (3 characters) becomes the
        // profile path, which each message names as the file.
        for (std::string r : c.refused) want.push_back(r.replace(r.find("{F}"), 3, p.Path()));
        EXPECT_EQ(p.Problems(), want);
    }
}

// Accepted names may hold punctuation, percent signs, UTF-8 bytes, a leading dot and colons.
// Refused are the empty name, any "..", either slash, a letter followed by a colon at the start,
// and control characters such as tab, newline, ESC and DEL.
TEST(ComponentNamesTest, SafeNamesAndTheirAddresses) {
    for (const char* s : {"MainProgV205.hex", "Kestrel-S2V120.s19", "WiFiBootV120.BIN", "Main&ProgV1.hex",
                          "a#V1.hex", "It'sV1.hex", "[Beta]V1.hex", "Now!V1.hex", "x%2fV1.hex", "a?bV1.hex",
                          "caf\xc3\xa9V1.hex", "ab:cV1.hex", "1:V1.hex", ".V1.hex"})
        EXPECT_TRUE(updater::IsSafeFileName(s)) << s;
    for (const char* s : {"", "..V100.hex", "a..bV1.hex", "a/bV100.hex", "/V1.hex", "a\\bV1.hex", "C:V1.hex",
                          "c:xV1.hex", "a\tV1.hex", "a\nV1.hex", "\x1b[2JV1.hex", "a\x7fV1.hex"})
        EXPECT_FALSE(updater::IsSafeFileName(s)) << s;

    // Folder and file are percent-encoded in uppercase hex (space %20, & %26, # %23, ' %27, [ %5B,
    // ] %5D, ! %21, ? %3F, % %25). Letters, digits, '.', '-', '_', '~' and the base address are
    // left as they are.
    EXPECT_EQ(updater::RemoteAddress("https://h/u/", "Kestrel S2", "Main&#'[]! ?%V2.05.hex"),
              "https://h/u/Kestrel%20S2/Main%26%23%27%5B%5D%21%20%3F%25V2.05.hex");
    // Non-ASCII text is encoded byte by byte from its UTF-8 form, so é becomes %C3%A9.
    EXPECT_EQ(updater::RemoteAddress("https://h/", "VM-9", "caf\xc3\xa9_~V1.hex"),
              "https://h/VM-9/caf%C3%A9_~V1.hex");
}

TEST(WebSiteSetupTest, EditedAddressSurvivesRadioClicks) {
    testutil::TempDir dir;
    platform::Profile p(dir.File("Ostravane.ini"));
    testutil::WriteFile(p.Path(), "[Updates]\r\nURL=http://a.local/\r\nBETA=http://b.local/\r\nSource=0\r\n");
    updater::WebSiteSetup w(p);
    EXPECT_EQ(w.Field(), "<none>");
    w.Select(updater::WebSite);
    EXPECT_EQ(w.Field(), "http://a.local/");
    // The edit is held for the web choice: after a visit to the beta site the edited address comes
    // back, not the profile's.
    w.SetField("http://edited.local/");
    w.Select(updater::BetaSite);
    EXPECT_EQ(w.Field(), "http://b.local/");
    w.Select(updater::WebSite);
    EXPECT_EQ(w.Field(), "http://edited.local/");
    w.Select(updater::LocalDisk);
    EXPECT_EQ(w.Field(), "<none>");
    w.Select(updater::BetaSite);
    w.SetField("http://beta2.local/");
    // Save writes both remembered addresses and the selected source, with the beta choice stored
    // as Source=2. The whole file is compared, so key order and CRLF endings are part of the
    // check.
    ASSERT_TRUE(w.Save());
    EXPECT_EQ(testutil::ReadFile(p.Path()),
              "[Updates]\r\nURL=http://edited.local/\r\nBETA=http://beta2.local/\r\nSource=2\r\n");
}

TEST(DownloadStatusTextTest, TextsWithTheirPlaces) {
    const std::string a = "http://x.local/VM-9/VM-9.txt";
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0, "No error."},
        {1, "Finding resource (http://x.local/VM-9/VM-9.txt)..."},
        {2, "Connecting..."},
        {4, "Begin download data (http://x.local/VM-9/VM-9.txt) 10 of 200"},
        {5, "Downloading data (http://x.local/VM-9/VM-9.txt)...10 of 200"},
        {6, "End download data (http://x.local/VM-9/VM-9.txt) 10 of 200"},
        {16, "End sync operation (http://x.local/VM-9/VM-9.txt)"},
        {22, "Verfied MIME type available (http://x.local/VM-9/VM-9.txt)"},
        {24, "Decoding (http://x.local/VM-9/VM-9.txt)...10 of 200"},
        {25, "???"},
        {26, "Invalid URL (http://x.local/VM-9/VM-9.txt)."},
        {27, "Could not create the thread."},
        {28, "Download failed (http://x.local/VM-9/VM-9.txt)."},
        {29, "Canceled (http://x.local/VM-9/VM-9.txt)."},
        {30, "???"},
    };
    // Every row passes the same address and 10 of 200; texts that have no place for the counts
    // leave them out.
    for (const Case& c : cases) EXPECT_EQ(updater::DownloadStatusText(c.code, a, 10, 200), c.text) << c.code;
    // A progress report with code 0 or one beyond the table shows "???".
    EXPECT_EQ(updater::DownloadStatusText(updater::NormalizeProgressCode(0), a), "???");
    EXPECT_EQ(updater::DownloadStatusText(updater::NormalizeProgressCode(25), a), "???");
    // 1 and 24 are the ends of the range that NormalizeProgressCode passes through unchanged.
    EXPECT_EQ(updater::NormalizeProgressCode(24), 24);
    EXPECT_EQ(updater::NormalizeProgressCode(1), 1);
    // An address with a '%' in it is copied, never interpreted.
    EXPECT_EQ(updater::DownloadStatusText(28, "http://x/%s%n"), "Download failed (http://x/%s%n).");
}

}  // namespace
