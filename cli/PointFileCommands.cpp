// convert, merge and project: the point file pipeline of the desktop
// program, run from the command line over the same core code.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <string>

#include "cli/Commands.h"
#include "files/CollectionFile.h"
#include "files/SurveyExport.h"
#include "geodesy/GaussKruger.h"
#include "geodesy/PlaneConversion.h"
#include "table/CellText.h"
#include "table/PointTable.h"

namespace vormelin::cli {

std::optional<int> parseZoneNumber(std::string_view text) noexcept
{
    const auto zone = parseStrictInteger(text);
    if (!zone || *zone < -60 || *zone > 60)
        return std::nullopt;
    return zone;
}

namespace {

constexpr const char* kZoneTakes = "a whole zone number from -60 to 60";

// A number of decimal degrees within -limit ... limit.
auto degreesWithin(double limit)
{
    return [limit](std::string_view text) -> std::optional<double> {
        const auto degrees = parseStrictNumber(text);
        if (!degrees || !(std::fabs(*degrees) <= limit))
            return std::nullopt;
        return degrees;
    };
}

class ConvertCommand final : public Command {
public:
    explicit ConvertCommand(CLI::App& program)
        : Command(program, "convert", "collection text file to CASS, MapGIS and plane files")
    {
        addTexts("INPUT", inputs_, "FILE", "the collection text file (\"-\": standard input)");
        addText("--cass", cass_, "FILE", "the CASS point file: number,,easting,northing,elevation");
        addText("--mapgis", mapgis_, "FILE", "the MapGIS point file: easting,northing,elevation");
        addText("--plane", plane_, "FILE", "the plane table: number,northing,easting,elevation");
        addValue("--zone", zone_, "N", kZoneTakes, parseZoneNumber,
                 "project every row in zone N (central meridian 3N degrees,\n"
                 "easting prefix N) instead of each point's own zone");
        command_.footer(
            "Reads the collection text file INPUT (standard input when INPUT is \"-\" or\n"
            "absent), projects every row to Gauss-Krüger 3-degree plane coordinates and\n"
            "writes the survey point files. With none of --cass, --mapgis and --plane\n"
            "the CASS file goes to standard output; FILE \"-\" is standard output.\n"
            "Nothing is written unless every output can be.");
    }

    void checkOptions() override
    {
        if (inputs_.size() > 1)
            throw UsageError("convert takes one INPUT; merge the files first");
    }

    int run() override;

private:
    std::vector<std::string> inputs_;
    std::string cass_, mapgis_, plane_;
    std::optional<int> zone_;
};

class MergeCommand final : public Command {
public:
    explicit MergeCommand(CLI::App& program) : Command(program, "merge", "join collection text files into one")
    {
        addTexts("INPUT", inputs_, "FILE", "a collection text file (\"-\": standard input)")->required();
        addText("-o,--output", output_, "FILE", "the merged file (standard output by default)");
        command_.footer(
            "Appends the rows of each collection text file, in order, to one table and\n"
            "writes it as a collection text file. Point numbers are kept as the files\n"
            "have them.");
    }

    int run() override;

private:
    std::vector<std::string> inputs_;
    std::string output_ = "-";
};

class ProjectCommand final : public Command {
public:
    explicit ProjectCommand(CLI::App& program)
        : Command(program, "project", "Gauss-Krüger 3-degree coordinates of one point")
    {
        addValue("LAT", latitude_, "DEGREES", "a latitude in decimal degrees from -90 to 90", degreesWithin(90),
                 "the latitude in decimal degrees, north positive")
            ->required();
        addValue("LON", longitude_, "DEGREES", "a longitude in decimal degrees from -180 to 180",
                 degreesWithin(180), "the longitude in decimal degrees, east positive")
            ->required();
        addValue("--zone", zone_, "N", kZoneTakes, parseZoneNumber,
                 "project in zone N (central meridian 3N degrees, easting\n"
                 "prefix N) instead of the point's own zone");
        command_.footer(
            "Prints the Gauss-Krüger 3-degree northing and easting of one point, in\n"
            "metres with three decimals, separated by one blank. A negative LAT or LON\n"
            "is read as a number (project -33.9 151.2).");
    }

    int run() override;

private:
    std::optional<double> latitude_, longitude_;
    std::optional<int> zone_;
};

}  // namespace

std::unique_ptr<Command> makeConvertCommand(CLI::App& program)
{
    return std::make_unique<ConvertCommand>(program);
}

std::unique_ptr<Command> makeMergeCommand(CLI::App& program)
{
    return std::make_unique<MergeCommand>(program);
}

std::unique_ptr<Command> makeProjectCommand(CLI::App& program)
{
    return std::make_unique<ProjectCommand>(program);
}

int ConvertCommand::run()
{
    ReadResult content = readInput(inputs_.empty() ? "-" : inputs_.front());
    if (!content) {
        printError(content.error->message());
        return kFailure;
    }
    // Batch work converts and writes on every core; the rows come out as on
    // one thread.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    PointTable collection;
    appendCollectionText(collection, content.bytes);
    content.bytes = std::string();

    PointTable planeTable;
    const ConversionReport report = convertToPlaneTable(collection, planeTable, zone_, threads);
    collection = PointTable();
    if (report.rowsWithoutNumber > 0)
        std::fprintf(stderr, "vormelin-cli: warning: %s\n", describeRowsWithoutNumber(report).c_str());

    std::vector<Output> outputs;
    const bool noneNamed = cass_.empty() && mapgis_.empty() && plane_.empty();
    if (!cass_.empty() || noneNamed)
        outputs.push_back({noneNamed ? "-" : cass_, buildCassText(planeTable, threads)});
    if (!mapgis_.empty())
        outputs.push_back({mapgis_, buildMapGisText(planeTable, threads)});
    if (!plane_.empty())
        outputs.push_back({plane_, buildCollectionText(planeTable, threads)});
    return writeOutputs(outputs) ? kSuccess : kFailure;
}

int MergeCommand::run()
{
    PointTable table;
    for (const std::string& input : inputs_) {
        ReadResult content = readInput(input);
        if (!content) {
            printError(content.error->message());
            return kFailure;
        }
        appendCollectionText(table, content.bytes);
    }
    return writeOutputs({{output_, buildCollectionText(table)}}) ? kSuccess : kFailure;
}

int ProjectCommand::run()
{
    const GeodeticPoint point{*latitude_, *longitude_};
    const PlanePoint plane = zone_ ? projectGaussKruger3InZone(point, *zone_) : projectGaussKruger3(point);
    const std::string line = planeText(plane.northing) + " " + planeText(plane.easting) + "\n";
    return writeOutputs({{"-", line}}) ? kSuccess : kFailure;
}

}  // namespace vormelin::cli
