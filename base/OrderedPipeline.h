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
//
// Where any block can be made from its number alone (the nodes of a grid),
// runNumberedBlocks has no producing thread and no lock: each worker takes
// the next number and makes and works its block at once, so no one thread
// held back (a shared machine's CPUs are) holds the others up.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Result.h"

namespace vormelin {

namespace detail {

// Joins the stream's threads, then rethrows its exception or gives its error.
template <typename Error>
Result<void, Error> joinAndTell(std::vector<std::thread>& threads, const std::exception_ptr& exception,
                                std::optional<Error>& error)
{
    for (std::thread& thread : threads)
        thread.join();
    if (exception)
        std::rethrow_exception(exception);
    if (error)
        return fail(std::move(*error));
    return {};
}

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
    return detail::joinAndTell(threads, exception, error);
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

// Blocks 0 … count − 1, each made and worked on by work(block, number) on
// any of `workers` threads (the calling thread among them) and consumed
// strictly in order by consume(block) on a thread of its own, with at most
// `depth` blocks in flight, each slot's storage reused. work must not
// depend on other blocks. Failures and exceptions as runOrderedPipeline.
template <typename Block, typename Error, typename Work, typename Consume>
Result<void, Error> runNumberedBlocks(unsigned workers, std::size_t depth, std::uint64_t count, Work&& work,
                                      Consume&& consume)
{
    if (workers <= 1) {
        Block block;
        for (std::uint64_t number = 0; number < count; ++number) {
            work(block, number);
            if (Result<void, Error> done = consume(block); !done)
                return fail(std::move(done.error()));
        }
        return {};
    }

    if (depth < 2)
        depth = 2;
    // A slot's `finished` is number + 1 once block `number` is done in it.
    // The numbers are taken and the blocks handed over through atomics; a
    // thread sleeps only where it must wait (the consumer for the oldest
    // block, a worker for a free slot), saying so in its flag first, and
    // the other side, which then sees the flag, wakes it under the lock.
    struct Slot {
        Block block;
        std::atomic<std::uint64_t> finished{0};
    };
    const std::unique_ptr<Slot[]> slots(new Slot[depth]);
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> consumed{0};
    std::atomic<bool> stopped{false};
    std::atomic<bool> consumerSleeps{false};
    std::atomic<unsigned> workersSleep{0};
    std::mutex mutex;
    std::condition_variable blockDone, slotFree;
    std::optional<Error> error;
    std::exception_ptr exception;
    const std::uint64_t wakeEvery = std::max<std::uint64_t>(1, depth / 4);

    const auto stop = [&](std::optional<Error>&& why, std::exception_ptr thrown) {
        const std::lock_guard lock(mutex);
        if (!error && !exception) {
            error = std::move(why);
            exception = thrown;
        }
        stopped.store(true);
        blockDone.notify_all();
        slotFree.notify_all();
    };

    const auto run = [&] {
        for (;;) {
            const std::uint64_t number = next.fetch_add(1, std::memory_order_relaxed);
            if (number >= count || stopped.load())
                return;
            // Its slot is free once the block `depth` before it is consumed.
            if (number >= consumed.load() + depth) {
                std::unique_lock lock(mutex);
                workersSleep.fetch_add(1);
                slotFree.wait(lock, [&] { return stopped.load() || number < consumed.load() + depth; });
                workersSleep.fetch_sub(1);
            }
            if (stopped.load())
                return;
            Slot& slot = slots[number % depth];
            try {
                work(slot.block, number);
            } catch (...) {
                stop(std::nullopt, std::current_exception());
                return;
            }
            slot.finished.store(number + 1);
            if (consumerSleeps.load()) {
                const std::lock_guard lock(mutex);
                blockDone.notify_one();
            }
        }
    };

    const auto write = [&] {
        for (std::uint64_t number = 0; number < count; ++number) {
            Slot& slot = slots[number % depth];
            if (slot.finished.load() != number + 1) {
                std::unique_lock lock(mutex);
                consumerSleeps.store(true);
                blockDone.wait(lock, [&] { return stopped.load() || slot.finished.load() == number + 1; });
                consumerSleeps.store(false);
            }
            if (stopped.load())
                return;
            try {
                if (Result<void, Error> done = consume(slot.block); !done) {
                    stop(std::move(done.error()), nullptr);
                    return;
                }
            } catch (...) {
                stop(std::nullopt, std::current_exception());
                return;
            }
            // Sleeping workers are woken a quarter of the slots at a time,
            // not for each: the consumer pays for every wake.
            const std::uint64_t done = consumed.fetch_add(1) + 1;
            if (workersSleep.load() > 0 && (done % wakeEvery == 0 || done == count)) {
                const std::lock_guard lock(mutex);
                slotFree.notify_all();
            }
        }
    };

    std::vector<std::thread> threads;
    try {
        threads.reserve(workers);
        threads.emplace_back(write);
        for (unsigned k = 1; k < workers; ++k)
            threads.emplace_back(run);
    } catch (...) {
        stop(std::nullopt, std::current_exception());
    }
    run();
    return detail::joinAndTell(threads, exception, error);
}

}  // namespace vormelin
