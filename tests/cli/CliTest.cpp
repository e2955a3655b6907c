// vormelin-cli run as a user runs it: a real process, real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/ScratchFolder.h"

namespace fs = std::filesystem;
using vormelin::testing::ProgramRun;
using Args = std::vector<std::string>;

namespace {

std::string joined(const Args& args)
{
    std::string text;
    for (const std::string& arg : args)
        text += (text.empty() ? "" : " ") + (arg.empty() ? "''" : arg);
    return text;
}

class CliTest : public ::testing::Test {
protected:
    // Runs vormelin-cli in the test's folder.
    ProgramRun cli(const Args& args, const std::string& input = "") const
    {
        return vormelin::testing::runProgram(VORMELIN_CLI, args, {input, {}, folder_, std::chrono::seconds(60)});
    }

    static void write(const fs::path& path, const std::string& bytes) { Scratch::write(path, bytes); }
    static std::string read(const fs::path& path) { return Scratch::read(path); }
    fs::path path(const std::string& name) const { return scratch_ / name; }

    using Scratch = vormelin::testing::ScratchFolder;
    Scratch scratch_{"vormelin-cli"};
    const fs::path& folder_ = scratch_.path();
};

const std::string kCollection = "1,30,114.3,50\r\n7,39.9,116.4,43.21875\r\n";
const std::string kCass = "1,,38528945.951,3320151.288,50.000\r\n2,,39448688.856,4418598.001,43.219\r\n";
const std::string kMapGis = "38528945.951,3320151.288,50.000\r\n39448688.856,4418598.001,43.219\r\n";

TEST_F(CliTest, ConvertWritesCassToStandardOutputByDefault)
{
    write(path("points.txt"), kCollection);
    const ProgramRun fromFile = cli({"convert", "points.txt"});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, kCass);
    EXPECT_EQ(fromFile.err, "");

    EXPECT_EQ(cli({"convert"}, kCollection).out, kCass);
    EXPECT_EQ(cli({"convert", "-"}, kCollection).out, kCass);
}

TEST_F(CliTest, ConvertWritesEveryRequestedFile)
{
    write(path("points.txt"), kCollection);
    const ProgramRun run = cli({"convert", "--cass", "out.dat", "--mapgis=map.dat", "--plane", "plane.txt", "points.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read(path("out.dat")), kCass);
    EXPECT_EQ(read(path("map.dat")), kMapGis);
    EXPECT_EQ(read(path("plane.txt")), "1,3320151.288,38528945.951,50.000\r\n2,4418598.001,39448688.856,43.219\r\n");

    EXPECT_EQ(cli({"convert", "--mapgis", "-", "points.txt"}).out, kMapGis);
}

TEST_F(CliTest, ZoneOptionProjectsEveryRowInOneZone)
{
    write(path("edge.txt"), "1,31.2,121.4,0\r\n2,31.2,121.6,0\r\n");
    const ProgramRun own = cli({"convert", "--mapgis", "-", "edge.txt"});
    const ProgramRun forced = cli({"convert", "--zone", "40", "--mapgis", "-", "edge.txt"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(own.out.find("\r\n41"), std::string::npos);
    EXPECT_EQ(forced.out.find("41"), std::string::npos);
    EXPECT_EQ(forced.out.substr(0, 2), "40");
}

TEST_F(CliTest, ConvertAndMergeNameRowsThatAreNoRealPoints)
{
    const std::string input = "1,30,114.3,50\r\n2,,114.3,1\r\n3,lat,lon,2\r\n4,30,114.3,山顶\r\n5,1e308,114,1\r\n";
    const ProgramRun run = cli({"convert"}, input);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5);  // every row keeps its place
    EXPECT_EQ(run.out.find_first_of("ni"), std::string::npos) << run.out;  // no "nan", no "inf"
    EXPECT_EQ(run.err,
              "vormelin-cli: warning: 3 rows have no number in the latitude, longitude or altitude (rows 2, 3, 4); "
              "those values were taken as 0, so their plane rows are not real points.\n"
              "vormelin-cli: warning: 1 row has a latitude outside -90 to 90 or a longitude outside -360 to 360 "
              "degrees (row 5); it was projected as the values stand: check it in the collection text file.\n"
              "vormelin-cli: warning: 1 row has no finite plane coordinates in this system (row 5); its plane values "
              "were written as 0, so its plane row is not a real point.\n");

    // An elevation beyond the earth (here by the offset) and a point beyond
    // the reach of the one zone are named too, and written as 0.
    const ProgramRun far = cli({"convert", "--zone", "38", "--height-offset", "100", "--mapgis", "-"},
                               "1,30,114.3,50\r\n2,30,114.3,99950\r\n3,30,126,1\r\n");
    EXPECT_EQ(far.status, 0);
    EXPECT_EQ(far.out, "38528945.951,3320151.288,150.000\r\n38528945.951,3320151.288,0.000\r\n0.000,0.000,101.000\r\n");
    EXPECT_EQ(far.err,
              "vormelin-cli: warning: 1 row has an altitude, or an elevation with the height offset, outside -100000 "
              "to 100000 metres (row 2); that value was taken as 0, so its plane row is not a real point.\n"
              "vormelin-cli: warning: 1 row lies too far from the central meridian every point is projected in, "
              "beyond the neighbouring zone on either side (row 3); its plane coordinates were written as 0, so its "
              "plane row is not a real point: project such points in a zone near them, or each in its own.\n");

    write(path("with-header.txt"), "点号,纬度,经度,海拔\r\n1,30,114.3,50\r\n");
    const ProgramRun merged = cli({"merge", "with-header.txt", "-"}, "1,30,114.3,\r\n");
    EXPECT_EQ(merged.status, 0);
    EXPECT_EQ(merged.err, "vormelin-cli: warning: 2 rows have no number in the latitude, longitude or altitude "
                          "(rows 1, 3); they are kept as the file has them, and a conversion takes those values as 0.\n");
}

TEST_F(CliTest, FailuresNameTheFileAndWriteNothing)
{
    write(path("points.txt"), kCollection);
    write(path("old.dat"), "old");
    struct Case {
        Args args;
        std::string message;
    };
    const Case cases[] = {
        {{"convert", "missing.txt", "--cass", "new.dat"},
         "vormelin-cli: cannot read missing.txt: No such file or directory\n"},
        {{"convert", ".", "--cass", "new.dat"}, "vormelin-cli: cannot read .: Is a directory\n"},
        {{"convert", "points.txt", "--cass", "new.dat", "--mapgis", "nowhere/map.dat"},
         "vormelin-cli: cannot write nowhere/map.dat: No such file or directory\n"},
        {{"convert", "points.txt", "--cass", "old.dat", "--mapgis", "nowhere/map.dat"},
         "vormelin-cli: cannot write nowhere/map.dat: No such file or directory\n"},
        {{"convert", "points.txt", "--cass", "old.dat", "--mapgis", "old.dat"},
         "vormelin-cli: cannot write old.dat: it is named twice as an output; give each output a file of its own\n"},
        {{"merge", "points.txt", "missing.txt", "-o", "new.dat"},
         "vormelin-cli: cannot read missing.txt: No such file or directory\n"},
        // One file under two names, or an output that is the input: refused
        // before anything is read or written.
        {{"convert", "points.txt", "--cass", "old.dat", "--mapgis", "./old.dat"},
         "vormelin-cli: cannot write ./old.dat: it is the same file as the output old.dat; give each output a file of "
         "its own\n"},
        {{"convert", "points.txt", "--cass", "old.dat", "--mapgis", path("old.dat").string()},
         "vormelin-cli: cannot write " + path("old.dat").string()
             + ": it is the same file as the output old.dat; give each output a file of its own\n"},
        {{"convert", "points.txt", "--cass", "old.dat", "--plane", "link-to-old.dat"},
         "vormelin-cli: cannot write link-to-old.dat: it is the same file as the output old.dat; give each output a "
         "file of its own\n"},
        {{"convert", "old.dat", "--cass", "./old.dat"},
         "vormelin-cli: cannot write ./old.dat: it is the same file as the input old.dat; write the output to another "
         "file\n"},
        {{"merge", "points.txt", "old.dat", "-o", "link-to-old.dat"},
         "vormelin-cli: cannot write link-to-old.dat: it is the same file as the input old.dat; write the output to "
         "another file\n"},
        // Common points beyond sense are named, not fitted into "nan".
        {{"fit-transform", "--four", "far.txt"},
         "vormelin-cli: cannot read the common points of far.txt: line 2 (B): the northing 1e+308 m is no place in "
         "any plane system; northing and easting are metres from -1e9 to 1e9\n"},
    };
    write(path("far.txt"), "A,30,114.3,3320151,38528945\nB,30.1,114.4,1e308,1e308\n");
    fs::create_symlink("old.dat", path("link-to-old.dat"));
    for (const Case& c : cases) {
        const ProgramRun run = cli(c.args);
        EXPECT_EQ(run.status, 1) << joined(c.args);
        EXPECT_EQ(run.err, c.message) << joined(c.args);
        EXPECT_EQ(run.out, "") << joined(c.args);
        EXPECT_FALSE(fs::exists(path("new.dat"))) << joined(c.args);
        EXPECT_EQ(read(path("old.dat")), "old") << joined(c.args);
    }
}

// Standard output named as a file is written as a stream: the shell's
// `>> log.txt` keeps what log.txt held.
TEST_F(CliTest, DevStdoutIsStandardOutputNotAFileToReplace)
{
    write(path("points.txt"), kCollection);
    write(path("log.txt"), "earlier\n");
    const std::string command = "cd '" + folder_.string() + "' && '" VORMELIN_CLI
                                "' convert points.txt --cass /dev/stdout --plane plane.txt >> log.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read(path("log.txt")), "earlier\n" + kCass);
    EXPECT_TRUE(fs::exists(path("plane.txt")));
}

TEST_F(CliTest, RandomBytesAreInputLikeAnyOther)
{
    std::string noise;
    unsigned state = 12345;
    for (int k = 0; k < 200000; ++k) {
        state = state * 1103515245 + 12345;
        noise += static_cast<char>(state >> 16);
    }
    std::string text = noise;
    std::replace(text.begin(), text.end(), '\0', '\x01');
    write(path("noise.txt"), text);
    const ProgramRun run = cli({"convert", "noise.txt", "--cass", "noise.dat"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string converted = read(path("noise.dat"));
    EXPECT_FALSE(converted.empty());

    // A NUL byte means the file is no text at all: refused, nothing written.
    write(path("noise.bin"), noise);
    const std::size_t nul = noise.find('\0');
    const std::vector<std::vector<std::string>> commands = {{"convert", "noise.bin", "--cass", "noise.dat"},
                                                            {"merge", "-o", "merged.txt", "noise.txt", "noise.bin"}};
    for (const std::vector<std::string>& command : commands) {
        const ProgramRun refused = cli(command);
        EXPECT_EQ(refused.status, 1) << joined(command);
        EXPECT_EQ(refused.err, "vormelin-cli: cannot read noise.bin: not a collection text file: it holds NUL bytes "
                               "(the first at offset " + std::to_string(nul) + ")\n")
            << joined(command);
    }
    // So it is where convert reads the file whole first, for the points'
    // mean latitude.
    const ProgramRun scaled = cli({"convert", "--projection-height", "100", "noise.bin", "--cass", "noise.dat"});
    EXPECT_EQ(scaled.status, 1);
    EXPECT_TRUE(scaled.err.ends_with("vormelin-cli: cannot read noise.bin: not a collection text file: it holds NUL "
                                     "bytes (the first at offset " + std::to_string(nul) + ")\n"))
        << scaled.err;
    EXPECT_FALSE(fs::exists(path("merged.txt")));
    EXPECT_EQ(read(path("noise.dat")), converted);
}

TEST_F(CliTest, MergeAppendsFilesInOrder)
{
    write(path("a.txt"), "1,a,b,c\r\n2,d,e,f\r\n");
    write(path("b.txt"), "1,x,y,z");
    const ProgramRun run = cli({"merge", "a.txt", "b.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "1,a,b,c\r\n2,d,e,f\r\n1,x,y,z\r\n");
    ASSERT_EQ(cli({"merge", "-o", "all.txt", "b.txt", "a.txt"}).status, 0);
    EXPECT_EQ(read(path("all.txt")), "1,x,y,z\r\n1,a,b,c\r\n2,d,e,f\r\n");
}

TEST_F(CliTest, ProjectPrintsNorthingAndEasting)
{
    EXPECT_EQ(cli({"project", "30", "114.3"}).out, "3320151.288 38528945.951\n");
    EXPECT_EQ(cli({"project", "-33.9", "151.2"}).out, "3753217.636 50610994.575\n");
    EXPECT_EQ(cli({"project", "30", "-10"}).out, "3320534.436 -2596488.748\n");
    EXPECT_EQ(cli({"project", "--zone", "40", "31.2", "121.4"}).out, cli({"project", "31.2", "121.4"}).out);
    // The ends of the ranges are places too.
    for (const Args& args : {Args{"project", "90", "0"}, Args{"project", "--", "-90", "-180"}, Args{"project", "0", "180"}}) {
        const ProgramRun run = cli(args);
        EXPECT_EQ(run.status, 0) << joined(args) << ": " << run.err;
        EXPECT_EQ(run.out.find("nan"), std::string::npos) << joined(args) << ": " << run.out;
    }
}

// The command line as CLI11 reads it: "--" ends the options, a value that
// looks like an option is the option's value, and negative numbers are
// numbers.
TEST_F(CliTest, ArgumentsAreReadAsTheyStand)
{
    write(path("points.txt"), kCollection);
    write(path("-dash.txt"), kCollection);
    struct Case {
        Args args;
        std::string out;
        std::string file;  // written with the collection's CASS text, or "" for none
    };
    const Case cases[] = {
        {{"convert", "--", "points.txt"}, kCass, ""},
        {{"convert", "--", "-dash.txt"}, kCass, ""},
        {{"convert", "--cass", "--mapgis", "points.txt"}, "", "--mapgis"},
        {{"convert", "--cass=--help", "points.txt"}, "", "--help"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = cli(c.args);
        EXPECT_EQ(run.status, 0) << joined(c.args) << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << joined(c.args);
        if (!c.file.empty()) {
            EXPECT_EQ(read(path(c.file)), kCass) << joined(c.args);
            fs::remove(path(c.file));
        }
    }

    // merge -o --help writes the file "--help" and prints no help.
    const ProgramRun merged = cli({"merge", "-o", "--help", "points.txt"});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, "");
    EXPECT_EQ(read(path("--help")), kCollection);
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndShowTheCommandsUsage)
{
    write(path("points.txt"), kCollection);
    struct Case {
        Args args;
        std::string message;  // the first line on standard error, after "vormelin-cli: "
    };
    const Case cases[] = {
        {{}, "name a command: sample, convert, merge, project, fit-transform, distortion, contour, profile, volume, help"},
        {{"frobnicate"}, "there is no command \"frobnicate\"; the commands are sample, convert, merge, project, fit-transform, distortion, contour, profile, volume, help"},
        {{"convert", "--bogus", "points.txt"}, "The following argument was not expected: --bogus"},
        {{"convert", "points.txt", "b.txt"}, "convert takes one INPUT; merge the files first"},
        {{"convert", "points.txt", "--cass"}, "--cass: 1 required FILE missing"},
        {{"convert", "--zone=50", "--zone", "50", "points.txt"}, "--zone: At Most 1 required but received 2"},
        // An empty value is refused, not taken for standard output (nor
        // does "--cass=" take the next argument as its value).
        {{"convert", "--cass=", "points.txt"}, "--cass needs FILE, not an empty value"},
        {{"convert", "--cass", "", "points.txt"}, "--cass needs FILE, not an empty value"},
        {{"convert", ""}, "INPUT needs FILE, not an empty value"},
        {{"merge", "-o", "", "points.txt"}, "--output needs FILE, not an empty value"},
        {{"merge", "--output=", "points.txt"}, "--output needs FILE, not an empty value"},
        {{"merge"}, "INPUT is required"},
        {{"convert", "--zone", "61", "points.txt"}, "--zone takes a whole zone number from -60 to 60, not \"61\""},
        {{"convert", "--zone", "4.5", "points.txt"}, "--zone takes a whole zone number from -60 to 60, not \"4.5\""},
        {{"convert", "--zone=", "points.txt"}, "--zone needs N, not an empty value"},
        {{"project", "30"}, "LON is required"},
        {{"project", "30", "east"}, "LON takes a longitude in decimal degrees from -180 to 180, not \"east\""},
        {{"project", "30x", "114"}, "LAT takes a latitude in decimal degrees from -90 to 90, not \"30x\""},
        {{"project", "1e308", "114"}, "LAT takes a latitude in decimal degrees from -90 to 90, not \"1e308\""},
        {{"project", "1e999", "114"}, "LAT takes a latitude in decimal degrees from -90 to 90, not \"1e999\""},
        {{"project", "90.001", "114"}, "LAT takes a latitude in decimal degrees from -90 to 90, not \"90.001\""},
        {{"project", "30", "-180.5"}, "LON takes a longitude in decimal degrees from -180 to 180, not \"-180.5\""},
        {{"project", "30", "114", "5"}, "The following argument was not expected: 5"},
        {{"help", "frobnicate"}, "there is no command frobnicate"},
        // The target system's options.
        {{"convert", "--datum", "nad27", "points.txt"}, "--datum takes wgs84, cgcs2000, xian80 or beijing54, not \"nad27\""},
        {{"convert", "--zone-width", "4", "points.txt"}, "--zone-width takes 3 or 6, not \"4\""},
        {{"convert", "--helmert", "1,2,3", "--datum", "xian80", "points.txt"},
         "--helmert takes seven numbers separated by commas, not \"1,2,3\""},
        {{"convert", "--plane-transform", "1,2,3,x", "points.txt"},
         "--plane-transform takes four numbers separated by commas, not \"1,2,3,x\""},
        {{"convert", "--to", "EPSG:4549", "--zone", "40", "points.txt"},
         "--to gives the whole system; --datum, --zone-width, --zone, --central-meridian, --no-zone-prefix and "
         "--projection-height build one of their own: give one or the other"},
        {{"convert", "--no-zone-prefix", "points.txt"},
         "--no-zone-prefix needs one zone for every point: give --zone N or --central-meridian DEG (without the prefix, "
         "eastings of two zones cannot be told apart)"},
        {{"convert", "--datum", "cgcs2000", "--zone-width", "6", "--zone", "0", "points.txt"},
         "a 6-degree zone is numbered from 1 to 60 (zone n has its central meridian at 6n - 3), not 0"},
        {{"convert", "--helmert-convention", "coordinate-frame", "points.txt"},
         "--helmert-convention says how the rotations of --helmert turn; give --helmert"},
        {{"convert", "--helmert", "1,2,3,4,5,6,7", "points.txt"}, "--helmert carries WGS 84 into another datum: name it "
                                                                   "with --datum or --to"},
        {{"convert", "--ogr", "site.txt", "points.txt"},
         "--ogr takes a file ending in .gpkg, .shp, .geojson, .kml, .dxf or .csv, not \"site.txt\""},
        {{"convert", "--ogr", "-", "points.txt"}, "--ogr needs a file name; a GIS file does not go to standard output"},
        {{"project", "--height-offset", "2", "30", "114"}, "--height-offset moves the elevation: give --elevation METRES"},
        {{"fit-transform", "points.txt"}, "fit-transform needs one of --four, --seven and --height"},
        {{"fit-transform", "--seven", "points.txt"},
         "--seven fits the parameters from WGS 84 to another datum: name it with --datum or --to"},
        {{"sample", "--dem", "x.tif", "--bounds", "0,0,10,10"}, "--bounds needs either --spacing METRES or --scale 1:N"},
        {{"sample", "--dem", "x.tif", "--bounds", "0,0,10,10", "--scale", "1:250"},
         "--scale takes 1:500, 1:1000, 1:2000, 1:5000 or 1:10000, not \"1:250\""},
        {{"sample", "--earth", "--bounds", "0,0,10,10", "--spacing", "5"},
         "--bounds samples a DEM (--dem FILE); the terrain service answers for its own view only"},
        {{"sample", "--dem", "x.tif", "--center", "49.6,6.1", "--width", "1000", "--density", "21x16", "--datum",
          "cgcs2000"},
         "the target system options go with --bounds: a view is sampled in latitude and longitude"},
        {{"sample", "--dem", "x.tif", "--bounds", "0,2900000,10,3100000", "--spacing", "5"},
         "the bounds' eastings carry two zone prefixes (2 and 3): a grid lies in one zone"},
        // Numbers beyond sense: refused with the range the option takes, the
        // numbers in messages short.
        {{"convert", "--height-offset", "1e308", "points.txt"},
         "--height-offset takes metres from -100000 to 100000, not \"1e308\""},
        {{"project", "--elevation", "-100000.5", "30", "114"},
         "--elevation takes metres from -100000 to 100000, not \"-100000.5\""},
        {{"project", "--plane-transform", "1e308,0,0,0", "30", "114.3"},
         "--plane-transform takes dX and dY in metres from -1e9 to 1e9, not 1e+308"},
        {{"project", "--plane-transform", "0,0,1e308,0", "30", "114.3"},
         "--plane-transform takes the angle in arc-seconds from -648000 to 648000 (half a turn either way), not "
         "1e+308"},
        {{"project", "--plane-transform", "0,0,0,1e308", "30", "114.3"},
         "--plane-transform takes the scale in parts per million above -1000000 and up to 1000000 (a scale factor "
         "above 0 and up to 2), not 1e+308"},
        {{"convert", "--datum", "xian80", "--helmert", "0,1e308,0,0,0,0,0", "points.txt"},
         "--helmert takes translations in metres from -10000000 to 10000000 (a datum shift is smaller than the "
         "earth), not 1e+308"},
        {{"convert", "--datum", "xian80", "--helmert", "0,0,0,0,-3600.5,0,0", "points.txt"},
         "--helmert takes rotations in arc-seconds from -3600 to 3600 (a degree; datums turn by a few), not -3600.5"},
        {{"convert", "--datum", "xian80", "--helmert", "0,0,0,0,0,0,1e300", "points.txt"},
         "the scale of --helmert is in parts per million; 1e+300 ppm would stretch the earth by a tenth or more"},
        {{"convert", "--projection-height", "1e300", "points.txt"},
         "--projection-height takes the height of the projection surface in metres, from -1000 to 10000, not 1e+300"},
        {{"convert", "--central-meridian", "-1e300", "points.txt"},
         "--central-meridian takes degrees east from -180 to 360, not -1e+300"},
        {{"project", "--zone", "0", "30", "114.3"},
         "longitude 114.3 lies 114.3° from the central meridian of zone 0 (0°), and a 3-degree zone takes points up "
         "to 4.5° either side of it: give the point's own zone, 38, or leave out --zone"},
        {{"project", "--datum", "cgcs2000", "--zone-width", "6", "--zone", "20", "30", "105.9"},
         "longitude 105.9 lies 11.1° from the central meridian of zone 20 (117°), and a 6-degree zone takes points up "
         "to 9° either side of it: give the point's own zone, 18, or leave out --zone"},
        {{"sample", "--dem", "x.tif", "--bounds", "0,0,10,10", "--spacing", "1e300"},
         "--spacing takes the grid spacing in metres from 0.001 to 10000000, not \"1e300\""},
        {{"sample", "--dem", "x.tif", "--bounds", "0,0,10,10", "--spacing", "1e-300"},
         "--spacing takes the grid spacing in metres from 0.001 to 10000000, not \"1e-300\""},
        {{"sample", "--dem", "x.tif", "--bounds", "0,0,1e308,10", "--spacing", "5"},
         "--bounds takes XMIN,YMIN,XMAX,YMAX in metres from -1e9 to 1e9 (X north, Y east), not \"0,0,1e308,10\""},
        // A site's deliverables: what each needs, checked before anything is read.
        {{"sample", "--dem", "x.tif", "--with-boundary", "--bounds", "0,0,10,10", "--spacing", "5"},
         "--with-boundary goes with --boundary"},
        {{"sample", "--dem", "x.tif", "--boundary", "site.kml"}, "--bounds needs either --spacing METRES or --scale 1:N"},
        {{"volume", "--dem", "x.tif", "--grid", "10", "--design-level", "100", "-o", "v.csv"},
         "give the site: --boundary FILE or --bounds XMIN,YMIN,XMAX,YMAX"},
        {{"volume", "--dem", "x.tif", "--bounds", "0,0,10,10", "--grid", "10", "-o", "v.csv"},
         "give the design: --design-level METRES or --design-surface FILE"},
        {{"volume", "--dem", "x.tif", "--bounds", "0,0,10,10", "--grid", "10", "--design-level", "1", "-o", "v.csv",
          "--dxf", "v.gpkg"},
         "--dxf takes a file ending in .dxf, not \"v.gpkg\""},
        {{"volume", "--bounds", "0,0,10,10", "--grid", "10", "--design-level", "1", "-o", "v.csv"},
         "give the terrain: --dem FILE or --world [PREFIX]"},
        {{"contour", "--dem", "x.tif", "--bounds", "0,0,10,10", "--scale", "1:1000", "-o", "c.dxf"},
         "--scale needs --terrain flat, hilly, mountain or high-mountain"},
        {{"contour", "--dem", "x.tif", "--bounds", "0,0,10,10", "--interval", "1", "-o", "c.kml"},
         "-o takes a file ending in .dxf, .gpkg, .shp or .geojson, not \"c.kml\""},
        {{"contour", "--dem", "x.tif", "--bounds", "10,0,0,10", "--interval", "1", "-o", "c.dxf"},
         "--bounds go XMIN,YMIN,XMAX,YMAX (X north, Y east) with XMIN < XMAX and YMIN < YMAX"},
        {{"profile", "--dem", "x.tif", "--line", "0,0 10", "--step", "5"},
         "--line: a vertex is X,Y in metres from -1e9 to 1e9 (X north, Y east), not \"10\""},
        {{"profile", "--dem", "x.tif", "--step", "5"},
         "give the lines: --line \"X1,Y1 X2,Y2 ...\" (once a section) or --line-file FILE"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = cli(c.args);
        EXPECT_EQ(run.status, 2) << joined(c.args);
        EXPECT_EQ(run.out, "") << joined(c.args);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "vormelin-cli: " + c.message) << joined(c.args);
        // Then the usage of the command the arguments chose.
        const std::string usage = c.args.empty() || c.args[0] == "frobnicate" ? "usage: vormelin-cli [OPTIONS] COMMAND"
                                                                             : "usage: vormelin-cli " + c.args[0] + " ";
        EXPECT_NE(run.err.find("\n\n" + usage), std::string::npos) << joined(c.args) << ":\n" << run.err;
        EXPECT_EQ(Scratch::read(path("points.txt")), kCollection);
    }
    EXPECT_EQ(scratch_.entries(), 1u);  // no run wrote a file
}

TEST_F(CliTest, HelpAndVersion)
{
    const ProgramRun help = cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.substr(0, help.out.find('\n')), "usage: vormelin-cli [OPTIONS] COMMAND");
    for (const char* command : {"sample", "convert", "merge", "project", "fit-transform", "distortion"})
        EXPECT_NE(help.out.find("\n  " + std::string(command) + " "), std::string::npos) << command;

    struct Case {
        Args args;
        std::string usage;
    };
    const Case cases[] = {
        {{"convert", "--help"}, "usage: vormelin-cli convert [OPTIONS] [INPUT...]"},
        {{"merge", "a.txt", "-h"}, "usage: vormelin-cli merge [OPTIONS] INPUT..."},
        {{"project", "--help"}, "usage: vormelin-cli project [OPTIONS] LAT LON"},
        {{"sample", "--help"}, "usage: vormelin-cli sample [OPTIONS]"},
        {{"fit-transform", "--help"}, "usage: vormelin-cli fit-transform [OPTIONS] COMMON"},
        {{"help", "merge"}, "usage: vormelin-cli merge [OPTIONS] INPUT..."},
        {{"convert", "--zone", "99", "--help"}, "usage: vormelin-cli convert [OPTIONS] [INPUT...]"},  // help wins
    };
    for (const Case& c : cases) {
        const ProgramRun run = cli(c.args);
        EXPECT_EQ(run.status, 0) << joined(c.args);
        EXPECT_EQ(run.err, "") << joined(c.args);
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.usage) << joined(c.args);
    }
    EXPECT_NE(cli({"convert", "--help"}).out.find("\n  --zone N "), std::string::npos);

    const ProgramRun version = cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vormelin-cli 1.0.0\n");
}

}  // namespace
