#include "earth/viewer/Worker.h"

#include <algorithm>
#include <utility>

#include "earth/viewer/JobThread.h"

namespace vormelin::earth {

struct Worker::Ticket::Shared {
    HandBack handBack;
    std::atomic<unsigned> generation{0};
    std::atomic<bool> stopped{false};
};

struct Worker::Lane {
    JobThread thread;
    // Held by the jobs too, not the lane itself: the lane (and its thread)
    // is ended from the window's thread, never from a job's.
    std::shared_ptr<std::atomic<bool>> working = std::make_shared<std::atomic<bool>>(false);
};

bool Worker::Ticket::wanted() const noexcept
{
    return shared_ && !shared_->stopped && (generation_ == 0 || generation_ == shared_->generation);
}

void Worker::Ticket::handBack(std::function<void()> functor) const
{
    if (!wanted())
        return;
    // Looked at again on the window's thread, where stop() and newer requests happen.
    shared_->handBack([ticket = *this, functor = std::move(functor)] {
        if (ticket.wanted())
            functor();
    });
}

Worker::Worker(HandBack handBack, Overtaking overtaking)
    : shared_(std::make_shared<Ticket::Shared>()), overtaking_(overtaking), lane_(std::make_shared<Lane>())
{
    shared_->handBack = std::move(handBack);
}

Worker::~Worker()
{
    stop();
}

void Worker::run(std::shared_ptr<Lane> lane, Job job, Ticket ticket, bool latest)
{
    const auto wrapped = [working = lane->working, job = std::move(job), ticket] {
        if (!ticket.wanted())
            return;
        *working = true;
        job(ticket);
        *working = false;
    };
    if (latest)
        lane->thread.postLatest(wrapped);
    else
        lane->thread.post(wrapped);
}

void Worker::latest(Job job)
{
    if (shared_->stopped)
        return;
    Ticket ticket;
    ticket.shared_ = shared_;
    ticket.generation_ = ++shared_->generation;
    if (!job)
        return;  // nothing to do, but what is under way is stale now
    if (overtaking_ == Overtaking::abandons && *lane_->working) {
        // The job under way ends on its own; what it hands back is stale.
        lane_->thread.requestStop();
        abandoned_.push_back(std::move(lane_));
        lane_ = std::make_shared<Lane>();
    }
    std::erase_if(abandoned_, [](const std::shared_ptr<Lane>& lane) { return lane->thread.ended(); });
    run(lane_, std::move(job), std::move(ticket), true);
}

void Worker::each(Job job)
{
    if (shared_->stopped)
        return;
    Ticket ticket;
    ticket.shared_ = shared_;
    run(lane_, std::move(job), std::move(ticket), false);
}

void Worker::stop()
{
    shared_->stopped = true;
    lane_->thread.requestStop();
}

}  // namespace vormelin::earth
