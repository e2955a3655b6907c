#include "earth/viewer/JobThread.h"

#include <atomic>
#include <chrono>

namespace vormelin::earth {
namespace {

constexpr auto kEndWait = std::chrono::seconds(3);
std::atomic<bool> anyDetached{false};

}  // namespace

JobThread::JobThread() : queue_(std::make_shared<Queue>())
{
    thread_ = std::thread([queue = queue_] { run(queue); });
}

void JobThread::requestStop()
{
    {
        const std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
        queue_->jobs.clear();
        queue_->latest = nullptr;
    }
    queue_->changed.notify_all();
}

JobThread::~JobThread()
{
    requestStop();
    std::unique_lock lock(queue_->mutex);
    if (queue_->changed.wait_for(lock, kEndWait, [this] { return queue_->done; })) {
        lock.unlock();
        thread_.join();
    } else {
        lock.unlock();
        anyDetached = true;
        thread_.detach();
    }
}

void JobThread::post(std::function<void()> job)
{
    {
        const std::lock_guard lock(queue_->mutex);
        if (queue_->stopping)
            return;
        queue_->jobs.push_back(std::move(job));
    }
    queue_->changed.notify_all();
}

void JobThread::postLatest(std::function<void()> job)
{
    {
        const std::lock_guard lock(queue_->mutex);
        if (queue_->stopping)
            return;
        queue_->latest = std::move(job);
    }
    queue_->changed.notify_all();
}

bool JobThread::ended() const
{
    const std::lock_guard lock(queue_->mutex);
    return queue_->done;
}

bool JobThread::detached() noexcept
{
    return anyDetached;
}

void JobThread::run(const std::shared_ptr<Queue>& queue)
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(queue->mutex);
            queue->changed.wait(lock, [&] { return queue->stopping || !queue->jobs.empty() || queue->latest; });
            if (queue->stopping)
                break;
            if (!queue->jobs.empty()) {
                job = std::move(queue->jobs.front());
                queue->jobs.pop_front();
            } else {
                job = std::move(queue->latest);
                queue->latest = nullptr;
            }
        }
        job();
    }
    {
        const std::lock_guard lock(queue->mutex);
        queue->done = true;
    }
    queue->changed.notify_all();
}

}  // namespace vormelin::earth
