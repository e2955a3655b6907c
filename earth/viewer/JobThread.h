// The thread under a Worker (Worker.h). A thread of its own for work that may wait on a disk or a network, so that
// the window never does: jobs posted run one after the other, in order; a
// job posted as the latest of its kind replaces one of that kind still
// waiting, and runs once nothing else waits.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vormelin::earth {

class JobThread {
public:
    JobThread();
    // Waits up to a few seconds for the job under way; a job still running
    // then (a read stuck on the network until its timeout) is left to end
    // on its own, and detached() says so.
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    void post(std::function<void()> job);
    void postLatest(std::function<void()> job);
    // Drops the jobs still waiting and lets no more in; the destructor then
    // only waits. Several threads asked to stop first end together.
    void requestStop();
    // Whether the thread has ended (after requestStop, once its job did).
    bool ended() const;

    // Whether a thread of this program was left running at its end.
    static bool detached() noexcept;

private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::function<void()>> jobs;
        std::function<void()> latest;
        bool stopping = false;
        bool done = false;
    };
    static void run(const std::shared_ptr<Queue>& queue);

    std::shared_ptr<Queue> queue_;
    std::thread thread_;
};

}  // namespace vormelin::earth
