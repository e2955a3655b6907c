#include "earth/dem/DemBlocks.h"

#include <algorithm>
#include <exception>

namespace vormelin::dem {

std::size_t DemBlocks::defaultBudget()
{
    constexpr std::uint64_t kLeast = std::uint64_t{64} << 20;
    constexpr std::uint64_t kMost = std::uint64_t{1} << 30;
    return static_cast<std::size_t>(std::clamp(machineMemoryBytes() / 16, kLeast, kMost));
}

std::shared_ptr<const DemBlock> DemBlocks::get(std::int64_t key, const std::function<DemBlock()>& decode)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto found = entries_.find(key);
        if (found == entries_.end())
            break;
        if (found->second.block) {
            recent_.splice(recent_.begin(), recent_, found->second.used);
            return found->second.block;
        }
        decoded_.wait(lock);  // another reader decodes it
    }
    entries_.emplace(key, Entry{nullptr, recent_.end()});
    lock.unlock();
    std::shared_ptr<const DemBlock> block;
    try {
        block = std::make_shared<const DemBlock>(decode());
    } catch (...) {
        lock.lock();
        entries_.erase(key);
        decoded_.notify_all();
        throw;
    }
    lock.lock();
    Entry& entry = entries_.at(key);
    entry.block = block;
    recent_.push_front(key);
    entry.used = recent_.begin();
    held_ += block->bytes();
    ++decodedCount_;
    dropBeyondBudget();
    decoded_.notify_all();
    return block;
}

void DemBlocks::dropBeyondBudget()
{
    // The block just decoded (first in recent_) always stays.
    while (held_ > budget_ && recent_.size() > 1) {
        const std::int64_t oldest = recent_.back();
        recent_.pop_back();
        const auto found = entries_.find(oldest);
        held_ -= found->second.block->bytes();
        entries_.erase(found);
    }
}

std::size_t DemBlocks::heldBytes() const
{
    const std::lock_guard lock(mutex_);
    return held_;
}

std::int64_t DemBlocks::decodedBlocks() const
{
    const std::lock_guard lock(mutex_);
    return decodedCount_;
}

}  // namespace vormelin::dem
