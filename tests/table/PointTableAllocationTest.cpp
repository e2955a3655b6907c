// PointTable when memory runs out: every operation that throws leaves the
// table as it was. Its own program, as it replaces the global operator new
// to refuse large allocations on demand.
#include "table/PointTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {

std::size_t gRefuseFrom = 0;  // refuse allocations of this many bytes or more; 0 refuses none

void* allocate(std::size_t size)
{
    if (gRefuseFrom != 0 && size >= gRefuseFrom)
        throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

// Refuses large allocations while it lives.
struct LargeAllocationsFail {
    explicit LargeAllocationsFail(std::size_t from) { gRefuseFrom = from; }
    ~LargeAllocationsFail() { gRefuseFrom = 0; }
};

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace vormelin {
namespace {

constexpr std::size_t kLong = std::size_t{1} << 24;  // long texts keep their length apart

TEST(PointTableAllocation, AFailedCellWriteLeavesTheCellAsItWas)
{
    struct Case {
        const char* name;
        std::size_t oldLength;
        bool last;  // whether the cell's bytes end the store (rewritten in place)
    };
    const Case cases[] = {
        {"short, at the end", 10, true},
        {"short, inside", 10, false},
        {"long, at the end", kLong + 1, true},
        {"long, inside", kLong + 1, false},
    };
    const std::string bigger(kLong * 4, 'n');
    for (const Case& c : cases) {
        PointTable table;
        table.appendRow("1", "2", "3", "4");
        const std::string old(c.oldLength, 'o');
        table.setCellText(0, 1, old);
        if (!c.last)
            table.setCellText(0, 2, "after");
        const std::size_t storage = table.storageBytes();
        {
            LargeAllocationsFail refuse(kLong * 2);
            EXPECT_THROW(table.setCellText(0, 1, bigger), std::bad_alloc) << c.name;
        }
        EXPECT_TRUE(table.cellView(0, 1) == old) << c.name;
        EXPECT_EQ(table.cellText(0, 2), c.last ? "3" : "after") << c.name;
        EXPECT_EQ(table.storageBytes(), storage) << c.name;
        // And it still works: the rewrite now succeeds, and its garbage is
        // compacted away.
        table.setCellText(0, 1, bigger);
        table.setCellText(0, 2, "y");
        table.setCellText(0, 1, "x");
        EXPECT_EQ(table.cellText(0, 1), "x") << c.name;
        EXPECT_LT(table.storageBytes(), std::size_t{1} << 20) << c.name;
    }
}

TEST(PointTableAllocation, AFailedAppendLeavesTheTableAsItWas)
{
    PointTable table;
    table.appendRow("1", "2", "3", "4");
    const std::string big(kLong * 4, 'b');
    {
        LargeAllocationsFail refuse(kLong * 2);
        EXPECT_THROW(table.appendRow("2", big, "x", "y"), std::bad_alloc);
    }
    EXPECT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.appendRow("5", "6", "7", "8"), 1);
    EXPECT_EQ(table.cellText(1, 1), "6");
}

}  // namespace
}  // namespace vormelin
