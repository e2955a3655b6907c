// vormelin-cli's deliverables of a site as a user runs them (sample
// --boundary, contour, volume, profile), judged by GDAL's own programs
// (ogr2ogr -clipsrc, gdal_contour) and by closed forms, on small DEMs made
// here in a plane system, so that the grid's nodes are the DEM's pixel
// centres.
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/RunProgram.h"
#include "support/ScratchFolder.h"

namespace {

using vormelin::testing::ProgramRun;
using vormelin::testing::ScratchFolder;
using Args = std::vector<std::string>;

// The target system of every run here and the DEMs' own: a transverse
// Mercator on WGS 84, so that PROJ maps both ways exactly.
const std::string kSystem = "+proj=tmerc +lat_0=0 +lon_0=117 +k=1 +x_0=500000 +y_0=0 +datum=WGS84 +units=m +no_defs";
constexpr double kEast0 = 500000, kNorth0 = 3300000;

ProgramRun cli(Args args)
{
    return vormelin::testing::runProgram(VORMELIN_CLI, args);
}

Args operator+(Args left, const Args& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

using Surface = std::function<double(double east, double north)>;

// A DEM of size × size pixels of pixel metres in the system, its south-west
// pixel centred on (kEast0, kNorth0), heights in Float64.
void writeDem(const std::string& path, int size, double pixel, const Surface& height)
{
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDataset* dem = driver->Create(path.c_str(), size, size, 1, GDT_Float64, nullptr);
    ASSERT_NE(dem, nullptr);
    double transform[6] = {kEast0 - pixel / 2, pixel, 0, kNorth0 + (size - 0.5) * pixel, 0, -pixel};
    dem->SetGeoTransform(transform);
    OGRSpatialReference crs;
    crs.SetFromUserInput(kSystem.c_str());
    dem->SetSpatialRef(&crs);
    std::vector<double> row(static_cast<std::size_t>(size));
    for (int r = 0; r < size; ++r) {
        const double north = kNorth0 + (size - 1 - r) * pixel;
        for (int c = 0; c < size; ++c)
            row[static_cast<std::size_t>(c)] = height(kEast0 + c * pixel, north);
        ASSERT_EQ(dem->GetRasterBand(1)->RasterIO(GF_Write, 0, r, size, 1, row.data(), size, 1, GDT_Float64, 0, 0,
                                                  nullptr),
                  CE_None);
    }
    GDALClose(dem);
}

// "--bounds" of the DEM's pixel centres: X north, Y east.
std::string centreBounds(int size, double pixel)
{
    std::ostringstream text;
    text.precision(12);
    text << kNorth0 << "," << kEast0 << "," << kNorth0 + (size - 1) * pixel << "," << kEast0 + (size - 1) * pixel;
    return text.str();
}

// A GeoJSON feature collection of the geometries given as GeoJSON texts.
std::string geoJson(const std::vector<std::string>& geometries)
{
    std::string text = "{\"type\":\"FeatureCollection\",\"features\":[";
    for (std::size_t k = 0; k < geometries.size(); ++k)
        text += std::string(k ? "," : "") + "{\"type\":\"Feature\",\"properties\":{},\"geometry\":" + geometries[k] + "}";
    return text + "]}";
}

// The site of these tests, offsets from (kEast0, kNorth0) in metres as
// easting, northing: a polygon with an edge along a row, one along a column,
// a diagonal through nodes, slanted edges between them and a hole whose
// corner is a node; and a triangle apart.
std::string siteGeometry()
{
    const auto at = [](double east, double north) {
        std::ostringstream text;
        text.precision(12);
        text << "[" << kEast0 + east << "," << kNorth0 + north << "]";
        return text.str();
    };
    return "{\"type\":\"MultiPolygon\",\"coordinates\":[[[" + at(20, 20) + "," + at(200, 20) + "," + at(200, 110) + ","
        + at(260, 170) + "," + at(213.7, 301.3) + "," + at(47.2, 255.5) + "," + at(20, 20) + "],[" + at(90, 90) + ","
        + at(90, 141.5) + "," + at(133.3, 141.5) + "," + at(90, 90) + "]],[[" + at(300, 300) + "," + at(380, 310) + ","
        + at(330, 385) + "," + at(300, 300) + "]]]}";
}

struct Node {
    long long north = 0, east = 0;  // millimetres
    bool operator<(const Node& o) const { return std::tie(north, east) < std::tie(o.north, o.east); }
    bool operator==(const Node& o) const { return north == o.north && east == o.east; }
};

long long millimetres(double metres)
{
    return std::llround(metres * 1000);
}

// The nodes of a plane table (number,northing,easting,elevation).
std::vector<Node> planeNodes(const std::string& text)
{
    std::vector<Node> nodes;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        double n, e;
        if (std::sscanf(line.c_str(), "%*[^,],%lf,%lf", &n, &e) == 2)
            nodes.push_back({millimetres(n), millimetres(e)});
    }
    return nodes;
}

class SiteCli : public ::testing::Test {
protected:
    SiteCli() : folder_("site-cli") {}

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    // The site as a shapefile that states its system, made by ogr2ogr.
    std::string siteShapefile()
    {
        ScratchFolder::write(path("site.geojson"), geoJson({siteGeometry()}));
        const ProgramRun made = vormelin::testing::runProgram(
            OGR2OGR, {"-f", "ESRI Shapefile", "-a_srs", kSystem, path("site.shp"), path("site.geojson")});
        EXPECT_EQ(made.status, 0) << made.err;
        return path("site.shp");
    }

    ScratchFolder folder_;
};

// The nodes sample --boundary keeps are those GDAL's own clipping keeps of
// every node of the grid (a node on the boundary's line stays with both),
// read from a shapefile that states its system and from a DXF that states
// none.
TEST_F(SiteCli, SampleKeepsTheNodesInsideAsGdalClipsThem)
{
    const std::string dem = path("dem.tif");
    writeDem(dem, 41, 10, [](double e, double n) { return 100 + 0.01 * (e - kEast0) + 0.002 * (n - kNorth0); });
    const std::string site = siteShapefile();

    // Every node of the grid over the DEM, clipped by ogr2ogr.
    std::string nodes = "north,east\n";
    for (int i = 0; i < 41; ++i)
        for (int j = 0; j < 41; ++j)
            nodes += std::to_string(kNorth0 + 10 * i) + "," + std::to_string(kEast0 + 10 * j) + "\n";
    ScratchFolder::write(path("nodes.csv"), nodes);
    const ProgramRun clipped = vormelin::testing::runProgram(
        OGR2OGR, {"-f", "CSV", "-a_srs", kSystem, "-oo", "X_POSSIBLE_NAMES=east", "-oo", "Y_POSSIBLE_NAMES=north",
                  "-clipsrc", site, path("kept.csv"), path("nodes.csv")});
    ASSERT_EQ(clipped.status, 0) << clipped.err;
    std::set<Node> expected;
    {
        std::istringstream in(ScratchFolder::read(path("kept.csv")));
        std::string line;
        std::getline(in, line);
        double n, e;
        while (std::getline(in, line))
            if (std::sscanf(line.c_str(), "%lf,%lf", &n, &e) == 2)
                expected.insert({millimetres(n), millimetres(e)});
    }
    ASSERT_GT(expected.size(), 300u);

    // The same site drawn as closed polylines in a DXF without a system.
    const ProgramRun dxf = vormelin::testing::runProgram(
        OGR2OGR, {"-f", "DXF", "-nlt", "MULTILINESTRING", path("site.dxf"), path("site.geojson")});
    ASSERT_EQ(dxf.status, 0) << dxf.err;

    // And as a KMZ, in WGS 84 as KML has it, the KML zipped inside.
    const ProgramRun kmz = vormelin::testing::runProgram(
        OGR2OGR, {"-f", "KML", "-s_srs", kSystem, "-t_srs", "EPSG:4326", "/vsizip/" + path("site.kmz") + "/doc.kml",
                  path("site.geojson")});
    ASSERT_EQ(kmz.status, 0) << kmz.err;

    for (const std::string& boundary : {site, path("site.dxf"), path("site.kmz")}) {
        const ProgramRun sampled = cli({"sample", "--dem", dem, "--to", kSystem, "--boundary", boundary, "--spacing",
                                        "10", "-o", path("inside.txt")});
        ASSERT_EQ(sampled.status, 0) << sampled.err;
        if (boundary.ends_with(".dxf")) {
            EXPECT_NE(sampled.err.find("states no coordinate system"), std::string::npos) << sampled.err;
        }
        const ProgramRun plane = cli({"convert", "--to", kSystem, "--plane", "-", path("inside.txt")});
        ASSERT_EQ(plane.status, 0) << plane.err;
        const std::vector<Node> got = planeNodes(plane.out);
        // Rows from the south, each from the west.
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << boundary;
        EXPECT_EQ(std::set<Node>(got.begin(), got.end()), expected) << boundary;
        EXPECT_EQ(got.size(), expected.size()) << boundary;
    }

    // --with-boundary: after the nodes, each ring's vertices and a point
    // every 10 m along it, on the line.
    const ProgramRun along = cli({"sample", "--dem", dem, "--to", kSystem, "--boundary", site, "--spacing", "10",
                                  "--with-boundary", "-o", path("along.txt")});
    ASSERT_EQ(along.status, 0) << along.err;
    const ProgramRun plane = cli({"convert", "--to", kSystem, "--plane", "-", path("along.txt")});
    const std::vector<Node> all = planeNodes(plane.out);
    ASSERT_GT(all.size(), expected.size());
    EXPECT_EQ(std::set<Node>(all.begin(), all.begin() + static_cast<long>(expected.size())), expected);
    const Node first = all[expected.size()];
    EXPECT_EQ(first, (Node{millimetres(kNorth0 + 20), millimetres(kEast0 + 20)}));  // the outer ring's first vertex
    const Node second = all[expected.size() + 1];  // 10 m along its first edge, whichever way the file runs
    EXPECT_NEAR(std::hypot(second.north - first.north, second.east - first.east), 10000, 1);
}

TEST_F(SiteCli, RefusesABoundaryThatIsNoAreaSayingWhy)
{
    const std::string dem = path("dem.tif");
    writeDem(dem, 5, 10, [](double, double) { return 100; });
    const auto at = [](double e, double n) {
        return "[" + std::to_string(kEast0 + e) + "," + std::to_string(kNorth0 + n) + "]";
    };
    const struct {
        const char* name;
        std::string geometry;
        const char* says;
    } cases[] = {
        {"points.geojson", "{\"type\":\"Point\",\"coordinates\":" + at(10, 10) + "}",
         "holds no polygon nor closed line"},
        {"open.geojson", "{\"type\":\"LineString\",\"coordinates\":[" + at(0, 0) + "," + at(30, 0) + "," + at(30, 30) + "]}",
         "is an open line"},
        {"bowtie.geojson",
         "{\"type\":\"Polygon\",\"coordinates\":[[" + at(0, 0) + "," + at(30, 30) + "," + at(30, 0) + "," + at(0, 30) + ","
             + at(0, 0) + "]]}",
         "crosses itself near northing 3300015.000, easting 500015.000"},
    };
    for (const auto& c : cases) {
        ScratchFolder::write(path(c.name), geoJson({c.geometry}));
        for (const std::string command : {"sample", "volume"}) {
            Args args{command, "--dem", dem, "--to", kSystem, "--boundary", path(c.name), "--boundary-system", kSystem};
            args = args + (command == std::string("sample") ? Args{"--spacing", "10", "-o", path("out.txt")}
                                                           : Args{"--grid", "10", "--design-level", "0", "-o", path("out.txt")});
            const ProgramRun run = cli(args);
            EXPECT_EQ(run.status, 1) << c.name;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
            EXPECT_NE(run.err.find(c.name), std::string::npos) << run.err;  // names the file
        }
        EXPECT_FALSE(std::filesystem::exists(path("out.txt")));
    }
}

// The vertices of a line layer, level by level, in millimetres.
std::map<long long, std::multiset<Node>> contourVertices(const std::string& file, const char* levelField)
{
    std::map<long long, std::multiset<Node>> levels;
    GDALAllRegister();
    GDALDataset* data = GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR);
    EXPECT_NE(data, nullptr) << file;
    if (!data)
        return levels;
    for (auto& feature : *data->GetLayer(0)) {
        const OGRLineString* line = feature->GetGeometryRef()->toLineString();
        auto& vertices = levels[millimetres(feature->GetFieldAsDouble(levelField))];
        for (int k = 0; k < line->getNumPoints(); ++k)
            vertices.insert({millimetres(line->getY(k)), millimetres(line->getX(k))});
    }
    GDALClose(data);
    return levels;
}

TEST_F(SiteCli, ContoursAreGdalContoursOnTheSameGrid)
{
    const std::string dem = path("dem.tif");
    writeDem(dem, 41, 10, [](double e, double n) {
        return 50 + 8 * std::sin((e - kEast0) / 37) * std::cos((n - kNorth0) / 53) + 0.02 * (e - kEast0);
    });
    const ProgramRun ours = cli({"contour", "--dem", dem, "--to", kSystem, "--bounds", centreBounds(41, 10), "--spacing",
                                 "10", "--interval", "2", "-o", path("ours.shp")});
    ASSERT_EQ(ours.status, 0) << ours.err;
    const ProgramRun theirs =
        vormelin::testing::runProgram(GDAL_CONTOUR, {"-a", "elev", "-i", "2", dem, path("theirs.shp")});
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    const auto expected = contourVertices(path("theirs.shp"), "elev");
    ASSERT_GT(expected.size(), 5u);
    EXPECT_EQ(contourVertices(path("ours.shp"), "elevation"), expected);

    // The pixel size is the grid by default; --scale with --terrain picks
    // the interval (1:2000 in hills: 2 m), and the DXF puts index contours
    // (every fifth level, 10 m) on layer JQX at their elevation.
    const ProgramRun drawn = cli({"contour", "--dem", dem, "--to", kSystem, "--bounds", centreBounds(41, 10), "--scale",
                                  "1:2000", "--terrain", "hilly", "-o", path("ours.dxf")});
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    const std::string dxf = ScratchFolder::read(path("ours.dxf"));
    std::size_t index = 0, intermediate = 0;
    for (std::size_t at = dxf.find("\nLWPOLYLINE\n", dxf.find("\nENTITIES\n")); at != std::string::npos;
         at = dxf.find("\nLWPOLYLINE\n", at + 1)) {
        const std::string layer = dxf.substr(dxf.find("\n  8\n", at) + 5, 3);
        const std::size_t code38 = dxf.find("\n 38\n", at);
        ASSERT_NE(code38, std::string::npos);
        const double elevation = std::stod(dxf.substr(code38 + 5, 20));
        const bool tenth = std::fmod(elevation, 10) == 0;
        EXPECT_EQ(layer, tenth ? "JQX" : "DGX") << elevation;
        ++(tenth ? index : intermediate);
    }
    EXPECT_GT(index, 0u);
    EXPECT_GT(intermediate, index);

    // Clipped to a boundary, every vertex lies inside or on it.
    const std::string site = siteShapefile();
    const ProgramRun clipped = cli({"contour", "--dem", dem, "--to", kSystem, "--boundary", site, "--spacing", "10",
                                    "--interval", "1", "-o", path("clipped.gpkg")});
    ASSERT_EQ(clipped.status, 0) << clipped.err;
    GDALDataset* boundary = GDALDataset::Open(site.c_str(), GDAL_OF_VECTOR);
    ASSERT_NE(boundary, nullptr);
    OGRFeature* area = boundary->GetLayer(0)->GetNextFeature();
    std::unique_ptr<OGRGeometry> tolerance(area->GetGeometryRef()->Buffer(0.001));
    std::size_t vertices = 0;
    for (const auto& [level, nodes] : contourVertices(path("clipped.gpkg"), "elevation"))
        for (const Node& node : nodes) {
            const OGRPoint point(static_cast<double>(node.east) / 1000, static_cast<double>(node.north) / 1000);
            EXPECT_TRUE(tolerance->Intersects(&point)) << node.east << " " << node.north;
            ++vertices;
        }
    EXPECT_GT(vertices, 50u);
    OGRFeature::DestroyFeature(area);
    GDALClose(boundary);
}

// The printed totals: "cut V", "fill V", "balance V".
std::map<std::string, double> totals(const std::string& out)
{
    std::map<std::string, double> values;
    std::istringstream in(out);
    std::string name;
    double value;
    while (in >> name >> value)
        values[name] = value;
    return values;
}

// The integral of max(h, 0) over the rectangle [0, w] × [0, w] (east,
// north) for a plane h: the rectangle clipped to h ≥ 0, its area times the
// depth at its centroid.
double planeCut(double w, const std::function<double(double, double)>& h)
{
    const double corner[4][2] = {{0, 0}, {w, 0}, {w, w}, {0, w}};
    std::vector<std::pair<double, double>> kept;
    for (int i = 0; i < 4; ++i) {
        const auto [x0, y0] = std::pair{corner[i][0], corner[i][1]};
        const auto [x1, y1] = std::pair{corner[(i + 1) % 4][0], corner[(i + 1) % 4][1]};
        const double h0 = h(x0, y0), h1 = h(x1, y1);
        if (h0 >= 0)
            kept.emplace_back(x0, y0);
        if ((h0 > 0 && h1 < 0) || (h0 < 0 && h1 > 0))
            kept.emplace_back(x0 + h0 / (h0 - h1) * (x1 - x0), y0 + h0 / (h0 - h1) * (y1 - y0));
    }
    double volume = 0;
    for (std::size_t k = 1; k + 1 < kept.size(); ++k) {
        const auto [ax, ay] = kept[0];
        const auto [bx, by] = kept[k];
        const auto [cx, cy] = kept[k + 1];
        volume += std::fabs((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / 2 * (h(ax, ay) + h(bx, by) + h(cx, cy)) / 3;
    }
    return volume;
}

TEST_F(SiteCli, VolumesMeetTheirClosedForms)
{
    // A sloped plane, its zero line oblique to the grid: exact.
    const std::string plane = path("plane.tif");
    writeDem(plane, 41, 10, [](double e, double n) { return 100 + 0.05 * (e - kEast0) + 0.02 * (n - kNorth0); });
    const ProgramRun sloped = cli({"volume", "--dem", plane, "--to", kSystem, "--bounds", centreBounds(41, 10), "--grid",
                                   "20", "--design-level", "110", "-o", path("plane.csv"), "--dxf", path("plane.dxf")});
    ASSERT_EQ(sloped.status, 0) << sloped.err;
    const auto depth = [](double e, double n) { return 0.05 * e + 0.02 * n - 10; };
    const double cut = planeCut(400, depth);
    const double fill = planeCut(400, [&](double e, double n) { return -depth(e, n); });
    const auto printed = totals(sloped.out);
    EXPECT_NEAR(printed.at("cut"), cut, 0.0011);
    EXPECT_NEAR(printed.at("fill"), fill, 0.0011);
    EXPECT_NEAR(printed.at("balance"), cut - fill, 0.0011);
    // A design surface that is level at 110 m gives the same volumes.
    const std::string design = path("design.tif");
    writeDem(design, 41, 10, [](double, double) { return 110; });
    const ProgramRun surface = cli({"volume", "--dem", plane, "--to", kSystem, "--bounds", centreBounds(41, 10), "--grid",
                                    "20", "--design-surface", design, "-o", path("surface.csv")});
    ASSERT_EQ(surface.status, 0) << surface.err;
    EXPECT_EQ(surface.out, sloped.out);
    EXPECT_EQ(ScratchFolder::read(path("surface.csv")), ScratchFolder::read(path("plane.csv")));
    const std::string table = ScratchFolder::read(path("plane.csv"));
    EXPECT_EQ(table.substr(0, table.find("\r\n")), "corner,row,column,X,Y,ground,design,depth");
    EXPECT_NE(table.find("\r\n1,1,1,3300000.000,500000.000,100.000,110.000,-10.000\r\n"), std::string::npos);
    EXPECT_NE(table.find("\r\n\r\narea,cut,fill,balance\r\n160000.000,"), std::string::npos);
    // The drawing: the grid's 400 squares, three heights at each of the 441
    // corners, a label of cut and fill in each square, and the zero line.
    std::map<std::string, int> layers;
    GDALDataset* drawing = GDALDataset::Open(path("plane.dxf").c_str(), GDAL_OF_VECTOR);
    ASSERT_NE(drawing, nullptr);
    for (auto& feature : *drawing->GetLayer(0))
        ++layers[feature->GetFieldAsString("Layer")];
    GDALClose(drawing);
    EXPECT_EQ(layers["GRID"], 400);
    EXPECT_EQ(layers["HEIGHTS"], 3 * 441);
    EXPECT_EQ(layers["VOLUMES"], 400);
    EXPECT_GT(layers["ZERO"], 20);

    // A paraboloid cap 20 m high, 100 m in radius, over a level of 100 m:
    // cut π·k·h²/2, fill that less the signed integral over the square. The
    // four-corner rule misses a curved ground by a²/(3k) of the cap's area,
    // 0.027 % at 2 m.
    const double k = 500;
    const std::string bowl = path("bowl.tif");
    writeDem(bowl, 201, 2, [k](double e, double n) {
        const double x = e - kEast0 - 200, y = n - kNorth0 - 200;
        return 120 - (x * x + y * y) / k;
    });
    const ProgramRun cap = cli({"volume", "--dem", bowl, "--to", kSystem, "--bounds", centreBounds(201, 2), "--grid", "2",
                                "--design-level", "100", "-o", "-"});
    ASSERT_EQ(cap.status, 0) << cap.err;
    const double capCut = M_PI * k * 20 * 20 / 2;
    const double side = 400, signedVolume = 20 * side * side - std::pow(side, 4) / 6 / k;
    const auto capped = totals(cap.out.substr(cap.out.find("\ncut ") + 1));
    EXPECT_NEAR(capped.at("cut"), capCut, capCut * 0.001);
    EXPECT_NEAR(capped.at("fill"), capCut - signedVolume, (capCut - signedVolume) * 0.001);

    // Level ground 5 m over the design within the boundary: each square
    // counts by its area inside, so the cut is 5 m times the site's area.
    const std::string level = path("level.tif");
    writeDem(level, 41, 10, [](double, double) { return 105; });
    const ProgramRun site = cli({"volume", "--dem", level, "--to", kSystem, "--boundary", siteShapefile(), "--grid",
                                 "10", "--design-level", "100", "-o", path("site.csv")});
    ASSERT_EQ(site.status, 0) << site.err;
    GDALDataset* boundary = GDALDataset::Open(path("site.shp").c_str(), GDAL_OF_VECTOR);
    ASSERT_NE(boundary, nullptr);
    OGRFeature* feature = boundary->GetLayer(0)->GetNextFeature();
    const double area = feature->GetGeometryRef()->toMultiPolygon()->get_Area();
    OGRFeature::DestroyFeature(feature);
    GDALClose(boundary);
    EXPECT_NEAR(totals(site.out).at("cut"), 5 * area, 0.0011);
    EXPECT_NEAR(totals(site.out).at("fill"), 0, 1e-9);
}

TEST_F(SiteCli, SectionsFollowTheDemsOwnInterpolation)
{
    // Heights that no plane fits, so that an interpolation in the wrong
    // place or of the wrong kind shows.
    const Surface height = [](double e, double n) {
        const int c = static_cast<int>(std::lround((e - kEast0) / 10)), r = static_cast<int>(std::lround((n - kNorth0) / 10));
        return 100 + ((c * 7 + r * 13) % 11) * 0.731 + c * 0.1;
    };
    const std::string dem = path("dem.tif");
    writeDem(dem, 21, 10, height);
    // Bilinear between the four pixel centres around a place.
    const auto bilinear = [&](double e, double n) {
        const double u = (e - kEast0) / 10, v = (n - kNorth0) / 10;
        const double c = std::floor(u), r = std::floor(v), fu = u - c, fv = v - r;
        const auto z = [&](double cc, double rr) { return height(kEast0 + 10 * cc, kNorth0 + 10 * rr); };
        return (1 - fu) * (1 - fv) * z(c, r) + fu * (1 - fv) * z(c + 1, r) + (1 - fu) * fv * z(c, r + 1)
            + fu * fv * z(c + 1, r + 1);
    };
    ScratchFolder::write(path("lines.txt"), "# two sections\n3300013,500007 3300151.5,500123.25 3300190,500018\n\n"
                                            "3300005,500195 3300005,500005\n");
    const ProgramRun run = cli({"profile", "--dem", dem, "--to", kSystem, "--line-file", path("lines.txt"), "--step",
                                "7", "-o", path("sections.csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream in(ScratchFolder::read(path("sections.csv")));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "line,chainage,X,Y,elevation\r");
    std::map<int, int> stations;
    double lastChainage = -1;
    while (std::getline(in, line)) {
        int number;
        double chainage, x, y, z;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d,%lf,%lf,%lf,%lf", &number, &chainage, &x, &y, &z), 5) << line;
        if (stations[number]++ == 0)
            lastChainage = -1;
        EXPECT_GT(chainage, lastChainage);
        lastChainage = chainage;
        EXPECT_NEAR(z, bilinear(y, x), 0.001) << line;  // at the station as written, to the millimetre
    }
    // Line 1: 181.045 + 169.1... m long with a vertex between; line 2: 190 m.
    EXPECT_EQ(stations[2], 190 / 7 + 2);
    EXPECT_GT(stations[1], 40);

    // As DXF: each section one 3D polyline through its stations.
    const ProgramRun drawn = cli({"profile", "--dem", dem, "--to", kSystem, "--line", "3300005,500195 3300005,500005",
                                  "--step", "7", "-o", path("section.dxf")});
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    GDALDataset* dxf = GDALDataset::Open(path("section.dxf").c_str(), GDAL_OF_VECTOR);
    ASSERT_NE(dxf, nullptr);
    OGRFeature* feature = dxf->GetLayer(0)->GetNextFeature();
    ASSERT_NE(feature, nullptr);
    const OGRLineString* polyline = feature->GetGeometryRef()->toLineString();
    EXPECT_EQ(polyline->getNumPoints(), 190 / 7 + 2);
    EXPECT_NEAR(polyline->getZ(1), bilinear(500188, 3300005), 1e-6);
    OGRFeature::DestroyFeature(feature);
    GDALClose(dxf);
}

}  // namespace
