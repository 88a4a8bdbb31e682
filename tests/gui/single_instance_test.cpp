#include "gui/common/single_instance.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUuid>
#include <atomic>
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
        answered = later.NotifyRunning({"/data/a.csv", "/data/b.csv"}, 3000) ? 1 : 0;
    });
    ASSERT_TRUE(guitest::WaitFor([&] { return answered >= 0; }));
    second.join();
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(asked, (QStringList{"/data/a.csv", "/data/b.csv"}));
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
    ASSERT_TRUE(second.waitForFinished(20000));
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
