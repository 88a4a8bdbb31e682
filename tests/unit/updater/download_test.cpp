// UrlDownload against a real local web server and file addresses.
#include <gtest/gtest.h>

#include <filesystem>

#include "http_server.h"
#include "platform/std_event_loop.h"
#include "test_util.h"
#include "updater/app/url_download.h"

namespace {

class DownloadTest : public ::testing::Test {
protected:
    DownloadTest() {
        target = loop.AddTarget([this](const platform::LoopMessage& m) {
            if (m.id == updater::kMsgDescriptionFetched) done = true;
            if (m.id == updater::kMsgDownloadProgress && dl) last = dl->LastProgress();
        });
    }
    ~DownloadTest() override { loop.RemoveTarget(target); }

    // Runs one download to its completion message.
    int Fetch(const std::string& address, const std::string& path) {
        dl = std::make_unique<updater::UrlDownload>();
        done = false;
        if (!dl->Start(loop, target, address, path, updater::kMsgDescriptionFetched)) return dl->Error();
        EXPECT_TRUE(loop.RunUntil([this] { return done; }, 120000));
        return dl->Error();
    }

    platform::StdEventLoop loop;
    platform::TargetId target = platform::kNoTarget;
    std::unique_ptr<updater::UrlDownload> dl;
    updater::DownloadProgress last;
    bool done = false;
    testutil::TempDir site, local;
};

TEST_F(DownloadTest, HttpFetchAndMissingFile) {
    std::filesystem::create_directories(site.Path() + "VM-9");
    const std::string body(100000, 'x');
    testutil::WriteFile(site.Path() + "VM-9/VM-9.txt", body);
    testutil::HttpServer server(site.Path());
    ASSERT_TRUE(server.Ready());

    const std::string temp = local.File("Temp.txt");
    EXPECT_EQ(Fetch(server.Base() + "VM-9/VM-9.txt", temp), 0);
    EXPECT_EQ(testutil::ReadFile(temp), body);
    EXPECT_EQ(last.code, updater::ProgressEnd);
    EXPECT_EQ(last.done, 100000u);

    EXPECT_EQ(Fetch(server.Base() + "VM-9/absent.txt", temp), updater::DownloadFailed);
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_EQ(dl->ErrorText(), "Download failed (" + server.Base() + "VM-9/absent.txt).");
}

TEST_F(DownloadTest, FileAddressesAndInvalidOnes) {
    testutil::WriteFile(site.File("a.txt"), "abc");
    const std::string temp = local.File("Temp.txt");
    EXPECT_EQ(Fetch("file://" + site.File("a.txt"), temp), 0);
    EXPECT_EQ(testutil::ReadFile(temp), "abc");
    EXPECT_EQ(Fetch("file://" + site.File("b.txt"), temp), updater::DownloadFailed);

    for (const char* bad : {"", "not a url", "ftp://host/x", "gopher://h/x", "scp://h/x"}) {
        EXPECT_EQ(Fetch(bad, temp), updater::InvalidUrl) << bad;
        EXPECT_EQ(dl->ErrorText(), std::string("Invalid URL (") + bad + ").");
    }
}

TEST_F(DownloadTest, DestroyingARunningDownloadWaitsForItsWorker) {
    // The destructor cancels the transfer and joins the worker (the sanitizers catch a thread
    // left running or touching the freed object).
    testutil::HttpServer server(site.Path());
    ASSERT_TRUE(server.Ready());
    auto d = std::make_unique<updater::UrlDownload>();
    ASSERT_TRUE(d->Start(loop, target, server.Base() + "x.txt", local.File("Temp.txt"),
                         updater::kMsgDescriptionFetched));
    d.reset();
    SUCCEED();
}

}  // namespace
