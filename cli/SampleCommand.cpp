// sample: the grid walk of the collection window, run from the command line
// over a DEM read in-process or over the running terrain service.
#include <cstdio>
#include <optional>
#include <string>

#include "cli/Commands.h"
#include "cli/TerrainSources.h"
#include "geodesy/GaussKruger.h"
#include "sampling/GridDensity.h"

namespace vormelin::cli {

namespace {

// "LAT,LON" in decimal degrees.
std::optional<GeodeticPoint> parseCentre(std::string_view text) noexcept
{
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    const auto latitude = parseStrictNumber(text.substr(0, comma));
    const auto longitude = parseStrictNumber(text.substr(comma + 1));
    if (!latitude || !longitude)
        return std::nullopt;
    return GeodeticPoint{*latitude, *longitude};
}

class SampleCommand final : public Command {
public:
    explicit SampleCommand(CLI::App& program)
        : Command(program, "sample", "terrain points under a view, from a DEM or the terrain service")
    {
        // The options, one line each; what they need of each other is in
        // checkOptions().
        addText("--dem", demPath_, "FILE",
                "read the terrain from a DEM that GDAL opens (a GeoTIFF,\n"
                "an .hgt tile, a VRT, a /vsicurl/ path); band 1 of several");
        addValue("--center,--centre", centre_, "LAT,LON", "LAT,LON in decimal degrees, such as 49.61,6.13",
                 parseCentre, "the view's centre in decimal degrees");
        addValue("--width", width_, "METRES", "the view's width in metres", parseStrictNumber,
                 "the view's width on the ground; it is 0.75 x as high");
        addFlag("--earth", earth_,
                "ask the running terrain service for its current view\n"
                "(vormelin-earth on Linux, Google Earth on Windows)");
        addValue("--density", density_, "D", "21x16, 41x31, 61x46 or 81x61", parseGridDensity,
                 "21x16, 41x31, 61x46 or 81x61 (also with \"×\")");
        addText("-o,--output", output_, "FILE", "the collection text file (standard output by default)");
        command_.footer(
            "Either --dem FILE --center LAT,LON --width METRES, or --earth. Lays a grid of\n"
            "D nodes over the view, asks for the terrain under each node and writes one\n"
            "collection row per node (point number, latitude, longitude, altitude), row\n"
            "by row from the south-west corner to the north-east one. A node without\n"
            "terrain ends the run with status 1; nothing is written then.");
    }

    void checkOptions() override
    {
        const bool dem = !demPath_.empty();
        if (earth_ == dem)
            throw UsageError("sample needs either --dem FILE or --earth");
        if (earth_ && (centre_ || width_))
            throw UsageError("--center and --width go with --dem; --earth samples the service's own view");
        if (dem && (!centre_ || !width_))
            throw UsageError("--dem needs --center LAT,LON and --width METRES");
        if (!density_)
            throw UsageError("sample needs --density: 21x16, 41x31, 61x46 or 81x61");
        if (dem) {
            // The view's own limits come with the DEM reader; a reader that
            // cannot be loaded is reported when the run starts.
            const Result<const TerrainSources*, std::string> sources = terrainSources();
            if (sources && (*sources)->demViewProblem)
                if (const auto problem = (*sources)->demViewProblem(*centre_, *width_))
                    throw UsageError(*problem);
        }
    }

    int run() override
    {
        const Result<const TerrainSources*, std::string> sources = terrainSources();
        if (!sources) {
            printError(sources.error());
            return kFailure;
        }
        if (!demPath_.empty()) {
            if (!(*sources)->sampleDem) {
                printError("this vormelin-cli is built without GDAL, so --dem is not available; use --earth");
                return kFailure;
            }
            return (*sources)->sampleDem(demPath_, *centre_, *width_, *density_, output_);
        }
        if (!(*sources)->sampleEarth) {
            printError("this vormelin-cli is built without a terrain service client (Qt D-Bus), so --earth is not "
                       "available; use --dem");
            return kFailure;
        }
        return (*sources)->sampleEarth(*density_, output_);
    }

private:
    std::string demPath_;
    std::optional<GeodeticPoint> centre_;
    std::optional<double> width_;
    bool earth_ = false;
    std::optional<GridDensity> density_;
    std::string output_ = "-";
};

}  // namespace

std::unique_ptr<Command> makeSampleCommand(CLI::App& program)
{
    return std::make_unique<SampleCommand>(program);
}

}  // namespace vormelin::cli
