// Work for the window on a thread of its own, where the latest request wins:
// a request replaces one still waiting, a job under way can ask whether it
// is still wanted, and what a job hands back reaches the window's thread
// only while it is: a newer request makes an older one's results stale, and
// stopping the worker makes every one stale. Jobs posted with each() are
// all run, in order, and hand back until the worker stops.
//
// The worker holds the generation count and the liveness token, so the jobs
// and the state they serve need neither; the window's toolkit comes in only
// as the HandBack that runs a functor on the window's thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vormelin::earth {

class JobThread;

class Worker {
public:
    // Runs a functor later on the window's thread (the toolkit's queued call).
    using HandBack = std::function<void(std::function<void()>)>;

    // What a request does with a job still under way: waits for it to see
    // it is no longer wanted, or leaves it to end on its own thread and
    // starts at once on a fresh one (for jobs that may stall in a system
    // call and cannot look, such as opening a file).
    enum class Overtaking { waits, abandons };

    explicit Worker(HandBack handBack, Overtaking overtaking = Overtaking::waits);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // What a job is given: whether it is still wanted, and the way back.
    class Ticket {
    public:
        // False once a newer request came or the worker stopped.
        bool wanted() const noexcept;
        // Runs functor on the window's thread if the request is still wanted then.
        void handBack(std::function<void()> functor) const;

    private:
        friend class Worker;
        struct Shared;
        std::shared_ptr<Shared> shared_;
        unsigned generation_ = 0;  // 0: a job of each(), wanted until the worker stops
    };
    using Job = std::function<void(const Ticket&)>;

    // The latest request: replaces the one still waiting and makes every
    // earlier one stale (an empty job only does the latter).
    void latest(Job job);
    // A job that runs after those before it, whatever comes later.
    void each(Job job);
    // Makes every request stale (on the window's thread, so that nothing is
    // handed back after it) and drops those still waiting.
    void stop();

private:
    struct Lane;
    void run(std::shared_ptr<Lane> lane, Job job, Ticket ticket, bool latest);

    std::shared_ptr<Ticket::Shared> shared_;
    Overtaking overtaking_;
    std::shared_ptr<Lane> lane_;
    std::vector<std::shared_ptr<Lane>> abandoned_;  // lanes left to their stalled job
};

}  // namespace vormelin::earth
