/*
 * Tests the standard event loop, in which AddTarget registers a handler and returns its id, and
 * messages reach that handler through Post, which queues and returns at once, or Send, which
 * blocks the calling thread until the loop has run the handler. With the manual clock, time moves
 * only when Advance is called, so repeating timers and one-shot callbacks fire at exact moments
 * that can be checked. After RemoveTarget, Post, Send and Defer for that id return false, and a
 * call deferred before the removal never runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/std_event_loop.h"

namespace {

using platform::LoopMessage;
using platform::StdEventLoop;

TEST(EventLoop, PostAndSendFromAWorker) {
    StdEventLoop loop;
    std::vector<unsigned> seen;
    auto t = loop.AddTarget([&](const LoopMessage& m) { seen.push_back(m.id); });
    std::atomic<bool> sent{false};
    std::thread worker([&] {
        loop.Post(t, 1);
        sent = loop.Send(t, 2);  // returns only after the loop has handled it
    });
    // The loop has to run on this thread while the worker waits inside Send. The predicate ends
    // the loop once both messages have arrived, and the second argument bounds the wait.
    loop.RunUntil([&] { return seen.size() == 2; }, 2000);
    // The join comes after the loop, so Send has returned and `sent` holds its result before it is
    // checked.
    worker.join();
    EXPECT_TRUE(sent);
    // Both messages come from one thread and Post comes before Send, so 1 is handled before 2.
    EXPECT_EQ(seen, (std::vector<unsigned>{1, 2}));
    // Messages for a removed target are dropped; a waiting sender is released.
    loop.RemoveTarget(t);
    EXPECT_FALSE(loop.Post(t, 3));
    EXPECT_FALSE(loop.Send(t, 4));
}

TEST(EventLoop, ManualClockTimers) {
    StdEventLoop loop(StdEventLoop::Clock::Manual);
    std::vector<std::string> log;
    auto t = loop.AddTarget([&](const LoopMessage& m) {
        if (m.id == platform::kTimerMessage) log.push_back("tick" + std::to_string(m.wParam));
    });
    loop.SetTimer(t, 1128, 100);
    // StartOneShot returns an id, and the callback receives that same id.
    unsigned a = loop.StartOneShot(150, [&](unsigned id) { log.push_back("shot" + std::to_string(id)); });
    unsigned b = loop.StartOneShot(50, [&](unsigned) { log.push_back("never"); });
    loop.StopOneShot(b);
    loop.Advance(99);
    EXPECT_TRUE(log.empty());
    // Advance adds to the clock: 99 + 101 = 200. The timer fires at 100, the one-shot at 150 and
    // the timer again at 200, giving tick, shot, tick. The cancelled one-shot at 50 never fires.
    loop.Advance(101);
    EXPECT_EQ(log, (std::vector<std::string>{"tick1128", "shot" + std::to_string(a), "tick1128"}));
    // Re-arming replaces the running timer.
    log.clear();
    loop.SetTimer(t, 1128, 500);
    // The timer is re-armed at 200 with a period of 500, so it would first fire at 700. At 699 it
    // has not fired yet.
    loop.Advance(499);
    EXPECT_TRUE(log.empty());
    loop.KillTimer(t, 1128);
    loop.Advance(1000);
    EXPECT_TRUE(log.empty());
    // 99 + 101 + 499 + 1000 = 1699, and the killed timer fired nowhere in that span.
    EXPECT_EQ(loop.NowMs(), 1699);
}

// A deferred call runs after the handler that deferred it has returned, in order with posted
// messages, and is dropped with its target.
TEST(EventLoop, DeferredCallsRunAfterTheHandlerAndDieWithTheirTarget) {
    StdEventLoop loop(StdEventLoop::Clock::Manual);
    std::vector<std::string> log;
    // t is declared before AddTarget so the handler captures it by reference and sees the id once
    // AddTarget has returned.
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
    loop.ProcessPending();
    // Message 2 was already queued when the call was deferred, so the deferred call runs after it.
    EXPECT_EQ(log, (std::vector<std::string>{"in 1", "out 1", "in 2", "out 2", "deferred"}));

    log.clear();
    EXPECT_TRUE(loop.Defer(t, [&] { log.push_back("never"); }));
    // The call deferred just before this line is dropped along with its target, so ProcessPending
    // runs nothing.
    loop.RemoveTarget(t);
    loop.ProcessPending();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(loop.Defer(t, [&] { log.push_back("never"); }));
}

}  // namespace
