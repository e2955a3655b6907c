// sample as a stream: the nodes of a grid generated, sampled and formatted
// in blocks on worker threads, each worker asking a terrain query of its
// own, and the blocks' collection lines written in order, so that a grid
// of any size takes the memory of a few blocks (and of what the terrain
// keeps of its data), not of its nodes. The bytes written, the point
// numbers and the failure that ends a run are exactly those of the
// table-based walks (sampling/GridSampling.h, sampling/PlaneGridSampling.h,
// the desktop program's "开始"), whose per-row and per-node steps these
// streams share; on one thread or many the bytes are the same. Library
// functions with their options, as vormelin-cli's sample runs them; the
// command only parses its command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "files/TextFile.h"
#include "geodesy/PlaneConversion.h"
#include "geodesy/PlaneProjection.h"
#include "sampling/GridSampling.h"
#include "sampling/PlaneGrid.h"
#include "sampling/PlaneGridSampling.h"
#include "sampling/TerrainQuery.h"
#include "streams/StreamFiles.h"

namespace vormelin {

// A node of a stream in plane coordinates: its point, and where a failure
// there names it (PlaneSamplingFailure: grid row and column from 1).
struct PlaneNode {
    PlanePoint point;
    int gridRow = 0;
    int column = 0;
};

// The nodes a plane stream samples, in the order they are written, given a
// block at a time on the stream's one producing thread. A filter (the
// nodes of a grid inside a boundary) is a source that takes its nodes from
// another and passes on those it keeps.
class PlaneNodeSource {
public:
    virtual ~PlaneNodeSource() = default;
    // Appends at most `most` next nodes to nodes; none once every node has
    // been given.
    virtual void next(std::vector<PlaneNode>& nodes, std::size_t most) = 0;
    // How many nodes there are at most in all: what the output's room is
    // judged by.
    virtual std::int64_t mostNodes() const = 0;
    // How much of the work the nodes given so far are, in percent, for a
    // progress bar.
    virtual int percentGiven() const = 0;
    // The grid, when the nodes yet to come are all of its nodes, rows from
    // the south, each from the west: then any of them can be made from its
    // number, and the stream's workers make their own.
    virtual const PlaneGrid* wholeGrid() const { return nullptr; }
};

// Every node of a plane grid: rows from the south, each from the west.
class PlaneGridNodes final : public PlaneNodeSource {
public:
    explicit PlaneGridNodes(const PlaneGrid& grid) noexcept : grid_(grid) {}
    void next(std::vector<PlaneNode>& nodes, std::size_t most) override;
    std::int64_t mostNodes() const override { return grid_.nodeCount(); }
    // After each whole row, as samplePlaneGrid's progress: (rows done) × 100 / rows.
    int percentGiven() const override;
    const PlaneGrid* wholeGrid() const override { return row_ == 0 && column_ == 0 ? &grid_ : nullptr; }

private:
    PlaneGrid grid_;
    int row_ = 0;     // the next node's, from 0
    int column_ = 0;
};

// Where a stream's terrain answers come from: query for the first worker,
// and more for each further one. Without more the stream runs on one
// worker, which asks query alone (the terrain service of the desktop
// program).
struct SampleTerrain {
    TerrainQuery* query = nullptr;
    TerrainQueryMaker more;
};

struct SampleStreamOptions {
    unsigned threads = 1;            // workers at most; 1: every step on the calling thread
    std::size_t blockNodes = 1024;   // nodes of a block, for the plane streams
    std::size_t writeBytes = std::size_t{512} << 10;  // the plane streams' lines gathered for one write
    SamplingProgress progress;       // in percent, as the table-based walks call it (writing thread)
};

// Why a stream stopped: a node that could not be sampled (the message the
// table-based walk gives, and its kind) or an output that could not be
// written.
struct SampleStreamError {
    enum class Kind { sampling, output };
    Kind kind = Kind::sampling;
    TerrainProblem problem = TerrainProblem::Other;  // for sampling
    std::optional<FileError> file;                   // for output
    std::string text;                                // for sampling: "sampling stopped at grid row 3, ..."

    std::string message() const { return file ? file->message() : text; }
};

// The grid walk over a view (sampleGrid): grid row after grid row, a row a
// block, checked (TerrainQuery::checkRun) after each; the collection lines
// go to output in order.
Result<void, SampleStreamError> streamSampleGrid(const SampleTerrain& terrain, GridDensity density,
                                                 OutputSink& output, const SampleStreamOptions& options);

// The walk over nodes in plane coordinates (samplePlaneGrid): each node
// taken back to WGS 84 through the projection (each block with a copy of
// its own) and sampled. Gives the rows' report of what
// farFromMeridianWarning says of the written rows, as the table-based walk's
// table would give it.
Result<ConversionReport, SampleStreamError> streamSamplePlane(PlaneNodeSource& nodes, const PlaneProjection& projection,
                                                              const SampleTerrain& terrain, OutputSink& output,
                                                              const SampleStreamOptions& options);

// At most how many bytes the collection lines of `rows` sampled rows take
// whose latitudes and longitudes lie within the given ones (degrees), an
// altitude taking at most 8 characters ("-432.100", "8848.860"): for
// checking an output's room before a run (checkOutputRoom).
std::int64_t collectionBytesAtMost(std::int64_t rows, double southLatitude, double northLatitude, double westLongitude,
                                   double eastLongitude);

}  // namespace vormelin
