#include "base/OrderedPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vormelin {
namespace {

struct Block {
    Block() { ++made; }
    int number = -1;
    std::int64_t items = 0;
    std::int64_t itemsBefore = -1;
    static inline std::atomic<int> made{0};
};

// Items and a little work of a random length per block, so that blocks
// finish out of order.
std::vector<std::int64_t> randomItems(int blocks)
{
    std::mt19937 random(5);
    std::vector<std::int64_t> items;
    for (int b = 0; b < blocks; ++b)
        items.push_back(static_cast<std::int64_t>(random() % 40));
    return items;
}

void busy(int block)
{
    std::this_thread::sleep_for(std::chrono::microseconds((block * 7919) % 200));
}

TEST(OrderedPipeline, ConsumesInOrderWithTheItemsOfEarlierBlocks)
{
    const std::vector<std::int64_t> items = randomItems(300);
    for (const unsigned workers : {1u, 2u, 7u}) {
        Block::made = 0;
        int next = 0;
        std::vector<int> order;
        std::vector<std::int64_t> before;
        const std::size_t depth = workers + 2;
        const Result<void, std::string> run = runOrderedPipeline<Block, std::string>(
            workers, depth,
            [&](Block& block) -> Result<bool, std::string> {
                if (next == static_cast<int>(items.size()))
                    return false;
                block.number = next;
                block.items = items[static_cast<std::size_t>(next++)];
                return true;
            },
            [&](Block& block) {
                busy(block.number);
                return block.items;
            },
            [&](Block& block, std::int64_t itemsBefore) {
                busy(block.number + 1);
                block.itemsBefore = itemsBefore;
            },
            [&](Block& block) -> Result<void, std::string> {
                order.push_back(block.number);
                before.push_back(block.itemsBefore);
                return {};
            });
        ASSERT_TRUE(run) << run.error();
        ASSERT_EQ(order.size(), items.size()) << workers;
        std::int64_t sum = 0;
        for (std::size_t b = 0; b < items.size(); ++b) {
            ASSERT_EQ(order[b], static_cast<int>(b)) << workers;
            ASSERT_EQ(before[b], sum) << workers << " block " << b;
            sum += items[b];
        }
        // The blocks in flight are the only ones made: storage is reused.
        EXPECT_LE(Block::made, static_cast<int>(workers == 1 ? 1 : depth)) << workers;
    }
}

TEST(OrderedPipeline, TheFirstFailureStopsTheStream)
{
    for (const unsigned workers : {1u, 4u}) {
        // A failed read: nothing after it is written.
        int next = 0;
        int written = 0;
        const auto produce = [&](Block& block) -> Result<bool, std::string> {
            if (next == 50)
                return fail(std::string("cannot read block 50"));
            block.number = next++;
            return true;
        };
        const auto prepare = [](Block&) { return std::int64_t{1}; };
        const auto finish = [](Block&, std::int64_t) {};
        const Result<void, std::string> readFailed = runOrderedPipeline<Block, std::string>(
            workers, workers + 2, produce, prepare, finish, [&](Block& block) -> Result<void, std::string> {
                EXPECT_LT(block.number, 50);
                ++written;
                return {};
            });
        ASSERT_FALSE(readFailed);
        EXPECT_EQ(readFailed.error(), "cannot read block 50");
        EXPECT_LE(written, 50);

        // A failed write: the reading stops soon after.
        next = 0;
        const Result<void, std::string> writeFailed = runOrderedPipeline<Block, std::string>(
            workers, workers + 2,
            [&](Block& block) -> Result<bool, std::string> {
                block.number = next++;
                return next < 100000;
            },
            prepare, finish,
            [&](Block& block) -> Result<void, std::string> {
                if (block.number == 3)
                    return fail(std::string("disk full"));
                return {};
            });
        ASSERT_FALSE(writeFailed);
        EXPECT_EQ(writeFailed.error(), "disk full");
        EXPECT_LT(next, 100);

        // An exception in the work reaches the caller.
        next = 0;
        const auto throwing = [&] {
            (void)runOrderedPipeline<Block, std::string>(
                workers, workers + 2,
                [&](Block& block) -> Result<bool, std::string> {
                    block.number = next++;
                    return next < 1000;
                },
                [](Block& block) -> std::int64_t {
                    if (block.number == 10)
                        throw std::runtime_error("no memory");
                    return 1;
                },
                finish, [](Block&) -> Result<void, std::string> { return {}; });
        };
        EXPECT_THROW(throwing(), std::runtime_error);
    }
}

// The one-step forms, blocks 0 … count − 1: made by the calling thread
// (runOrderedWork) or by the workers from their numbers (runNumberedBlocks);
// made() fails where produce would, at block failAt.
template <typename Work, typename Consume>
Result<void, std::string> runOneStep(bool numbered, unsigned workers, std::size_t depth, int count, int failAt,
                                     Work work, Consume consume)
{
    if (numbered)
        return runNumberedBlocks<Block, std::string>(
            workers, depth, static_cast<std::uint64_t>(std::min(count, failAt)),
            [&](Block& block, std::uint64_t number) {
                block.number = static_cast<int>(number);
                work(block);
            },
            consume);
    int next = 0;
    return runOrderedWork<Block, std::string>(
        workers, depth,
        [&](Block& block) -> Result<bool, std::string> {
            if (next == failAt)
                return fail(std::string("no block ") + std::to_string(failAt));
            if (next == count)
                return false;
            block.number = next++;
            return true;
        },
        work, consume);
}

TEST(OrderedWork, ConsumesInOrderOneAtATime)
{
    for (const bool numbered : {false, true}) {
        for (const unsigned workers : {1u, 2u, 7u}) {
            Block::made = 0;
            std::vector<int> order;
            std::atomic<int> consuming{0};
            bool overlapped = false;
            const std::size_t depth = 2 * workers + 2;
            const Result<void, std::string> run = runOneStep(
                numbered, workers, depth, 300, INT_MAX, [](Block& block) { busy(block.number); },
                [&](Block& block) -> Result<void, std::string> {
                    overlapped |= ++consuming > 1;
                    order.push_back(block.number);
                    busy(block.number + 3);
                    --consuming;
                    return {};
                });
            ASSERT_TRUE(run) << run.error();
            EXPECT_FALSE(overlapped) << numbered << workers;
            ASSERT_EQ(order.size(), 300u) << numbered << workers;
            for (std::size_t b = 0; b < order.size(); ++b)
                ASSERT_EQ(order[b], static_cast<int>(b)) << numbered << workers;
            EXPECT_LE(Block::made, static_cast<int>(workers == 1 ? 1 : depth)) << numbered << workers;
        }
    }
}

TEST(OrderedWork, TheFirstFailureStopsTheStream)
{
    const auto none = [](Block&) {};
    for (const bool numbered : {false, true}) {
        for (const unsigned workers : {1u, 4u}) {
            if (!numbered) {  // made by the calling thread: a block it cannot make
                int written = 0;
                const Result<void, std::string> madeFailed
                    = runOneStep(numbered, workers, workers + 2, 100, 50, none, [&](Block& block) -> Result<void, std::string> {
                          EXPECT_LT(block.number, 50);
                          ++written;
                          return {};
                      });
                ASSERT_FALSE(madeFailed);
                EXPECT_EQ(madeFailed.error(), "no block 50");
                EXPECT_LE(written, 50);
            }

            std::atomic<int> worked{0};
            const Result<void, std::string> writeFailed = runOneStep(
                numbered, workers, workers + 2, 100000, INT_MAX, [&](Block&) { ++worked; },
                [&](Block& block) -> Result<void, std::string> {
                    if (block.number == 3)
                        return fail(std::string("disk full"));
                    return {};
                });
            ASSERT_FALSE(writeFailed);
            EXPECT_EQ(writeFailed.error(), "disk full");
            EXPECT_LT(worked, 100) << numbered << workers;

            const auto throwing = [&] {
                (void)runOneStep(
                    numbered, workers, workers + 2, 1000, INT_MAX,
                    [](Block& block) {
                        if (block.number == 10)
                            throw std::runtime_error("no memory");
                    },
                    [](Block&) -> Result<void, std::string> { return {}; });
            };
            EXPECT_THROW(throwing(), std::runtime_error) << numbered << workers;
        }
    }
}

}  // namespace
}  // namespace vormelin
