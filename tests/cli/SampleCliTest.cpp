// vormelin-cli sample --dem as a user runs it: real processes, real files.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "earth/world/WorldTerrain.h"
#include "files/CollectionFile.h"
#include "bench/support/LoopbackHttpServer.h"
#include "support/RunProgram.h"
#include "support/ScratchFolder.h"
#include "support/WorldTiles.h"
#include "table/CellText.h"
#include "table/PointTable.h"

namespace {

using vormelin::testing::ProgramRun;
using vormelin::testing::ScratchFolder;
using Args = std::vector<std::string>;

const std::string kSampleDem = VORMELIN_SAMPLE_DEM;

ProgramRun sample(const Args& arguments)
{
    Args args{"sample"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    return vormelin::testing::runProgram(VORMELIN_CLI, args);
}

Args demArguments(const std::string& centre, const std::string& density)
{
    return {"--dem", kSampleDem, "--center", centre, "--width", "20000", "--density", density};
}

Args operator+(Args left, const Args& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

TEST(SampleCli, WritesTheGridToAFileOrStandardOutput)
{
    ScratchFolder folder("sample-cli");
    const std::string path = (folder / "grid.txt").string();
    const ProgramRun toFile = sample(demArguments("49.6,6.1", "41×31") + Args{"-o", path});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    // No progress bar off a terminal; what the heights are, and that the
    // nodes lie closer than the bundled DEM's 30" pixels.
    EXPECT_EQ(toFile.err, "vormelin-cli: note: heights: EGM96 height (EPSG:5773)\n"
                          "vormelin-cli: note: the nodes are 500 m apart, closer than the terrain's pixels of about "
                          "927 m: the grid samples values interpolated between them\n");
    const std::string written = ScratchFolder::read(path);
    EXPECT_EQ(count(written, "\r\n"), 1271u);
    EXPECT_EQ(written.substr(0, 2), "1,");
    EXPECT_NE(written.find("\r\n1271,"), std::string::npos);

    const ProgramRun toOut = sample(demArguments("49.6,6.1", "41x31"));
    ASSERT_EQ(toOut.status, 0);
    EXPECT_EQ(toOut.out, written);
}

TEST(SampleCli, ViewPastTheDemFailsAndWritesNothing)
{
    ScratchFolder folder("sample-cli");
    const std::string path = (folder / "kept.txt").string();
    ScratchFolder::write(path, "1,49.6,6.1,300\r\n");
    // The west half of this view lies outside the DEM.
    const ProgramRun run = sample(demArguments("49.6,5.75", "21x16") + Args{"-o", path});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("sampling stopped at grid row 1, column 1 (x = -1, y = -1): no terrain at latitude "
                           "49.5325669012231, longitude 5.611666058553693"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ScratchFolder::read(path), "1,49.6,6.1,300\r\n");
}

TEST(SampleCli, UsageErrorsAndUnreadableDems)
{
    struct Case {
        Args arguments;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{"--density", "21x16"}, 2, "sample needs one of --dem FILE, --world [PREFIX] or --earth"},
        {demArguments("49.6,6.1", "21x16") + Args{"--earth"}, 2, "sample needs one of --dem FILE"},
        {demArguments("49.6,6.1", "21x16") + Args{"--world"}, 2, "sample needs one of --dem FILE"},
        {{"--world", "--density", "21x16"}, 2, "--world needs --center LAT,LON and --width METRES"},
        {demArguments("49.6,6.1", "21x16") + Args{"--cache", "/tmp"}, 2, "--cache and --cache-size go with --world"},
        {demArguments("49.6,6.1", "21x16") + Args{"--world-fallback", "none"}, 2,
         "--world-fallback, --cache and --cache-size go with --world"},
        {{"--world", "--world-fallback", "", "--center", "49.6,6.1", "--width", "100", "--density", "21x16"}, 2,
         "--world-fallback needs PREFIX"},
        {{"--world", "http://127.0.0.1:9", "--center", "49.6,6.1", "--width", "100", "--cache-size", "2X",
          "--density", "21x16"},
         2, "--cache-size: a size takes a number of bytes with an optional K, M, G or T"},
        {demArguments("49.6,6.1", "20x15"), 2, "--density takes 21x16, 41x31, 61x46 or 81x61, not \"20x15\""},
        {demArguments("49.6", "21x16"), 2, "--center takes LAT,LON"},
        {demArguments("89.9,6.1", "21x16"), 2, "nearer a pole"},
        {{"--dem", kSampleDem, "--center", "49.6,6.1", "--width", "0", "--density", "21x16"}, 2,
         "the view's width must be from 1 to 10000000 metres, not 0"},
        {{"--dem", kSampleDem, "--center", "49.6,6.1", "--width", "5e-324", "--density", "21x16"}, 2,
         "the view's width must be from 1 to 10000000 metres, not 5e-324"},
        {{"--dem", kSampleDem, "--density", "21x16"}, 2, "--dem needs --center LAT,LON and --width METRES"},
        {{"--dem", kSampleDem, "--center", "49.6,6.1", "--width", "1000"}, 2, "sample needs --density"},
        {{"--earth", "--width", "100", "--density", "21x16"}, 2, "--center and --width go with --dem or --world"},
        {{"--dem=", "--density", "21x16"}, 2, "--dem needs FILE, not an empty value"},
        {{"--world", "", "--center", "49.6,6.1", "--width", "100", "--density", "21x16"}, 2,
         "--world needs PREFIX, not an empty value (leave PREFIX out for the default)"},
        {{"--world=", "--center", "49.6,6.1", "--width", "100", "--density", "21x16"}, 2,
         "--world needs PREFIX, not an empty value"},
        {{"--dem", "/nonexistent.tif", "--center", "49.6,6.1", "--width", "1000", "--density", "21x16"}, 1,
         "cannot open the DEM /nonexistent.tif: there is no such file; check its name and folder"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = sample(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// The world terrain from a loopback server in the bucket's layout: the same
// rows as the library reads, the cache then serving them without the server,
// and an unseen tile failing by name with nothing written.
TEST(SampleCli, WorldTerrainThenTheSameWithoutTheNetwork)
{
    ScratchFolder folder("sample-cli-world");
    vormelin::testing::writeTileFolder(folder / "tiles", {{49, 5, 120, 120}, {49, 6, 120, 120}, {48, 5, 120, 120}});
    auto server = std::make_unique<vormelin::testing::LoopbackHttpServer>(folder / "tiles");
    const std::string cache = (folder / "cache").string();
    const Args world{"--world", server->url(), "--cache", cache, "--density", "21x16"};
    const std::string grid = (folder / "grid.txt").string();
    // A 20 km view across the edge between two tiles.
    const ProgramRun online = sample(world + Args{"--center", "49.5,6", "--width", "20000", "-o", grid});
    ASSERT_EQ(online.status, 0) << online.err;
    EXPECT_NE(online.err.find("Copernicus DEM, © DLR e.V. 2010-2014 and © Airbus Defence and Space GmbH 2014-2018 "
                              "provided under COPERNICUS by the European Union and ESA"),
              std::string::npos)
        << online.err;
    const std::string rows = ScratchFolder::read(grid);
    EXPECT_EQ(count(rows, "\r\n"), 336u);

    // Each row is what the world terrain gives at its position.
    vormelin::world::WorldOptions options;
    options.prefix = server->url();
    options.cacheFolder = folder / "library-cache";
    const auto source = vormelin::world::WorldSource::open(options);
    ASSERT_TRUE(source) << source.error();
    auto reader = std::move((*source)->makeReader().value());
    vormelin::PointTable table;
    vormelin::appendCollectionText(table, rows);
    for (const int k : {0, 10, 167, 335}) {
        const double latitude = vormelin::parseNumber(table.cellText(k, 1)).value;
        const double longitude = vormelin::parseNumber(table.cellText(k, 2)).value;
        const vormelin::dem::DemSample sample = reader->sample({latitude, longitude});
        ASSERT_TRUE(sample.hasTerrain());
        EXPECT_NEAR(vormelin::parseNumber(table.cellText(k, 3)).value, sample.altitude, 0.002) << k;
    }

    server.reset();  // offline
    const ProgramRun offline = sample(world + Args{"--center", "49.5,6", "--width", "20000"});
    ASSERT_EQ(offline.status, 0) << offline.err;
    EXPECT_EQ(offline.out, rows);

    ScratchFolder::write(grid, "1,49.6,6.1,300\r\n");
    const auto cached = std::distance(std::filesystem::recursive_directory_iterator(cache), {});
    const ProgramRun unseen = sample(world + Args{"--center", "48.5,5.5", "--width", "20000", "-o", grid});
    EXPECT_EQ(unseen.status, 1);
    const std::string name = vormelin::testing::tileName(48, 5);
    EXPECT_NE(unseen.err.find("cannot fetch the world terrain tile " + name + " from " + world[1] + "/" + name + "/"
                              + name + ".tif"),
              std::string::npos)
        << unseen.err;
    EXPECT_EQ(ScratchFolder::read(grid), "1,49.6,6.1,300\r\n");
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(cache), {}), cached);
}

// A view across the edge of the source's cells into one only the fallback
// lists (N49 E007, 777 m everywhere): its rows are the fallback's, and the
// run says so once, with which heights they are and how coarse the
// fallback's pixels are under the centre.
TEST(SampleCli, CellsTheSourceLeavesOutAreReadFromTheFallbackAndNamed)
{
    ScratchFolder folder("sample-cli-fallback");
    vormelin::testing::writeTileFolder(folder / "tiles", {{49, 6, 120, 120}});
    std::string list;
    for (const vormelin::testing::TileSpec& tile : {vormelin::testing::TileSpec{49, 7, 80, 80}, {49, 6, 80, 80}}) {
        const std::string name = vormelin::testing::tileName(tile.south, tile.west);
        vormelin::testing::writeTile(folder / "tiles" / "glo90" / name / (name + ".tif"), tile, 777);
        list += name + "\n";
    }
    ScratchFolder::write(folder / "tiles" / "glo90" / "tileList.txt", list);
    vormelin::testing::LoopbackHttpServer server(folder / "tiles");
    const std::string fallback = server.url() + "/glo90";
    const ProgramRun run = sample({"--world", server.url(), "--world-fallback", fallback, "--cache",
                                   (folder / "cache").string(), "--density", "21x16", "--center", "49.5,7",
                                   "--width", "20000"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string note = "vormelin-cli: note: ";
    EXPECT_EQ(run.err, note + "world terrain from " + server.url()
                           + ": 1 tiles listed; cells it does not list are read from " + fallback
                           + " where that lists them (2 tiles); kept in " + (folder / "cache").string() + "\n" + note
                           + server.url() + " has no tiles for the cell N49E007; there the terrain is read from "
                           + fallback + "\n" + note + "Copernicus DEM, " + vormelin::world::kCopernicusAttribution
                           + "\n"
                           + note + "heights: EGM2008 height (EPSG:3855)\n" + note
                           + "the nodes are 1000 m apart, closer than the terrain's pixels of about 1390 m: the grid "
                             "samples values interpolated between them\n");
    vormelin::PointTable table;
    vormelin::appendCollectionText(table, run.out);
    ASSERT_EQ(table.rowCount(), 336);
    int fromFallback = 0;
    for (int k = 0; k < table.rowCount(); ++k) {
        const double longitude = vormelin::parseNumber(table.cellText(k, 2)).value;
        const double altitude = vormelin::parseNumber(table.cellText(k, 3)).value;
        if (longitude > 7.01) {
            EXPECT_EQ(altitude, 777) << k;
            ++fromFallback;
        } else if (longitude < 6.99) {
            EXPECT_NE(altitude, 777) << k;  // the source's own, though the fallback lists it too
        }
    }
    EXPECT_GT(fromFallback, 100);
}

// A full disk and a small --cache-size: blocks are dropped before one is
// written, so the cache never needs more room than its limit; where even
// that room is not there, the run fails naming the remedy. The disk is a
// tmpfs of 192 KiB in a mount namespace of the run's own, where the system
// allows one (unshare -rm); a filler file takes part of it.
TEST(SampleCli, AFullDiskWithASmallCacheSize)
{
    const std::string unshare = "/usr/bin/unshare";
    if (!std::filesystem::exists(unshare) || vormelin::testing::runProgram(unshare, {"-rm", "true"}).status != 0)
        GTEST_SKIP() << "no mount namespace for a small disk here (unshare -rm)";
    ScratchFolder folder("sample-cli-full");
    vormelin::testing::writeTileFolder(folder / "tiles", {{49, 5, 240, 240}, {49, 6, 240, 240}});
    vormelin::testing::LoopbackHttpServer server(folder / "tiles");
    const std::string disk = (folder / "disk").string();
    std::filesystem::create_directories(disk);
    const Args view{"sample", "--world", server.url(), "--density", "21x16", "--center", "49.5,6", "--width", "40000",
                    "--cache-size", "100K"};
    const auto onDisk = [&](int fillerKiB) {
        Args command{"-rm", "sh", "-c",
                     "mount -t tmpfs -o size=192k vormelin-disk \"$1\" && head -c \"$2\"K /dev/zero > \"$1/filler\" "
                     "&& shift 2 && exec \"$@\"",
                     "sh", disk, std::to_string(fillerKiB), VORMELIN_CLI};
        command = command + view + Args{"--cache", disk + "/cache"};
        return vormelin::testing::runProgram(unshare, command);
    };
    const ProgramRun roomy =
        vormelin::testing::runProgram(VORMELIN_CLI, view + Args{"--cache", (folder / "cache").string()});
    ASSERT_EQ(roomy.status, 0) << roomy.err;

    // 128 KiB free: room for the limit's one block of 64 KiB, not for two.
    const ProgramRun tight = onDisk(64);
    ASSERT_EQ(tight.status, 0) << tight.err;
    EXPECT_EQ(tight.out, roomy.out);

    // 32 KiB free: not even one block.
    const ProgramRun full = onDisk(160);
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("cannot keep the world terrain in the cache folder " + disk + "/cache: the disk is full "
                            "(No space left on device); free space there, or give a smaller --cache-size or another "
                            "folder with --cache DIR"),
              std::string::npos)
        << full.err;
    EXPECT_EQ(full.out, "");
}

// A listed tile that lies off its cell ends the run by its address with
// status 1, never a grid of 0 m.
TEST(SampleCli, AWorldTileOffItsCellEndsTheRunByName)
{
    ScratchFolder folder("sample-cli-world-off");
    const double px = 1.0 / 120;
    vormelin::testing::writeTileFolder(
        folder / "tiles", {{49, 5, 120, 120, false, std::array<double, 6>{10 - px / 2, px, 0, 21 + px / 2, 0, -px}}});
    vormelin::testing::LoopbackHttpServer server(folder / "tiles");
    const ProgramRun run = sample({"--world", server.url(), "--cache", (folder / "cache").string(), "--density",
                                   "21x16", "--center", "49.5,5.5", "--width", "2000"});
    EXPECT_EQ(run.status, 1);
    const std::string name = vormelin::testing::tileName(49, 5);
    EXPECT_NE(run.err.find("the world terrain tile " + name + " at " + server.url() + "/" + name + "/" + name
                           + ".tif lies over longitudes"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
}

}  // namespace
