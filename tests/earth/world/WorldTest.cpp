// The world terrain against GDAL's own mosaic of the same tiles, served by a
// loopback HTTP server in the layout of the Copernicus DEM bucket: values at
// tile edges and corners, sea, a tile that cannot be fetched, the disk cache
// with the server stopped, cut short or hanging.
#include <cpl_conv.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "earth/dem/Dem.h"
#include "earth/dem/DemTerrainQuery.h"
#include "earth/dem/GdalSetup.h"
#include "earth/world/BlockCache.h"
#include "earth/world/TileList.h"
#include "earth/world/WorldBackend.h"
#include "earth/world/WorldTerrain.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScratchFolder.h"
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
                                   "GDAL_HTTP_RETRY_DELAY"})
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
                            "Copernicus_DSM_COG_10_X31_00_E114_00_DEM", "<html>"})
        EXPECT_FALSE(cellOfTileName(bad)) << bad;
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
                            "not a tile name such as Copernicus_DSM_COG_10_N31_00_E114_00_DEM");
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

    // Listed, but the server has no such file: never taken for sea.
    const std::string name = tileName(48, 5);
    fs::remove_all(scratch / "tiles" / name);
    try {
        reader->sample({48.5, 5.5});
        ADD_FAILURE() << "a tile that cannot be fetched gave terrain";
    } catch (const DemError& error) {
        EXPECT_EQ(std::string(error.what()), "cannot fetch the world terrain tile " + name + " from " + server.url()
                                                 + "/" + name + "/" + name + ".tif: HTTP 404; check the network "
                                                 "connection (places already seen work without it)");
    }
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
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_LT(server.bytesSent(), tileBytes / 2);

    // A listed tile gone from the server: the picture says which, and the
    // other tiles are still read.
    fs::remove_all(scratch / "tiles" / tileName(48, 5));
    WorldOptions elsewhere = options();
    elsewhere.cacheFolder = scratch / "other-cache";
    const auto fresh = WorldSource::open(elsewhere);
    ASSERT_TRUE(fresh) << fresh.error();
    auto other = std::move((*fresh)->makeReader().value());
    const auto missing = other->readView({49.5, 6.0, 3 * 70000}, 48, 36);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("cannot fetch the world terrain tile " + tileName(48, 5)), std::string::npos)
        << missing.error();

    // A view of the others reads, with sea as 0 m.
    const dem::ViewFrame near{50.0, 6.0, 60000};
    const auto shown = reader->readView(near, 40, 30);
    ASSERT_TRUE(shown) << shown.error();
    EXPECT_EQ(shown->at(39, 0), 0.0f);  // north-east: sea
    const GeodeticPoint southWest = dem::viewPosition(near, 2 * 0.5 / 40 - 1, 1 - 2 * 29.5 / 30);
    EXPECT_NEAR(shown->at(0, 29), referenceAt(*mixed, southWest.latitude, southWest.longitude), 2.0);
}

TEST(BlockCache, LeastRecentlyUsedGoFirstAndSizesRead)
{
    ScratchFolder scratch("vormelin-blocks");
    const std::string kilobyte(1000, 'x');
    BlockCache cache(scratch.path(), 3100);
    ASSERT_TRUE(cache.writeBlock("s/t/1", kilobyte));
    ASSERT_TRUE(cache.writeBlock("s/t/2", kilobyte));
    ASSERT_TRUE(cache.writeBlock("s/t/3", kilobyte));
    EXPECT_TRUE(cache.readBlock("s/t/1"));  // 1 is now the most recently used
    ASSERT_TRUE(cache.writeBlock("s/t/4", kilobyte));
    EXPECT_FALSE(fs::exists(scratch / "s/t/2"));
    for (const char* kept : {"s/t/1", "s/t/3", "s/t/4"})
        EXPECT_EQ(cache.readBlock(kept), kilobyte) << kept;
    EXPECT_LE(cache.blockBytes(), 3100u);

    // A second program on the folder sees the same blocks and their order.
    BlockCache later(scratch.path(), 2100);
    ASSERT_TRUE(later.writeBlock("s/t/5", kilobyte));
    EXPECT_FALSE(fs::exists(scratch / "s/t/3"));
    EXPECT_TRUE(fs::exists(scratch / "s/t/4"));
    EXPECT_TRUE(fs::exists(scratch / "s/t/5"));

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

    const auto bad = worldOptionsFrom({"", "", "2X"});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().rfind("--cache-size: a size takes a number of bytes", 0), 0u) << bad.error();
}

}  // namespace
}  // namespace vormelin::world
