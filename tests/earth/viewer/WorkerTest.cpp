// Worker without any toolkit: the hand-back here is a queue the test runs
// as a window's thread would. The latest request wins (an older job sees it
// is no longer wanted, and what it hands back is dropped, even once queued),
// each() runs every job in order, a stalled job is left behind by a worker
// that abandons, and nothing is handed back after stop().
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "earth/viewer/Worker.h"

namespace vormelin::earth {
namespace {

constexpr auto kPatience = std::chrono::seconds(20);

// The window's thread: what the workers hand back waits here until run.
class WindowQueue {
public:
    Worker::HandBack handBack()
    {
        return [this](std::function<void()> functor) {
            const std::lock_guard lock(mutex_);
            queued_.push_back(std::move(functor));
        };
    }
    std::size_t queued()
    {
        const std::lock_guard lock(mutex_);
        return queued_.size();
    }
    // Waits until at least count are queued, then runs them all.
    bool runOnce(std::size_t count)
    {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (queued() < count)
            if (std::chrono::steady_clock::now() > until)
                return false;
        std::vector<std::function<void()>> now;
        {
            const std::lock_guard lock(mutex_);
            now.swap(queued_);
        }
        for (const auto& functor : now)
            functor();
        return true;
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> queued_;
};

TEST(Worker, TheLatestRequestWins)
{
    WindowQueue window;
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<int> landed;
    std::promise<bool> olderStillWanted;
    Worker worker(window.handBack());
    worker.latest([&](const Worker::Ticket& ticket) {
        ticket.handBack([&] { landed.push_back(1); });  // queued before the newer request
        started.set_value();
        released.wait();
        olderStillWanted.set_value(ticket.wanted());
        ticket.handBack([&] { landed.push_back(2); });  // stale: dropped at once
    });
    ASSERT_EQ(started.get_future().wait_for(kPatience), std::future_status::ready);
    worker.latest([&](const Worker::Ticket& ticket) { ticket.handBack([&] { landed.push_back(3); }); });
    release.set_value();
    EXPECT_FALSE(olderStillWanted.get_future().get());
    ASSERT_TRUE(window.runOnce(2));  // the stale one queued early, and the newer one's
    EXPECT_EQ(landed, std::vector<int>{3});
}

TEST(Worker, EachJobRunsInOrderAndAStalledOneIsAbandoned)
{
    WindowQueue window;
    Worker every(window.handBack());
    std::vector<int> order;
    for (int k = 0; k < 5; ++k)
        every.each([&, k](const Worker::Ticket& ticket) { ticket.handBack([&, k] { order.push_back(k); }); });
    ASSERT_TRUE(window.runOnce(5));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));

    // A job stuck in a call it cannot leave does not hold up the next.
    // Declared before the worker, so that they outlive the stalled job.
    std::promise<void> stuck, unstick;
    std::shared_future<void> unstuck = unstick.get_future().share();
    std::vector<const char*> opened;
    Worker opener(window.handBack(), Worker::Overtaking::abandons);
    opener.latest([&](const Worker::Ticket& ticket) {
        stuck.set_value();
        unstuck.wait();
        ticket.handBack([&] { opened.push_back("stalled"); });
    });
    ASSERT_EQ(stuck.get_future().wait_for(kPatience), std::future_status::ready);
    opener.latest([&](const Worker::Ticket& ticket) { ticket.handBack([&] { opened.push_back("newer"); }); });
    ASSERT_TRUE(window.runOnce(1));
    EXPECT_EQ(opened, std::vector<const char*>{"newer"});
    unstick.set_value();
}

TEST(Worker, NothingIsHandedBackAfterStop)
{
    WindowQueue window;
    Worker worker(window.handBack());
    std::vector<int> landed;
    worker.each([&](const Worker::Ticket& ticket) { ticket.handBack([&] { landed.push_back(1); }); });
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (window.queued() == 0 && std::chrono::steady_clock::now() < until) {
    }
    worker.stop();
    worker.each([&](const Worker::Ticket& ticket) { ticket.handBack([&] { landed.push_back(2); }); });
    worker.latest([&](const Worker::Ticket& ticket) { ticket.handBack([&] { landed.push_back(3); }); });
    ASSERT_TRUE(window.runOnce(1));
    EXPECT_TRUE(landed.empty());
}

}  // namespace
}  // namespace vormelin::earth
