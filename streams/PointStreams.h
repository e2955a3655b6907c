// convert and merge as streams: the input is read in blocks of whole lines,
// each block parsed, projected and formatted on a worker thread, and the
// blocks' texts written in order, so that a file of any size takes a few
// megabytes and the time of reading it. The bytes written, the warnings and
// the point numbers are exactly those of the table-based functions (the
// desktop program's "打开", "转  换" and exports), which share the line
// scan, the row reading and the lines (files/PointLines.h) with these
// streams. Library functions with their options, as vormelin-cli's convert
// and merge run them; the commands only parse their command lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Result.h"
#include "files/TextFile.h"
#include "geodesy/CollectionRows.h"
#include "geodesy/PlaneConversion.h"
#include "geodesy/PlaneProjection.h"
#include "streams/StreamFiles.h"
#include "table/RowList.h"

namespace vormelin {

// The longest cell a stream takes by default. Collection cells are numbers
// and short point names; a longer cell is a file of another kind, and
// holding it would take memory without bound.
constexpr std::size_t kLongestCollectionCell = std::size_t{64} << 10;

struct StreamOptions {
    unsigned threads = 1;  // 1: every step on the calling thread
    std::size_t blockBytes = std::size_t{256} << 10;
    // merge refuses a row with a cell longer than this; convert reads no
    // more than this of a latitude, longitude or altitude and refuses one
    // whose number has not ended there. Either names the file, the row and
    // the limit.
    std::size_t cellBytes = kLongestCollectionCell;
};

struct ConvertOptions {
    std::optional<double> heightOffset;  // added to every elevation
    StreamOptions stream;
    // renumber: 1 … N, as "转  换" numbers them; keep: each row's own point
    // number or name, as the collection has it (a name longer than
    // stream.cellBytes is refused), with the rows that repeat an earlier
    // row's name in the report.
    PointNumbering numbering = PointNumbering::renumber;
};

// A converted row as the point files write it, for an output that takes
// numbers rather than lines (a GIS file): the plane values read back from
// their three-decimal texts, and the position as the conversion read it.
struct ConvertedPoint {
    std::int64_t number = 0;
    double northing = 0, easting = 0, elevation = 0;
    CollectionRowValues values;
    std::optional<std::string> name;  // the collection's, when the numbering keeps it
};

// Where the converted points go, a block's points at a time, in order.
class PointSink {
public:
    virtual ~PointSink() = default;
    virtual void append(std::span<const ConvertedPoint> points) = 0;
};

// The outputs of convert; any of them may be missing.
struct ConvertSinks {
    OutputSink* cass = nullptr;
    OutputSink* mapgis = nullptr;
    OutputSink* plane = nullptr;
    PointSink* points = nullptr;
};

// Why a stream stopped: a file that could not be read or written, or a row
// whose position the projection could not map.
struct StreamError {
    std::optional<FileError> file;
    std::optional<ConversionFailure> row;
    std::string input;  // the input of the row, as messages name it

    // "cannot read points.txt: ...", "cannot convert points.txt: row 12 (...): ..."
    std::string message() const;
};

// "打开" of input into an empty collection table, "转  换" through the
// projection (each block with a copy of its own) with the height offset,
// then the CASS, MapGIS and plane texts of the plane table, without either
// table. The report, and the row that fails the run, are those of
// convertToPlaneTable.
Result<ConversionReport, StreamError> streamConvert(const StreamInput& input, const PlaneProjection& projection,
                                                    const ConvertSinks& sinks, const ConvertOptions& options);

// "打开" of every input in turn into one table, then the collection text of
// that table, without the table. Gives the rows of that table whose
// latitude, longitude or altitude holds no number (what a load warns of).
Result<RowList, FileError> streamMerge(const std::vector<StreamInput>& inputs, OutputSink& output,
                                       const StreamOptions& options);

}  // namespace vormelin
