#include "streams/PointStreams.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include "base/OrderedPipeline.h"
#include "streams/BlockText.h"
#include "files/LineScan.h"
#include "files/PointLines.h"
#include "table/CellText.h"

namespace vormelin {

namespace {

// Where an input's lines begin in a block, and which input it is.
struct InputStart {
    std::size_t offset = 0;
    std::size_t input = 0;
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

    // The next block into buffer, and where each input's part of it starts;
    // empty when every input has ended.
    Result<std::string_view, FileError> next(std::string& buffer, std::vector<InputStart>& starts)
    {
        std::size_t used = 0;
        starts.clear();
        if (reader_)
            starts.push_back({0, nextInput_ - 1});
        for (;;) {
            if (!reader_) {
                if (nextInput_ == inputs_.size())
                    return std::string_view(buffer.data(), used);
                const StreamInput& input = inputs_[nextInput_++];
                Result<CollectionBlockReader::ReadSome, FileError> opened = input.open();
                if (!opened)
                    return fail(std::move(opened.error()));
                reader_ = std::make_unique<CollectionBlockReader>(input.name, std::move(*opened), options_);
                starts.push_back({used, nextInput_ - 1});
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

// What the block reader keeps of a cell in a line longer than a block: one
// byte more than a stream takes, so that the stream sees the cell is longer.
CollectionBlockReader::Options readerOptions(const StreamOptions& options, bool keepFirstField)
{
    const std::size_t kept = options.cellBytes < SIZE_MAX ? options.cellBytes + 1 : SIZE_MAX;
    return {options.blockBytes, keepFirstField, kept};
}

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

// A row with a cell longer than the stream takes.
struct LongCell {
    std::int64_t row = 0;  // the row (from 0 in its block, from 1 once numbered)
    int field = 0;         // 0 to 3
    std::size_t part = 0;  // merge: the part of the block (InputStart) the row is in
};

std::string longCellReason(std::int64_t row, int field, std::size_t limit, bool numberUnended)
{
    static constexpr const char* kFields[] = {"point number", "latitude", "longitude", "altitude"};
    return std::string("not a collection text file: the ") + kFields[field] + " of row " + wholeNumberText(row)
        + " holds more than " + wholeNumberText(static_cast<std::int64_t>(limit)) + " bytes"
        + (numberUnended ? " without its number ending" : "")
        + " (collection cells are numbers and short point names)";
}

struct ConvertBlock {
    std::string buffer;
    std::string_view text;
    std::vector<InputStart> starts;
    std::unique_ptr<PlaneProjection> projection;  // this block's own copy
    std::vector<ConvertedRow> rows;
    std::vector<std::string_view> names;  // the rows' point names, when they are kept
    // The first row that could not be projected, or whose cell is too long.
    std::optional<ConversionFailure> failure;
    std::optional<LongCell> longCell;
    BlockText cass, mapgis, plane;
    std::vector<ConvertedPoint> points;
    ConversionReport report;
};

struct MergeBlock {
    std::string buffer;
    std::string_view text;
    std::vector<InputStart> starts;
    std::vector<std::int64_t> partRows;  // the rows of each input's part
    BlockText lines;
    std::int64_t rows = 0;
    std::vector<std::int64_t> withoutNumber;  // the block's rows, from 0
    RowList noted;                            // the same as rows of the merged table
    std::optional<LongCell> longCell;
};

}  // namespace

std::string StreamError::message() const
{
    if (file)
        return file->message();
    return "cannot convert " + input + ": " + (row ? row->message() : std::string("unknown failure"));
}

Result<ConversionReport, StreamError> streamConvert(const StreamInput& input, const PlaneProjection& projection,
                                                    const ConvertSinks& sinks, const ConvertOptions& options)
{
    // The conversion never reads a row's first field, so a long line may
    // come without it.
    const std::vector<StreamInput> inputs{input};
    const bool keepNames = options.numbering == PointNumbering::keep;
    InputSequence blocks(inputs, readerOptions(options.stream, keepNames));
    const std::size_t cellBytes = options.stream.cellBytes;
    ConversionReport report;
    RepeatedNames repeated;
    const auto fileError = [](FileError&& error) { return StreamError{std::move(error), std::nullopt, {}}; };

    // Each block gets its copy of the projection here, on the reading
    // thread, the first time it is filled.
    const auto produce = [&](ConvertBlock& block) -> Result<bool, StreamError> {
        Result<std::string_view, FileError> text = blocks.next(block.buffer, block.starts);
        if (!text)
            return fail(fileError(std::move(text.error())));
        block.text = *text;
        if (!block.projection && !text->empty())
            block.projection = projection.clone();
        return !text->empty();
    };
    // Read and project every row of the block, up to one that cannot be.
    // Of a long cell only its first cellBytes are read: where its number
    // ends there, the rest cannot change what it reads as.
    const auto prepare = [&](ConvertBlock& block) -> std::int64_t {
        block.rows.clear();
        block.names.clear();
        block.failure.reset();
        block.longCell.reset();
        scanCollectionLines(block.text, [&](const CollectionLine& line) {
            if (!line.isRow() || block.failure || block.longCell)
                return;
            if (keepNames && line.fields[0].size() > cellBytes) {
                block.longCell = LongCell{static_cast<std::int64_t>(block.rows.size()), 0, 0};
                return;
            }
            std::string_view cells[] = {line.fields[1], line.fields[2], line.fields[3]};
            for (int k = 0; k < 3; ++k) {
                if (cells[k].size() <= cellBytes)
                    continue;
                cells[k] = cells[k].substr(0, cellBytes);
                if (!numberEndsWithin(cells[k])) {
                    block.longCell = LongCell{static_cast<std::int64_t>(block.rows.size()), k + 1, 0};
                    return;
                }
            }
            Result<ConvertedRow, ProjectionError> row
                = convertCollectionRow(*block.projection, cells[0], cells[1], cells[2], options.heightOffset);
            if (!row) {
                block.failure = ConversionFailure{static_cast<std::int64_t>(block.rows.size()), std::string(cells[0]),
                                                  std::string(cells[1]), std::move(row).error().message};
                return;
            }
            block.rows.push_back(std::move(*row));
            if (keepNames)
                block.names.push_back(line.fields[0]);
        });
        return static_cast<std::int64_t>(block.rows.size());
    };
    // Number the rows on from the earlier blocks and write their lines.
    const auto finish = [&](ConvertBlock& block, std::int64_t rowsBefore) {
        block.report = ConversionReport();
        block.cass.clear();
        block.mapgis.clear();
        block.plane.clear();
        block.points.clear();
        if (block.failure)
            block.failure->row += rowsBefore + 1;
        if (block.longCell)
            block.longCell->row += rowsBefore + 1;
        PlaneRowText text;
        for (std::size_t k = 0; k < block.rows.size(); ++k) {
            const ConvertedRow& row = block.rows[k];
            const std::int64_t number = rowsBefore + static_cast<std::int64_t>(k) + 1;
            block.report.noteRow(number, row);
            text.write(number, row.plane, row.elevation);
            const RowCells cells{keepNames ? block.names[k] : text.number(), text.northing(), text.easting(),
                                 text.elevation()};
            if (sinks.cass)
                block.cass.append(cassLine(cells));
            if (sinks.mapgis)
                block.mapgis.append(mapGisLine(cells));
            if (sinks.plane)
                block.plane.append(tableLine(cells));
            if (sinks.points)
                block.points.push_back({number, parseNumber(cells.first).value, parseNumber(cells.second).value,
                                        parseNumber(cells.third).value, row.values,
                                        keepNames ? std::optional<std::string>(block.names[k]) : std::nullopt});
        }
    };
    // In order, so that the row that fails the run is the first in the file.
    const auto consume = [&](ConvertBlock& block) -> Result<void, StreamError> {
        if (block.failure)
            return fail(StreamError{std::nullopt, std::move(block.failure), input.name});
        if (block.longCell)
            return fail(fileError(FileError{input.name,
                                            longCellReason(block.longCell->row, block.longCell->field, cellBytes,
                                                           block.longCell->field != 0),
                                            false}));
        const std::pair<OutputSink*, const BlockText*> outputs[] = {
            {sinks.cass, &block.cass}, {sinks.mapgis, &block.mapgis}, {sinks.plane, &block.plane}};
        for (const auto& [sink, bytes] : outputs)
            if (sink && !bytes->empty())
                if (Result<void, FileError> written = sink->append(bytes->view()); !written)
                    return fail(fileError(std::move(written.error())));
        if (sinks.points && !block.points.empty())
            sinks.points->append(block.points);
        const std::int64_t rowsBefore = report.rowsConverted;
        report.append(block.report);
        for (std::size_t k = 0; k < block.names.size(); ++k)
            repeated.note(block.names[k], rowsBefore + static_cast<std::int64_t>(k) + 1, report);
        return {};
    };
    Result<void, StreamError> run = runOrderedPipeline<ConvertBlock, StreamError>(
        workersFor(options.stream.threads), depthFor(options.stream.threads), produce, prepare, finish, consume);
    if (!run)
        return fail(std::move(run.error()));
    return report;
}

Result<RowList, FileError> streamMerge(const std::vector<StreamInput>& inputs, OutputSink& output,
                                       const StreamOptions& options)
{
    InputSequence blocks(inputs, readerOptions(options, true));
    RowList withoutNumber;
    // The input the last block ended in, and its rows up to there: what
    // numbers a row within its file.
    std::size_t lastInput = SIZE_MAX;
    std::int64_t rowsOfLastInput = 0;
    const auto produce = [&](MergeBlock& block) -> Result<bool, FileError> {
        Result<std::string_view, FileError> text = blocks.next(block.buffer, block.starts);
        if (!text)
            return fail(std::move(text.error()));
        block.text = *text;
        return !text->empty();
    };
    // A row's line as the collection file writes it: its four cells, each
    // at most cellBytes long.
    const auto prepare = [&](MergeBlock& block) -> std::int64_t {
        block.lines.clear();
        block.rows = 0;
        block.withoutNumber.clear();
        block.longCell.reset();
        block.partRows.assign(block.starts.size(), 0);
        std::size_t part = 0;
        scanCollectionLines(block.text, [&](const CollectionLine& line) {
            if (!line.isRow() || block.longCell)
                return;
            const auto at = static_cast<std::size_t>(line.fields[0].data() - block.text.data());
            while (part + 1 < block.starts.size() && block.starts[part + 1].offset <= at)
                ++part;
            for (int k = 0; k < CollectionLine::kKeptFields; ++k) {
                if (line.fields[k].size() > options.cellBytes) {
                    block.longCell = LongCell{block.partRows[part], k, part};
                    return;
                }
            }
            block.lines.append(tableLine({line.fields[0], line.fields[1], line.fields[2], line.fields[3]}));
            if (holdsNoNumber(line.fields[1], line.fields[2], line.fields[3]))
                block.withoutNumber.push_back(block.rows);
            ++block.rows;
            ++block.partRows[part];
        });
        return block.rows;
    };
    const auto finish = [](MergeBlock& block, std::int64_t rowsBefore) {
        block.noted = RowList();
        for (const std::int64_t row : block.withoutNumber)
            block.noted.add(rowsBefore + row + 1);
    };
    const auto consume = [&](MergeBlock& block) -> Result<void, FileError> {
        for (std::size_t part = 0; part < block.starts.size(); ++part) {
            if (block.starts[part].input != lastInput) {
                lastInput = block.starts[part].input;
                rowsOfLastInput = 0;
            }
            if (block.longCell && block.longCell->part == part)
                return fail(FileError{inputs[lastInput].name,
                                      longCellReason(rowsOfLastInput + block.longCell->row + 1, block.longCell->field,
                                                     options.cellBytes, false),
                                      false});
            rowsOfLastInput += block.partRows[part];
        }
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

}  // namespace vormelin
