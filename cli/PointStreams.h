// convert and merge as streams: the input is read in blocks of whole lines,
// each block parsed, projected and formatted on a worker thread, and the
// blocks' texts written in order, so that a file of any size takes a few
// megabytes and the time of reading it. The bytes written, the warnings and
// the point numbers are exactly those of the table-based functions (the
// desktop program's "打开", "转  换" and exports), which share the line
// scan, the row reading and the row texts with these streams.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "files/CollectionBlocks.h"
#include "files/TextFile.h"
#include "geodesy/PlaneConversion.h"
#include "geodesy/PlaneProjection.h"
#include "table/RowList.h"

namespace vormelin::cli {

// Where one output's bytes go, block after block in order. Nothing reaches
// its target before the run commits it (the caller's part).
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual Result<void, FileError> append(std::string_view bytes) = 0;
};

// One input of a run, opened only when its turn comes (merge may name
// thousands of files).
struct StreamInput {
    std::string name;  // as messages name it
    std::function<Result<CollectionBlockReader::ReadSome, FileError>()> open;
};

// A named file, or standard input for "-".
StreamInput fileInput(std::string_view name);

struct StreamOptions {
    unsigned threads = 1;  // 1: every step on the calling thread
    std::size_t blockBytes = std::size_t{256} << 10;
};

// The outputs of convert; any of them may be missing.
struct ConvertSinks {
    OutputSink* cass = nullptr;
    OutputSink* mapgis = nullptr;
    OutputSink* plane = nullptr;
};

// An output of a run: a file, or standard output for "-", as PendingFile
// writes them (nothing reaches the target before commitOutputs). Created
// when first written to, so that a run whose input cannot be read fails on
// the input before it touches any output.
class PendingOutput final : public OutputSink {
public:
    explicit PendingOutput(std::string name) : name_(std::move(name)) {}
    Result<void, FileError> append(std::string_view bytes) override;
    Result<void, FileError> create();  // if not yet created

private:
    friend Result<void, FileError> commitOutputs(std::vector<PendingOutput>& outputs);
    std::string name_;
    std::optional<PendingFile> file_;
};

// Puts every output in place or none (commitAll), creating those that were
// never written to.
Result<void, FileError> commitOutputs(std::vector<PendingOutput>& outputs);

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
                                                    std::optional<double> heightOffset, const ConvertSinks& sinks,
                                                    const StreamOptions& options);

// "打开" of every input in turn into one table, then the collection text of
// that table, without the table. Gives the rows of that table whose
// latitude, longitude or altitude holds no number (what a load warns of).
Result<RowList, FileError> streamMerge(const std::vector<StreamInput>& inputs, OutputSink& output,
                                       const StreamOptions& options);

}  // namespace vormelin::cli
