// What a PointTable costs in memory at a million rows of typical sampled
// values, measured from the allocator (glibc's count of bytes in use, heap
// and mmap, chunk headers and capacity slack included) and as the table
// itself accounts for it (storageBytes). The overhead is what a row costs
// beyond its 41 text bytes.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <string_view>

#include "BenchData.h"
#include "files/CollectionFile.h"

namespace vormelin::bench {
namespace {

constexpr std::string_view kTypicalRow[PointTable::kColumnCount] = {"1234", "30.123456789012", "114.98765432101",
                                                                    "123.456"};

std::size_t heapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::size_t typicalTextBytes()
{
    std::size_t bytes = 0;
    for (const std::string_view cell : kTypicalRow)
        bytes += cell.size();
    return bytes;
}

void reportMemory(benchmark::State& state, std::size_t heapBytes, std::size_t storageBytes)
{
    const double rows = kMillionRows;
    const double text = static_cast<double>(typicalTextBytes());
    state.counters["textB/row"] = text;
    state.counters["heapB/row"] = static_cast<double>(heapBytes) / rows;
    state.counters["heapOverheadB/row"] = static_cast<double>(heapBytes) / rows - text;
    state.counters["storageB/row"] = static_cast<double>(storageBytes) / rows;
    state.counters["storageOverheadB/row"] = static_cast<double>(storageBytes) / rows - text;
}

// Row by row, cell by cell, as the grid walk fills the table.
void BM_PointTableMemoryCellByCell(benchmark::State& state)
{
    for (auto _ : state) {
        const std::size_t before = heapBytesInUse();
        PointTable table;
        for (int i = 0; i < kMillionRows; ++i) {
            const int r = table.appendRow();
            for (int column = 0; column < PointTable::kColumnCount; ++column)
                table.setCellText(r, column, kTypicalRow[column]);
        }
        const std::size_t heap = heapBytesInUse() - before;
        state.PauseTiming();
        reportMemory(state, heap, table.storageBytes());
        table = PointTable();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PointTableMemoryCellByCell)->Iterations(1)->Unit(benchmark::kMillisecond);

// Loaded from a collection file, as opening one does.
void BM_PointTableMemoryFromFile(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < kMillionRows; ++i) {
        for (int column = 0; column < PointTable::kColumnCount; ++column) {
            text += kTypicalRow[column];
            text += column + 1 < PointTable::kColumnCount ? "," : "\r\n";
        }
    }
    for (auto _ : state) {
        const std::size_t before = heapBytesInUse();
        PointTable table;
        appendCollectionText(table, text);
        const std::size_t heap = heapBytesInUse() - before;
        state.PauseTiming();
        reportMemory(state, heap, table.storageBytes());
        table = PointTable();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PointTableMemoryFromFile)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vormelin::bench
