// convert, merge and project: the point file pipeline of the desktop
// program, run from the command line over the same core code.
#include <algorithm>
#include <cstdio>
#include <thread>
#include <string>

#include "cli/Commands.h"
#include "files/CollectionFile.h"
#include "files/SurveyExport.h"
#include "geodesy/CollectionRows.h"
#include "geodesy/GaussKruger.h"
#include "geodesy/PlaneConversion.h"
#include "table/CellText.h"
#include "table/PointTable.h"

namespace vormelin::cli {

const std::string_view kConvertUsage =
    "usage: vormelin-cli convert [--cass FILE] [--mapgis FILE] [--plane FILE] [--zone N] [INPUT]\n"
    "\n"
    "Reads the collection text file INPUT (standard input when INPUT is \"-\" or\n"
    "absent), projects every row to Gauss-Krüger 3-degree plane coordinates and\n"
    "writes the survey point files.\n"
    "\n"
    "  --cass FILE    the CASS point file: number,,easting,northing,elevation\n"
    "  --mapgis FILE  the MapGIS point file: easting,northing,elevation\n"
    "  --plane FILE   the plane table: number,northing,easting,elevation\n"
    "  --zone N       project every row in zone N (central meridian 3N degrees,\n"
    "                 easting prefix N) instead of each point's own zone\n"
    "\n"
    "With none of --cass, --mapgis and --plane the CASS file goes to standard\n"
    "output; FILE \"-\" is standard output. Nothing is written unless every\n"
    "output can be.\n";

const std::string_view kMergeUsage =
    "usage: vormelin-cli merge [-o FILE] INPUT...\n"
    "\n"
    "Appends the rows of each collection text file, in order, to one table and\n"
    "writes it as a collection text file (standard output by default). Point\n"
    "numbers are kept as the files have them.\n";

const std::string_view kProjectUsage =
    "usage: vormelin-cli project [--zone N] LAT LON\n"
    "\n"
    "Prints the Gauss-Krüger 3-degree northing and easting of one point, in\n"
    "metres with three decimals, separated by one blank. LAT and LON are\n"
    "decimal degrees, north and east positive.\n";

namespace {

int parseZone(const std::string& text)
{
    const auto zone = parseStrictInteger(text);
    if (!zone || *zone < -60 || *zone > 60)
        throw UsageError{"--zone takes a whole zone number from -60 to 60, not \"" + text + "\""};
    return *zone;
}

}  // namespace

int runConvert(const Arguments& args)
{
    std::string cass, mapgis, plane, zoneText;
    std::string input = "-";
    bool haveInput = false;
    for (std::size_t i = 0; i < args.size();) {
        if (takeOption(args, i, "--cass", cass) || takeOption(args, i, "--mapgis", mapgis)
            || takeOption(args, i, "--plane", plane) || takeOption(args, i, "--zone", zoneText))
            continue;
        const std::string_view arg = args[i++];
        if (arg.size() > 1 && arg[0] == '-')
            throw UsageError{"unknown option " + std::string(arg)};
        if (haveInput)
            throw UsageError{"convert takes one INPUT; merge the files first"};
        input = std::string(arg);
        haveInput = true;
    }
    const std::optional<int> zone = zoneText.empty() ? std::nullopt : std::optional<int>(parseZone(zoneText));
    if (cass.empty() && mapgis.empty() && plane.empty())
        cass = "-";
    std::vector<std::string> outputNames;
    for (const std::string* name : {&cass, &mapgis, &plane})
        if (!name->empty())
            outputNames.push_back(*name);
    if (!checkRunFiles({input}, outputNames))
        return kFailure;

    Result<std::string, FileError> content = readInput(input);
    if (!content) {
        printError(content.error().message());
        return kFailure;
    }
    // Batch work converts and writes on every core; the rows come out as on
    // one thread.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    PointTable collection;
    appendCollectionText(collection, *content);
    *content = std::string();

    PointTable planeTable;
    const ConversionReport report = convertToPlaneTable(collection, planeTable, zone, threads);
    collection = PointTable();
    for (const std::string& warning : conversionWarnings(report))
        printWarning(warning);

    std::vector<Output> outputs;
    if (!cass.empty())
        outputs.push_back({cass, buildCassText(planeTable, threads)});
    if (!mapgis.empty())
        outputs.push_back({mapgis, buildMapGisText(planeTable, threads)});
    if (!plane.empty())
        outputs.push_back({plane, buildCollectionText(planeTable, threads)});
    return writeOutputs(std::move(outputs)) ? kSuccess : kFailure;
}

int runMerge(const Arguments& args)
{
    std::string output = "-";
    std::vector<std::string> inputs;
    for (std::size_t i = 0; i < args.size();) {
        if (takeOption(args, i, "-o", output) || takeOption(args, i, "--output", output))
            continue;
        const std::string_view arg = args[i++];
        if (arg.size() > 1 && arg[0] == '-')
            throw UsageError{"unknown option " + std::string(arg)};
        inputs.emplace_back(arg);
    }
    if (inputs.empty())
        throw UsageError{"merge needs at least one INPUT"};

    if (!checkRunFiles(inputs, {output}))
        return kFailure;
    PointTable table;
    for (const std::string& input : inputs) {
        const Result<std::string, FileError> content = readInput(input);
        if (!content) {
            printError(content.error().message());
            return kFailure;
        }
        appendCollectionText(table, *content);
    }
    RowList withoutNumber;
    noteRowsWithoutNumber(table, 0, 1, withoutNumber);
    if (!withoutNumber.empty())
        printWarning(describeLoadedRowsWithoutNumber(withoutNumber));
    return writeOutputs({{output, buildCollectionText(table)}}) ? kSuccess : kFailure;
}

int runProject(const Arguments& args)
{
    std::string zoneText;
    std::vector<std::string_view> numbers;
    for (std::size_t i = 0; i < args.size();) {
        if (takeOption(args, i, "--zone", zoneText))
            continue;
        const std::string_view arg = args[i++];
        if (arg.size() > 1 && arg[0] == '-' && !parseStrictNumber(arg))
            throw UsageError{"unknown option " + std::string(arg)};
        numbers.push_back(arg);
    }
    if (numbers.size() != 2)
        throw UsageError{"project takes LAT and LON"};
    const auto latitude = parseStrictNumber(numbers[0]);
    const auto longitude = parseStrictNumber(numbers[1]);
    if (!latitude || !longitude)
        throw UsageError{"LAT and LON must be decimal degrees, such as 30.5 and 114.25"};

    const GeodeticPoint point{*latitude, *longitude};
    const PlanePoint plane = zoneText.empty() ? projectGaussKruger3(point)
                                              : projectGaussKruger3InZone(point, parseZone(zoneText));
    const std::string line = planeText(plane.northing) + " " + planeText(plane.easting) + "\n";
    return writeOutputs({{"-", line}}) ? kSuccess : kFailure;
}

}  // namespace vormelin::cli
