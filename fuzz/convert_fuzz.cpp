// A collection file's content through what `vormelin-cli convert` does with
// it: append, project every row (in its own zone or in one given zone), and
// write the CASS, MapGIS and plane texts. Any content must get through
// without a crash or a sanitizer report, one plane row per collection row.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "files/CollectionFile.h"
#include "files/SurveyExport.h"
#include "geodesy/PlaneConversion.h"
#include "table/PointTable.h"

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "convert_fuzz: %s\n", what);
        std::abort();
    }
}

std::size_t lineCount(const std::string& text)
{
    std::size_t lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte picks the zone: the point's own, or one of -60 .. 60 as
    // --zone takes them.
    std::optional<int> zone;
    if (size > 0) {
        if (data[0] < 121)
            zone = int{data[0]} - 60;
        ++data;
        --size;
    }
    const std::string_view content(reinterpret_cast<const char*>(data), size);

    vormelin::PointTable collection;
    vormelin::appendCollectionText(collection, content);
    vormelin::PointTable plane;
    const vormelin::ConversionReport report = vormelin::convertToPlaneTable(collection, plane, zone);
    check(plane.rowCount() == collection.rowCount(), "not one plane row per collection row");
    check(report.withoutNumber.count >= 0 && report.withoutNumber.count <= collection.rowCount()
              && report.outOfRange.count >= 0 && report.outOfRange.count <= collection.rowCount(),
          "more rows named than rows");
    (void)vormelin::conversionWarnings(report);
    // Plane values are numbers, never "nan" or "inf".
    for (int r = 0; r < plane.rowCount(); ++r)
        for (int column = 1; column < 4; ++column)
            check(plane.cellView(r, column).find_first_not_of("-0123456789.") == std::string_view::npos,
                  "a plane value that is not a number");

    const std::size_t rows = static_cast<std::size_t>(plane.rowCount());
    check(lineCount(vormelin::buildCassText(plane)) == rows, "the CASS text has another number of lines");
    check(lineCount(vormelin::buildMapGisText(plane)) == rows, "the MapGIS text has another number of lines");
    check(lineCount(vormelin::buildCollectionText(plane)) == rows, "the plane text has another number of lines");
    return 0;
}
