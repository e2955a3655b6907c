// contour, profile and volume: what a survey delivers from a site's terrain,
// each the library function of its layer (survey/, survey/ogr/) over the
// terrain and the site the options name; this file only parses and writes.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/SiteOptions.h"
#include "sampling/PlaneGrid.h"
#include "survey/ContourInterval.h"
#include "survey/GridHeights.h"
#include "survey/Profile.h"
#include "survey/Volume.h"
#include "table/CellText.h"

#ifdef VORMELIN_HAVE_OGR
#include "files/ogr/GisFile.h"
#include "survey/ogr/Contours.h"
#endif

namespace vormelin::cli {

namespace {

bool endsWith(const std::string& text, std::string_view tail)
{
    if (text.size() < tail.size())
        return false;
    for (std::size_t k = 0; k < tail.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + k])) != tail[k])
            return false;
    return true;
}

void checkDrawingName(const std::string& option, const std::string& name, bool dxfOnly)
{
    if (name == "-")
        throw UsageError(option + " needs a file name; a drawing does not go to standard output");
    const bool dxf = endsWith(name, ".dxf");
    if (dxfOnly ? !dxf : !(dxf || endsWith(name, ".gpkg") || endsWith(name, ".shp") || endsWith(name, ".geojson")))
        throw UsageError(option + " takes a file ending in " + (dxfOnly ? ".dxf" : ".dxf, .gpkg, .shp or .geojson")
                         + ", not \"" + name + "\"");
}

#ifdef VORMELIN_HAVE_OGR
// The coordinate system of a site's drawing: the zone of its centre where
// each point takes its own.
std::string crsOf(PlaneProjection& projection, PlanePoint centre)
{
    std::optional<int> zone;
    if (const auto position = unproject(projection, centre, 0))
        zone = projection.zoneOf(*position);
    return projection.crsDefinition(zone);
}

// Writes a drawing's files (all or none) and takes away what an earlier
// dataset of the name had beside it.
bool writeDrawing(const std::string& path, const ogr::GisDrawing& drawing, const std::string& crs,
                  std::vector<Output> others, const std::vector<std::string>& inputs)
{
    auto files = ogr::buildGisDrawing(path, drawing, crs);
    if (!files) {
        printError(files.error().message);
        return false;
    }
    const std::vector<std::string> stale = ogr::staleGisFiles(path, *files, inputs);
    std::vector<std::string> names;
    for (const Output& other : others)
        names.push_back(other.name);
    for (ogr::GisFile& file : *files) {
        names.push_back(file.path);
        others.push_back({file.path, std::move(file.bytes)});
    }
    if (!checkRunFiles(inputs, names) || !writeOutputs(std::move(others)))
        return false;
    std::vector<std::string> removed;
    const auto gone = ogr::removeStaleGisFiles(path, stale, removed);
    for (const std::string& name : removed)
        printNotes({"removed " + name + ", which belonged to the dataset " + path + " replaced"});
    if (!gone) {
        printError(gone.error().message);
        return false;
    }
    return true;
}

ogr::GisVertex vertex(PlanePoint p, double z)
{
    return {p.easting, p.northing, z};
}
#endif

// The layers contours go on in a DXF drawing: the names of the Chinese
// mapping packages' contour layers (首曲线 intermediate, 计曲线 index).
constexpr const char* kIntermediateLayer = "DGX";
constexpr const char* kIndexLayer = "JQX";

class ContourCommand final : public Command {
public:
    explicit ContourCommand(CLI::App& program)
        : Command(program, "contour", "contours of a site's terrain as a DXF drawing, GeoPackage or shapefile")
    {
        site_.declare(*this, SiteOptions::Area::required);
        addValue("--interval", interval_, "METRES", "a contour interval in metres from 0.01 to 10000",
                 numberWithin(0.01, 10000), "the contour interval (basic, 基本等高距)");
        addValue("--scale", scale_, "1:N", "1:500, 1:1000, 1:2000, 1:5000 or 1:10000", parseMapScale,
                 "the basic interval of the map scale, for --terrain");
        addValue("--terrain", terrain_, "KIND", "flat, hilly, mountain or high-mountain", survey::parseTerrainKind,
                 "the kind of terrain, for --scale: flat, hilly,\nmountain or high-mountain");
        addValue("--index-every", indexEvery_, "N", "a whole number from 1 to 100",
                 [](std::string_view text) -> std::optional<int> {
                     const auto n = parseStrictInteger(text);
                     return n && *n >= 1 && *n <= 100 ? n : std::nullopt;
                 },
                 "every Nth contour an index contour (计曲线; default 5)");
        addValue("--spacing", spacing_, "METRES", "the grid spacing in metres from 0.001 to 10000000",
                 numberWithin(kMinPlaneGridSpacing, kMaxPlaneGridSpacing),
                 "the grid the contours are traced on (default: about\nthe terrain's pixel size)");
        addText("-o,--output", output_, "FILE", "the drawing: .dxf, .gpkg, .shp or .geojson");
        command_.footer(
            "Samples the terrain at the nodes of a grid in plane metres (as sample\n"
            "--bounds lays them) over the site, traces contours on it with GDAL's\n"
            "contour generator (as gdal_contour), clips them to the boundary and writes\n"
            "them: in DXF as polylines at their elevations (group code 38), the\n"
            "intermediate contours on layer DGX and the index ones on layer JQX; in the\n"
            "other formats as 3D lines with the fields elevation and layer. --scale 1:N\n"
            "with --terrain takes the basic interval of GB 50026 (1:500 to 1:5000) and\n"
            "of the national 1:10000 map (flat, hilly, mountain, high-mountain).");
    }

    void checkOptions() override
    {
        site_.check();
        if (output_.empty())
            throw UsageError("contour needs -o FILE");
        checkDrawingName("-o", output_, false);
        if (interval_.has_value() == scale_.has_value())
            throw UsageError("give the interval: --interval METRES or --scale 1:N with --terrain KIND");
        if (scale_ && !terrain_)
            throw UsageError("--scale needs --terrain flat, hilly, mountain or high-mountain");
        if (terrain_ && !scale_)
            throw UsageError("--terrain goes with --scale 1:N");
        if (scale_)
            interval_ = *survey::basicContourInterval(*scale_, *terrain_);
    }

    int run() override
    {
#ifdef VORMELIN_LEAN_PROGRAM
        return runFullProgram();
#endif
#ifdef VORMELIN_HAVE_OGR
        if (!checkRunFiles(site_.inputs(), {output_}))
            return kFailure;
        std::optional<Site> site = site_.site();
        if (!site)
            return kFailure;
        std::optional<OpenedTerrain> terrain = site_.openTerrain();
        if (!terrain)
            return kFailure;
        const PlaneBounds& e = site->extent;
        const PlanePoint centre{(e.xMin + e.xMax) / 2, (e.yMin + e.yMax) / 2};
        double spacing = 0;
        if (spacing_) {
            spacing = *spacing_;
        } else {
            const auto position = unproject(*site->system.projection, centre, 0);
            const std::optional<double> pixel = position ? terrain->query->pixelMetresNear(*position) : std::nullopt;
            if (!pixel) {
                printError("the terrain does not say its pixel size here; give --spacing METRES");
                return kFailure;
            }
            // To a round figure: tenths of a metre below 10 m, whole metres above.
            spacing = *pixel < 10 ? std::max(0.1, std::round(*pixel * 10) / 10) : std::round(*pixel);
            printNotes({"contours traced on a grid of " + numberText(spacing) + " m, about the terrain's pixel size"});
        }
        // Over a boundary the grid reaches a node beyond its extent on every
        // side, so that the contours run on to its line.
        const PlaneBounds over = site_.hasBoundary()
            ? PlaneBounds{std::floor(e.xMin / spacing) * spacing, std::floor(e.yMin / spacing) * spacing,
                          std::ceil(e.xMax / spacing) * spacing, std::ceil(e.yMax / spacing) * spacing}
            : e;
        auto grid = planeGrid(over, spacing);
        if (!grid) {
            printError(grid.error());
            return kFailure;
        }
        auto heights = survey::sampleGridHeights(*grid, *site->system.projection, *terrain->query);
        if (!heights) {
            printError(heights.error().message());
            return kFailure;
        }
        auto traced = survey::ogr::traceContours(*grid, *heights,
                                                 {*interval_, indexEvery_.value_or(survey::kDefaultIndexEvery)});
        if (!traced) {
            printError(traced.error());
            return kFailure;
        }
        const std::vector<survey::ogr::ContourLine> contours =
            site_.hasBoundary() ? survey::ogr::clipContours(*traced, site->area) : std::move(*traced);
        ogr::GisDrawing drawing;
        for (const survey::ogr::ContourLine& contour : contours) {
            ogr::GisLine line;
            line.layer = contour.index ? kIndexLayer : kIntermediateLayer;
            line.elevation = contour.level;
            for (const PlanePoint& p : contour.vertices)
                line.vertices.push_back(vertex(p, contour.level));
            drawing.lines.push_back(std::move(line));
        }
        printNotes({wholeNumberText(static_cast<std::int64_t>(contours.size())) + " contours at an interval of "
                    + numberText(*interval_) + " m"});
        return writeDrawing(output_, drawing, crsOf(*site->system.projection, centre), {}, site_.inputs()) ? kSuccess
                                                                                                            : kFailure;
#else
        printError("this vormelin-cli is built without GDAL, so contour is not available");
        return kFailure;
#endif
    }

private:
    SiteOptions site_;
    std::optional<double> interval_;
    std::optional<int> scale_;
    std::optional<survey::TerrainKind> terrain_;
    std::optional<int> indexEvery_;
    std::optional<double> spacing_;
    std::string output_;
};

class ProfileCommand final : public Command {
public:
    explicit ProfileCommand(CLI::App& program)
        : Command(program, "profile", "sections of the terrain along polylines")
    {
        site_.declare(*this, SiteOptions::Area::none);
        addTexts("--line", lineTexts_, "\"X1,Y1 X2,Y2 ...\"",
                 "a section's polyline: its vertices, X north and Y\neast in the target system (again for another)")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        addText("--line-file", lineFile_, "FILE", "polylines one a line, as --line takes them: one\nsection each");
        addValue("--step", step_, "METRES", "a step in metres from 0.001 to 10000000",
                 numberWithin(kMinPlaneGridSpacing, kMaxPlaneGridSpacing),
                 "a station at every whole multiple of METRES along the\nline, and at every vertex");
        addText("-o,--output", output_, "FILE", "the section: .csv (\"-\": standard output) or .dxf");
        command_.footer(
            "Writes line, chainage, X, Y and elevation of every station, chainage from\n"
            "the line's start, three decimals, after a header line; as .dxf, each\n"
            "section as a 3D polyline on layer SECTION (x easting, y northing, z the\n"
            "elevation).");
    }

    void checkOptions() override
    {
        site_.check();
        if (lineTexts_.empty() == lineFile_.empty())
            throw UsageError("give the lines: --line \"X1,Y1 X2,Y2 ...\" (once a section) or --line-file FILE");
        if (!step_)
            throw UsageError("profile needs --step METRES");
        for (const std::string& text : lineTexts_) {
            auto line = survey::parseProfileLine(text);
            if (!line)
                throw UsageError("--line: " + line.error());
            lines_.push_back(std::move(*line));
        }
        if (output_ != "-" && !endsWith(output_, ".csv"))
            checkDrawingName("-o", output_, true);
    }

    int run() override
    {
#ifdef VORMELIN_LEAN_PROGRAM
        return runFullProgram();
#endif
        std::vector<std::string> inputs = site_.inputs();
        if (!lineFile_.empty()) {
            inputs.push_back(lineFile_);
            auto text = readInput(lineFile_);
            if (!text) {
                printError(text.error().message());
                return kFailure;
            }
            auto lines = survey::parseProfileLines(*text, lineFile_);
            if (!lines) {
                printError(lines.error());
                return kFailure;
            }
            lines_ = std::move(*lines);
        }
        if (!checkRunFiles(inputs, {output_}))
            return kFailure;
        std::optional<PlaneSystem> system = site_.system(lines_.front().vertices.front());
        if (!system)
            return kFailure;
        printNotes(system->notes);
        std::optional<OpenedTerrain> terrain = site_.openTerrain();
        if (!terrain)
            return kFailure;
        auto stations = survey::computeProfiles(lines_, *step_, *system->projection, *terrain->query);
        if (!stations) {
            printError(stations.error());
            return kFailure;
        }
        if (output_ == "-" || endsWith(output_, ".csv"))
            return writeOutputs({{output_, survey::profileTable(*stations)}}) ? kSuccess : kFailure;
#ifdef VORMELIN_HAVE_OGR
        ogr::GisDrawing drawing;
        for (const survey::ProfileStation& station : *stations) {
            if (drawing.lines.size() < static_cast<std::size_t>(station.line))
                drawing.lines.push_back({"SECTION", {}, 0});
            drawing.lines.back().vertices.push_back(vertex(station.at, station.elevation));
        }
        return writeDrawing(output_, drawing, {}, {}, inputs) ? kSuccess : kFailure;
#else
        printError("this vormelin-cli is built without GDAL, so a DXF section is not available; write .csv");
        return kFailure;
#endif
    }

private:
    SiteOptions site_;
    std::vector<std::string> lineTexts_;
    std::string lineFile_;
    std::optional<double> step_;
    std::string output_ = "-";
    std::vector<survey::ProfileLine> lines_;
};

class VolumeCommand final : public Command {
public:
    explicit VolumeCommand(CLI::App& program)
        : Command(program, "volume", "earthwork volumes of a site by the square-grid method (方格网法)")
    {
        site_.declare(*this, SiteOptions::Area::required);
        addValue("--grid", grid_, "METRES", "a grid size in metres from 0.01 to 100000", numberWithin(0.01, 100000),
                 "the squares' side");
        addValue("--design-level", designLevel_, "METRES", "a height in metres from -100000 to 100000",
                 numberWithin(-100000, 100000), "a level design surface at this height");
        addText("--design-surface", designSurface_, "FILE",
                "the design surface as a DEM that GDAL opens (its\nheight at each corner)");
        addText("-o,--output", output_, "FILE",
                "the table of corners, squares and totals (.csv; \"-\":\nstandard output)");
        addText("--dxf", dxf_, "FILE", "the grid, the corners' heights and the zero line as a\nDXF drawing");
        command_.footer(
            "Lays squares of the grid size at whole multiples of it over the site,\n"
            "samples the ground at their corners, takes the design height there, and\n"
            "computes each square's cut and fill from the corners' depths (ground -\n"
            "design; positive cut, negative fill) by the four-corner rule; a square\n"
            "the zero line crosses is split along it (about its centre at the corners'\n"
            "mean depth), a square the boundary cuts counts with its area inside.\n"
            "Prints the totals as \"cut V\", \"fill V\" and \"balance V\" (cut - fill),\n"
            "cubic metres with three decimals.");
    }

    void checkOptions() override
    {
        site_.check();
        if (!grid_)
            throw UsageError("volume needs --grid METRES");
        if (designLevel_.has_value() == !designSurface_.empty())
            throw UsageError("give the design: --design-level METRES or --design-surface FILE");
        if (output_.empty())
            throw UsageError("volume needs -o FILE");
        if (!dxf_.empty())
            checkDrawingName("--dxf", dxf_, true);
    }

    int run() override
    {
#ifdef VORMELIN_LEAN_PROGRAM
        return runFullProgram();
#endif
        std::vector<std::string> inputs = site_.inputs();
        if (!designSurface_.empty())
            inputs.push_back(designSurface_);
        std::vector<std::string> outputs{output_};
        if (!dxf_.empty())
            outputs.push_back(dxf_);
        if (!checkRunFiles(inputs, outputs))
            return kFailure;
        std::optional<Site> site = site_.site();
        if (!site)
            return kFailure;
        std::optional<OpenedTerrain> ground = site_.openTerrain();
        if (!ground)
            return kFailure;
        std::optional<OpenedTerrain> design;
        if (!designSurface_.empty() && !(design = SiteOptions::openDem(designSurface_)))
            return kFailure;
        auto result = survey::computeVolume(site->area, {*grid_, designLevel_}, *site->system.projection,
                                            *ground->query, design ? design->query.get() : nullptr);
        if (!result) {
            printError(result.error().message);
            return kFailure;
        }
        std::vector<Output> files{{output_, survey::volumeTable(*result)}};
        bool written = false;
        if (dxf_.empty()) {
            written = writeOutputs(std::move(files));
        } else {
#ifdef VORMELIN_HAVE_OGR
            written = writeDrawing(dxf_, drawingOf(*result), {}, std::move(files), inputs);
#else
            printError("this vormelin-cli is built without GDAL, so --dxf is not available");
#endif
        }
        if (!written)
            return kFailure;
        std::fputs(survey::volumeSummary(*result).c_str(), stdout);
        return std::fflush(stdout) == 0 ? kSuccess : kFailure;
    }

private:
#ifdef VORMELIN_HAVE_OGR
    // The squares' sides on layer GRID, each corner's depth (upper left),
    // design height (upper right) and ground height (lower right) on layer
    // HEIGHTS, each square's cut and fill at its centre on layer VOLUMES, the
    // zero line on layer ZERO.
    static ogr::GisDrawing drawingOf(const survey::VolumeResult& result)
    {
        ogr::GisDrawing drawing;
        const PlaneGrid& grid = result.grid;
        const double a = grid.spacing, text = a / 12;
        for (const survey::VolumeSquare& s : result.squares) {
            const PlanePoint sw = grid.node(s.row, s.column);
            const PlanePoint se{sw.northing, sw.easting + a}, nw{sw.northing + a, sw.easting},
                ne{sw.northing + a, sw.easting + a};
            drawing.lines.push_back({"GRID", {vertex(sw, 0), vertex(se, 0), vertex(ne, 0), vertex(nw, 0), vertex(sw, 0)}, 0});
            const auto volume = [](double v) { return planeText(v); };
            drawing.labels.push_back({"VOLUMES", vertex({sw.northing + a / 2, sw.easting + a / 4}, 0),
                                      "T " + volume(s.fill) + " W " + volume(s.cut), text});
        }
        for (const survey::VolumeCorner& c : result.corners) {
            const auto signedText = [](double v) {
                const std::string t = planeText(v);
                return t == "-0.000" ? std::string("0.000") : (v > 0 ? "+" + t : t);
            };
            drawing.labels.push_back({"HEIGHTS", vertex({c.at.northing + text / 2, c.at.easting - 6 * text}, 0),
                                      signedText(c.depth()), text});
            drawing.labels.push_back({"HEIGHTS", vertex({c.at.northing + text / 2, c.at.easting + text / 2}, 0),
                                      planeText(c.design), text});
            drawing.labels.push_back({"HEIGHTS", vertex({c.at.northing - 1.5 * text, c.at.easting + text / 2}, 0),
                                      planeText(c.ground), text});
        }
        for (const auto& [from, to] : result.zeroLine)
            drawing.lines.push_back({"ZERO", {vertex(from, 0), vertex(to, 0)}, 0});
        return drawing;
    }
#endif

    SiteOptions site_;
    std::optional<double> grid_;
    std::optional<double> designLevel_;
    std::string designSurface_;
    std::string output_;
    std::string dxf_;
};

}  // namespace

std::unique_ptr<Command> makeContourCommand(CLI::App& program)
{
    return std::make_unique<ContourCommand>(program);
}

std::unique_ptr<Command> makeProfileCommand(CLI::App& program)
{
    return std::make_unique<ProfileCommand>(program);
}

std::unique_ptr<Command> makeVolumeCommand(CLI::App& program)
{
    return std::make_unique<VolumeCommand>(program);
}

}  // namespace vormelin::cli
