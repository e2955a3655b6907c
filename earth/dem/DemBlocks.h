// The decoded blocks of a DEM, shared by every reader of one DEM (each
// thread reads the file through a GDAL dataset of its own): a block is
// read and decoded once, by the first reader that needs it, on that
// reader's thread, while a reader that needs it meanwhile waits for it
// rather than decoding it again; the least recently used blocks are
// dropped once the decoded blocks take more than the budget (a block still
// being read from is kept alive by its reader). Thread-safe.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vormelin::dem {

// A block's elevations in metres, NaN for NoData, rows from the top: as
// floats where every value of the DEM is a float exactly (a band of bytes,
// 16-bit integers or Float32 in metres, the common case), else as doubles.
// All of the DEM's block, or the part of it a run reads.
struct DemBlock {
    int column0 = 0;  // the first pixel held
    int row0 = 0;
    int width = 0;
    int height = 0;
    std::vector<float> floats;
    std::vector<double> doubles;

    double at(int column, int row) const noexcept
    {
        const std::size_t k = static_cast<std::size_t>(row - row0) * static_cast<std::size_t>(width)
            + static_cast<std::size_t>(column - column0);
        return floats.empty() ? doubles[k] : static_cast<double>(floats[k]);
    }
    bool holds(int column, int row) const noexcept
    {
        return column >= column0 && column - column0 < width && row >= row0 && row - row0 < height;
    }
    std::size_t bytes() const noexcept
    {
        return floats.size() * sizeof(float) + doubles.size() * sizeof(double) + sizeof(DemBlock);
    }
};

class DemBlocks {
public:
    // What the decoded blocks may take at most: a sixteenth of the
    // machine's memory, from 64 MiB to 1 GiB.
    static std::size_t defaultBudget();

    explicit DemBlocks(std::size_t budgetBytes = defaultBudget()) : budget_(budgetBytes) {}

    // The block with this key, decoded by decode (on the calling thread)
    // when no reader has it; an exception from decode leaves the block to
    // the next reader and reaches the caller.
    std::shared_ptr<const DemBlock> get(std::int64_t key, const std::function<DemBlock()>& decode);

    std::size_t budget() const noexcept { return budget_; }

    // What the cache holds now, and how many blocks were decoded in all.
    std::size_t heldBytes() const;
    std::int64_t decodedBlocks() const;

private:
    struct Entry {
        std::shared_ptr<const DemBlock> block;  // null while being decoded
        std::list<std::int64_t>::iterator used;
    };
    void dropBeyondBudget();

    const std::size_t budget_;
    mutable std::mutex mutex_;
    std::condition_variable decoded_;
    std::unordered_map<std::int64_t, Entry> entries_;
    std::list<std::int64_t> recent_;  // most recently used first; blocks decoded only
    std::size_t held_ = 0;
    std::int64_t decodedCount_ = 0;
};

// The machine's physical memory in bytes, or 0 where the system does not
// say (earth/dem/unix/, earth/dem/windows/).
std::uint64_t machineMemoryBytes() noexcept;

// Memory mapped from the system in whole pages and given back to it when
// released, not kept by the allocator: for a block decoded whole only to
// keep a part of it, so that the whole block is in memory only while it is
// decoded. Null where the system gives none.
struct SystemPagesRelease {
    std::size_t bytes = 0;
    void operator()(unsigned char* pages) const noexcept;
};
using SystemPages = std::unique_ptr<unsigned char[], SystemPagesRelease>;
SystemPages systemPages(std::size_t bytes) noexcept;

}  // namespace vormelin::dem
