// Batch work over a stream of blocks, on threads, with the results in order.
//
// The calling thread produces blocks one after another (reading a file), the
// workers work on them in any order and at once, and one thread of its own
// consumes them strictly in the order they were produced (writing the
// outputs). Only a fixed number of blocks is in flight, each with storage
// of its own that is reused from block to block, so the memory stays the
// same however long the stream is, and the result is the same whatever the
// number of threads.
//
// The work on a block has two steps. prepare(block) returns how many items
// (rows) the block holds; finish(block, itemsBefore) is then told how many
// items all earlier blocks hold, which is what numbering the rows needs.
// A block's finish waits only for the prepare of the blocks before it.
//
//     runOrderedPipeline<Block, FileError>(threads, depth,
//         [&](Block& b) -> Result<bool, FileError> { ... fill b, false at the end ... },
//         [&](Block& b) -> std::int64_t { ... parse, return the rows ... },
//         [&](Block& b, std::int64_t rowsBefore) { ... number and format ... },
//         [&](Block& b) -> Result<void, FileError> { ... write ... });
//
// Where a block's items are known when it is produced (a node a row, say),
// runOrderedWork has one step, work(block), and no worker ever waits for
// another: only the consuming thread keeps the order.
//
// The first failure of produce or consume stops the stream and is returned
// (the blocks in flight are dropped); an exception from any step stops it
// too and is rethrown on the calling thread once every thread has ended.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Result.h"

namespace vormelin {

namespace detail {

// The finish of runOrderedWork's blocks: nothing, and nothing waited for.
struct NoFinish {
    template <typename Block>
    void operator()(Block&, std::int64_t) const noexcept
    {
    }
};

}  // namespace detail

// workers: how many blocks are worked on at once (1 runs every step on the
// calling thread, one block after the other). depth: how many blocks are in
// flight at most, from produced to consumed; at least workers + 2 keeps the
// workers busy while one block is filled and one written.
template <typename Block, typename Error, typename Produce, typename Prepare, typename Finish, typename Consume>
Result<void, Error> runOrderedPipeline(unsigned workers, std::size_t depth, Produce&& produce, Prepare&& prepare,
                                       Finish&& finish, Consume&& consume)
{
    if (workers <= 1) {
        Block block;
        std::int64_t itemsBefore = 0;
        for (;;) {
            Result<bool, Error> more = produce(block);
            if (!more)
                return fail(std::move(more.error()));
            if (!*more)
                return {};
            const std::int64_t items = prepare(block);
            finish(block, itemsBefore);
            itemsBefore += items;
            if (Result<void, Error> done = consume(block); !done)
                return fail(std::move(done.error()));
        }
    }

    enum class State { Free, Filled, Working, Done };
    struct Slot {
        Block block;
        State state = State::Free;
        std::int64_t items = -1;  // -1 until prepare has counted them
        std::int64_t itemsBefore = 0;
    };
    if (depth < 2)
        depth = 2;
    std::vector<Slot> slots(depth);
    std::mutex mutex;
    std::condition_variable freed, filled, done, counted;
    std::uint64_t produced = 0;  // blocks filled; the next is block `produced`
    std::uint64_t claimed = 0;   // blocks a worker took
    std::uint64_t folded = 0;    // blocks whose items are in total
    std::uint64_t consumed = 0;
    std::int64_t total = 0;
    bool allProduced = false;
    bool stopped = false;
    std::optional<Error> error;
    std::exception_ptr exception;

    const auto stop = [&](std::unique_lock<std::mutex>&) {
        stopped = true;
        freed.notify_all();
        filled.notify_all();
        done.notify_all();
        counted.notify_all();
    };
    const auto stopWithException = [&] {
        std::unique_lock lock(mutex);
        if (!stopped && !exception && !error)
            exception = std::current_exception();
        stop(lock);
    };
    const auto stopWithError = [&](Error&& why) {
        std::unique_lock lock(mutex);
        if (!stopped && !exception && !error)
            error = std::move(why);
        stop(lock);
    };

    const auto work = [&] {
        for (;;) {
            Slot* slot;
            std::uint64_t block;
            {
                std::unique_lock lock(mutex);
                filled.wait(lock, [&] { return stopped || claimed < produced || allProduced; });
                if (stopped || claimed == produced)
                    return;
                block = claimed++;
                slot = &slots[block % depth];
                slot->state = State::Working;
            }
            try {
                const std::int64_t items = prepare(slot->block);
                if constexpr (std::is_same_v<std::decay_t<Finish>, detail::NoFinish>) {
                    (void)items;
                    {
                        std::unique_lock lock(mutex);
                        slot->state = State::Done;
                    }
                    done.notify_one();
                    continue;
                }
                std::int64_t itemsBefore;
                {
                    std::unique_lock lock(mutex);
                    slot->items = items;
                    bool advanced = false;
                    while (folded < claimed && slots[folded % depth].items >= 0) {
                        Slot& next = slots[folded % depth];
                        next.itemsBefore = total;
                        total += next.items;
                        ++folded;
                        advanced = true;
                    }
                    if (advanced)
                        counted.notify_all();
                    counted.wait(lock, [&] { return stopped || folded > block; });
                    if (stopped)
                        return;
                    itemsBefore = slot->itemsBefore;
                }
                finish(slot->block, itemsBefore);
                {
                    std::unique_lock lock(mutex);
                    slot->state = State::Done;
                }
                done.notify_one();
            } catch (...) {
                stopWithException();
                return;
            }
        }
    };

    const auto write = [&] {
        for (;;) {
            Slot* slot;
            {
                std::unique_lock lock(mutex);
                done.wait(lock, [&] {
                    return stopped || (consumed < produced && slots[consumed % depth].state == State::Done)
                        || (allProduced && consumed == produced);
                });
                if (stopped || consumed == produced)
                    return;
                slot = &slots[consumed % depth];
            }
            try {
                Result<void, Error> written = consume(slot->block);
                if (!written) {
                    stopWithError(std::move(written.error()));
                    return;
                }
            } catch (...) {
                stopWithException();
                return;
            }
            {
                std::unique_lock lock(mutex);
                slot->state = State::Free;
                slot->items = -1;
                ++consumed;
            }
            freed.notify_one();
        }
    };

    std::vector<std::thread> threads;
    try {
        threads.reserve(workers + 1);
        threads.emplace_back(write);
        for (unsigned k = 0; k < workers; ++k)
            threads.emplace_back(work);
        for (;;) {
            Slot* slot;
            {
                std::unique_lock lock(mutex);
                freed.wait(lock, [&] { return stopped || slots[produced % depth].state == State::Free; });
                if (stopped)
                    break;
                slot = &slots[produced % depth];
            }
            Result<bool, Error> more = produce(slot->block);
            if (!more) {
                stopWithError(std::move(more.error()));
                break;
            }
            std::unique_lock lock(mutex);
            if (!*more) {
                allProduced = true;
                filled.notify_all();
                done.notify_all();
                break;
            }
            slot->state = State::Filled;
            ++produced;
            lock.unlock();
            filled.notify_one();
        }
    } catch (...) {
        stopWithException();
    }
    for (std::thread& thread : threads)
        thread.join();
    if (exception)
        std::rethrow_exception(exception);
    if (error)
        return fail(std::move(*error));
    return {};
}

// The blocks worked on in any order by one step each, consumed in order:
// work(block) does all of a block's work.
template <typename Block, typename Error, typename Produce, typename Work, typename Consume>
Result<void, Error> runOrderedWork(unsigned workers, std::size_t depth, Produce&& produce, Work&& work,
                                   Consume&& consume)
{
    return runOrderedPipeline<Block, Error>(
        workers, depth, std::forward<Produce>(produce),
        [&](Block& block) -> std::int64_t {
            work(block);
            return 0;
        },
        detail::NoFinish{}, std::forward<Consume>(consume));
}

}  // namespace vormelin
