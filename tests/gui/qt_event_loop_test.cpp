/*
 * Exercises gui::QtEventLoop as seen from its targets: posted and sent messages from this thread
 * and from a worker, removed targets, repeating timers, one-shot callbacks, stopping, and deferred
 * calls. Each test builds its own loop, registers a handler with AddTarget and waits through
 * guitest::WaitFor on the test thread, where the handlers are expected to run.
 */
#include "gui/common/qt_event_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gui_test_util.h"

namespace {

using platform::LoopMessage;

TEST(QtEventLoop, PostedAndSentMessagesArriveOnTheLoopThread) {
    gui::QtEventLoop loop;
    std::vector<unsigned> got;
    std::thread::id handlerThread;
    auto target = loop.AddTarget([&](const LoopMessage& m) {
        got.push_back(m.id);
        handlerThread = std::this_thread::get_id();
    });
    // A post only queues the message, so it is accepted but not handled yet.
    EXPECT_TRUE(loop.Post(target, 0x465, 1, 2));
    EXPECT_TRUE(got.empty());  // posted: not before the loop runs
    std::atomic<int> sent{-1};
    std::thread worker([&] {
        loop.Post(target, 0x466);
        // Send blocks the worker until the test thread handles the message; sent stays -1 until
        // then.
        sent = loop.Send(target, 0x46B) ? 1 : 0;  // waits for the loop
    });
    ASSERT_TRUE(guitest::WaitFor([&] { return sent >= 0; }));
    worker.join();
    EXPECT_EQ(sent, 1);
    // Messages from both threads arrive in the order they were queued: the test thread's post,
    // then the worker's post, then its send.
    EXPECT_EQ(got, (std::vector<unsigned>{0x465, 0x466, 0x46B}));
    EXPECT_EQ(handlerThread, std::this_thread::get_id());

    // A send from the loop's own thread runs the handler before returning, so no wait is needed.
    EXPECT_TRUE(loop.Send(target, 7));  // on the loop thread: at once
    EXPECT_EQ(got.back(), 7u);
    loop.RemoveTarget(target);
    EXPECT_FALSE(loop.Post(target, 1));
    EXPECT_FALSE(loop.Send(target, 1));
}

TEST(QtEventLoop, TimersAndOneShots) {
    gui::QtEventLoop loop;
    int ticks = 0;
    platform::TargetId target = 0;
    // The handler reads target by reference, so it can stop its own timer 1128 on the third tick.
    target = loop.AddTarget([&](const LoopMessage& m) {
        if (m.id == platform::kTimerMessage && m.wParam == 1128 && ++ticks == 3) loop.KillTimer(target, 1128);
    });
    loop.SetTimer(target, 1128, 5);
    std::vector<unsigned> fired;
    unsigned a = loop.StartOneShot(10, [&](unsigned id) { fired.push_back(id); });
    unsigned b = loop.StartOneShot(10, [&](unsigned id) { fired.push_back(id); });
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    // Stopping b before it fires keeps it from ever running; an id never handed out is ignored.
    loop.StopOneShot(b);
    loop.StopOneShot(12345);  // unknown: nothing
    ASSERT_TRUE(guitest::WaitFor([&] { return ticks >= 3 && !fired.empty(); }));
    // This condition never holds, so the call just waits 60 ms, long enough for an extra tick or
    // for the stopped one-shot to show up.
    guitest::WaitFor([] { return false; }, 60);
    EXPECT_EQ(ticks, 3);  // killed from its own tick
    EXPECT_EQ(fired, (std::vector<unsigned>{a}));
    EXPECT_GE(loop.NowMs(), 10);

    // After the loop stops nothing is delivered and senders do not wait.
    loop.Stop();
    EXPECT_FALSE(loop.Post(target, 1));
    std::atomic<int> sent{-1};
    // Once the loop is stopped, Send returns false at once instead of blocking, so the join below
    // returns.
    std::thread worker([&] { sent = loop.Send(target, 1) ? 1 : 0; });
    worker.join();
    EXPECT_EQ(sent, 0);
}

TEST(QtEventLoop, DeferredCallsRunAfterTheHandlerAndDieWithTheirTarget) {
    gui::QtEventLoop loop;
    std::vector<std::string> log;
    platform::TargetId t = 0;
    t = loop.AddTarget([&](const LoopMessage& m) {
        log.push_back("in " + std::to_string(m.id));
        if (m.id == 1) {
            EXPECT_TRUE(loop.Defer(t, [&] { log.push_back("deferred"); }));
        }
        log.push_back("out " + std::to_string(m.id));
    });
    loop.Post(t, 1);
    loop.Post(t, 2);
    ASSERT_TRUE(guitest::WaitFor([&] { return log.size() >= 5; }));
    // The deferred call runs only after the handler returns, and here even after message 2 is
    // handled.
    EXPECT_EQ(log, (std::vector<std::string>{"in 1", "out 1", "in 2", "out 2", "deferred"}));

    log.clear();
    bool ran = false;
    EXPECT_TRUE(loop.Defer(t, [&] { log.push_back("never"); }));
    EXPECT_TRUE(loop.Post(t, 3));
    // Removing t drops both its pending deferred call and its queued message 3; the other target's
    // deferred call shows the loop kept running.
    loop.RemoveTarget(t);
    platform::TargetId other = loop.AddTarget([](const LoopMessage&) {});
    loop.Defer(other, [&] { ran = true; });
    ASSERT_TRUE(guitest::WaitFor([&] { return ran; }));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(loop.Defer(t, [&] { log.push_back("never"); }));
}

}  // namespace
