// Throughput of the point file texts on 1,000,000 rows, in bytes of file text
// per second: parsing a collection file, writing it back, and writing the
// survey point files from the plane table. The conversion between them is
// timed too, alone and with the texts around it, as it is most of what
// `vormelin-cli convert` does.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchData.h"
#include "files/CollectionFile.h"
#include "files/LineScan.h"
#include "files/SurveyExport.h"
#include "geodesy/PlaneConversion.h"
#include "table/CellText.h"

namespace vormelin::bench {
namespace {

void BM_AppendCollectionText(benchmark::State& state)
{
    const std::string& text = collectionText();
    for (auto _ : state) {
        PointTable table;
        const int rows = appendCollectionText(table, text);
        benchmark::DoNotOptimize(rows);
        state.PauseTiming();  // freeing the table is not parsing
        table = PointTable();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * kMillionRows);
    state.counters["textMB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_AppendCollectionText)->Unit(benchmark::kMillisecond)->UseRealTime();

// The line scan alone: lines and their first four fields found, nothing
// stored. Argument 0 is the SIMD scan, 1 the portable one, 2 the simple
// byte-by-byte reading it is checked against.
void BM_ScanCollectionLines(benchmark::State& state)
{
    const std::string& text = collectionText();
    for (auto _ : state) {
        std::size_t rows = 0;
        std::size_t bytes = 0;
        const auto count = [&](const CollectionLine& line) {
            rows += line.isRow() ? 1 : 0;
            bytes += line.fields[1].size();
        };
        if (state.range(0) == 0)
            scanCollectionLines<LineScanMethod::Simd>(text, count);
        else if (state.range(0) == 1)
            scanCollectionLines<LineScanMethod::Portable>(text, count);
        else
            scanCollectionLinesSimply(text, count);
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * kMillionRows);
}
BENCHMARK(BM_ScanCollectionLines)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CountSeparators(benchmark::State& state)
{
    const std::string& text = collectionText();
    for (auto _ : state)
        benchmark::DoNotOptimize(countSeparators(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CountSeparators)->Unit(benchmark::kMillisecond)->UseRealTime();

template <std::string (*build)(const PointTable&, unsigned)>
void buildText(benchmark::State& state, const PointTable& table)
{
    std::int64_t bytes = 0;
    for (auto _ : state) {
        std::string text = build(table, 1);
        bytes += static_cast<std::int64_t>(text.size());
        benchmark::DoNotOptimize(text.data());
        state.PauseTiming();
        text = std::string();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * table.rowCount());
    state.counters["textMB"] = static_cast<double>(bytes) / static_cast<double>(state.iterations()) / 1e6;
}

void BM_BuildCollectionText(benchmark::State& state)
{
    buildText<buildCollectionText>(state, collectionTable());
}
BENCHMARK(BM_BuildCollectionText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildCassText(benchmark::State& state)
{
    buildText<buildCassText>(state, planeTable());
}
BENCHMARK(BM_BuildCassText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildMapGisText(benchmark::State& state)
{
    buildText<buildMapGisText>(state, planeTable());
}
BENCHMARK(BM_BuildMapGisText)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: the threads the conversion may use (vormelin-cli gives it all of
// the machine's).
void BM_ConvertToPlaneTable(benchmark::State& state)
{
    const PointTable& collection = collectionTable();
    const auto threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        PointTable plane;
        const ConversionReport report = convertToPlaneTable(collection, plane, std::nullopt, threads);
        benchmark::DoNotOptimize(report.rowsConverted);
        state.PauseTiming();
        plane = PointTable();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * collection.rowCount());
}

// What `vormelin-cli convert --cass` does between reading its input and
// writing its output: parse, convert, build the CASS text, free the tables.
void BM_ConvertPipeline(benchmark::State& state)
{
    const std::string& text = collectionText();
    const auto threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        PointTable collection;
        appendCollectionText(collection, text);
        PointTable plane;
        convertToPlaneTable(collection, plane, std::nullopt, threads);
        collection = PointTable();
        std::string cass = buildCassText(plane);
        benchmark::DoNotOptimize(cass.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * kMillionRows);
}

void threadCounts(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(1);
    if (const unsigned all = std::thread::hardware_concurrency(); all > 1)
        benchmark->Arg(all);
}
BENCHMARK(BM_ConvertToPlaneTable)->Apply(threadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertPipeline)->Apply(threadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pieces of the conversion's time per row: three texts read as numbers,
// three plane values written with three decimals.
void BM_ParseNumber(benchmark::State& state)
{
    const PointTable& collection = collectionTable();
    int row = 0;
    for (auto _ : state) {
        const ParsedNumber number = parseNumber(collection.cellView(row, 1));
        benchmark::DoNotOptimize(number);
        row = (row + 1) % 4096;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseNumber);

void BM_AppendPlaneText(benchmark::State& state)
{
    const std::vector<GeodeticPoint> points = zonePoints(4096);
    std::vector<double> eastings;
    for (const GeodeticPoint& point : points)
        eastings.push_back(projectGaussKruger3(point).easting);
    std::string text;
    std::size_t i = 0;
    for (auto _ : state) {
        text.clear();
        appendPlaneText(text, eastings[i]);
        benchmark::DoNotOptimize(text.data());
        i = (i + 1) % eastings.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendPlaneText);

}  // namespace
}  // namespace vormelin::bench
