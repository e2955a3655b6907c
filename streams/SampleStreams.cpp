#include "streams/SampleStreams.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "base/OrderedPipeline.h"
#include "files/PointLines.h"
#include "geodesy/CollectionRows.h"
#include "streams/BlockText.h"
#include "table/CellText.h"

namespace vormelin {

void PlaneGridNodes::next(std::vector<PlaneNode>& nodes, std::size_t most)
{
    for (std::size_t given = 0; given < most && row_ < grid_.rows; ++given) {
        nodes.push_back({grid_.node(row_, column_), row_ + 1, column_ + 1});
        if (++column_ == grid_.columns) {
            column_ = 0;
            ++row_;
        }
    }
}

int PlaneGridNodes::percentGiven() const
{
    return grid_.rows > 0 ? static_cast<int>(std::int64_t{row_} * 100 / grid_.rows) : 100;
}

std::int64_t collectionBytesAtMost(std::int64_t rows, double south, double north, double west, double east)
{
    // The digits of the point numbers 1 … rows, exactly.
    std::int64_t numberBytes = 0;
    for (std::int64_t low = 1, digits = 1; low <= rows; low *= 10, ++digits) {
        const std::int64_t high = low > INT64_MAX / 10 ? rows : std::min(rows, low * 10 - 1);
        if (high - low + 1 > (INT64_MAX - numberBytes) / digits)
            return INT64_MAX;  // more than any disk
        numberBytes += (high - low + 1) * digits;
        if (high == rows)
            break;
    }
    const auto longest = [](double a, double b) {
        return static_cast<std::int64_t>(std::max(degreesText(a).size(), degreesText(b).size()));
    };
    // Between two latitudes of one sign and one count of whole digits, no
    // text is longer than at the ends; across zero a sign may come in.
    const std::int64_t latitude = longest(south, north) + (south < 0 && north > 0 ? 1 : 0);
    const std::int64_t longitude = longest(west, east) + (west < 0 && east > 0 ? 1 : 0);
    constexpr std::int64_t kAltitude = 8;
    constexpr std::int64_t kSeparators = 3 + 2;  // three commas, CR LF
    const std::int64_t perRow = latitude + longitude + kAltitude + kSeparators;
    if (rows > (INT64_MAX - numberBytes) / perRow)
        return INT64_MAX;  // more than any disk
    return numberBytes + rows * perRow;
}

namespace {

// The queries the workers ask: the caller's first, then as many more as
// workers take at once. A worker takes one for a block and gives it back
// after it. Where no more can be made (none for other threads, or the
// terrain cannot be opened again), a worker waits for one another worker
// gives back: the run goes on with fewer threads, as it would on fewer
// CPUs.
class QueryPool {
public:
    explicit QueryPool(const SampleTerrain& terrain) : first_(terrain.query), more_(terrain.more) {}

    // A query for a block, new ones begun (TerrainQuery::beginRun).
    template <typename Begin>
    TerrainQuery* take(const Begin& begin)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!free_.empty()) {
                TerrainQuery* query = free_.back();
                free_.pop_back();
                return query;
            }
            if (first_)
                return std::exchange(first_, nullptr);
            if (!more_ || cannotMake_) {
                returned_.wait(lock, [&] { return !free_.empty(); });
                continue;
            }
            lock.unlock();
            TerrainQuery* made = make(begin);
            lock.lock();
            if (made)
                return made;
            cannotMake_ = true;
        }
    }

    void give(TerrainQuery* query)
    {
        {
            const std::lock_guard lock(mutex_);
            free_.push_back(query);
        }
        returned_.notify_one();
    }

private:
    template <typename Begin>
    TerrainQuery* make(const Begin& begin)
    {
        TerrainResult<std::unique_ptr<TerrainQuery>> made = more_();
        if (!made || !begin(**made))
            return nullptr;
        TerrainQuery* query = made->get();
        const std::lock_guard lock(mutex_);
        owned_.push_back(std::move(*made));
        return query;
    }

    TerrainQuery* first_;
    const TerrainQueryMaker& more_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<TerrainQuery*> free_;
    std::vector<std::unique_ptr<TerrainQuery>> owned_;
    bool cannotMake_ = false;
};

// Gives the query back however the block's work ends.
class PooledQuery {
public:
    PooledQuery(QueryPool& pool, TerrainQuery* query) noexcept : pool_(pool), query_(query) {}
    ~PooledQuery() { pool_.give(query_); }
    PooledQuery(const PooledQuery&) = delete;
    PooledQuery& operator=(const PooledQuery&) = delete;
    TerrainQuery& operator*() const noexcept { return *query_; }

private:
    QueryPool& pool_;
    TerrainQuery* query_;
};

unsigned workersFor(const SampleTerrain& terrain, const SampleStreamOptions& options)
{
    return terrain.more ? std::max(options.threads, 1u) : 1u;
}

// Blocks in flight: one for each worker, one being made and one being
// written, and one spare.
std::size_t depthFor(unsigned workers)
{
    return std::size_t{workers} + 3;
}

// For the plane streams, whose workers make their own blocks: one for each
// worker and as many again finished behind the oldest, so that a worker the
// system holds back for a while (a shared machine's CPUs) stalls no other.
std::size_t planeDepthFor(unsigned workers)
{
    return 4 * std::size_t{workers} + 2;
}

// Appends a collection line, the row's number and its point, as the
// table-based walks' tables write it (buildCollectionText of their cells),
// and gives its cells, which last until the next line.
RowCells appendCollectionLine(BlockText& text, std::int64_t number, const TerrainPoint& point)
{
    constexpr std::size_t kNumberRoom = 24;
    char* const start = text.room(kNumberRoom + 3 * kPlaneTextRoom + 5);
    char* const numberEnd = std::to_chars(start, start + kNumberRoom, number).ptr;
    char* const latitude = numberEnd + 1;
    char* const latitudeEnd = writeDegreesText(latitude, point.latitude);
    char* const longitude = latitudeEnd + 1;
    char* const longitudeEnd = writeDegreesText(longitude, point.longitude);
    char* const altitude = longitudeEnd + 1;
    char* const altitudeEnd = writePlaneText(altitude, point.altitude);
    *numberEnd = ',';
    *latitudeEnd = ',';
    *longitudeEnd = ',';
    altitudeEnd[0] = '\r';
    altitudeEnd[1] = '\n';
    text.commit(altitudeEnd + 2);
    const auto cell = [](const char* from, const char* to) {
        return std::string_view(from, static_cast<std::size_t>(to - from));
    };
    return {cell(start, numberEnd), cell(latitude, latitudeEnd), cell(longitude, longitudeEnd),
            cell(altitude, altitudeEnd)};
}

SampleStreamError samplingError(std::string message, TerrainProblem problem)
{
    return SampleStreamError{SampleStreamError::Kind::sampling, problem, std::nullopt, std::move(message)};
}

SampleStreamError outputError(FileError&& error)
{
    return SampleStreamError{SampleStreamError::Kind::output, TerrainProblem::Other, std::move(error), {}};
}

struct GridBlock {
    int gridRow = 0;  // i, from 1
    std::vector<ViewPosition> row;
    std::vector<TerrainPoint> answers;
    std::optional<SamplingFailure> failure;
    BlockText lines;
};

struct PlaneBlock {
    std::vector<PlaneNode> nodes;
    std::int64_t firstNumber = 1;  // the row number of the first node: every node before it makes a row
    int percent = 0;
    std::unique_ptr<PlaneProjection> projection;  // this block's own copy
    std::optional<PlaneSamplingFailure> failure;  // the first node that failed: the block is not written
    BlockText lines;
    ConversionReport report;
};

// Tells the terrain the box of the grid's positions, its corners and the
// middles of its sides taken back with a margin of 0.001° (100 m), which
// holds the little its straight sides bend in latitude and longitude.
void expectGridArea(const PlaneGrid& grid, const PlaneProjection& projection, TerrainQuery& terrain)
{
    if (grid.rows < 1 || grid.columns < 1)
        return;
    const std::unique_ptr<PlaneProjection> own = projection.clone();
    GeodeticPoint south{HUGE_VAL, HUGE_VAL}, north{-HUGE_VAL, -HUGE_VAL};
    for (const int i : {0, (grid.rows - 1) / 2, grid.rows - 1})
        for (const int j : {0, (grid.columns - 1) / 2, grid.columns - 1}) {
            const auto position = unproject(*own, grid.node(i, j), 0);
            if (!position)
                return;
            south = {std::min(south.latitude, position->latitude), std::min(south.longitude, position->longitude)};
            north = {std::max(north.latitude, position->latitude), std::max(north.longitude, position->longitude)};
        }
    constexpr double kMargin = 0.001;
    terrain.expectArea({south.latitude - kMargin, south.longitude - kMargin},
                       {north.latitude + kMargin, north.longitude + kMargin});
}

}  // namespace

Result<void, SampleStreamError> streamSampleGrid(const SampleTerrain& terrain, GridDensity density, OutputSink& output,
                                                 const SampleStreamOptions& options)
{
    if (!density.usable())
        return fail(samplingError("no sampling density is chosen", TerrainProblem::Other));
    if (Result<void, SamplingFailure> begun = beginGridRun(*terrain.query, density); !begun)
        return fail(samplingError(begun.error().message(), begun.error().problem));
    QueryPool pool(terrain);
    const auto begin = [&](TerrainQuery& query) -> TerrainResult<void> {
        if (Result<void, SamplingFailure> begun = beginGridRun(query, density); !begun)
            return terrainFailure(begun.error().reason, begun.error().problem);
        return {};
    };
    const int gridRows = density.gridRows();
    const int nodesPerRow = density.nodesPerRow();
    const unsigned workers = workersFor(terrain, options);
    int nextRow = 1;
    std::vector<ViewPosition> ahead;
    const auto produce = [&](GridBlock& block) -> Result<bool, SampleStreamError> {
        if (nextRow > gridRows)
            return false;
        // A terrain that answers on one worker (a network's, a service's)
        // is told the rows ahead as the table walk tells it; on one worker
        // this thread is the one that asks it.
        if (workers == 1)
            prefetchGridRows(*terrain.query, density, nextRow, ahead);
        block.gridRow = nextRow++;
        block.row.resize(static_cast<std::size_t>(nodesPerRow));
        const double y = gridNodeY(block.gridRow, density);
        for (int j = 1; j <= nodesPerRow; ++j)
            block.row[static_cast<std::size_t>(j - 1)] = {gridNodeX(j, density), y};
        return true;
    };
    const auto prepare = [&](GridBlock& block) -> std::int64_t {
        block.failure.reset();
        block.answers.clear();
        const PooledQuery query(pool, pool.take(begin));
        if (Result<void, SamplingFailure> sampled
            = sampleGridRow(*query, density, block.gridRow, block.row, block.answers);
            !sampled)
            block.failure = std::move(sampled).error();
        return static_cast<std::int64_t>(block.answers.size());
    };
    const auto finish = [&](GridBlock& block, std::int64_t rowsBefore) {
        block.lines.clear();
        if (block.failure)
            return;
        for (std::size_t k = 0; k < block.answers.size(); ++k)
            appendCollectionLine(block.lines, rowsBefore + static_cast<std::int64_t>(k) + 1, block.answers[k]);
    };
    const auto consume = [&](GridBlock& block) -> Result<void, SampleStreamError> {
        if (block.failure)
            return fail(samplingError(block.failure->message(), block.failure->problem));
        if (Result<void, FileError> written = output.append(block.lines.view()); !written)
            return fail(outputError(std::move(written.error())));
        if (options.progress)
            options.progress(gridRowProgress(block.gridRow, density));
        return {};
    };
    return runOrderedPipeline<GridBlock, SampleStreamError>(workers, depthFor(workers), produce, prepare, finish,
                                                            consume);
}

Result<ConversionReport, SampleStreamError> streamSamplePlane(PlaneNodeSource& nodes, const PlaneProjection& projection,
                                                              const SampleTerrain& terrain, OutputSink& output,
                                                              const SampleStreamOptions& options)
{
    // Terrain that answers for latitudes and longitudes has no view that
    // could change under a run: nothing to begin or check.
    QueryPool pool(terrain);
    const auto begin = [](TerrainQuery&) -> TerrainResult<void> { return {}; };
    // The warning of rows far from a fixed meridian reads a written row
    // back, as the table-based walk's table is read, where it may lie
    // beyond the zone's half-width; without such a meridian there is
    // nothing to warn of.
    const std::optional<FixedMeridian> meridian = projection.fixedMeridian();
    const std::size_t blockNodes = std::max<std::size_t>(options.blockNodes, 1);
    ConversionReport report;
    int percent = -1;
    // A node makes a row or stops the run, so a block's numbers are known
    // when it is made.
    std::int64_t given = 0;

    const auto produce = [&](PlaneBlock& block) -> Result<bool, SampleStreamError> {
        block.nodes.clear();
        nodes.next(block.nodes, blockNodes);
        block.firstNumber = given + 1;
        given += static_cast<std::int64_t>(block.nodes.size());
        block.percent = nodes.percentGiven();
        return !block.nodes.empty();
    };
    // Samples a node and writes its line; false, with the block's failure,
    // where it cannot be sampled.
    const auto sampleNode = [&](PlaneBlock& block, TerrainQuery& query, const PlaneNode& node,
                                std::int64_t number) -> bool {
        TerrainPoint point;
        try {
            const TerrainResult<TerrainPoint> sampled = samplePlaneNode(*block.projection, query, node.point);
            if (!sampled) {
                block.failure = PlaneSamplingFailure{node.gridRow, node.column, node.point, sampled.error().reason};
                return false;
            }
            point = *sampled;
        } catch (const std::bad_alloc&) {
            block.failure = PlaneSamplingFailure{node.gridRow, node.column, node.point, "out of memory"};
            return false;
        } catch (const std::exception& error) {
            block.failure = PlaneSamplingFailure{node.gridRow, node.column, node.point, error.what()};
            return false;
        }
        const RowCells cells = appendCollectionLine(block.lines, number, point);
        // Nine decimals move a longitude by 5e-10°: one well within the
        // half-width stays within it.
        const double offset = point.longitude - (meridian ? meridian->degrees : 0);
        if (!meridian || std::fabs(offset) < meridian->halfWidthDegrees - 1e-6
            || std::fabs(std::remainder(offset, 360.0)) < meridian->halfWidthDegrees - 1e-6)
            return true;
        ConvertedRow row;
        row.values = readCollectionRow(cells.first, cells.second, cells.third);
        if (!row.values.withoutNumber && !row.values.outOfRange && block.projection->reaches(row.values.position))
            row.beyondZone = farFromMeridian(*block.projection, row.values.position);
        if (row.beyondZone)
            block.report.noteRow(number, row);
        return true;
    };
    const auto beginBlock = [&](PlaneBlock& block) {
        block.lines.clear();
        block.report = ConversionReport();
        block.failure.reset();
        if (!block.projection)
            block.projection = projection.clone();
    };
    // The blocks' lines go out half a megabyte at a time: a system call
    // for each block's 45 kB costs the writing thread, which the others
    // wait for, almost as much as the copying.
    const std::size_t writeAtLeast = options.writeBytes;
    BlockText unwritten;
    if (writeAtLeast > 0)
        unwritten.reserve(writeAtLeast + writeAtLeast / 4);  // a block's lines more
    const auto writeUnwritten = [&]() -> Result<void, SampleStreamError> {
        if (unwritten.empty())
            return {};
        if (Result<void, FileError> written = output.append(unwritten.view()); !written)
            return fail(outputError(std::move(written.error())));
        unwritten.clear();
        return {};
    };
    const auto consume = [&](PlaneBlock& block) -> Result<void, SampleStreamError> {
        if (block.failure)
            return fail(samplingError(block.failure->message(), TerrainProblem::Other));
        if (unwritten.empty() && block.lines.view().size() >= writeAtLeast) {
            if (Result<void, FileError> written = output.append(block.lines.view()); !written)
                return fail(outputError(std::move(written.error())));
        } else {
            unwritten.append(std::array<std::string_view, 1>{block.lines.view()});
            if (unwritten.view().size() >= writeAtLeast)
                if (Result<void, SampleStreamError> written = writeUnwritten(); !written)
                    return written;
        }
        report.append(block.report);
        if (options.progress && block.percent != percent)
            options.progress(percent = block.percent);
        return {};
    };
    const unsigned workers = workersFor(terrain, options);
    const auto work = [&](PlaneBlock& block) {
        beginBlock(block);
        const PooledQuery query(pool, pool.take(begin));
        for (std::size_t k = 0; k < block.nodes.size(); ++k)
            if (!sampleNode(block, *query, block.nodes[k], block.firstNumber + static_cast<std::int64_t>(k)))
                break;
    };
    Result<void, SampleStreamError> run;
    if (const PlaneGrid* grid = nodes.wholeGrid(); grid && workers > 1) {
        expectGridArea(*grid, projection, *terrain.query);
        // Each worker makes its own block of the grid's nodes.
        const std::uint64_t total = static_cast<std::uint64_t>(grid->nodeCount());
        const std::uint64_t blocks = (total + blockNodes - 1) / blockNodes;
        run = runNumberedBlocks<PlaneBlock, SampleStreamError>(
            workers, planeDepthFor(workers), blocks,
            [&](PlaneBlock& block, std::uint64_t number) {
                const std::uint64_t first = number * blockNodes;
                const std::uint64_t end = std::min(total, first + blockNodes);
                const auto columns = static_cast<std::uint64_t>(grid->columns);
                block.percent = static_cast<int>((end / columns) * 100 / static_cast<std::uint64_t>(grid->rows));
                beginBlock(block);
                const PooledQuery query(pool, pool.take(begin));
                for (std::uint64_t k = first; k < end; ++k) {
                    const int row = static_cast<int>(k / columns), column = static_cast<int>(k % columns);
                    if (!sampleNode(block, *query, {grid->node(row, column), row + 1, column + 1},
                                    static_cast<std::int64_t>(k) + 1))
                        break;
                }
            },
            consume);
    } else {
        run = runOrderedWork<PlaneBlock, SampleStreamError>(workers, planeDepthFor(workers), produce, work, consume);
    }
    if (!run)
        return fail(std::move(run.error()));
    if (Result<void, SampleStreamError> written = writeUnwritten(); !written)
        return fail(std::move(written.error()));
    return report;
}

}  // namespace vormelin
