// convert, merge and project: the point file pipeline of the desktop
// program, run from the command line over the same core code. convert and
// merge are the core's streams (streams/PointStreams.h): they write what the
// desktop program's tables would, in the memory of a few blocks; the
// commands here parse their command lines and name their files.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "base/Parallel.h"
#include "cli/Commands.h"
#include "cli/TargetOptions.h"
#include "files/LineScan.h"
#include "geodesy/CollectionRows.h"
#include "geodesy/GaussKruger.h"
#include "geodesy/PlaneConversion.h"
#include "sampling/TerrainBackend.h"
#include "streams/PointStreams.h"
#include "table/CellText.h"

#ifdef VORMELIN_HAVE_OGR
#include "files/ogr/GisFile.h"
#endif

namespace vormelin::cli {

std::optional<int> parseZoneNumber(std::string_view text) noexcept
{
    const auto zone = parseStrictInteger(text);
    if (!zone || *zone < -60 || *zone > 60)
        return std::nullopt;
    return zone;
}

namespace {

// An elevation or height offset in metres, from -kElevationLimit to
// kElevationLimit: what the option's message says.
const std::string kMetresWithinLimit = "metres from -" + wholeNumberText(static_cast<std::int64_t>(kElevationLimit))
    + " to " + wholeNumberText(static_cast<std::int64_t>(kElevationLimit));

// The mean latitude of the rows whose latitude is a usable number, or 0
// without one: where a projection surface takes the earth's radius.
double meanLatitude(std::string_view content)
{
    double sum = 0;
    std::int64_t count = 0;
    scanCollectionLines(content, [&](const CollectionLine& line) {
        if (!line.isRow())
            return;
        const ParsedNumber latitude = parseNumber(line.fields[1]);
        if (latitude.hadNumber && std::fabs(latitude.value) < 90) {
            sum += latitude.value;
            ++count;
        }
    });
    // Without a single position there is nothing to scale.
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

#ifdef VORMELIN_HAVE_OGR
// The GIS file's points, collected from the stream as it converts, and the
// one zone they lie in: a GIS file holds one coordinate system, so points
// in their own zones must all lie in one.
class GisPoints final : public PointSink {
public:
    GisPoints(const PlaneProjection& projection, bool wgs84) : projection_(projection), wgs84_(wgs84) {}

    void append(std::span<const ConvertedPoint> converted) override
    {
        for (const ConvertedPoint& row : converted) {
            ogr::GisPoint point;
            point.number = row.number;
            point.z = row.elevation;
            if (wgs84_) {
                // As the conversion read them: a value it took as 0 is 0 here too.
                point.x = row.values.position.longitude;
                point.y = row.values.position.latitude;
            } else {
                point.x = row.easting;
                point.y = row.northing;
            }
            points_.push_back(point);
            noteZone(row.values);
        }
    }

    const std::vector<ogr::GisPoint>& points() const noexcept { return points_; }
    std::optional<int> zone() const noexcept { return zone_; }
    // The first two zones found, where the points lie in more than one.
    std::optional<std::pair<int, int>> zones() const noexcept { return zones_; }

private:
    void noteZone(const CollectionRowValues& values)
    {
        if (wgs84_ || settled_ || values.withoutNumber || values.outOfRange)
            return;
        const std::optional<int> own = projection_.zoneOf(values.position);
        if (!own) {
            settled_ = true;  // a system without zones
        } else if (zone_ && *own != *zone_) {
            zones_ = std::pair(*zone_, *own);
            settled_ = true;
        } else {
            zone_ = own;
        }
    }

    const PlaneProjection& projection_;
    const bool wgs84_;
    std::vector<ogr::GisPoint> points_;
    std::optional<int> zone_;
    std::optional<std::pair<int, int>> zones_;
    bool settled_ = false;
};
#endif

class ConvertCommand final : public Command {
public:
    explicit ConvertCommand(CLI::App& program)
        : Command(program, "convert", "collection text file to CASS, MapGIS, plane and GIS files")
    {
        addTexts("INPUT", inputs_, "FILE", "the collection text file (\"-\": standard input)");
        addText("--cass", cass_, "FILE", "the CASS point file: number,,easting,northing,elevation");
        addText("--mapgis", mapgis_, "FILE", "the MapGIS point file: easting,northing,elevation");
        addText("--plane", plane_, "FILE", "the plane table: number,northing,easting,elevation");
        addText("--ogr", ogr_, "FILE",
                "the points for GIS, 3D with their numbers, in the target\n"
                "system (KML: WGS 84); .gpkg, .shp, .geojson, .kml, .dxf\n"
                "or .csv chooses the format");
        target_.declare(*this, TargetOptions::Transformations::all,
                        "project every row in zone N (classically: central\n"
                        "meridian 3N degrees, easting prefix N) instead of each\n"
                        "point's own zone");
        target_.declareHeights(*this);
        addValue("--height-offset", heightOffset_, "METRES", kMetresWithinLimit,
                 numberWithin(-kElevationLimit, kElevationLimit),
                 "added to every elevation, to tie the heights to a\n"
                 "benchmark, after any height transformation or fit");
        addText("--heights-from", heightsFrom_, "TERRAIN",
                "where the heights were sampled: \"world\" (the world\n"
                "terrain) or a DEM FILE; the GIS file's metadata then says\n"
                "which heights they are and gives the data's credit");
        command_.footer(
            "Reads the collection text file INPUT (standard input when INPUT is \"-\" or\n"
            "absent), projects every row to plane coordinates and writes the survey\n"
            "point files. With none of --cass, --mapgis, --plane and --ogr the CASS file\n"
            "goes to standard output; FILE \"-\" is standard output. Nothing is written\n"
            "unless every output can be.\n"
            "\n"
            "Without --to and the shorthands the projection is the classical Gauss-Krüger\n"
            "series on WGS 84 in 3-degree zones, the zone number in front of the easting.\n"
            "--to, --datum and the other shorthands project through PROJ. The collection\n"
            "holds WGS 84 positions: CGCS2000 is taken as WGS 84 (they differ by about\n"
            "0.7 m in 2025, 3 cm more a year); Xian 1980 and Beijing 1954 need the\n"
            "parameters of the area,\n"
            "--helmert (seven, from WGS 84 to the datum) or --plane-transform (four, in\n"
            "the plane), which vormelin-cli fit-transform finds from common points.\n"
            "--epoch YEAR carries positions observed then to CGCS2000 by the plate's motion.\n"
            "Elevations pass through the horizontal transformations unchanged; a --to\n"
            "with a vertical part takes them from --height-system into it through PROJ\n"
            "(with the grids PROJ names), --height-fit by a fit to benchmarks.");
    }

    void checkOptions() override
    {
        if (inputs_.size() > 1)
            throw UsageError("convert takes one INPUT; merge the files first");
        target_.check();
        if (!target_.system().zonePrefix && target_.perPointZone())
            throw UsageError("--no-zone-prefix needs one zone for every point: give --zone N or --central-meridian "
                             "DEG (without the prefix, eastings of two zones cannot be told apart)");
        if (!ogr_.empty()) {
            if (ogr_ == "-")
                throw UsageError("--ogr needs a file name; a GIS file does not go to standard output");
#ifdef VORMELIN_HAVE_OGR
            if (!ogr::gisFormatOf(ogr_))
                throw UsageError("--ogr takes a file ending in .gpkg, .shp, .geojson, .kml, .dxf or .csv, not \""
                                 + ogr_ + "\"");
#endif
        }
        if (!heightsFrom_.empty() && ogr_.empty())
            throw UsageError("--heights-from goes with --ogr: the other outputs hold no metadata");
    }

    int run() override;

private:
    // The GIS file's outputs, put first, and the files of an earlier
    // dataset there that they do not replace; false (with the reason
    // printed) on failure.
    bool addGisOutputs(PointSink* points, const PlaneProjection& projection, const std::string& input,
                       std::vector<PendingOutput>& outputs, std::vector<std::string>& stale) const;
    // Removes the stale files of the GIS file's earlier dataset, saying which.
    bool removeStaleFiles(const std::vector<std::string>& stale) const;

    std::vector<std::string> inputs_;
    std::string cass_, mapgis_, plane_, ogr_;
    TargetOptions target_;
    std::optional<double> heightOffset_;
    std::string heightsFrom_;  // "world" or a DEM's path; empty: the heights' system is not known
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
        : Command(program, "project", "plane coordinates of one point")
    {
        addValue("LAT", latitude_, "DEGREES", "a latitude in decimal degrees from -90 to 90", numberWithin(-90, 90),
                 "the latitude in decimal degrees, north positive")
            ->required();
        addValue("LON", longitude_, "DEGREES", "a longitude in decimal degrees from -180 to 180",
                 numberWithin(-180, 180), "the longitude in decimal degrees, east positive")
            ->required();
        addValue("--elevation", elevation_, "METRES", kMetresWithinLimit,
                 numberWithin(-kElevationLimit, kElevationLimit),
                 "the point's elevation (a seven-parameter transformation\n"
                 "turns the point by it); printed third when given");
        target_.declare(*this, TargetOptions::Transformations::all,
                        "project in zone N (classically: central meridian 3N\n"
                        "degrees, easting prefix N) instead of the point's own zone");
        target_.declareHeights(*this);
        addValue("--height-offset", heightOffset_, "METRES", kMetresWithinLimit,
                 numberWithin(-kElevationLimit, kElevationLimit), "added to the elevation printed");
        command_.footer(
            "Prints the northing and easting of one WGS 84 point, in metres with three\n"
            "decimals, separated by one blank (and the elevation, when given). Without\n"
            "--to and the shorthands the projection is the classical Gauss-Krüger series\n"
            "in 3-degree zones; see convert --help for the system options. A negative LAT\n"
            "or LON is read as a number (project -33.9 151.2).");
    }

    void checkOptions() override
    {
        target_.check();
        if (heightOffset_ && !elevation_)
            throw UsageError("--height-offset moves the elevation: give --elevation METRES");
        if (target_.hasHeightFit() && !elevation_)
            throw UsageError("--height-fit moves the elevation: give --elevation METRES");
        if (const std::string problem = zoneReachProblem(target_.system(), *longitude_); !problem.empty())
            throw UsageError(problem);
    }

    int run() override;

private:
    std::optional<double> latitude_, longitude_, elevation_;
    TargetOptions target_;
    std::optional<double> heightOffset_;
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
#ifdef VORMELIN_LEAN_PROGRAM
    if (!ogr_.empty() || target_.system().needsProj())
        return runFullProgram();
#endif
    const std::string input = inputs_.empty() ? "-" : inputs_.front();
    const bool noneNamed = cass_.empty() && mapgis_.empty() && plane_.empty() && ogr_.empty();
    const std::string cass = noneNamed ? "-" : cass_;
    std::vector<std::string> outputNames;
    for (const std::string& name : {cass, mapgis_, plane_, ogr_})
        if (!name.empty())
            outputNames.push_back(name);
    if (!checkRunFiles({input}, outputNames))
        return kFailure;

    // A projection surface takes the earth's radius at the points' mean
    // latitude unless told another: the file is read whole to find it, and
    // then converted from memory.
    std::optional<std::string> content;
    std::optional<double> areaLatitude;
    if (target_.needsAreaLatitude()) {
        Result<std::string, FileError> read = readInput(input);
        if (!read) {
            printError(read.error().message());
            return kFailure;
        }
        content = std::move(*read);
        areaLatitude = meanLatitude(*content);
    }
    auto system = target_.build(areaLatitude);
    if (!system) {
        printError(system.error());
        return kFailure;
    }
    printNotes(system->notes);

    // The outputs in the order the desktop program's exports come: CASS,
    // MapGIS, plane.
    std::vector<PendingOutput> outputs;
    for (const std::string& name : {cass, mapgis_, plane_})
        if (!name.empty())
            outputs.emplace_back(name);
    std::size_t next = 0;
    ConvertSinks sinks;
    sinks.cass = cass.empty() ? nullptr : &outputs[next++];
    sinks.mapgis = mapgis_.empty() ? nullptr : &outputs[next++];
    sinks.plane = plane_.empty() ? nullptr : &outputs[next++];
#ifdef VORMELIN_HAVE_OGR
    std::optional<GisPoints> gis;
    if (!ogr_.empty()) {
        gis.emplace(*system->projection, ogr::gisFormatIsWgs84(*ogr::gisFormatOf(ogr_)));
        sinks.points = &*gis;
    }
#endif

    // Batch work converts on every CPU the process may use; the rows come
    // out as on one thread.
    const StreamInput source = content ? textInput(input == "-" ? "standard input" : input, *content)
                                       : fileInput(input);
    const Result<ConversionReport, StreamError> report
        = streamConvert(source, *system->projection, sinks, {heightOffset_, {availableThreads()}});
    if (!report) {
        printError(report.error().message());
        return kFailure;
    }
    for (const std::string& warning : conversionWarnings(*report))
        printWarning(warning);
    std::vector<std::string> stale;
    if (!ogr_.empty() && !addGisOutputs(sinks.points, *system->projection, input, outputs, stale))
        return kFailure;
    if (Result<void, FileError> committed = commitOutputs(outputs); !committed) {
        printError(committed.error().message());
        return kFailure;
    }
    return removeStaleFiles(stale) ? kSuccess : kFailure;
}

bool ConvertCommand::removeStaleFiles([[maybe_unused]] const std::vector<std::string>& stale) const
{
#ifdef VORMELIN_HAVE_OGR
    // The GIS file replaces the whole dataset: what an earlier one had
    // beside it (an index of the old points) goes once the new one is in
    // place.
    std::vector<std::string> removed;
    const Result<void, ogr::GisError> done = ogr::removeStaleGisFiles(ogr_, stale, removed);
    if (!removed.empty()) {
        std::string names;
        for (const std::string& name : removed)
            names += (names.empty() ? "" : ", ") + name;
        printNotes({"removed " + names + ": " + (removed.size() == 1 ? "it" : "they") + " belonged to the "
                    + ogr::gisFormatName(*ogr::gisFormatOf(ogr_)) + " that " + ogr_ + " replaced"});
    }
    if (!done) {
        printError(done.error().message);
        return false;
    }
#endif
    return true;
}

bool ConvertCommand::addGisOutputs([[maybe_unused]] PointSink* points,
                                   [[maybe_unused]] const PlaneProjection& projection,
                                   [[maybe_unused]] const std::string& input,
                                   [[maybe_unused]] std::vector<PendingOutput>& outputs,
                                   [[maybe_unused]] std::vector<std::string>& stale) const
{
#ifdef VORMELIN_HAVE_OGR
    const GisPoints& gis = static_cast<const GisPoints&>(*points);
    const ogr::GisFormat format = *ogr::gisFormatOf(ogr_);
    const bool wgs84 = ogr::gisFormatIsWgs84(format);
    if (const auto zones = gis.zones()) {
        printError("the points lie in zones " + wholeNumberText(std::min(zones->first, zones->second)) + " and "
                   + wholeNumberText(std::max(zones->first, zones->second))
                   + ", and a GIS file holds one coordinate system: give --zone N to project every point in one");
        return false;
    }
    const std::string crs = wgs84 ? std::string() : projection.crsDefinition(gis.zone());
    if (!wgs84 && crs.empty() && ogr::gisFormatHoldsCrs(format))
        printNotes({ogr_ + " names no coordinate system: four parameters on the classical series make a system of "
                           "your own"});
    // What the heights are: those of the target's vertical part or of a fit
    // where they are carried there, else the source heights' as given, or
    // as the terrain they were sampled from declares them.
    ogr::GisMetadata metadata{HeightSystem::unknown().text(), {}};
    const TargetSystem& target = target_.system();
    if (!heightsFrom_.empty()) {
        const TerrainBackend* backend = findTerrainBackend(heightsFrom_ == "world" ? "--world" : "--dem");
        if (!backend || !backend->facts) {
            printError("this vormelin-cli cannot read the terrain " + heightsFrom_ + " (it is built without GDAL)");
            return false;
        }
        TerrainRequest request;
        request.path = heightsFrom_;
        const TerrainResult<TerrainFacts> facts = backend->facts(request);
        if (!facts) {
            printError("--heights-from: " + facts.error().reason);
            return false;
        }
        metadata = {facts->heights.text(), facts->credit};
    }
    if (projection.transformsHeight()) {
        const std::string vertical = ogr::verticalSystemText(projection.crsDefinition(gis.zone()));
        const std::string fitted = "fitted to the benchmarks' heights (--height-fit)";
        if (target_.hasHeightFit())
            metadata.heights = vertical.empty() ? fitted : vertical + ", " + fitted;
        else
            metadata.heights = vertical.empty() ? "the target's vertical part" : vertical;
    } else if (!target.heightSystem.empty()) {
        const std::string named = ogr::verticalSystemText(target.heightSystem);
        metadata.heights = named.empty() ? target.heightSystem : named;
    }
    if (heightOffset_ && *heightOffset_ != 0)
        metadata.heights += ", " + numberText(*heightOffset_) + " m added (--height-offset)";
    if (!heightsFrom_.empty() && !ogr::gisFormatHoldsMetadata(format))
        printNotes({"a " + ogr::gisFormatName(format) + " holds no metadata: " + ogr_
                    + " does not say which heights it holds (heights: " + metadata.heights + ")"});
    auto files = ogr::buildGisFiles(ogr_, gis.points(), crs, metadata);
    if (!files) {
        printError(files.error().message);
        return false;
    }
    stale = ogr::staleGisFiles(ogr_, *files, input == "-" ? std::vector<std::string>{} : std::vector{input});
    // A GIS file may come with files of its own beside it (a shapefile's
    // .shx, .dbf and .prj): they too must be apart from the rest. They are
    // put in place first.
    std::vector<PendingOutput> all;
    std::vector<std::string> names;
    for (ogr::GisFile& file : *files) {
        names.push_back(file.path);
        all.emplace_back(std::move(file.path));
    }
    for (const std::string& name : {cass_, mapgis_, plane_})
        if (!name.empty())
            names.push_back(name);
    if (!checkRunFiles({input}, names))
        return false;
    for (std::size_t k = 0; k < files->size(); ++k) {
        if (Result<void, FileError> written = all[k].append((*files)[k].bytes); !written) {
            printError(written.error().message());
            return false;
        }
        (*files)[k].bytes = std::string();
    }
    for (PendingOutput& output : outputs)
        all.push_back(std::move(output));
    outputs = std::move(all);
    return true;
#else
    printError("this vormelin-cli is built without GDAL, so --ogr is not available; write --cass, --mapgis or --plane");
    return false;
#endif
}

int MergeCommand::run()
{
    if (!checkRunFiles(inputs_, {output_}))
        return kFailure;
    std::vector<StreamInput> streams;
    for (const std::string& input : inputs_)
        streams.push_back(fileInput(input));
    std::vector<PendingOutput> outputs;
    outputs.emplace_back(output_);
    Result<RowList, FileError> merged = streamMerge(streams, outputs.front(), {.threads = availableThreads()});
    if (!merged) {
        printError(merged.error().message());
        return kFailure;
    }
    if (!merged->empty())
        printWarning(describeLoadedRowsWithoutNumber(*merged));
    if (Result<void, FileError> committed = commitOutputs(outputs); !committed) {
        printError(committed.error().message());
        return kFailure;
    }
    return kSuccess;
}

int ProjectCommand::run()
{
#ifdef VORMELIN_LEAN_PROGRAM
    if (target_.system().needsProj())
        return runFullProgram();
#endif
    auto system = target_.build(*latitude_, elevation_ ? TargetOptions::Purpose::convert
                                                       : TargetOptions::Purpose::planeOnly);
    if (!system) {
        printError(system.error());
        return kFailure;
    }
    const auto plane = projectWithinLimit(*system->projection, {*latitude_, *longitude_}, elevation_.value_or(0));
    if (!plane) {
        printError("cannot project latitude " + numberText(*latitude_) + ", longitude " + numberText(*longitude_) + ": "
                   + plane.error().message);
        return kFailure;
    }
    if (const auto beyond = farFromMeridian(*system->projection, {*latitude_, *longitude_}))
        printWarning(farFromMeridianWarning(*beyond, "the point"));
    std::string line = planeText(plane->northing) + " " + planeText(plane->easting);
    if (elevation_) {
        auto height = system->projection->height({*latitude_, *longitude_}, *plane, *elevation_);
        if (!height) {
            printError("cannot carry the elevation of latitude " + numberText(*latitude_) + ", longitude "
                       + numberText(*longitude_) + " into the target's heights: " + height.error().message);
            return kFailure;
        }
        if (auto beyond = system->projection->beyondFitArea(*plane))
            printWarning("the point lies "
                         + (*beyond < 1000 ? realText(std::round(*beyond)) + " m" : realText(std::round(*beyond / 100) / 10) + " km")
                         + " beyond the benchmarks the height fit "
                         "was made from, where the fit extrapolates and nothing checks it");
        const double written = *height + heightOffset_.value_or(0);
        line += " " + planeText(std::round(written * 1000) == 0 ? 0.0 : written);
    }
    return writeOutputs({{"-", line + "\n"}}) ? kSuccess : kFailure;
}

}  // namespace vormelin::cli
