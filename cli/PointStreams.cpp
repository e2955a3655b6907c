#include "cli/PointStreams.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "base/OrderedPipeline.h"
#include "files/FileReader.h"
#include "files/LineScan.h"
#include "geodesy/CollectionRows.h"

namespace vormelin::cli {

namespace {

// A block's output text. Its string is kept at least as long as the text,
// so that a line is copied in without the string first filling the room
// with zeros.
class BlockText {
public:
    void clear() noexcept { used_ = 0; }
    bool empty() const noexcept { return used_ == 0; }
    std::string_view view() const noexcept { return {bytes_.data(), used_}; }

    // Appends the pieces, one after the other.
    template <std::size_t N>
    void append(const std::string_view (&pieces)[N])
    {
        std::size_t size = 0;
        for (const std::string_view piece : pieces)
            size += piece.size();
        if (bytes_.size() < used_ + size)
            bytes_.resize(std::max(used_ + size, bytes_.size() + bytes_.size() / 2 + 4096));
        char* to = bytes_.data() + used_;
        for (const std::string_view piece : pieces) {
            if (piece.empty())
                continue;  // an empty cell may have no bytes to point at
            std::memcpy(to, piece.data(), piece.size());
            to += piece.size();
        }
        used_ += size;
    }

private:
    std::string bytes_;
    std::size_t used_ = 0;
};

// Blocks of one file after the other, the next file opened when the last
// one ends. Small files share a block: a file's last block is followed in
// the same block by the next file's lines, after a CR LF where the file
// did not end in one, which parses exactly as the files one after the
// other (the line the file ended with ends there, and a file that ends in
// CR LF leaves only an empty piece, which is no row).
class InputSequence {
public:
    InputSequence(const std::vector<StreamInput>& inputs, CollectionBlockReader::Options options)
        : inputs_(inputs), options_(options)
    {
    }

    // The next block into buffer; empty when every input has ended.
    Result<std::string_view, FileError> next(std::string& buffer)
    {
        std::size_t used = 0;
        for (;;) {
            if (!reader_) {
                if (nextInput_ == inputs_.size())
                    return std::string_view(buffer.data(), used);
                const StreamInput& input = inputs_[nextInput_++];
                Result<CollectionBlockReader::ReadSome, FileError> opened = input.open();
                if (!opened)
                    return fail(std::move(opened.error()));
                reader_ = std::make_unique<CollectionBlockReader>(input.name, std::move(*opened), options_);
            }
            // The first block goes straight into buffer; what joins it is
            // read aside and copied after it.
            Result<std::string_view, FileError> block = reader_->next(used == 0 ? buffer : aside_);
            if (!block)
                return fail(std::move(block.error()));
            if (used > 0)
                put(buffer, used, *block);
            else
                used = block->size();
            if (!block->empty() && !reader_->finished())
                return std::string_view(buffer.data(), used);
            reader_.reset();  // closes the file
            if (used >= 2 && !(buffer[used - 2] == '\r' && buffer[used - 1] == '\n'))
                put(buffer, used, "\r\n");
            else if (used == 1)
                put(buffer, used, "\r\n");
            if (used >= options_.blockBytes)
                return std::string_view(buffer.data(), used);
        }
    }

private:
    static void put(std::string& buffer, std::size_t& used, std::string_view bytes)
    {
        if (buffer.size() < used + bytes.size())
            buffer.resize(std::max(used + bytes.size(), buffer.size() + buffer.size() / 2));
        if (!bytes.empty())
            std::memcpy(buffer.data() + used, bytes.data(), bytes.size());
        used += bytes.size();
    }

    const std::vector<StreamInput>& inputs_;
    CollectionBlockReader::Options options_;
    std::size_t nextInput_ = 0;
    std::unique_ptr<CollectionBlockReader> reader_;
    std::string aside_;
};

// Workers: beyond a dozen, writing the outputs is what bounds a run (the
// kernel copies every byte into the page cache on the one writing thread),
// so more would only hold more blocks in memory.
constexpr unsigned kMostWorkers = 12;

unsigned workersFor(unsigned threads)
{
    return threads < kMostWorkers ? threads : kMostWorkers;
}

// Blocks in flight: one for each worker, one being read and one being
// written, and one spare so that a slow block does not stall the reading.
std::size_t depthFor(unsigned threads)
{
    return std::size_t{workersFor(threads)} + 3;
}

struct ConvertBlock {
    std::string buffer;
    std::string_view text;
    std::unique_ptr<PlaneProjection> projection;  // this block's own copy
    std::vector<ConvertedRow> rows;
    std::optional<ConversionFailure> failure;     // the first row that could not be projected
    BlockText cass, mapgis, plane;
    ConversionReport report;
};

struct MergeBlock {
    std::string buffer;
    std::string_view text;
    BlockText lines;
    std::int64_t rows = 0;
    std::vector<std::int64_t> withoutNumber;  // the block's rows, from 0
    RowList noted;                            // the same as rows of the merged table
};

}  // namespace

Result<void, FileError> PendingOutput::create()
{
    if (file_)
        return {};
    Result<PendingFile, FileError> created = name_ == "-"
        ? PendingFile::standardOutput()
        : PendingFile::create(std::filesystem::path(std::u8string(name_.begin(), name_.end())));
    if (!created)
        return fail(std::move(created.error()));
    file_.emplace(std::move(*created));
    return {};
}

Result<void, FileError> PendingOutput::append(std::string_view bytes)
{
    if (Result<void, FileError> created = create(); !created)
        return created;
    return file_->append(bytes);
}

Result<void, FileError> commitOutputs(std::vector<PendingOutput>& outputs)
{
    std::vector<PendingFile> files;
    files.reserve(outputs.size());
    for (PendingOutput& output : outputs) {
        if (Result<void, FileError> created = output.create(); !created)
            return created;
        files.push_back(std::move(*output.file_));
        output.file_.reset();
    }
    return commitAll(files);
}

StreamInput fileInput(std::string_view name)
{
    StreamInput input;
    input.name = name == "-" ? "standard input" : std::string(name);
    input.open = [path = std::string(name)]() -> Result<CollectionBlockReader::ReadSome, FileError> {
        std::shared_ptr<FileReader> reader;
        if (path == "-") {
            reader = std::make_shared<FileReader>(FileReader::standardInput());
        } else {
            Result<FileReader, FileError> opened
                = FileReader::open(std::filesystem::path(std::u8string(path.begin(), path.end())));
            if (!opened)
                return fail(std::move(opened.error()));
            reader = std::make_shared<FileReader>(std::move(*opened));
        }
        return CollectionBlockReader::ReadSome(
            [reader](char* into, std::size_t size) { return reader->read(into, size); });
    };
    return input;
}

std::string StreamError::message() const
{
    if (file)
        return file->message();
    return "cannot convert " + input + ": " + (row ? row->message() : std::string("unknown failure"));
}

Result<ConversionReport, StreamError> streamConvert(const StreamInput& input, const PlaneProjection& projection,
                                                    std::optional<double> heightOffset, const ConvertSinks& sinks,
                                                    const StreamOptions& options)
{
    // The conversion never reads a row's first field, so a long line may
    // come without it.
    const std::vector<StreamInput> inputs{input};
    InputSequence blocks(inputs, {options.blockBytes, false});
    ConversionReport report;
    const auto fileError = [](FileError&& error) { return StreamError{std::move(error), std::nullopt, {}}; };

    // Each block gets its copy of the projection here, on the reading
    // thread, the first time it is filled.
    const auto produce = [&](ConvertBlock& block) -> Result<bool, StreamError> {
        Result<std::string_view, FileError> text = blocks.next(block.buffer);
        if (!text)
            return fail(fileError(std::move(text.error())));
        block.text = *text;
        if (!block.projection && !text->empty())
            block.projection = projection.clone();
        return !text->empty();
    };
    // Read and project every row of the block, up to one that cannot be.
    const auto prepare = [&](ConvertBlock& block) -> std::int64_t {
        block.rows.clear();
        block.failure.reset();
        scanCollectionLines(block.text, [&](const CollectionLine& line) {
            if (!line.isRow() || block.failure)
                return;
            Result<ConvertedRow, ProjectionError> row = convertCollectionRow(*block.projection, line.fields[1],
                                                                         line.fields[2], line.fields[3], heightOffset);
            if (!row) {
                block.failure = ConversionFailure{static_cast<std::int64_t>(block.rows.size()),
                                                  std::string(line.fields[1]), std::string(line.fields[2]),
                                                  std::move(row).error().message};
                return;
            }
            block.rows.push_back(std::move(*row));
        });
        return static_cast<std::int64_t>(block.rows.size());
    };
    // Number the rows on from the earlier blocks and write their lines.
    const auto finish = [&](ConvertBlock& block, std::int64_t rowsBefore) {
        block.report = ConversionReport();
        block.cass.clear();
        block.mapgis.clear();
        block.plane.clear();
        if (block.failure)
            block.failure->row += rowsBefore + 1;
        PlaneRowText text;
        for (std::size_t k = 0; k < block.rows.size(); ++k) {
            const ConvertedRow& row = block.rows[k];
            const std::int64_t number = rowsBefore + static_cast<std::int64_t>(k) + 1;
            block.report.noteRow(number, row.values);
            text.write(number, row.plane, row.elevation);
            if (sinks.cass)
                block.cass.append({text.number(), ",,", text.easting(), ",", text.northing(), ",", text.elevation(),
                                   "\r\n"});
            if (sinks.mapgis)
                block.mapgis.append({text.easting(), ",", text.northing(), ",", text.elevation(), "\r\n"});
            if (sinks.plane)
                block.plane.append({text.number(), ",", text.northing(), ",", text.easting(), ",", text.elevation(),
                                    "\r\n"});
        }
    };
    // In order, so that the row that fails the run is the first in the file.
    const auto consume = [&](ConvertBlock& block) -> Result<void, StreamError> {
        if (block.failure)
            return fail(StreamError{std::nullopt, std::move(block.failure), input.name});
        const std::pair<OutputSink*, const BlockText*> outputs[] = {
            {sinks.cass, &block.cass}, {sinks.mapgis, &block.mapgis}, {sinks.plane, &block.plane}};
        for (const auto& [sink, bytes] : outputs)
            if (sink && !bytes->empty())
                if (Result<void, FileError> written = sink->append(bytes->view()); !written)
                    return fail(fileError(std::move(written.error())));
        report.append(block.report);
        return {};
    };
    Result<void, StreamError> run = runOrderedPipeline<ConvertBlock, StreamError>(
        workersFor(options.threads), depthFor(options.threads), produce, prepare, finish, consume);
    if (!run)
        return fail(std::move(run.error()));
    return report;
}

Result<RowList, FileError> streamMerge(const std::vector<StreamInput>& inputs, OutputSink& output,
                                       const StreamOptions& options)
{
    InputSequence blocks(inputs, {options.blockBytes, true});
    RowList withoutNumber;
    const auto produce = [&](MergeBlock& block) -> Result<bool, FileError> {
        Result<std::string_view, FileError> text = blocks.next(block.buffer);
        if (!text)
            return fail(std::move(text.error()));
        block.text = *text;
        return !text->empty();
    };
    // A row's line as the collection file writes it: its four cells.
    const auto prepare = [&](MergeBlock& block) -> std::int64_t {
        block.lines.clear();
        block.rows = 0;
        block.withoutNumber.clear();
        scanCollectionLines(block.text, [&](const CollectionLine& line) {
            if (!line.isRow())
                return;
            block.lines.append(
                {line.fields[0], ",", line.fields[1], ",", line.fields[2], ",", line.fields[3], "\r\n"});
            if (holdsNoNumber(line.fields[1], line.fields[2], line.fields[3]))
                block.withoutNumber.push_back(block.rows);
            ++block.rows;
        });
        return block.rows;
    };
    const auto finish = [](MergeBlock& block, std::int64_t rowsBefore) {
        block.noted = RowList();
        for (const std::int64_t row : block.withoutNumber)
            block.noted.add(rowsBefore + row + 1);
    };
    const auto consume = [&](MergeBlock& block) -> Result<void, FileError> {
        withoutNumber.add(block.noted);
        if (block.lines.empty())
            return {};
        return output.append(block.lines.view());
    };
    Result<void, FileError> run = runOrderedPipeline<MergeBlock, FileError>(
        workersFor(options.threads), depthFor(options.threads), produce, prepare, finish, consume);
    if (!run)
        return fail(std::move(run.error()));
    return withoutNumber;
}

}  // namespace vormelin::cli
