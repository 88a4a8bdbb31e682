// UrlDownload against a real local update site (https with the test-only certificate, or plain
// http) and file addresses: the rules for schemes, certificates, redirects, time, size and the
// site's checksum list.
#include <gtest/gtest.h>

#include <filesystem>

#include "http_server.h"
#include "platform/std_event_loop.h"
#include "test_util.h"
#include "updater/app/checksums.h"
#include "updater/app/update_source.h"
#include "updater/app/url_download.h"

namespace {

namespace fs = std::filesystem;
using testutil::HttpServer;

class DownloadTest : public ::testing::Test {
protected:
    // One loop target serves every fetch: either completion message ends the wait, and each
    // progress message copies the latest report into last. The test CA is preset, so the https
    // test server is accepted unless a test clears it.
    DownloadTest() {
        target = loop.AddTarget([this](const platform::LoopMessage& m) {
            if (m.id == updater::kMsgDescriptionFetched || m.id == updater::kMsgComponentFetched) done = true;
            if (m.id == updater::kMsgDownloadProgress && dl) last = dl->LastProgress();
        });
        policy.caFile = HttpServer::CaFile();
        fs::create_directories(site.Path() + "VM-9");
    }
    // The handler captures this, so it is removed before the fixture goes.
    ~DownloadTest() override { loop.RemoveTarget(target); }

    // Runs one download to its completion message.
    int Fetch(const std::string& address, unsigned message = updater::kMsgDescriptionFetched) {
        // A new UrlDownload for every fetch keeps one attempt's error and refusal from carrying
        // over.
        dl = std::make_unique<updater::UrlDownload>();
        dl->SetPolicy(policy);
        done = false;
        // A Start that fails at once, as for an invalid address, returns its error without running
        // the loop. Otherwise the loop runs for up to 120000 ms until done.
        if (!dl->Start(loop, target, address, temp, message)) return dl->Error();
        EXPECT_TRUE(loop.RunUntil([this] { return done; }, 120000));
        return dl->Error();
    }
    // A refused download: error 28, the reason, and no file left behind.
    void ExpectRefused(const std::string& address, const std::string& why,
                       unsigned message = updater::kMsgDescriptionFetched) {
        SCOPED_TRACE(address);
        EXPECT_EQ(Fetch(address, message), updater::DownloadFailed);
        EXPECT_EQ(dl->Refusal(), why);
        EXPECT_EQ(dl->ErrorText(), "Download failed (" + address + "). " + why);
        // A refused download must leave no partial file at temp.
        EXPECT_FALSE(fs::exists(temp));
    }
    void Put(const std::string& name, const std::string& text) {
        testutil::WriteFile(site.Path() + name, text);
    }

    platform::StdEventLoop loop;
    platform::TargetId target = platform::kNoTarget;
    std::unique_ptr<updater::UrlDownload> dl;
    updater::DownloadProgress last;
    updater::DownloadPolicy policy;
    bool done = false;
    testutil::TempDir site, local;
    // Kept in its own folder, apart from the site, so the server never serves the file being
    // written.
    const std::string temp = local.File("Temp.txt");
};

TEST_F(DownloadTest, HttpsFetchAndMissingFile) {
    const std::string body(100000, 'x');
    Put("VM-9/VM-9.txt", body);
    HttpServer server(site.Path());
    ASSERT_TRUE(server.Ready());

    EXPECT_EQ(Fetch(server.Base() + "VM-9/VM-9.txt"), 0);
    EXPECT_EQ(testutil::ReadFile(temp), body);
    // The last progress report marks the end and counts all 100000 bytes.
    EXPECT_EQ(last.code, updater::ProgressEnd);
    EXPECT_EQ(last.done, 100000u);

    EXPECT_EQ(Fetch(server.Base() + "VM-9/absent.txt"), updater::DownloadFailed);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(dl->Refusal(), "");
    // A missing file has no refusal reason, so the error text ends at the address.
    EXPECT_EQ(dl->ErrorText(), "Download failed (" + server.Base() + "VM-9/absent.txt).");
}

TEST_F(DownloadTest, CertificatesAreCheckedAgainstTheSystemStoreOrTheCaFile) {
    Put("VM-9/VM-9.txt", "abc");
    HttpServer server(site.Path());
    ASSERT_TRUE(server.Ready());
    const std::string a = server.Base() + "VM-9/VM-9.txt";
    // Without a CA file, the test certificate is not accepted and nothing is fetched. An
    // unreadable CA file is refused, naming its settings key.
    policy.caFile.clear();
    ExpectRefused(a, "The certificate of 127.0.0.1 could not be verified: nothing was downloaded from it.");
    policy.caFile = local.File("absent.pem");
    ExpectRefused(a, "The certificate file " + local.File("absent.pem") +
                         " (\"Updates\"/\"CAFile\") cannot be read: nothing was downloaded.");
    // The certificate names 127.0.0.1 and localhost: both are taken.
    policy.caFile = HttpServer::CaFile();
    EXPECT_EQ(Fetch(server.Base("localhost") + "VM-9/VM-9.txt"), 0);
    EXPECT_EQ(testutil::ReadFile(temp), "abc");
}

TEST_F(DownloadTest, PlainHttpOnlyForTheMirrorHost) {
    Put("VM-9/VM-9.txt", "abc");
    HttpServer server(site.Path(), HttpServer::Scheme::Http);
    ASSERT_TRUE(server.Ready());
    const std::string a = server.Base() + "VM-9/VM-9.txt";
    const std::string refused = "Updates are fetched over https only: " + a +
                                " is refused. A local mirror that offers plain http is allowed by naming its "
                                "host in \"Updates\"/\"HttpMirrorHost\".";
    // Plain http is refused unless httpHost names the URL's host. An empty value, another name for
    // the host and another address are all refused as InvalidUrl, and none of them get the
    // warning.
    for (const char* host : {"", "localhost", "127.0.0.2"}) {
        SCOPED_TRACE(host);
        policy.httpHost = host;
        EXPECT_EQ(Fetch(a), updater::InvalidUrl);
        EXPECT_EQ(dl->Refusal(), refused);
        EXPECT_EQ(dl->ErrorText(), "Invalid URL (" + a + "). " + refused);
        EXPECT_EQ(updater::UrlDownload::PlainHttpWarning(a, policy), "");
    }
    policy.httpHost = "127.0.0.1";
    EXPECT_EQ(Fetch(a), 0);
    EXPECT_EQ(testutil::ReadFile(temp), "abc");
    EXPECT_EQ(
        updater::UrlDownload::PlainHttpWarning(a, policy),
        "Updates are fetched from 127.0.0.1 over plain http (\"Updates\"/\"HttpMirrorHost\"): the files "
        "are not protected on the way.");
    // The host comparison ignores case: "LocalHost" allows localhost.
    policy.httpHost = "LocalHost";
    EXPECT_EQ(Fetch(server.Base("localhost") + "VM-9/VM-9.txt"), 0);
    // https needs no permission and gets no warning.
    EXPECT_EQ(updater::UrlDownload::AddressProblem("https://elsewhere.example/x", policy), "");
    EXPECT_EQ(updater::UrlDownload::PlainHttpWarning("https://elsewhere.example/x", policy), "");
}

TEST_F(DownloadTest, RedirectsOnlyWithinTheSameSite) {
    Put("VM-9/real.txt", "the file");
    HttpServer server(site.Path());
    HttpServer other(site.Path());
    HttpServer plain(site.Path(), HttpServer::Scheme::Http);
    ASSERT_TRUE(server.Ready() && other.Ready() && plain.Ready());
    policy.httpHost = "127.0.0.1";
    const std::string a = server.Base() + "VM-9/VM-9.txt";

    // The tests use a ".redirect" file beside a path to make the test server redirect that path to
    // the file's contents; a path-only target stays on the same site and is followed.
    Put("VM-9/VM-9.txt.redirect", "/VM-9/real.txt");
    EXPECT_EQ(Fetch(a), 0);
    EXPECT_EQ(testutil::ReadFile(temp), "the file");

    // Each target differs from the start in exactly one way: host name, port, or scheme. The plain
    // http one is refused even though httpHost allows 127.0.0.1.
    const std::string elsewhere[] = {server.Base("localhost") + "VM-9/real.txt",
                                     other.Base() + "VM-9/real.txt", plain.Base() + "VM-9/real.txt"};
    for (const std::string& to : elsewhere) {
        Put("VM-9/VM-9.txt.redirect", to);
        ExpectRefused(a, "The update site sent VM-9.txt to another site (" + to +
                             "): only redirects within the same site (scheme, host and port) are followed.");
    }
    // The two files redirect to each other, so the chain never ends, and the download stops after
    // 10 redirects.
    Put("VM-9/VM-9.txt.redirect", "/VM-9/loop.txt");
    Put("VM-9/loop.txt.redirect", "/VM-9/VM-9.txt");
    ExpectRefused(a, "The update site redirected VM-9.txt more than 10 times: the download was stopped.");
}

TEST_F(DownloadTest, SlowDripIsEndedByTheTimeLimit) {
    // A ".drip" file makes the test server send the file slowly. The 1 s limit ends the download
    // before it completes.
    Put("VM-9/VM-9.txt.drip", "0.2");
    HttpServer server(site.Path());
    ASSERT_TRUE(server.Ready());
    policy.timeLimitSeconds = 1;
    ExpectRefused(server.Base() + "VM-9/VM-9.txt",
                  "VM-9.txt did not arrive within the limit of 1 s (\"Updates\"/\"DownloadTimeLimit\"): the "
                  "download was stopped.");
}

TEST_F(DownloadTest, SizeCapAtBothEndsAndForBodiesWithoutEnd) {
    Put("VM-9/exact.hex", std::string(1024, 'x'));
    Put("VM-9/over.hex", std::string(1025, 'x'));
    Put("VM-9/endless.hex.endless", "nolength");
    Put("VM-9/huge.hex.endless", "length");
    HttpServer server(site.Path());
    ASSERT_TRUE(server.Ready());
    // The limit is inclusive: 1024 bytes pass and 1025 are refused. The two ".endless" files are
    // refused as well, with the same size message.
    policy.sizeLimitBytes = 1024;
    EXPECT_EQ(Fetch(server.Base() + "VM-9/exact.hex"), 0);
    EXPECT_EQ(fs::file_size(temp), 1024u);
    for (const char* name : {"over.hex", "endless.hex", "huge.hex"})
        ExpectRefused(
            server.Base() + "VM-9/" + name,
            std::string(name) +
                " is larger than the limit of 1 KiB (\"Updates\"/\"DownloadSizeLimit\"): the download "
                "was stopped.");
}

TEST_F(DownloadTest, FilesAreCheckedAgainstTheSitesChecksumList) {
    const std::string good = "MainProgV205 file", bad = "a changed file", other = "not listed";
    Put("VM-9/Main&#'[]!V205.hex", good);
    Put("VM-9/TablesV110.hex", bad);
    Put("VM-9/TunerV100.s19", other);
    Put("VM-9/VM-9.txt", "description");
    HttpServer server(site.Path());
    ASSERT_TRUE(server.Ready());
    auto address = [&](const std::string& name) {
        return updater::RemoteAddress(server.Base(), "VM-9", name);
    };
    auto sumOf = [](const std::string& text) {
        updater::Sha256 h;
        h.Add(text.data(), text.size());
        return h.HexDigest();
    };

    // Without a list everything is taken as it comes.
    EXPECT_EQ(Fetch(address("TunerV100.s19"), updater::kMsgComponentFetched), 0);

    // The second line lists TablesV110.hex with the sum of a different text, so that file must
    // fail the check.
    Put("VM-9/SHA256SUMS", sumOf(good) + "  Main&#'[]!V205.hex\n" + sumOf(good) + " *TablesV110.hex\n");
    EXPECT_EQ(Fetch(address("Main&#'[]!V205.hex"), updater::kMsgComponentFetched), 0);
    EXPECT_EQ(testutil::ReadFile(temp), good);
    ExpectRefused(
        address("TablesV110.hex"),
        "TablesV110.hex does not match its SHA-256 sum in the update site's SHA256SUMS: the file is refused.",
        updater::kMsgComponentFetched);
    ExpectRefused(address("TunerV100.s19"),
                  "TunerV100.s19 is not listed in the update site's SHA256SUMS: the file is refused.",
                  updater::kMsgComponentFetched);
    // Other files are checked when the list names them.
    EXPECT_EQ(Fetch(address("VM-9.txt")), 0);
    Put("VM-9/SHA256SUMS", sumOf("another description") + "  VM-9.txt\n");
    ExpectRefused(
        address("VM-9.txt"),
        "VM-9.txt does not match its SHA-256 sum in the update site's SHA256SUMS: the file is refused.");

    // A damaged list stops the folder; a page served in its place counts as no list.
    Put("VM-9/SHA256SUMS", sumOf(good) + "  Main&#'[]!V205.hex\nnot a sum\n");
    ExpectRefused(
        address("Main&#'[]!V205.hex"),
        "SHA256SUMS line 2 is not a SHA-256 sum followed by a file name. Nothing is downloaded from this "
        "folder until it is mended.",
        updater::kMsgComponentFetched);
    // A page served instead of the list counts as no list, so the mismatching TablesV110.hex is
    // accepted again.
    Put("VM-9/SHA256SUMS", "\r\n<!DOCTYPE html><html><body>Welcome</body></html>\r\n");
    EXPECT_EQ(Fetch(address("TablesV110.hex"), updater::kMsgComponentFetched), 0);
    EXPECT_EQ(testutil::ReadFile(temp), bad);
}

TEST_F(DownloadTest, FileAddressesAndInvalidOnes) {
    Put("a.txt", "abc");
    EXPECT_EQ(Fetch("file://" + site.File("a.txt")), 0);
    EXPECT_EQ(testutil::ReadFile(temp), "abc");
    // A missing local file gives DownloadFailed, as a missing remote one does.
    EXPECT_EQ(Fetch("file://" + site.File("b.txt")), updater::DownloadFailed);

    // Empty text, non-URLs and other schemes are all refused as InvalidUrl, with no reason after
    // the address.
    for (const char* bad : {"", "not a url", "ftp://host/x", "gopher://h/x", "scp://h/x"}) {
        EXPECT_EQ(Fetch(bad), updater::InvalidUrl) << bad;
        EXPECT_EQ(dl->ErrorText(), std::string("Invalid URL (") + bad + ").");
    }
}

TEST_F(DownloadTest, DestroyingARunningDownloadWaitsForItsWorker) {
    // The destructor cancels the transfer and joins the worker (the sanitizers catch a thread
    // left running or touching the freed object).
    Put("x.txt.drip", "0.2");
    HttpServer server(site.Path());
    ASSERT_TRUE(server.Ready());
    auto d = std::make_unique<updater::UrlDownload>();
    d->SetPolicy(policy);
    ASSERT_TRUE(d->Start(loop, target, server.Base() + "x.txt", temp, updater::kMsgDescriptionFetched));
    // Destroys the download while the slow body is still arriving. The test passes if that returns
    // without a fault.
    d.reset();
    SUCCEED();
}

}  // namespace
