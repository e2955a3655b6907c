// The world terrain against GDAL's own mosaic of the same tiles, served by a
// loopback HTTP server in the layout of the Copernicus DEM bucket: values at
// tile edges and corners, sea, a tile that cannot be fetched, the disk cache
// with the server stopped, cut short or hanging, and the cache in folders of
// other files, beside links, FIFOs and devices, with its files damaged.
#include <cpl_conv.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "earth/dem/Dem.h"
#include "earth/dem/DemTerrainQuery.h"
#include "earth/dem/GdalSetup.h"
#include "earth/world/BlockCache.h"
#include "earth/world/HttpFetch.h"
#include "earth/world/WorldBackend.h"
#include "earth/world/wire/HttpAnswer.h"
#include "earth/world/wire/ShownText.h"
#include "earth/world/wire/TileList.h"
#include "earth/world/WorldTerrain.h"
#include "bench/support/LoopbackHttpServer.h"
#include "sampling/GridSampling.h"
#include "support/ScratchFolder.h"
#include "table/CellText.h"
#include "table/PointTable.h"
#include "support/WorldTiles.h"

namespace vormelin::world {
namespace {

namespace fs = std::filesystem;
using dem::DemError;
using dem::DemSample;
using testing::LoopbackHttpServer;
using testing::ScratchFolder;

using testing::kTileNoData;
using testing::TileSpec;
using testing::tileName;
using testing::writeTile;
constexpr double kNoData = kTileNoData;

// Four cells around (50 N, 6 E), where the tiles change from 60 to 40 pixels
// a degree across at 50 degrees, as the real ones do; N50 E006 is sea. N48
// E005 is listed but only served where a test says so.
const std::vector<TileSpec> kTiles = {
    {49, 5, 240, 240}, {49, 6, 240, 240, true}, {50, 5, 160, 240}, {48, 5, 240, 240}};

class WorldTerrainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Short waits: a test never sits out the defaults.
        CPLSetConfigOption("GDAL_HTTP_LOW_SPEED_TIME", "1");
        CPLSetConfigOption("GDAL_HTTP_CONNECTTIMEOUT", "2");
        CPLSetConfigOption("GDAL_HTTP_MAX_RETRY", "1");
        CPLSetConfigOption("GDAL_HTTP_RETRY_DELAY", "0");
        testing::writeTileFolder(scratch / "tiles", kTiles);
        // GDAL's own mosaics of the same tiles, the sea cell as a tile of 0 m:
        // on the grid of the 240-pixel tiles with the 160-pixel one laid on it
        // bilinearly, and on the grid of the 160-pixel tile alone.
        writeTile(scratch / "reference" / "sea.tif", {50, 6, 240, 240}, 0);
        const std::string sea = (scratch / "reference" / "sea.tif").string();
        const auto path = [&](int south, int west) {
            const std::string name = tileName(south, west);
            return (scratch / "tiles" / name / (name + ".tif")).string();
        };
        mixed = buildMosaic("mixed.vrt", {path(48, 5), path(49, 5), path(49, 6), path(50, 5), sea}, 1.0 / 240,
                            1.0 / 240, 5 - 0.5 / 240, 48 + 0.5 / 240, 7 - 0.5 / 240, 51 + 0.5 / 240);
        coarse = buildMosaic("coarse.vrt", {path(50, 5), sea}, 1.0 / 160, 1.0 / 240, 5 - 0.5 / 160, 50 + 0.5 / 240,
                             7 - 0.5 / 160, 51 + 0.5 / 240);
    }

    GDALDatasetUniquePtr buildMosaic(const std::string& name, const std::vector<std::string>& files, double across,
                                     double down, double west, double south, double east, double north)
    {
        const auto text = [](double value) {
            char shown[40];
            std::snprintf(shown, sizeof shown, "%.17g", value);
            return std::string(shown);
        };
        std::vector<const char*> names;
        for (const std::string& file : files)
            names.push_back(file.c_str());
        const std::string values[] = {text(across), text(down), text(west), text(south), text(east), text(north)};
        const char* arguments[] = {"-tr", values[0].c_str(), values[1].c_str(), "-te", values[2].c_str(),
                                   values[3].c_str(), values[4].c_str(), values[5].c_str(), "-r", "bilinear", nullptr};
        GDALBuildVRTOptions* options = GDALBuildVRTOptionsNew(const_cast<char**>(arguments), nullptr);
        const std::string vrt = (scratch / "reference" / name).string();
        GDALDatasetUniquePtr built(GDALDataset::FromHandle(
            GDALBuildVRT(vrt.c_str(), static_cast<int>(names.size()), nullptr, names.data(), options, nullptr)));
        GDALBuildVRTOptionsFree(options);
        EXPECT_TRUE(built);
        return built;
    }

    void TearDown() override
    {
        for (const char* option : {"GDAL_HTTP_LOW_SPEED_TIME", "GDAL_HTTP_CONNECTTIMEOUT", "GDAL_HTTP_MAX_RETRY",
                                   "GDAL_HTTP_RETRY_DELAY", "GDAL_HTTP_TIMEOUT"})
            CPLSetConfigOption(option, nullptr);
    }

    WorldOptions options() const
    {
        WorldOptions chosen;
        chosen.prefix = server.url() + "/";
        chosen.cacheFolder = scratch / "cache";
        chosen.blockBytes = 1024;  // many blocks to a tile
        return chosen;
    }

    std::shared_ptr<WorldSource> openWorld() const
    {
        auto opened = WorldSource::open(options());
        EXPECT_TRUE(opened) << opened.error();
        return opened ? *opened : nullptr;
    }

    // The altitude at a place through a source of its own, as one run of a
    // program on the cache; NaN when the source does not open.
    double sampleOnce(const GeodeticPoint& at) const
    {
        const auto world = openWorld();
        return world ? std::move(world->makeReader().value())->sample(at).altitude : NAN;
    }

    // Bilinear between the four pixel centres of one of GDAL's mosaics around
    // a position; NaN when one of weight > 0 is NoData.
    static double referenceAt(GDALDataset& reference, double latitude, double longitude)
    {
        double referenceTransform[6];
        reference.GetGeoTransform(referenceTransform);
        const double u = (longitude - referenceTransform[0]) / referenceTransform[1] - 0.5;
        const double v = (latitude - referenceTransform[3]) / referenceTransform[5] - 0.5;
        const int c = static_cast<int>(std::floor(u)), r = static_cast<int>(std::floor(v));
        const double tu = u - c, tv = v - r;
        float pixels[4];
        EXPECT_EQ(reference.GetRasterBand(1)->RasterIO(GF_Read, c, r, 2, 2, pixels, 2, 2, GDT_Float32, 0, 0, nullptr),
                  CE_None);
        const double weights[4] = {(1 - tu) * (1 - tv), tu * (1 - tv), (1 - tu) * tv, tu * tv};
        double value = 0;
        for (int k = 0; k < 4; ++k) {
            if (weights[k] < 1e-12)
                continue;
            if (pixels[k] == kNoData)
                return NAN;
            value += weights[k] * pixels[k];
        }
        return value;
    }

    // A source on its own cache, as a program started afresh opens it.
    Result<std::shared_ptr<WorldSource>, std::string> openFresh(const std::string& prefix)
    {
        WorldOptions chosen = options();
        chosen.prefix = prefix;
        chosen.cacheFolder = scratch / ("cache-" + std::to_string(++freshCaches));
        return WorldSource::open(chosen);
    }

    // What sampling at a position says: "" when it gives terrain.
    static std::string failureAt(WorldSource& world, double latitude, double longitude)
    {
        auto reader = std::move(world.makeReader().value());
        try {
            const DemSample sample = reader->sample({latitude, longitude});
            return sample.hasTerrain() ? "" : "no terrain";
        } catch (const DemError& error) {
            return error.what();
        }
    }

    std::string tileUrl(const std::string& name) const { return server.url() + "/" + name + "/" + name + ".tif"; }

    std::map<std::string, std::uintmax_t> cacheFiles() const
    {
        std::map<std::string, std::uintmax_t> files;
        if (fs::exists(scratch / "cache"))
            for (const auto& entry : fs::recursive_directory_iterator(scratch / "cache"))
                if (entry.is_regular_file())
                    files[entry.path().string()] = entry.file_size();
        return files;
    }

    ScratchFolder scratch{"vormelin-world"};
    LoopbackHttpServer server{scratch / "tiles"};
    int freshCaches = 0;
    GDALDatasetUniquePtr mixed;
    GDALDatasetUniquePtr coarse;
};

TEST(TileList, NamesAndCells)
{
    EXPECT_EQ(cellOfTileName("Copernicus_DSM_COG_10_N31_00_E114_00_DEM"), (Cell{31, 114}));
    EXPECT_EQ(cellOfTileName("Copernicus_DSM_COG_30_S14_00_W172_00_DEM"), (Cell{-14, -172}));
    EXPECT_EQ(cellOfTileName("Copernicus_DSM_COG_10_N00_00_W180_00_DEM"), (Cell{0, -180}));
    for (const char* bad : {"Copernicus_DSM_COG_10_N31_00_E114_00_DEM.tif", "Copernicus_DSM_COG_10_N31_00_E114_DEM",
                            "Copernicus_DSM_COG__N31_00_E114_00_DEM", "Copernicus_DSM_COG_10_N90_00_E114_00_DEM",
                            "Copernicus_DSM_COG_10_X31_00_E114_00_DEM", "<html>",
                            // resolutions beyond 0.1 arc second to 0.1 degree, one past a 32-bit integer
                            "Copernicus_DSM_COG_4294967306_N31_00_E114_00_DEM", "Copernicus_DSM_COG_3601_N31_00_E114_00_DEM",
                            "Copernicus_DSM_COG_0_N31_00_E114_00_DEM", "Copernicus_DSM_COG_010_N31_00_E114_00_DEM"})
        EXPECT_FALSE(cellOfTileName(bad)) << bad;
    EXPECT_EQ(cellOfTileName("Copernicus_DSM_COG_3600_N31_00_E114_00_DEM"), (Cell{31, 114}));
    const auto huge = TileList::parse("Copernicus_DSM_COG_99999999999_N31_00_E114_00_DEM\n", "L");
    ASSERT_FALSE(huge);
    EXPECT_NE(huge.error().find("its resolution, 99999999999, is not 1 to 3600 tenths of an arc second"),
              std::string::npos)
        << huge.error();
    EXPECT_EQ(cellAt(31.5, 114.2), (Cell{31, 114}));
    EXPECT_EQ(cellAt(-0.25, -0.25), (Cell{-1, -1}));
    EXPECT_EQ(cellAt(10, 180), (Cell{10, -180}));
    EXPECT_EQ(cellAt(90, 0), (Cell{89, 0}));

    const auto list = TileList::parse("Copernicus_DSM_COG_10_N31_00_E114_00_DEM\r\n\r\n  \n"
                                      "Copernicus_DSM_COG_10_S01_00_W001_00_DEM",
                                      "P/tileList.txt");
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(list->size(), 2u);
    ASSERT_TRUE(list->tileOf({31, 114}));
    EXPECT_EQ(*list->tileOf({31, 114}), "Copernicus_DSM_COG_10_N31_00_E114_00_DEM");
    EXPECT_FALSE(list->tileOf({31, 115}));
    const auto page = TileList::parse("\n<html><body>Access denied</body></html>\n", "P/tileList.txt");
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error(), "P/tileList.txt is not a list of terrain tiles: line 2 is \"<html><body>Access denied</body></html>\", "
                            "not a tile name such as Copernicus_DSM_COG_10_N31_00_E114_00_DEM: it does not start with "
                            "Copernicus_DSM_COG_");
    const auto twice = TileList::parse("Copernicus_DSM_COG_10_N31_00_E114_00_DEM\nCopernicus_DSM_COG_30_N31_00_E114_00_DEM\n", "L");
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().find("two tiles for one cell"), std::string::npos);
    EXPECT_FALSE(TileList::parse("\r\n", "L"));
}

TEST_F(WorldTerrainTest, ValuesAtTileEdgesAndCornersAreGdalsMosaic)
{
    const auto world = openWorld();
    ASSERT_TRUE(world);
    auto reader = world->makeReader();
    ASSERT_TRUE(reader);
    struct Case {
        double latitude, longitude;
        GDALDataset* reference;
    };
    GDALDataset* const fine = mixed.get();
    GDALDataset* const wide = coarse.get();
    const double px = 1.0 / 240;
    const Case cases[] = {
        {49.5, 5.5, fine},                          // inside one tile
        {49.5, 6.0, fine},                          // on the edge between two tiles of one size
        {49.5, 6.0 - 0.3 * px, fine},               // between the last pixel centre of one and the first of the other
        {49.5, 6.0 + 0.7 * px, fine},
        {50.0, 5.5, fine},                          // on the edge where the pixels turn 1.5 times wider
        {50.0 + 0.4 * px, 5.5 + 0.2 * px, fine},
        {50.0 - 0.8 * px, 5.5 - 0.3 * px, fine},
        {50.5, 5.5, wide},                          // inside the wider tile, on its own grid
        {49.0 + 0.3 * px, 5.25, fine},              // the south edge of the tiles, a listed tile beyond it
        {50.0, 6.0, fine},                          // the corner of four tiles, one of them sea
        {50.0 - 0.5 * px, 6.0 - 0.5 * px, fine},
        {50.0 + 0.25 * px, 6.0 + 0.6 * px, fine},   // the sea beside the coast
        {50.5, 6.0 - 0.1 * px, wide},               // the wider tile beside the sea
        {50.5, 6.0 + 0.8 * px, wide},
        {50.0 - 20.0 * px - 0.5 * px, 6.5, fine},   // beside the NoData pixel, on a centre row
        {50.0 - 20.0 * px + 0.2 * px, 6.5 + 0.3 * px, fine},  // leaning on it
    };
    int compared = 0, noData = 0;
    for (const Case& c : cases) {
        const double expected = referenceAt(*c.reference, c.latitude, c.longitude);
        const DemSample sample = (*reader)->sample({c.latitude, c.longitude});
        if (std::isnan(expected)) {
            EXPECT_EQ(sample.kind, DemSample::Kind::noData) << c.latitude << ", " << c.longitude;
            ++noData;
        } else {
            ASSERT_TRUE(sample.hasTerrain()) << c.latitude << ", " << c.longitude;
            EXPECT_NEAR(sample.altitude, expected, 1e-3) << c.latitude << ", " << c.longitude;
            ++compared;
        }
    }
    EXPECT_GE(compared, 10);
    EXPECT_GE(noData, 1);
    // A dense sweep across the corner of the four tiles.
    for (int i = 0; i <= 40; ++i) {
        for (int j = 0; j <= 40; ++j) {
            const double latitude = 50 - 2 * px + i * 0.1 * px, longitude = 6 - 2 * px + j * 0.1 * px;
            const DemSample sample = (*reader)->sample({latitude, longitude});
            ASSERT_TRUE(sample.hasTerrain());
            ASSERT_NEAR(sample.altitude, referenceAt(*mixed, latitude, longitude), 1e-3) << latitude << ", " << longitude;
        }
    }
}

TEST_F(WorldTerrainTest, SeaIsZeroAndAListedTileThatCannotBeFetchedIsAnError)
{
    const auto world = openWorld();
    ASSERT_TRUE(world);
    auto reader = std::move(world->makeReader().value());
    const DemSample sea = reader->sample({50.5, 6.5});
    ASSERT_TRUE(sea.hasTerrain());
    EXPECT_EQ(sea.altitude, 0);

    // A coast view: its west half over land, its east half over the sea cell.
    const dem::ViewFrame coast{50.5, 6.0, 20000};
    dem::DemTerrainQuery query(*reader, world->describedAs(), coast);
    int land = 0, water = 0;
    for (double x = -1; x <= 1; x += 0.125) {
        const GeodeticPoint at = dem::viewPosition(coast, x, 0.5);
        const auto point = query.pointOnTerrain({x, 0.5});
        EXPECT_NEAR(point->altitude, referenceAt(*coarse, at.latitude, at.longitude), 1e-3) << x;
        (at.longitude > 6 + 1.0 / 240 ? water : land) += 1;
        if (at.longitude > 6 + 1.0 / 240) {
            EXPECT_EQ(point->altitude, 0) << x;
        }
    }
    EXPECT_GT(land, 4);
    EXPECT_GT(water, 4);

    // A server too busy to answer: another try, then the advice to wait.
    server.setMode(LoopbackHttpServer::Mode::busy);
    const std::string busy = failureAt(*world, 49.5, 6.5);
    EXPECT_EQ(busy, "cannot fetch the world terrain tile " + tileName(49, 6) + " from " + tileUrl(tileName(49, 6))
                        + ": HTTP 503 (tried 2 times); the server is busy or failing: try again later (places already "
                          "seen work without it)");
    server.setMode(LoopbackHttpServer::Mode::serve);

    // Listed, but the server has no such file: never taken for sea.
    const std::string name = tileName(48, 5);
    fs::remove_all(scratch / "tiles" / name);
    try {
        reader->sample({48.5, 5.5});
        ADD_FAILURE() << "a tile that cannot be fetched gave terrain";
    } catch (const DemError& error) {
        EXPECT_EQ(std::string(error.what()), "the world terrain tile " + name + " is missing on the server: "
                                                 + tileUrl(name) + " answered HTTP 404 (not found), though the "
                                                 "source's tile list names it; the source is incomplete: sample "
                                                 "elsewhere, or use another source or a DEM");
    }
}

// A fallback source in the same layout under /fallback: the sea cell N50
// E006 of the source, and N49 E005, which the source lists itself, both of
// 777 m; neither lists N51 E006.
TEST_F(WorldTerrainTest, ACellTheSourceDoesNotListIsReadFromTheFallbackAndOnlyACellInNeitherIsSea)
{
    const fs::path fallbackFolder = scratch / "tiles" / "fallback";
    fs::create_directories(fallbackFolder);
    std::string list;
    for (const TileSpec& tile : {TileSpec{50, 6, 80, 80}, TileSpec{49, 5, 80, 80}}) {
        const std::string name = tileName(tile.south, tile.west);
        writeTile(fallbackFolder / name / (name + ".tif"), tile, 777);
        list += name + "\n";
    }
    ScratchFolder::write(fallbackFolder / "tileList.txt", list);
    WorldOptions chosen = options();
    chosen.fallbackPrefix = server.url() + "/fallback";
    const auto opened = WorldSource::open(chosen);
    ASSERT_TRUE(opened) << opened.error();
    WorldSource& world = **opened;
    auto reader = std::move(world.makeReader().value());

    struct Case {
        double latitude, longitude;
        double expected;  // NaN: the source's own terrain (GDAL's mosaic)
    };
    const Case cases[] = {
        {50.5, 6.5, 777},     // the source's sea, the fallback's land
        {50.02, 6.7, 777},    // near the south edge, beside a tile of the source
        {49.5, 5.5, NAN},     // listed by both: the source's own
        {51.5, 6.5, 0},       // in neither list: sea
        {51.5, 5.5, 0},
    };
    for (const Case& c : cases) {
        const DemSample sample = reader->sample({c.latitude, c.longitude});
        ASSERT_TRUE(sample.hasTerrain()) << c.latitude << ", " << c.longitude;
        const double expected = std::isnan(c.expected) ? referenceAt(*mixed, c.latitude, c.longitude) : c.expected;
        EXPECT_NEAR(sample.altitude, expected, 1e-3) << c.latitude << ", " << c.longitude;
    }
    // The picture of the fallback's cell is its terrain, not sea.
    const auto picture = reader->readView({50.5, 6.5, 20000}, 40, 30);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->unread.empty());
    EXPECT_EQ(picture->at(20, 15), 777.0f);

    // One note names the cells of a view read from the fallback, and only those.
    const std::string from = "; there the terrain is read from " + server.url() + "/fallback";
    const std::vector<std::string> one = world.viewNotes({50.5, 6.5, 20000});
    EXPECT_EQ(one, std::vector<std::string>{server.url() + " has no tiles for the cell N50E006" + from});
    EXPECT_TRUE(world.viewNotes({49.5, 5.5, 20000}).empty());
    EXPECT_TRUE(world.viewNotes({51.5, 6.5, 20000}).empty());
    EXPECT_EQ(world.fallbackCellsWithin(48.5, 4.5, 52.5, 7.5), (std::vector<Cell>{{50, 6}}));

    // Without the fallback the cell is sea, as before; a fallback whose list
    // cannot be read is an error that says how to go without it.
    chosen.fallbackPrefix.clear();
    const auto alone = WorldSource::open(chosen);
    ASSERT_TRUE(alone);
    EXPECT_EQ(std::move((*alone)->makeReader().value())->sample({50.5, 6.5}).altitude, 0);
    chosen.fallbackPrefix = server.url() + "/nowhere";
    chosen.cacheFolder = scratch / "cache-unlisted";
    const auto broken = WorldSource::open(chosen);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().rfind("the fallback of the world terrain, for the cells " + server.url()
                                       + " does not list: cannot reach the world terrain at " + server.url()
                                       + "/nowhere: fetching " + server.url() + "/nowhere/tileList.txt failed",
                                   0),
              0u)
        << broken.error();
    EXPECT_NE(broken.error().find("(--world-fallback none reads those cells as sea)"), std::string::npos);
}

TEST_F(WorldTerrainTest, PlacesSeenWorkWithoutTheServerAndOthersSayWhichTileIsMissing)
{
    const std::vector<GeodeticPoint> seen = {{49.5, 5.5}, {50.0, 6.0}, {50.3, 5.2}, {49.9, 6.9}};
    std::vector<double> altitudes;
    {
        const auto world = openWorld();
        ASSERT_TRUE(world);
        auto reader = std::move(world->makeReader().value());
        for (const GeodeticPoint& at : seen)
            altitudes.push_back(reader->sample(at).altitude);
    }
    EXPECT_GT(server.requestCount(), 3u);
    server.stop();
    const auto before = cacheFiles();

    // Another program on the same cache, with no server at all.
    const auto world = openWorld();
    ASSERT_TRUE(world);
    auto reader = std::move(world->makeReader().value());
    for (std::size_t k = 0; k < seen.size(); ++k)
        EXPECT_EQ(reader->sample(seen[k]).altitude, altitudes[k]);

    const std::string name = tileName(48, 5);
    try {
        reader->sample({48.5, 5.5});
        ADD_FAILURE() << "an unseen tile gave terrain without the server";
    } catch (const DemError& error) {
        const std::string said = error.what();
        EXPECT_NE(said.find("cannot fetch the world terrain tile " + name + " from " + server.url() + "/" + name + "/"
                            + name + ".tif: "),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("(tried 2 times)"), std::string::npos) << said;
    }
    EXPECT_EQ(cacheFiles(), before);  // nothing written

    // An empty cache and no server: the source cannot be opened, and says where it looked.
    WorldOptions elsewhere = options();
    elsewhere.cacheFolder = scratch / "empty-cache";
    const auto none = WorldSource::open(elsewhere);
    ASSERT_FALSE(none);
    EXPECT_NE(none.error().find("cannot reach the world terrain at " + server.url() + ": fetching " + server.url()
                                + "/tileList.txt failed"),
              std::string::npos)
        << none.error();
    EXPECT_FALSE(fs::exists(scratch / "empty-cache"));
}

TEST_F(WorldTerrainTest, DownloadsCutShortOrDamagedNeverReadAsData)
{
    const auto world = openWorld();
    ASSERT_TRUE(world);
    const auto blocksOf = [&](const std::string& tile) {
        std::size_t count = 0;
        for (const auto& [file, size] : cacheFiles())
            if (file.find(tile) != std::string::npos && fs::path(file).filename() != "size")
                ++count;
        return count;
    };
    const std::string name = tileName(49, 6);
    server.setMode(LoopbackHttpServer::Mode::truncate);
    {
        auto reader = std::move(world->makeReader().value());
        EXPECT_THROW(reader->sample({49.5, 6.5}), DemError);
    }
    EXPECT_EQ(blocksOf(name), 0u);

    server.setMode(LoopbackHttpServer::Mode::serve);
    auto reader = std::move(world->makeReader().value());
    const DemSample sample = reader->sample({49.5, 6.5});
    ASSERT_TRUE(sample.hasTerrain());
    EXPECT_NEAR(sample.altitude, referenceAt(*mixed, 49.5, 6.5), 1e-3);
    EXPECT_GT(blocksOf(name), 0u);

    // A block damaged on disk is fetched again, not read.
    for (const auto& [file, size] : cacheFiles()) {
        if (file.find(name) == std::string::npos || fs::path(file).filename() == "size")
            continue;
        std::string bytes = ScratchFolder::read(file);
        bytes[bytes.size() / 2] ^= 0x40;
        ScratchFolder::write(file, bytes);
    }
    server.clearLog();
    const auto again = WorldSource::open(options());
    ASSERT_TRUE(again);
    auto fresh = std::move((*again)->makeReader().value());
    const DemSample reread = fresh->sample({49.5, 6.5});
    ASSERT_TRUE(reread.hasTerrain());
    EXPECT_EQ(reread.altitude, sample.altitude);
    EXPECT_GT(server.requestCount(), 0u);
}

TEST_F(WorldTerrainTest, AServerThatHangsGivesAnErrorInBoundedTime)
{
    server.setMode(LoopbackHttpServer::Mode::hang);
    const auto started = std::chrono::steady_clock::now();
    const auto world = WorldSource::open(options());
    ASSERT_FALSE(world);
    EXPECT_NE(world.error().find("tileList.txt failed"), std::string::npos) << world.error();
    // /vsicurl/ DEMs are bounded by the same limits.
    EXPECT_THROW(dem::Dem::open("/vsicurl/" + server.url() + "/" + tileName(49, 5) + "/" + tileName(49, 5) + ".tif"),
                 DemError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(WorldTerrainTest, ZoomedOutPicturesReadTheOverviews)
{
    const auto world = openWorld();
    ASSERT_TRUE(world);
    auto reader = std::move(world->makeReader().value());
    std::uintmax_t tileBytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(scratch / "tiles"))
        if (entry.path().extension() == ".tif")
            tileBytes += entry.file_size();
    server.clearLog();
    // Three degrees on 48 × 36 screen pixels: a fifth of a tile's pixels across.
    const dem::ViewFrame wide{49.5, 6.0, 3 * 71000};
    std::vector<std::size_t> partials;
    const auto picture = reader->readView(wide, 48, 36, [&](const dem::ViewRaster& soFar) {
        partials.push_back(soFar.elevation.size());
        return true;
    });
    ASSERT_TRUE(picture) << picture.error().message;
    EXPECT_LT(server.bytesSent(), tileBytes / 2);

    // A listed tile gone from the server: the picture says which and why,
    // leaves its cell alone unread, and reads the other tiles and the sea.
    fs::remove_all(scratch / "tiles" / tileName(48, 5));
    WorldOptions elsewhere = options();
    elsewhere.cacheFolder = scratch / "other-cache";
    const auto fresh = WorldSource::open(elsewhere);
    ASSERT_TRUE(fresh) << fresh.error();
    auto other = std::move((*fresh)->makeReader().value());
    const auto missing = other->readView({49.5, 6.0, 3 * 70000}, 48, 36);
    ASSERT_TRUE(missing) << missing.error().message;
    ASSERT_EQ(missing->unread.size(), 1u);
    const dem::UnreadPart& part = missing->unread.front();
    EXPECT_EQ(part.kind, dem::UnreadPart::Kind::missing);
    EXPECT_EQ(part.name, tileName(48, 5));
    EXPECT_NE(part.message.find("the world terrain tile " + tileName(48, 5) + " is missing on the server"),
              std::string::npos)
        << part.message;
    ASSERT_LT(part.left, part.right);
    ASSERT_LT(part.top, part.bottom);
    for (int r = 0; r < missing->height; ++r)
        for (int c = 0; c < missing->width; ++c) {
            const bool inPart = c >= part.left && c < part.right && r >= part.top && r < part.bottom;
            EXPECT_EQ(std::isnan(missing->at(c, r)), inPart) << c << "," << r;
        }

    // A view of the others reads, with sea as 0 m.
    const dem::ViewFrame near{50.0, 6.0, 60000};
    const auto shown = reader->readView(near, 40, 30);
    ASSERT_TRUE(shown) << shown.error().message;
    EXPECT_EQ(shown->at(39, 0), 0.0f);  // north-east: sea
    const GeodeticPoint southWest = dem::viewPosition(near, 2 * 0.5 / 40 - 1, 1 - 2 * 29.5 / 30);
    EXPECT_NEAR(shown->at(0, 29), referenceAt(*mixed, southWest.latitude, southWest.longitude), 2.0);

    // With the server gone, the tiles not yet kept are unread for want of a network.
    server.stop();
    const auto offline = other->readView({49.5, 5.5, 2000}, 40, 30);
    ASSERT_TRUE(offline) << offline.error().message;
    ASSERT_EQ(offline->unread.size(), 1u);
    EXPECT_EQ(offline->unread.front().kind, dem::UnreadPart::Kind::network) << offline->unread.front().message;
    EXPECT_EQ(offline->unread.front().name, tileName(49, 5));
}

// What the server was asked for by range, tile by tile: first and last
// byte of each request, in order.
std::map<std::string, std::vector<std::pair<std::uint64_t, std::uint64_t>>> rangesAsked(
    const std::vector<std::string>& requests)
{
    std::map<std::string, std::vector<std::pair<std::uint64_t, std::uint64_t>>> asked;
    for (const std::string& request : requests) {
        const std::size_t bytes = request.find(" bytes=");
        if (request.rfind("GET ", 0) != 0 || bytes == std::string::npos)
            continue;
        const std::string range = request.substr(bytes + 7);
        asked[request.substr(4, bytes - 4)].emplace_back(std::stoull(range.substr(0, range.find('-'))),
                                                         std::stoull(range.substr(range.find('-') + 1)));
    }
    return asked;
}

// No byte of a tile asked for twice.
void expectEachByteOnce(const std::vector<std::string>& requests)
{
    for (auto [tile, ranges] : rangesAsked(requests)) {
        std::sort(ranges.begin(), ranges.end());
        for (std::size_t k = 1; k < ranges.size(); ++k)
            EXPECT_GT(ranges[k].first, ranges[k - 1].second) << tile << ": bytes " << ranges[k].first << " asked twice";
    }
}

TEST_F(WorldTerrainTest, ManyRequestsGoAtOnceAndEachGetsItsOwnAnswer)
{
    // Each answer waits, so that the requests the server answers at once
    // are the ones in flight together.
    server.setLatency(std::chrono::milliseconds(60));
    const std::string name = tileName(49, 5);
    const fs::path file = scratch / "tiles" / name / (name + ".tif");
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 4000u);
    std::vector<HttpRequest> requests;
    for (std::uint64_t k = 0; k < 30; ++k)
        requests.push_back({tileUrl(name), ByteRange{k * 97, k * 97 + 50 + k}, kWholeFileBytes});
    requests[7].url = tileUrl(tileName(10, 10));                        // not on the server
    requests[19].range = ByteRange{bytes.size() + 10, bytes.size() + 20};  // past the end
    requests[23].range.reset();                                          // the whole file
    std::vector<std::optional<Result<HttpReply, HttpFailure>>> answers(requests.size());
    httpGetEach(requests, [&](std::size_t k, Result<HttpReply, HttpFailure> reply) {
        ASSERT_LT(k, answers.size());
        EXPECT_FALSE(answers[k]) << k << " answered twice";
        answers[k].emplace(std::move(reply));
    });
    for (std::size_t k = 0; k < requests.size(); ++k) {
        ASSERT_TRUE(answers[k]) << k;
        const Result<HttpReply, HttpFailure>& answer = *answers[k];
        if (k == 7 || k == 19) {
            ASSERT_FALSE(answer) << k;
            EXPECT_EQ(answer.error().status, k == 7 ? 404 : 416) << answer.error().reason;
            continue;
        }
        ASSERT_TRUE(answer) << k << ": " << answer.error().reason;
        const std::uint64_t first = requests[k].range ? requests[k].range->first : 0;
        const std::uint64_t length = requests[k].range ? requests[k].range->last - first + 1 : bytes.size();
        EXPECT_EQ(answer->body, bytes.substr(first, length)) << k;
        EXPECT_EQ(answer->totalSize, bytes.size()) << k;
    }
    EXPECT_GE(server.mostAtOnce(), 8);
    EXPECT_LE(server.mostAtOnce(), kRequestsInFlight);
    EXPECT_EQ(server.requestCount(), requests.size());  // none tried again
}

// A grid fetches the blocks under all its nodes at once, many requests in
// flight, adjacent blocks in one request, and no byte twice; its values are
// those of sampling node by node; the next run on the cache asks for nothing.
// A picture of the same view fetches its tiles' blocks at once too.
TEST_F(WorldTerrainTest, AGridAndAPictureFetchTheirBlocksAtOnceEachByteOnce)
{
    server.setLatency(std::chrono::milliseconds(15));
    const dem::ViewFrame view{50.0, 5.95, 110000};  // three tiles and the sea
    const GridDensity density{40, 30};
    const auto world = openWorld();
    ASSERT_TRUE(world);
    server.clearLog();
    PointTable table;
    {
        auto reader = std::move(world->makeReader().value());
        dem::DemTerrainQuery query(*reader, world->describedAs(), view);
        const auto run = sampleGrid(table, query, density);
        ASSERT_TRUE(run) << run.error().message();
    }
    const std::vector<std::string> asked = server.requests();
    expectEachByteOnce(asked);
    std::uint64_t blocks = 0, ranged = 0;
    for (const auto& [tile, ranges] : rangesAsked(asked))
        for (const auto& [first, last] : ranges) {
            blocks += (last - first) / 1024 + 1;
            ++ranged;
        }
    EXPECT_EQ(rangesAsked(asked).size(), 3u);
    EXPECT_LT(ranged * 3, blocks) << "adjacent blocks are asked for in one request";
    EXPECT_GE(server.mostAtOnce(), 8) << ranged << " requests for " << blocks << " blocks";

    // The same nodes one by one, on a cache of their own, without fetching ahead.
    server.setLatency(std::chrono::milliseconds(0));
    const auto alone = openFresh(server.url());
    ASSERT_TRUE(alone) << alone.error();
    auto single = std::move((*alone)->makeReader().value());
    ASSERT_EQ(table.rowCount(), density.gridRows() * density.nodesPerRow());
    for (int i = 1, n = 0; i <= density.gridRows(); ++i)
        for (int j = 1; j <= density.nodesPerRow(); ++j, ++n) {
            const DemSample sample =
                single->sample(dem::viewPosition(view, gridNodeX(j, density), gridNodeY(i, density)));
            ASSERT_TRUE(sample.hasTerrain()) << i << ", " << j;
            ASSERT_EQ(table.cellText(n, 3), planeText(sample.altitude)) << i << ", " << j;
        }

    // Another run on the cache, as a program started afresh.
    server.clearLog();
    {
        const auto again = openWorld();
        ASSERT_TRUE(again);
        auto reader = std::move(again->makeReader().value());
        dem::DemTerrainQuery query(*reader, again->describedAs(), view);
        PointTable rows;
        ASSERT_TRUE(sampleGrid(rows, query, density));
        for (int n = 0; n < rows.rowCount(); ++n)
            ASSERT_EQ(rows.cellText(n, 3), table.cellText(n, 3)) << n;
    }
    EXPECT_EQ(server.requestCount(), 0u);

    // A picture from an empty cache.
    server.setLatency(std::chrono::milliseconds(15));
    const auto fresh = openFresh(server.url() + "/");
    ASSERT_TRUE(fresh) << fresh.error();
    server.clearLog();
    auto painter = std::move((*fresh)->makeReader().value());
    const auto picture = painter->readView(view, 320, 240);
    ASSERT_TRUE(picture) << picture.error().message;
    EXPECT_TRUE(picture->unread.empty());
    expectEachByteOnce(server.requests());
    EXPECT_GE(server.mostAtOnce(), 3);  // the three tiles at least
}

// A server that fails what is fetched ahead is not asked again by the read
// that needs it: each request is tried as often as the network limits say
// (1 + GDAL_HTTP_MAX_RETRY), once, whether the tile's first block fails or
// only its data.
TEST_F(WorldTerrainTest, WhatFailsWhenFetchedAheadIsNotAskedForAgainByItsRead)
{
    for (const bool headersKept : {false, true}) {
        SCOPED_TRACE(headersKept ? "the tiles' headers kept" : "nothing kept");
        const auto world = openFresh(server.url());
        ASSERT_TRUE(world) << world.error();
        auto reader = std::move((*world)->makeReader().value());
        const dem::ViewFrame view{49.5, 5.5, 20000};
        if (headersKept)
            ASSERT_TRUE((*world)->tileInfo((*world)->tileAt({49, 5}).value())) << "the header of the tile";
        server.clearLog();
        server.setMode(LoopbackHttpServer::Mode::busy);
        dem::DemTerrainQuery query(*reader, (*world)->describedAs(), view);
        PointTable table;
        const auto run = sampleGrid(table, query, {20, 15});
        server.setMode(LoopbackHttpServer::Mode::serve);
        ASSERT_FALSE(run);
        EXPECT_NE(run.error().message().find("the server is busy or failing"), std::string::npos)
            << run.error().message();
        std::map<std::string, int> times;
        for (const std::string& request : server.requests())
            ++times[request];
        ASSERT_FALSE(times.empty());
        for (const auto& [request, count] : times)
            EXPECT_EQ(count, 2) << request;
    }
}

// The folder of a tile in a cache, wherever its source's folder is.
fs::path tileFolderIn(const fs::path& cache, const std::string& tile)
{
    for (const auto& entry : fs::recursive_directory_iterator(cache))
        if (entry.path().filename() == tile && entry.symlink_status().type() == fs::file_type::directory)
            return entry.path();
    ADD_FAILURE() << "no folder " << tile << " in " << cache;
    return cache / tile;
}

void makeOld(const fs::path& file)
{
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(3));
}

// A folder of the user's given as the cache: refused by name, with nothing
// in it removed, whatever the cache's limit. Files of the names the cache
// uses for its temporaries and blocks are the ones it once took for its own.
TEST_F(WorldTerrainTest, AFolderOfOtherFilesIsRefusedAndLeftAsItWas)
{
    const fs::path documents = scratch / "documents";
    const std::vector<std::string> theirs = {"thesis.part-2.pdf", "photos/0001", "survey/2023/17",
                                             "survey/2023/17.part-1-2"};
    for (const std::string& file : theirs) {
        fs::create_directories((documents / file).parent_path());
        ScratchFolder::write(documents / file, "the user's " + file);
        makeOld(documents / file);
    }
    WorldOptions given = options();
    given.cacheFolder = documents;
    given.cacheBytes = 100 * 1024;
    const auto world = WorldSource::open(given);
    if (world) {
        ADD_FAILURE() << "a folder of other files was taken for the cache";
        auto reader = std::move((*world)->makeReader().value());
        for (double latitude = 49.1; latitude < 51; latitude += 0.2)
            reader->sample({latitude, 5.5});
    } else {
        EXPECT_NE(world.error().find("the terrain cache cannot use the folder " + documents.string() + ": it holds "),
                  std::string::npos)
            << world.error();
        EXPECT_NE(world.error().find("give an empty or new folder with --cache DIR"), std::string::npos)
            << world.error();
    }
    // A file given as the cache folder.
    given.cacheFolder = documents / theirs[0];
    const auto file = WorldSource::open(given);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "the terrain cache cannot use " + given.cacheFolder.string()
                                + ": it is not a folder; give a folder with --cache DIR");
    for (const std::string& name : theirs)
        EXPECT_EQ(ScratchFolder::read(documents / name), "the user's " + name) << name;
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(documents), {}), 7);
}

// In its own folder the cache removes blocks and its temporaries only: what
// another program or the user put there later stays, a link is never
// followed and a FIFO or device in a block's place is a miss, not a hang.
TEST_F(WorldTerrainTest, InItsOwnFolderTheCacheTouchesOnlyItsOwnFiles)
{
    const std::string name = tileName(49, 5);
    const double altitude = sampleOnce({49.5, 5.5});
    const fs::path cache = scratch / "cache";
    EXPECT_TRUE(fs::is_regular_file(cache / "CACHEDIR.TAG"));
    const fs::path tile = tileFolderIn(cache, name);
    std::vector<fs::path> blocks;
    for (const auto& entry : fs::directory_iterator(tile))
        if (entry.path().filename() != "size")
            blocks.push_back(entry.path());
    std::sort(blocks.begin(), blocks.end());
    ASSERT_GE(blocks.size(), 4u);

    // Beside the cache's files: the user's, and links to them.
    const fs::path outside = scratch / "outside";
    fs::create_directories(outside / "tile");
    ScratchFolder::write(outside / "keep", "the user's");
    ScratchFolder::write(outside / "tile" / "0", "the user's");
    ScratchFolder::write(outside / "tile" / "size", "the user's");
    fs::create_directories(cache / "survey" / "2023");
    ScratchFolder::write(cache / "survey" / "2023" / "17", "the user's");
    ScratchFolder::write(cache / "notes.part-1-2", "the user's");
    makeOld(cache / "survey" / "2023" / "17");
    makeOld(cache / "notes.part-1-2");
    fs::create_directory_symlink(outside / "tile", tile.parent_path() / tileName(49, 6));
    fs::remove(blocks[0]);
    fs::create_symlink(outside / "keep", blocks[0]);
    fs::remove(blocks[1]);
    fs::create_symlink("/dev/zero", blocks[1]);
    fs::remove(blocks[2]);
    ASSERT_EQ(::mkfifo(blocks[2].c_str(), 0600), 0);
    fs::resize_file(blocks[3], 200 * 1024);  // longer than any block

    // A small limit: every block written drops others.
    WorldOptions small = options();
    small.cacheBytes = 8 * 1024;
    const auto world = WorldSource::open(small);
    ASSERT_TRUE(world) << world.error();
    auto reader = std::move((*world)->makeReader().value());
    EXPECT_EQ(reader->sample({49.5, 5.5}).altitude, altitude);
    for (const GeodeticPoint& at : std::vector<GeodeticPoint>{{49.2, 5.2}, {49.8, 6.7}, {50.5, 5.5}, {49.5, 6.5}})
        EXPECT_NEAR(reader->sample(at).altitude, referenceAt(*mixed, at.latitude, at.longitude), 1e-3);

    EXPECT_EQ(ScratchFolder::read(outside / "keep"), "the user's");
    EXPECT_EQ(ScratchFolder::read(outside / "tile" / "0"), "the user's");
    EXPECT_EQ(ScratchFolder::read(outside / "tile" / "size"), "the user's");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside / "tile"), {}), 2);
    EXPECT_EQ(ScratchFolder::read(cache / "survey" / "2023" / "17"), "the user's");
    EXPECT_EQ(ScratchFolder::read(cache / "notes.part-1-2"), "the user's");
    EXPECT_TRUE(fs::is_symlink(blocks[0]));
    EXPECT_TRUE(fs::is_symlink(blocks[1]));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(blocks[2])));
    EXPECT_TRUE(!fs::exists(blocks[3]) || fs::file_size(blocks[3]) <= 1024 + 16);  // replaced, or dropped
    std::uintmax_t kept = 0;
    for (const auto& [file, size] : cacheFiles())
        if (fs::path(file).parent_path().parent_path().parent_path() == cache
            && fs::path(file).filename().string().find_first_not_of("0123456789") == std::string::npos)
            kept += size;
    EXPECT_LE(kept, 8u * 1024);
}

// A cache of the layout before the mark (the same files, no CACHEDIR.TAG)
// is taken over and marked; with a file of someone else's in it, refused.
TEST_F(WorldTerrainTest, ACacheWithoutTheMarkIsTakenOverIfAllInItIsTheCaches)
{
    const double altitude = sampleOnce({49.5, 5.5});
    const fs::path cache = scratch / "cache";
    ASSERT_TRUE(fs::remove(cache / "CACHEDIR.TAG"));
    const fs::path tile = tileFolderIn(cache, tileName(49, 5));
    ScratchFolder::write(tile / "3.part-12-0", "cut short");
    // Its size files in the form before the check line.
    const std::string size = ScratchFolder::read(tile / "size");
    ScratchFolder::write(tile / "size", "vormelin tile 1" + size.substr(15, size.size() - 15 - 9));
    server.stop();
    EXPECT_EQ(sampleOnce({49.5, 5.5}), altitude);
    EXPECT_NE(ScratchFolder::read(cache / "CACHEDIR.TAG").find("terrain cache of Vormelin"), std::string::npos);

    ASSERT_TRUE(fs::remove(cache / "CACHEDIR.TAG"));
    ScratchFolder::write(tile / "notes.txt", "the user's");
    const auto refused = WorldSource::open(options());
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find((tile / "notes.txt").lexically_relative(cache).string()), std::string::npos)
        << refused.error();
    EXPECT_FALSE(fs::exists(cache / "CACHEDIR.TAG"));
}

// A size file or tile list damaged on disk is a cache miss: fetched and
// written again, never blamed on the server, never read as a length.
TEST_F(WorldTerrainTest, DamagedSizeFilesAndListsAreFetchedAgain)
{
    const std::string name = tileName(49, 6);
    const GeodeticPoint at{49.5, 6.5};
    const double expected = referenceAt(*mixed, at.latitude, at.longitude);
    EXPECT_NEAR(sampleOnce(at), expected, 1e-3);
    const fs::path cache = scratch / "cache";
    const fs::path sizeFile = tileFolderIn(cache, name) / "size";
    const fs::path listFile = tileFolderIn(cache, name).parent_path() / "tileList.txt";
    const std::string size = ScratchFolder::read(sizeFile);
    const std::string list = ScratchFolder::read(listFile);
    ASSERT_EQ(size.compare(0, 16, "vormelin tile 2\n"), 0);
    // The version line with its line break, between the length and the check.
    const std::size_t lengthEnd = size.find('\n', 16);
    const std::string version = size.substr(lengthEnd + 1, size.rfind('\n', size.size() - 2) - lengthEnd);
    // Lines with their check, so that only what they say is wrong.
    const auto checked = [](const std::string& lines) {
        char check[16];
        std::snprintf(check, sizeof check, "%08lx\n",
                      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(lines.data()),
                            static_cast<uInt>(lines.size())));
        return lines + check;
    };

    struct Case {
        const char* what;
        std::string sizeFile;  // empty: a FIFO there
        std::string listFile;
        bool blocksGone = false;
    };
    const std::vector<Case> cases = {
        {"a length of 1e30", checked("vormelin tile 2\n1e30\n" + version), list},
        {"a length of 10^19", checked("vormelin tile 2\n10000000000000000000\n" + version), list},
        {"a negative length", checked("vormelin tile 2\n-8446744073709551616\n" + version), list},
        {"a length of 0", checked("vormelin tile 2\n0\n" + version), list},
        {"a length in hexadecimal", checked("vormelin tile 2\n0x37bcb\n" + version), list},
        {"a length after a zero", checked("vormelin tile 2\n0" + size.substr(16)), list},
        {"a length changed", "vormelin tile 2\n5000" + size.substr(size.find('\n', 16)), list},
        {"no version line", checked("vormelin tile 2\n5000\n"), list},
        {"a length of 1e30 in the form before the check", "vormelin tile 1\n1e30\n" + version, list},
        {"bytes of nothing", std::string(300, '\0'), list},
        {"a FIFO", "", list},
        {"a version of another tile, its blocks gone", checked(size.substr(0, size.find('\n', 16) + 1) + "\"other\"\n"),
         list, true},
        {"a page for a list", size, "<html>Access denied</html>\n"},
    };
    for (const Case& c : cases) {
        fs::remove(sizeFile);
        if (c.sizeFile.empty()) {
            ASSERT_EQ(::mkfifo(sizeFile.c_str(), 0600), 0);
        } else {
            ScratchFolder::write(sizeFile, c.sizeFile);
        }
        ScratchFolder::write(listFile, c.listFile);
        if (c.blocksGone)
            for (const auto& entry : fs::directory_iterator(sizeFile.parent_path()))
                if (entry.path() != sizeFile)
                    fs::remove(entry.path());
        const auto world = openWorld();
        ASSERT_TRUE(world) << c.what;
        auto reader = std::move(world->makeReader().value());
        try {
            EXPECT_NEAR(reader->sample(at).altitude, expected, 1e-3) << c.what;
        } catch (const DemError& error) {
            ADD_FAILURE() << c.what << ": " << error.what();
        }
        if (!c.sizeFile.empty()) {
            EXPECT_EQ(ScratchFolder::read(sizeFile), size) << c.what;
        }
        EXPECT_EQ(ScratchFolder::read(listFile), list) << c.what;
    }
}

// A server that says a tile is longer than any terrain tile: refused with
// the length and the reason, and nothing of it kept.
TEST_F(WorldTerrainTest, ATileLengthBeyondSenseIsRefused)
{
    const auto world = openWorld();
    ASSERT_TRUE(world);
    server.setClaimedLength(10'000'000'000'000'000'000ull);
    auto reader = std::move(world->makeReader().value());
    const std::string name = tileName(49, 6);
    try {
        reader->sample({49.5, 6.5});
        ADD_FAILURE() << "a tile of 10^19 bytes was read";
    } catch (const DemError& error) {
        EXPECT_NE(std::string(error.what()).find("the world terrain tile " + name + " at " + server.url() + "/"
                                                 + name + "/" + name + ".tif cannot be read: the server says it is "
                                                 "10000000000000000000 bytes long, and a terrain tile is at most "
                                                 "16 GiB"),
                  std::string::npos)
            << error.what();
    }
    for (const auto& [file, size] : cacheFiles())
        EXPECT_EQ(file.find(name), std::string::npos) << file;
}

// A block's name in the cache's layout: "<source>/<tile>/<number>".
std::string blockName(int block)
{
    return "example.org-0123abcd/" + tileName(49, 5) + "/" + std::to_string(block);
}

// No byte of a message acts on a terminal (an escape sequence, a NUL).
bool plainText(const std::string& text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

TEST_F(WorldTerrainTest, RedirectsAreFollowedAsFarAsFiveHopsAndOnlyToHttp)
{
    // A mirror that sends every request on to the source, with 302 bodies
    // longer than the answers they lead to.
    LoopbackHttpServer mirror{scratch / "nothing"};
    mirror.redirectTo(server.url());
    {
        const auto world = openFresh(mirror.url());
        ASSERT_TRUE(world) << world.error();
        EXPECT_EQ(failureAt(**world, 49.5, 5.5), "");
        auto reader = std::move((*world)->makeReader().value());
        EXPECT_NEAR(reader->sample({49.5, 5.5}).altitude, referenceAt(*mixed, 49.5, 5.5), 1e-3);
    }

    // A redirect to itself: given up after five hops, saying where.
    mirror.redirectTo(mirror.url());
    mirror.clearLog();
    const auto loop = openFresh(mirror.url());
    ASSERT_FALSE(loop);
    EXPECT_NE(loop.error().find("the server sent the request on more than 5 times, the last time to " + mirror.url()
                                + "/tileList.txt"),
              std::string::npos)
        << loop.error();
    EXPECT_EQ(mirror.requestCount(), 6u);

    // Never to another scheme; the message says where it pointed, escaped.
    struct Case {
        std::string prefix;
        std::string shown;
    };
    const Case refused[] = {
        {"file:///etc/passwd#", "file:///etc/passwd#/tileList.txt, and only http and https addresses are followed"},
        {"ftp://127.0.0.1:9", "ftp://127.0.0.1:9/tileList.txt, and only http and https addresses are followed"},
        {"ftp://a\x1b]0;title\x07\x1b[2J", "\"ftp://a\\x1b]0;title\\x07\\x1b[2J/tileList.txt\", which is not an address"},
    };
    for (const Case& c : refused) {
        mirror.redirectTo(c.prefix);
        mirror.clearLog();
        const auto world = openFresh(mirror.url());
        ASSERT_FALSE(world) << c.prefix;
        EXPECT_NE(world.error().find("(the server sent the request on to " + c.shown + "); check the address"),
                  std::string::npos)
            << world.error();
        EXPECT_TRUE(plainText(world.error())) << world.error();
        EXPECT_EQ(mirror.requestCount(), 1u) << c.prefix;
    }
}

TEST_F(WorldTerrainTest, AServerThatIgnoresRangesOrSendsWithoutEndHoldsNoMoreThanAsked)
{
    // The whole file for every range: the part asked for is kept, the rest
    // not read.
    server.setMode(LoopbackHttpServer::Mode::ignoreRange);
    const auto world = openFresh(server.url());
    ASSERT_TRUE(world) << world.error();
    {
        auto reader = std::move((*world)->makeReader().value());
        const DemSample sample = reader->sample({49.5, 5.5});
        ASSERT_TRUE(sample.hasTerrain());
        EXPECT_NEAR(sample.altitude, referenceAt(*mixed, 49.5, 5.5), 1e-3);
    }

    // A body without end for a tile: read no further than the block asked
    // for, and the tile an error (its length unknown), never sea.
    server.setMode(LoopbackHttpServer::Mode::endless);
    server.clearLog();
    const std::string name = tileName(49, 6);
    const std::string said = failureAt(**world, 49.5, 6.5);
    EXPECT_NE(said.find("cannot fetch the world terrain tile " + name + " from " + tileUrl(name)
                        + ": the server did not say how long the tile is"),
              std::string::npos)
        << said;
    EXPECT_LT(server.bytesSent(), std::uint64_t{32} << 20);

    // And for the tile list: refused at its bound, which the message names.
    server.clearLog();
    const auto endless = openFresh(server.url());
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error(), server.url() + "/tileList.txt is not a list of terrain tiles: the answer is longer than "
                                              "the 64 MiB taken for this file (the list of the Copernicus "
                                              "DEM is about 1.5 MB); check the address of the world terrain");
    EXPECT_LT(server.bytesSent(), LoopbackHttpServer::kEndlessBytes / 2);
}

TEST_F(WorldTerrainTest, ADrippingServerIsGivenUpOnceTheRequestTimeoutIsOver)
{
    // Twenty bytes a second passes the stall limit (a byte a second), so
    // only the bound of the whole fetch, all its tries together, ends it.
    CPLSetConfigOption("GDAL_HTTP_TIMEOUT", "2");
    CPLSetConfigOption("GDAL_HTTP_MAX_RETRY", "3");
    server.setBandwidth(20);
    const auto started = std::chrono::steady_clock::now();
    const auto world = openFresh(server.url());
    ASSERT_FALSE(world);
    EXPECT_NE(world.error().find("no whole answer within 2 s, the most one fetch may take (GDAL_HTTP_TIMEOUT)"),
              std::string::npos)
        << world.error();
    EXPECT_EQ(server.requestCount(), 1u) << ::testing::PrintToString(server.requests());  // no try begun after the bound
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(WorldTerrainTest, ATileThatDoesNotCoverItsCellIsAnErrorNamingIt)
{
    const std::string name = tileName(49, 5);
    const double px = 1.0 / 240;
    struct Case {
        const char* what;
        TileSpec tile;
        const char* says;
    };
    const Case cases[] = {
        {"placed elsewhere", {49, 5, 240, 240, false, std::array<double, 6>{10 - px / 2, px, 0, 21 + px / 2, 0, -px}},
         "lies over longitudes 9.99792 to 10.9979 and latitudes 20.0021 to 21.0021, not over its cell, longitudes 5 "
         "to 6 and latitudes 49 to 50; a world terrain tile covers the cell its name gives"},
        {"half a cell", {49, 5, 120, 240, false, std::array<double, 6>{5 - px / 2, px, 0, 50 + px / 2, 0, -px}},
         "lies over longitudes 4.99792 to 5.49792"},
        {"reaching over its neighbours", {49, 5, 480, 240, false, std::array<double, 6>{5 - px / 2, px, 0, 50 + px / 2, 0, -px}},
         "lies over longitudes 4.99792 to 6.99792"},
        {"pixels of 1e-9 degrees", {49, 5, 240, 240, false, std::array<double, 6>{5, 1e-9, 0, 50, 0, -1e-9}},
         "has pixels of 1e-09 by 1e-09 degrees; a world terrain tile's are 0.1 arc second to 0.1 degree across"},
        {"one pixel of 1e6 degrees", {49, 5, 1, 1, false, std::array<double, 6>{-5e5, 1e6, 0, 5e5, 0, -1e6}},
         "has pixels of 1e+06 by 1e+06 degrees"},
    };
    for (const Case& c : cases) {
        writeTile(scratch / "tiles" / name / (name + ".tif"), c.tile);
        const auto world = openFresh(server.url());
        ASSERT_TRUE(world) << world.error();
        const std::string said = failureAt(**world, 49.5, 5.5);
        EXPECT_EQ(said.find("the world terrain tile " + name + " at " + tileUrl(name) + " "), 0u) << c.what << ": " << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
    }
}

TEST_F(WorldTerrainTest, ServerTextInMessagesIsEscapedAndTilesAreNamedByTheirAddresses)
{
    // A tile list with escape sequences and a NUL: shown escaped and whole.
    ScratchFolder::write(scratch / "tiles" / "tileList.txt",
                         tileName(49, 5) + "\n\x1b]0;owned\x07\x1b[2J" + std::string(1, '\0') + "more\n");
    const auto list = openFresh(server.url());
    ASSERT_FALSE(list);
    EXPECT_NE(list.error().find("line 2 is \"\\x1b]0;owned\\x07\\x1b[2J\\x00more\", not a tile name"), std::string::npos)
        << list.error();
    EXPECT_TRUE(plainText(list.error())) << list.error();
    testing::writeTileFolder(scratch / "tiles", kTiles);

    // A listed tile that is not a GeoTIFF: GDAL's reason, the tile by its address.
    const std::string name = tileName(49, 5);
    const fs::path file = scratch / "tiles" / name / (name + ".tif");
    ScratchFolder::write(file, "\x1b[2J<html>Not a tile</html>" + std::string(2000, ' '));
    auto world = openFresh(server.url());
    ASSERT_TRUE(world) << world.error();
    std::string said = failureAt(**world, 49.5, 5.5);
    EXPECT_EQ(said.find("the world terrain tile " + name + " at " + tileUrl(name) + " is not a GeoTIFF GDAL can read ("),
              0u)
        << said;
    EXPECT_EQ(said.find("()"), std::string::npos) << said;
    EXPECT_EQ(said.find("/vsivormelin/"), std::string::npos) << said;
    EXPECT_TRUE(plainText(said)) << said;

    // A GeoTIFF whose pixel blocks are damaged: named by its address too.
    testing::writeTileFolder(scratch / "tiles", kTiles);
    std::string bytes = ScratchFolder::read(file);
    for (std::size_t k = bytes.size() / 2; k < bytes.size(); ++k)
        bytes[k] = '\x1b';
    ScratchFolder::write(file, bytes);
    world = openFresh(server.url());
    ASSERT_TRUE(world) << world.error();
    said = failureAt(**world, 49.05, 5.5);
    EXPECT_NE(said, "");
    EXPECT_EQ(said.find("/vsivormelin/"), std::string::npos) << said;
    EXPECT_NE(said.find(tileUrl(name)), std::string::npos) << said;
    EXPECT_TRUE(plainText(said)) << said;
}

TEST(ShownText, ControlsAndBrokenUtf8AreEscapedAndLengthBounded)
{
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain text, 30 m", "plain text, 30 m"},
        {"\x1b[2Jcleared", "\\x1b[2Jcleared"},
        {std::string("cut\0here", 8), "cut\\x00here"},
        {"tab\tnew\nline\r\x7f", "tab\\x09new\\x0aline\\x0d\\x7f"},
        {"a\\x41", "a\\\\x41"},
        {"北京 Zürich", "北京 Zürich"},
        {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},         // U+009B, a terminal's CSI
        {"\xff\xfe", "\\xff\\xfe"},                    // not UTF-8
        {"\xc0\xaf", "\\xc0\\xaf"},                    // an overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xe4\xba", "\\xe4\\xba"},                    // cut inside a character
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownText(c.text), c.shown) << c.shown;
    EXPECT_EQ(shownText(std::string(1000, 'x'), 10), std::string(10, 'x') + "...");
    EXPECT_EQ(shownText(std::string(1000, '\x1b'), 10).size(), 12u + 3u);  // three escapes, then "..."
}

TEST(HttpAnswer, HeadsAndRangesAreReadStrictly)
{
    EXPECT_EQ(statusOfLine("HTTP/1.1 206 Partial Content"), 206);
    EXPECT_EQ(statusOfLine("HTTP/2 200"), 200);
    for (const char* bad : {"HTTP/1.1 20", "HTTP/1.1 2000 OK", "HTTP/x 200", "http/1.1 200", "HTTP/1.1 099 Low", "ICY 200 OK"})
        EXPECT_FALSE(statusOfLine(bad)) << bad;
    EXPECT_EQ(parseContentLength("1234"), 1234u);
    for (const char* bad : {"", "-1", "+5", "1 2", "0x10", "18446744073709551616"})
        EXPECT_FALSE(parseContentLength(bad)) << bad;

    struct Case {
        const char* text;
        std::optional<ContentRange> range;
    };
    const Case cases[] = {
        {"bytes 0-99/1234", ContentRange{0, 99, 1234}},
        {"bytes 5-5/*", ContentRange{5, 5, std::nullopt}},
        {"bytes 0-99/99", std::nullopt},   // the last byte past the end
        {"bytes 9-1/100", std::nullopt},   // backwards
        {"bytes */100", std::nullopt},     // unsatisfied
        {"bytes 0-99/18446744073709551616", std::nullopt},
        {"bytes 0-99", std::nullopt},
        {"items 0-99/100", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ContentRange> range = parseContentRange(c.text);
        ASSERT_EQ(range.has_value(), c.range.has_value()) << c.text;
        if (range) {
            EXPECT_EQ(range->first, c.range->first) << c.text;
            EXPECT_EQ(range->last, c.range->last) << c.text;
            EXPECT_EQ(range->total, c.range->total) << c.text;
        }
    }

    // A part answered from the wrong byte, or shorter than asked, is refused;
    // one longer than asked is cut to it.
    const auto plan = [](const std::string& contentRange, ByteRange asked) {
        AnswerHead head;
        EXPECT_TRUE(head.addLine("HTTP/1.1 206 Partial Content\r\n"));
        EXPECT_TRUE(head.addLine("content-range: " + contentRange + "\r\n"));
        EXPECT_TRUE(head.addLine("\r\n"));
        return planAnswer(head, HttpAsk{asked, kWholeFileBytes});
    };
    EXPECT_FALSE(plan("bytes 10-19/100", {0, 9}));
    EXPECT_FALSE(plan("bytes 0-4/100", {0, 9}));
    EXPECT_TRUE(plan("bytes 0-4/5", {0, 9}));  // the file ends there
    const auto longer = plan("bytes 0-19/100", {0, 9});
    ASSERT_TRUE(longer);
    BodyKeeper keeper(std::get<BodyPlan>(*longer));
    EXPECT_TRUE(keeper.take("0123456789"));
    EXPECT_FALSE(keeper.take("abcdefghij"));
    const auto kept = keeper.finish(false);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->body, "0123456789");
    EXPECT_EQ(kept->totalSize, 100u);

    // A head without end is refused at its bound.
    AnswerHead endless;
    ASSERT_TRUE(endless.addLine("HTTP/1.1 200 OK\r\n"));
    bool refused = false;
    for (int k = 0; k < 10000 && !refused; ++k)
        refused = !endless.addLine("X-Padding: " + std::string(100, 'p') + "\r\n");
    EXPECT_TRUE(refused);
}

TEST(BlockCache, LeastRecentlyUsedGoFirstAndSizesRead)
{
    ScratchFolder scratch("vormelin-blocks");
    const std::string kilobyte(1000, 'x');
    const auto opened = BlockCache::open(scratch.path(), 3100, 1024);
    ASSERT_TRUE(opened) << opened.error().message;
    BlockCache& cache = **opened;
    ASSERT_TRUE(cache.writeBlock(blockName(1), kilobyte));
    ASSERT_TRUE(cache.writeBlock(blockName(2), kilobyte));
    ASSERT_TRUE(cache.writeBlock(blockName(3), kilobyte));
    EXPECT_TRUE(cache.readBlock(blockName(1)));  // 1 is now the most recently used
    ASSERT_TRUE(cache.writeBlock(blockName(4), kilobyte));
    EXPECT_FALSE(fs::exists(scratch / blockName(2)));
    for (const int kept : {1, 3, 4})
        EXPECT_EQ(cache.readBlock(blockName(kept)), kilobyte) << kept;
    EXPECT_LE(cache.blockBytes(), 3100u);

    // A second program on the folder sees the same blocks and their order.
    const auto later = BlockCache::open(scratch.path(), 2100, 1024);
    ASSERT_TRUE(later) << later.error().message;
    ASSERT_TRUE((*later)->writeBlock(blockName(5), kilobyte));
    EXPECT_FALSE(fs::exists(scratch / blockName(3)));
    EXPECT_TRUE(fs::exists(scratch / blockName(4)));
    EXPECT_TRUE(fs::exists(scratch / blockName(5)));

    struct Case {
        const char* text;
        std::uint64_t bytes;  // 0: refused
    };
    const Case cases[] = {{"2G", 2ull << 30},   {"500M", 500ull << 20}, {"1.5GiB", 3ull << 29},
                          {"800000", 800000},   {"64kb", 64 << 10},     {"2 G", 0},
                          {"", 0},              {"-1G", 0},             {"G", 0},
                          {"3X", 0}};
    for (const Case& c : cases) {
        const auto parsed = parseByteSize(c.text);
        if (c.bytes == 0) {
            EXPECT_FALSE(parsed) << c.text;
        } else {
            EXPECT_EQ(parsed.value(), c.bytes) << c.text;
        }
    }
}

// The world options as vormelin-earth and vormelin-cli both take them.
TEST(WorldArguments, ThePrefixFromTheOptionThenTheEnvironmentAndASizeWithItsOptionNamed)
{
    const char* const before = std::getenv("VORMELIN_WORLD_PREFIX");
    const std::string kept = before ? before : "";
    ::setenv("VORMELIN_WORLD_PREFIX", "http://mirror.example/glo90", 1);
    const auto fromEnvironment = worldOptionsFrom({});
    const auto given = worldOptionsFrom({"http://given.example", "/tmp/tiles", "500M"});
    ::unsetenv("VORMELIN_WORLD_PREFIX");
    const auto plain = worldOptionsFrom({});
    if (before)
        ::setenv("VORMELIN_WORLD_PREFIX", kept.c_str(), 1);

    ASSERT_TRUE(fromEnvironment && given && plain);
    EXPECT_EQ(fromEnvironment->prefix, "http://mirror.example/glo90");
    EXPECT_EQ(fromEnvironment->cacheBytes, kDefaultCacheBytes);
    EXPECT_TRUE(fromEnvironment->cacheFolder.empty());
    EXPECT_EQ(given->prefix, "http://given.example");
    EXPECT_EQ(given->cacheFolder, "/tmp/tiles");
    EXPECT_EQ(given->cacheBytes, 500ull << 20);
    EXPECT_EQ(plain->prefix, kDefaultWorldPrefix);

    const auto bad = worldOptionsFrom({std::nullopt, "", "2X"});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().rfind("--cache-size: a size takes a number of bytes", 0), 0u) << bad.error();
    const auto empty = worldOptionsFrom({std::string(), "", ""});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "--world needs PREFIX, not an empty value (leave PREFIX out for the default)");
}

// GLO-90 stands behind the default GLO-30 only; --world-fallback names
// another or none.
TEST(WorldArguments, TheFallbackIsGlo90BehindTheDefaultSourceAndOtherwiseOnlyWhenGiven)
{
    const char* const before = std::getenv("VORMELIN_WORLD_PREFIX");
    const std::string kept = before ? before : "";
    ::unsetenv("VORMELIN_WORLD_PREFIX");
    struct Case {
        std::optional<std::string> prefix, fallback;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, kDefaultFallbackPrefix},
        {std::string(kDefaultWorldPrefix) + "/", std::nullopt, kDefaultFallbackPrefix},
        {"http://mirror.example/glo30", std::nullopt, ""},
        {std::nullopt, "none", ""},
        {"http://mirror.example/glo30", "http://mirror.example/glo90", "http://mirror.example/glo90"},
    };
    for (const Case& c : cases) {
        WorldArguments given;
        given.prefix = c.prefix;
        given.fallback = c.fallback;
        const auto options = worldOptionsFrom(given);
        ASSERT_TRUE(options) << options.error();
        EXPECT_EQ(options->fallbackPrefix, c.expected) << c.prefix.value_or("(default)");
    }
    WorldArguments empty;
    empty.fallback = "";
    EXPECT_EQ(worldOptionsFrom(empty).error(), "--world-fallback needs PREFIX, or \"none\" for no fallback");
    if (before)
        ::setenv("VORMELIN_WORLD_PREFIX", kept.c_str(), 1);
}

}  // namespace
}  // namespace vormelin::world
