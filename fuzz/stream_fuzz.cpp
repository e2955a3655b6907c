// The streaming convert and merge on any bytes against the table-based
// functions: the same CASS, MapGIS and plane texts, the same warnings, the
// same merged text. The first byte picks the block size (2 bytes to 8 KiB),
// the second the largest read, so that lines and CR LFs fall across blocks
// and reads in every way; the rest is the file.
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
    return 0;
}
