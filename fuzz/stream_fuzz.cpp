// The streaming convert and merge on any bytes against the table-based
// functions: the same CASS, MapGIS and plane texts, the same warnings, the
// same merged text. The first byte picks the block size (2 bytes to 8 KiB),
// the second the largest read, so that lines and CR LFs fall across blocks
// and reads in every way; the rest is the file. Both run again with cells
// of at most a few bytes (the second byte picks how many): merge must
// refuse exactly the first row with a longer cell, convert the first whose
// long latitude, longitude or altitude has no number ending within the
// limit, and give the tables' texts otherwise.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "streams/PointStreams.h"
#include "files/CollectionFile.h"
#include "files/SurveyExport.h"
#include "geodesy/CollectionRows.h"
#include "geodesy/PlaneConversion.h"
#include "table/CellText.h"

namespace {

using namespace vormelin;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "stream_fuzz: %s\n", what);
        std::abort();
    }
}

struct StringSink : OutputSink {
    std::string bytes;
    Result<void, FileError> append(std::string_view more) override
    {
        bytes += more;
        return {};
    }
};

StreamInput textInput(std::string_view text, std::size_t largestRead)
{
    StreamInput input;
    input.name = "fuzz.txt";
    input.open = [text, largestRead]() -> Result<CollectionBlockReader::ReadSome, FileError> {
        auto at = std::make_shared<std::size_t>(0);
        return CollectionBlockReader::ReadSome(
            [text, largestRead, at](char* into, std::size_t size) -> Result<std::size_t, FileError> {
                const std::size_t piece = std::min({size, text.size() - *at, largestRead});
                std::copy_n(text.data() + *at, piece, into);
                *at += piece;
                return piece;
            });
    };
    return input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t blockBytes = 2 + std::size_t{data[0]} * 32;
    const std::size_t largestRead = 1 + std::size_t{data[1]} * 3;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const bool hasNul = !checkCollectionText(text);

    PointTable collection, plane;
    appendCollectionText(collection, text);
    const ConversionReport expected = convertToPlaneTable(collection, plane);

    StringSink cass, mapgis, planeText;
    const Result<ConversionReport, StreamError> report =
        streamConvert(textInput(text, largestRead), SeriesProjection(), {&cass, &mapgis, &planeText},
                      {std::nullopt, {1, blockBytes}});
    check(!report == hasNul, "the stream refused a text the check accepts, or the other way round");
    if (!report)
        return 0;
    check(cass.bytes == buildCassText(plane), "the CASS texts differ");
    check(mapgis.bytes == buildMapGisText(plane), "the MapGIS texts differ");
    check(planeText.bytes == buildCollectionText(plane), "the plane texts differ");
    check(conversionWarnings(*report) == conversionWarnings(expected), "the warnings differ");

    StringSink merged;
    const Result<RowList, FileError> rows = streamMerge({textInput(text, largestRead)}, merged, {1, blockBytes});
    check(static_cast<bool>(rows), "the merge failed");
    check(merged.bytes == buildCollectionText(collection), "the merged texts differ");
    RowList withoutNumber;
    noteRowsWithoutNumber(collection, 0, 1, withoutNumber);
    check(rows->count == withoutNumber.count && rows->first == withoutNumber.first, "the merge's warnings differ");

    const std::size_t cellBytes = 1 + data[1] % 24;
    const auto refusal = [&](int row, int field, bool numberUnended) {
        static constexpr const char* kFields[] = {"point number", "latitude", "longitude", "altitude"};
        return std::string("cannot read fuzz.txt: not a collection text file: the ") + kFields[field] + " of row "
            + std::to_string(row + 1) + " holds more than " + std::to_string(cellBytes) + " bytes"
            + (numberUnended ? " without its number ending" : "") + " (collection cells are numbers and short point names)";
    };
    std::string mergeRefusal, convertRefusal;
    for (int r = 0; r < collection.rowCount() && (mergeRefusal.empty() || convertRefusal.empty()); ++r)
        for (int field = 0; field < 4; ++field) {
            const std::string_view cell = collection.cellView(r, field);
            if (cell.size() <= cellBytes)
                continue;
            if (mergeRefusal.empty())
                mergeRefusal = refusal(r, field, false);
            if (convertRefusal.empty() && field > 0 && !numberEndsWithin(cell.substr(0, cellBytes)))
                convertRefusal = refusal(r, field, true);
        }
    StringSink shortCells;
    const Result<RowList, FileError> limited
        = streamMerge({textInput(text, largestRead)}, shortCells, {1, blockBytes, cellBytes});
    check(limited ? mergeRefusal.empty() && shortCells.bytes == merged.bytes : limited.error().message() == mergeRefusal,
          "the merge with short cells refused another row, or none");
    StringSink shortCass;
    const Result<ConversionReport, StreamError> converted = streamConvert(
        textInput(text, largestRead), SeriesProjection(), {&shortCass}, {std::nullopt, {1, blockBytes, cellBytes}});
    check(converted ? convertRefusal.empty() && shortCass.bytes == cass.bytes
                    : converted.error().message() == convertRefusal,
          "the conversion with short cells refused another row, or none, or wrote other bytes");
    return 0;
}
