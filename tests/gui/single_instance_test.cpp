#include "gui/common/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUuid>
#include <atomic>
#include <cstring>
#include <thread>

#include "gui/viewer/lumatrace_app.h"
#include "gui_test_util.h"
#include "test_util.h"

namespace {

TEST(SingleInstance, ALaterStartReachesTheRunningOne) {
    QString name = "lumatrace-test-" + QUuid::createUuid().toString(QUuid::Id128);
    gui::SingleInstance first(name, "test-instance-message");
    QStringList asked;
    int requests = 0;
    QObject::connect(&first, &gui::SingleInstance::activateRequested, [&](const QStringList& files) {
        asked = files;
        ++requests;
    });

    // Nobody runs yet.
    gui::SingleInstance probe(name, "test-instance-message");
    EXPECT_FALSE(probe.NotifyRunning({}, 100));

    ASSERT_TRUE(first.Listen());
    std::atomic<int> answered{-1};
    // The second start blocks on its socket, as a second process would.
    std::thread second([&] {
        gui::SingleInstance later(name, "test-instance-message");
        answered = later.NotifyRunning({"/data/a.csv", "/data/b.csv"}, 30000) ? 1 : 0;
    });
    ASSERT_TRUE(guitest::WaitFor([&] { return answered >= 0; }));
    second.join();
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(asked, (QStringList{"/data/a.csv", "/data/b.csv"}));
}

// One viewer per user and display: a start on another display runs its own viewer, a start on
// the same display (any screen of it) reaches the running one.
TEST(SingleInstance, EachDisplayHasItsOwnViewer) {
    QString name = "lumatrace-test-" + QUuid::createUuid().toString(QUuid::Id128);
    gui::SingleInstance first(name, "test-instance-message", nullptr, "x:1");
    ASSERT_TRUE(first.Listen());
    gui::SingleInstance other(name, "test-instance-message", nullptr, "x:2");
    EXPECT_FALSE(other.NotifyRunning({}, 100));
    EXPECT_TRUE(other.Listen());
    EXPECT_NE(other.SocketName(), first.SocketName());

    // The display key from the environment, as a part of a file name: the screen number does not
    // count.
    struct Env {
        const char *platform, *x, *wayland, *key;
    };
    const Env cases[] = {
        {"", ":1", "", "x_1"},
        {"", ":1.0", "", "x_1"},
        {"xcb", "remote:10.0", "", "xremote_10"},
        {"", "", "wayland-0", "wwayland-0"},
        {"", ":0", "wayland-1", "wwayland-1"},
        {"offscreen", ":0", "", "none"},
        {"", "", "", "none"},
    };
    const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")};
    const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    for (const Env& e : cases) {
        const char* values[] = {e.platform, e.x, e.wayland};
        for (int i = 0; i < 3; ++i) {
            if (*values[i])
                qputenv(names[i], values[i]);
            else
                qunsetenv(names[i]);
        }
        EXPECT_EQ(gui::DisplayKey().toStdString(), e.key) << e.platform << " " << e.x << " " << e.wayland;
        char arg0[] = "lumatrace";
        char* argv[] = {arg0, nullptr};
        EXPECT_EQ(gui::DisplayAvailable(1, argv), std::string(e.key) != "none" || *e.platform)
            << e.platform << " " << e.x << " " << e.wayland;
    }
    for (int i = 0; i < 3; ++i) {
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
}

// A running instance that is slow to answer (its event loop busy) keeps its socket: a later
// start may not take it over, and the running one stays reachable.
TEST(SingleInstance, ASlowRunningOneKeepsItsSocket) {
    QString name = "lumatrace-test-" + QUuid::createUuid().toString(QUuid::Id128);
    gui::SingleInstance first(name, "test-instance-message");
    int requests = 0;
    QObject::connect(&first, &gui::SingleInstance::activateRequested,
                     [&](const QStringList&) { ++requests; });
    ASSERT_TRUE(first.Listen());
    EXPECT_FALSE(first.HeldByAnother());

    // No events are handled here, so the first cannot answer in time.
    gui::SingleInstance later(name, "test-instance-message");
    EXPECT_FALSE(later.NotifyRunning({"/data/a.csv"}, 1));
    EXPECT_FALSE(later.Listen());
    EXPECT_TRUE(later.HeldByAnother());

    std::atomic<int> answered{-1};
    std::thread third([&] {
        gui::SingleInstance again(name, "test-instance-message");
        answered = again.NotifyRunning({"/data/b.csv"}, 30000) ? 1 : 0;
    });
    ASSERT_TRUE(guitest::WaitFor([&] { return answered >= 0; }));
    third.join();
    EXPECT_EQ(answered, 1);
    EXPECT_GE(requests, 1);
}

// A socket whose owner is gone (a crash leaves the file) is taken over; so is the name of an
// instance that ended.
TEST(SingleInstance, ASocketLeftByAGoneInstanceIsTakenOver) {
    QString name = "lumatrace-test-" + QUuid::createUuid().toString(QUuid::Id128);
    {
        gui::SingleInstance ended(name, "test-instance-message");
        ASSERT_TRUE(ended.Listen());
    }
    gui::SingleInstance probe(name, "test-instance-message");
    const QByteArray path = QFile::encodeName(QDir::tempPath() + "/" + probe.SocketName());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);  // the file stays, nobody listens on it
    ASSERT_TRUE(QFileInfo::exists(QFile::decodeName(path)));

    gui::SingleInstance next(name, "test-instance-message");
    EXPECT_FALSE(next.NotifyRunning({}, 1000));
    ASSERT_TRUE(next.Listen());
    EXPECT_FALSE(next.HeldByAnother());
    std::atomic<int> answered{-1};
    std::thread later([&] {
        gui::SingleInstance l(name, "test-instance-message");
        answered = l.NotifyRunning({}, 30000) ? 1 : 0;
    });
    ASSERT_TRUE(guitest::WaitFor([&] { return answered >= 0; }));
    later.join();
    EXPECT_EQ(answered, 1);
    QFile::remove(next.LockPath());
}

TEST(LumatraceArgs, FilesAndHome) {
    auto o = gui::ParseLumatraceArgs({"lumatrace", "--home", "/h", "a.csv", "b.log"});
    EXPECT_EQ(o.home, "/h");
    EXPECT_EQ(o.files, (QStringList{"a.csv", "b.log"}));
    EXPECT_TRUE(o.error.empty());
    EXPECT_FALSE(gui::ParseLumatraceArgs({"lumatrace", "--home"}).error.empty());
    EXPECT_FALSE(gui::ParseLumatraceArgs({"lumatrace", "--bogus"}).error.empty());
    EXPECT_TRUE(gui::ParseLumatraceArgs({"lumatrace", "--help"}).help);
}

// The program itself: a second start hands its file to the first and ends at once.
TEST(LumatraceProgram, SecondStartActivatesTheFirst) {
    QString exe = QString(LUMA_BINARY_DIR) + "/apps/lumatrace/lumatrace";
    if (!QFileInfo::exists(exe)) GTEST_SKIP() << "lumatrace not built";
    testutil::TempDir tmp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TMPDIR", QString::fromStdString(tmp.Path()));  // a socket of its own
    env.insert("LUMATRACE_HOME", QString::fromStdString(tmp.Path() + "home"));
    env.insert("LUMATRACE_TRACE", "1");

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(exe, {});
    QByteArray out;
    ASSERT_TRUE(guitest::WaitFor(
        [&] {
            first.waitForReadyRead(20);
            out += first.readAll();
            return out.contains("OnTransfer");
        },
        20000))
        << out.toStdString();

    std::string file = std::string(LUMA_TEST_DATA) + "/shell/MonitorCbl.csv";
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(exe, {QString::fromStdString(file)});
    ASSERT_TRUE(second.waitForFinished(120000));  // a safety net only
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(guitest::WaitFor(
        [&] {
            first.waitForReadyRead(20);
            out += first.readAll();
            return out.contains(QByteArray("OpenDocumentFile ") + file.c_str());
        },
        10000))
        << out.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    if (!first.waitForFinished(5000)) first.kill();
    first.waitForFinished(5000);
}

}  // namespace
