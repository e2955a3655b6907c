// vormelin-cli's heights as a user runs them: a compound system's vertical
// part through PROJ with grids the test makes (GeoTIFF by gdal_translate, in
// a PROJ_DATA of the test's own), positions of an epoch to CGCS2000, and
// height fits to benchmarks; cct judges.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/ScratchFolder.h"

namespace fs = std::filesystem;
using vormelin::testing::ProgramRun;
using Args = std::vector<std::string>;

namespace {

// Whitespace- or comma-separated numbers, line by line.
std::vector<std::vector<double>> numberLines(const std::string& text)
{
    std::vector<std::vector<double>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        for (char& c : line)
            if (c == ',')
                c = ' ';
        std::istringstream fields(line);
        std::vector<double> numbers;
        double value;
        while (fields >> value)
            numbers.push_back(value);
        if (!numbers.empty())
            lines.push_back(numbers);
    }
    return lines;
}

// Longitude, latitude, height of the test points, in Hubei, Anhui and
// Jiangsu.
const double kPoints[][3] = {{114.3, 30.5, 23.5}, {117.25, 31.85, 1450}, {118.8, 32.06, 12.25}};

// The undulations of the test's grids: a constant, and one sloped east and
// north (linear, so that bilinear interpolation gives it exactly).
double constantUndulation(double, double)
{
    return 10;
}
double slopedUndulation(double longitude, double latitude)
{
    return 2.5 + 0.75 * (longitude - 113) - 0.5 * (latitude - 29);
}

class HeightsCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(grids_);
        makeGrid("vormelin-constant.tif", constantUndulation);
        makeGrid("vormelin-sloped.tif", slopedUndulation);
        // The name PROJ's database gives the grid of EGM2008 heights.
        fs::copy_file(grids_ / "vormelin-sloped.tif", grids_ / "us_nga_egm08_25.tif");
        Scratch::write(scratch_ / "points.txt", collectionText());
    }

    static std::string collectionText()
    {
        std::string text;
        int number = 1;
        for (const auto& p : kPoints) {
            char line[128];
            std::snprintf(line, sizeof line, "%d,%.9f,%.9f,%.3f\r\n", number++, p[1], p[0], p[2]);
            text += line;
        }
        return text;
    }

    // A grid over 113–121° E, 29–34° N at 1° (pixel centres), through an
    // ASCII grid that gdal_translate writes as a GeoTIFF of 32-bit floats.
    void makeGrid(const std::string& name, double (*undulation)(double, double))
    {
        std::string ascii = "ncols 9\nnrows 6\nxllcorner 112.5\nyllcorner 28.5\ncellsize 1\n";
        for (int row = 0; row < 6; ++row) {
            for (int column = 0; column < 9; ++column)
                ascii += std::to_string(undulation(113 + column, 34 - row)) + " ";
            ascii += "\n";
        }
        Scratch::write(scratch_ / "grid.asc", ascii);
        const ProgramRun made = run(GDAL_TRANSLATE, {"-q", "-of", "GTiff", "-ot", "Float32", "-a_srs", "EPSG:4326",
                                                     (scratch_ / "grid.asc").string(), (grids_ / name).string()});
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // PROJ finds the test's grids, and its own database beside them; no
    // grid of the user's own (XDG_DATA_HOME) and no network.
    std::vector<std::pair<std::string, std::string>> projEnvironment(bool withGrids = true) const
    {
        return {{"PROJ_DATA", (withGrids ? grids_.string() + ":" : std::string()) + PROJ_DATA_DIR},
                {"XDG_DATA_HOME", (scratch_ / "user").string()},
                {"PROJ_NETWORK", "OFF"}};
    }

    ProgramRun run(const std::string& program, const Args& args, const std::string& input = "",
                   bool withGrids = true) const
    {
        return vormelin::testing::runProgram(program, args,
                                             {input, projEnvironment(withGrids), folder_, std::chrono::seconds(60)});
    }
    ProgramRun cli(const Args& args, const std::string& input = "", bool withGrids = true) const
    {
        return run(VORMELIN_CLI, args, input, withGrids);
    }

    // The test points' plane rows (number, northing, easting, height).
    std::vector<std::vector<double>> converted(Args options) const
    {
        options.insert(options.begin(), "convert");
        options.insert(options.end(), {"--plane", "-", "points.txt"});
        const ProgramRun run = cli(options);
        EXPECT_EQ(run.status, 0) << run.err;
        return numberLines(run.out);
    }

    // The test points through a cct pipeline that starts in degrees.
    std::vector<std::vector<double>> cct(const std::string& steps) const
    {
        std::string input;
        for (const auto& p : kPoints)
            input += std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + " 0\n";
        Args args = {"-d", "6", "+proj=pipeline", "+step", "+proj=unitconvert", "+xy_in=deg", "+xy_out=rad"};
        std::istringstream words(steps);
        for (std::string word; words >> word;)
            args.push_back(word);
        const ProgramRun judged = run(CCT, args, input);
        EXPECT_EQ(judged.status, 0) << judged.err;
        return numberLines(judged.out);
    }

    using Scratch = vormelin::testing::ScratchFolder;
    Scratch scratch_{"vormelin-heights-cli"};
    const fs::path& folder_ = scratch_.path();
    const fs::path grids_ = scratch_.path() / "grids";
};

const std::string kZone39 = "+proj=tmerc +lon_0=117 +x_0=39500000 +datum=WGS84 +units=m";

TEST_F(HeightsCliTest, VerticalPartsTakeTheHeightsThroughTheGridsPROJNames)
{
    struct Case {
        std::string what;
        Args options;
        double (*expected)(double longitude, double latitude, double height);
        std::string judge;  // cct steps on radians, the height third; "" for none
    };
    const Case cases[] = {
        {"ellipsoidal heights to a geoid grid of the system's own",
         {"--to", kZone39 + " +geoidgrids=vormelin-sloped.tif +type=crs", "--height-system", "EPSG:4979"},
         [](double lon, double lat, double h) { return h - slopedUndulation(lon, lat); },
         "+step +proj=vgridshift +grids=vormelin-sloped.tif +multiplier=-1"},
        {"ellipsoidal heights to EGM2008, the grid PROJ's database names",
         {"--to", "EPSG:32650+3855", "--height-system", "EPSG:4979"},
         [](double lon, double lat, double h) { return h - slopedUndulation(lon, lat); },
         "+step +proj=vgridshift +grids=us_nga_egm08_25.tif +multiplier=-1"},
        {"EGM2008 heights to another geoid",
         {"--to", kZone39 + " +geoidgrids=vormelin-constant.tif +type=crs", "--height-system", "EPSG:3855"},
         [](double lon, double lat, double h) { return h + slopedUndulation(lon, lat) - 10; },
         "+step +proj=vgridshift +grids=us_nga_egm08_25.tif +multiplier=1 +step +proj=vgridshift "
         "+grids=vormelin-constant.tif +multiplier=-1"},
        // The heights' system alone states them; nothing to carry them into.
        {"no vertical part", {"--to", "EPSG:32650", "--height-system", "EPSG:3855"},
         [](double, double, double h) { return h; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rows = converted(c.options);
        ASSERT_EQ(rows.size(), 3u);
        const auto judged = c.judge.empty() ? std::vector<std::vector<double>>{} : cct(c.judge);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_NEAR(rows[i][3], c.expected(kPoints[i][0], kPoints[i][1], kPoints[i][2]), 0.0015) << "point " << i + 1;
            if (!judged.empty())
                EXPECT_NEAR(rows[i][3], judged[i][2], 0.0005) << "point " << i + 1 << ", cct";
        }
    }
    // project carries its --elevation the same way.
    const ProgramRun projected = cli({"project", "--to", "EPSG:32650+3855", "--height-system", "EPSG:4979", "--elevation",
                                      "100", "30.5", "114.3"});
    ASSERT_EQ(projected.status, 0) << projected.err;
    const auto line = numberLines(projected.out);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_NEAR(line[0][2], 100 - slopedUndulation(114.3, 30.5), 0.0015);
    // What takes only plane coordinates leaves the vertical part aside.
    EXPECT_EQ(cli({"project", "--to", "EPSG:4527+5737", "31.8", "117.2"}).status, 0);
    const ProgramRun distortion = cli({"distortion", "--to", "EPSG:4527+5737", "--center", "31.8,117.2", "--width", "2000",
                                       "--height", "50"});
    EXPECT_EQ(distortion.status, 0) << distortion.err;
}

TEST_F(HeightsCliTest, AHeightPartThatCannotBeCarriedFailsTheRunAndSaysWhy)
{
    struct Case {
        std::string what;
        Args options;
        bool withGrids;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"a grid PROJ names is missing", {"--to", "EPSG:32650+3855", "--height-system", "EPSG:4979"}, false,
         {"needs the grid us_nga_egm08_25.tif", "PROJ's data folders (", std::string(PROJ_DATA_DIR), "PROJ_DATA"}},
        {"the 1985 national height datum has no transformation in PROJ",
         {"--to", "EPSG:4527+5737", "--height-system", "EPSG:3855"}, true,
         {"PROJ knows no transformation of heights from EGM2008 height (EPSG:3855) to Yellow Sea 1985 height "
          "(EPSG:5737)",
          "--height-fit"}},
        {"the source heights are not said", {"--to", "EPSG:4527+5737"}, true,
         {"has a vertical part, Yellow Sea 1985 height (EPSG:5737)", "--height-system"}},
        {"a height system that is none", {"--to", "EPSG:4527+5737", "--height-system", "EPSG:4527"}, true,
         {"--height-system takes the system of the heights"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Args args = {"convert"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--cass", "site.dat", "points.txt"});
        const ProgramRun refused = cli(args, "", c.withGrids);
        EXPECT_NE(refused.status, 0);
        for (const std::string& text : c.said)
            EXPECT_NE(refused.err.find(text), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(scratch_ / "site.dat"));
    }
    // A row beyond the grid fails the run, naming the row.
    Scratch::write(scratch_ / "far.txt", "1,30.5,114.3,10\r\n2,40,117,10\r\n");
    const ProgramRun beyond = cli({"convert", "--to", kZone39 + " +geoidgrids=vormelin-sloped.tif +type=crs",
                                   "--height-system", "EPSG:4979", "--cass", "site.dat", "far.txt"});
    EXPECT_EQ(beyond.status, 1);
    EXPECT_NE(beyond.err.find("row 2 (latitude 40, longitude 117): no height in the target's vertical system there"),
              std::string::npos)
        << beyond.err;
    EXPECT_FALSE(fs::exists(scratch_ / "site.dat"));
}

// CGCS2000 is ITRF97 at 2000.0: the judge writes out ITRF's published
// ITRF2014 → ITRF97 parameters (epoch 2010, with rates) and ITRF2014's
// Eurasian pole (Altamimi et al. 2017), moving the points back to 2000.0
// first.
TEST_F(HeightsCliTest, AnEpochCarriesThePositionsToCgcs2000ByThePlatesMotion)
{
    const std::string judge = "+step +proj=cart +ellps=WGS84 +step +inv +proj=helmert +drx=-0.000085 +dry=-0.000531 "
                              "+drz=0.000770 +convention=position_vector +t_epoch=2000 +step +proj=set +v_4=2000 "
                              "+step +proj=helmert +x=0.0074 +y=-0.0005 +z=-0.0628 +s=0.0038 +rz=0.00026 +dx=0.0001 "
                              "+dy=-0.0005 +dz=-0.0033 +ds=0.00012 +drz=0.00002 +t_epoch=2010 "
                              "+convention=position_vector +step +inv +proj=cart +ellps=GRS80 "
                              "+step +proj=tmerc +lon_0=117 +x_0=39500000 +ellps=GRS80";
    // cct takes the epoch as each point's fourth coordinate.
    std::string input;
    for (const auto& p : kPoints)
        input += std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + " 2025.5\n";
    Args args = {"-d", "6", "+proj=pipeline", "+step", "+proj=unitconvert", "+xy_in=deg", "+xy_out=rad"};
    std::istringstream words(judge);
    for (std::string word; words >> word;)
        args.push_back(word);
    const ProgramRun judged = run(CCT, args, input);
    ASSERT_EQ(judged.status, 0) << judged.err;
    const auto expected = numberLines(judged.out);

    const ProgramRun run = cli({"convert", "--datum", "cgcs2000", "--zone", "39", "--epoch", "2025.5", "--plane", "-",
                                "points.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("note: WGS 84 positions observed at 2025.5 are taken as ITRF2014 ones then and carried to "
                           "CGCS2000 (ITRF97 at 2000.0)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("taken as CGCS2000 ones"), std::string::npos) << run.err;
    const auto rows = numberLines(run.out);
    const auto still = converted({"--datum", "cgcs2000", "--zone", "39"});
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(expected.size(), 3u);
    ASSERT_EQ(still.size(), 3u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_NEAR(rows[i][2], expected[i][0], 0.001) << "point " << i + 1;
        EXPECT_NEAR(rows[i][1], expected[i][1], 0.001) << "point " << i + 1;
        // 25.5 years of the plate's motion, about 3 cm a year to the south-east.
        const double moved = std::hypot(rows[i][1] - still[i][1], rows[i][2] - still[i][2]);
        EXPECT_GT(moved, 0.65) << "point " << i + 1;
        EXPECT_LT(moved, 0.85) << "point " << i + 1;
        EXPECT_EQ(rows[i][3], kPoints[i][2]);
    }
    // project takes the same epoch; a datum other than CGCS2000 refuses it.
    const ProgramRun one = cli({"project", "--datum", "cgcs2000", "--zone", "39", "--epoch", "2025.5", "31.85", "117.25"});
    ASSERT_EQ(one.status, 0) << one.err;
    const auto point = numberLines(one.out);
    ASSERT_EQ(point.size(), 1u);
    EXPECT_NEAR(point[0][0], expected[1][1], 0.001);
    EXPECT_NEAR(point[0][1], expected[1][0], 0.001);
    for (const Args& refused : {Args{"--datum", "wgs84", "--epoch", "2025"}, Args{"--datum", "cgcs2000", "--epoch", "1900"},
                                Args{"--to", "EPSG:32650", "--epoch", "2025"}}) {
        Args command = {"project"};
        command.insert(command.end(), refused.begin(), refused.end());
        command.insert(command.end(), {"31", "117"});
        const ProgramRun r = cli(command);
        EXPECT_NE(r.status, 0) << refused[1];
        EXPECT_NE(r.err.find("--epoch"), std::string::npos) << r.err;
    }
}

// Benchmarks whose height difference lies on a plane of their plane
// coordinates (cs2cs gives those): the fit finds it, convert gives every
// benchmark its levelled height, and the GeoPackage names the compound
// system.
TEST_F(HeightsCliTest, AHeightFitFromBenchmarksGivesTheirHeightsBack)
{
    const double positions[][2] = {{31.80, 117.20}, {31.84, 117.21}, {31.82, 117.27}, {31.86, 117.29}, {31.83, 117.24},
                                   {31.81, 117.31}};
    std::string input;
    for (const auto& p : positions)
        input += std::to_string(p[1]) + " " + std::to_string(p[0]) + "\n";
    const ProgramRun planes = run(CS2CS, {"-f", "%.6f", "+proj=longlat", "+ellps=GRS80", "+to", "+proj=tmerc",
                                          "+lon_0=117", "+x_0=39500000", "+ellps=GRS80"},
                                  input);
    ASSERT_EQ(planes.status, 0) << planes.err;
    const auto plane = numberLines(planes.out);
    ASSERT_EQ(plane.size(), 6u);
    // Δ = 1.75 + 0.012 x − 0.008 y, x and y in km from the first benchmark.
    const auto delta = [&](std::size_t i) {
        return 1.75 + 0.012 * (plane[i][1] - plane[0][1]) / 1000 - 0.008 * (plane[i][0] - plane[0][0]) / 1000;
    };
    std::string benchmarks = "# name, latitude, longitude, source height, benchmark height\n";
    std::string collection;
    for (std::size_t i = 0; i < 6; ++i) {
        const double source = 30 + 5.0 * i;
        char line[160];
        std::snprintf(line, sizeof line, "BM%zu, %.6f, %.6f, %.3f, %.6f\n", i + 1, positions[i][0], positions[i][1], source,
                      source + delta(i));
        benchmarks += line;
        std::snprintf(line, sizeof line, "%zu,%.6f,%.6f,%.3f\r\n", i + 1, positions[i][0], positions[i][1], source);
        collection += line;
    }
    Scratch::write(scratch_ / "benchmarks.txt", benchmarks);
    Scratch::write(scratch_ / "site.txt", collection);

    const ProgramRun fitted = cli({"fit-transform", "--height", "plane", "--datum", "cgcs2000", "--zone", "39",
                                   "benchmarks.txt"});
    ASSERT_EQ(fitted.status, 0) << fitted.err;
    ASSERT_EQ(fitted.out.rfind("--height-fit ", 0), 0u) << fitted.out;
    const std::string option = fitted.out.substr(13, fitted.out.find('\n') - 13);
    EXPECT_NE(fitted.out.find("sigma0 0.000 m (3 degrees of freedom)"), std::string::npos) << fitted.out;
    EXPECT_NE(fitted.out.find("BM6"), std::string::npos) << fitted.out;
    EXPECT_EQ(fitted.out.find("-0.000"), std::string::npos) << fitted.out;

    // One benchmark determines a constant: said, instead of a sigma0.
    const ProgramRun one = cli({"fit-transform", "--height", "constant", "--datum", "cgcs2000", "--zone", "39", "-"},
                               "BM1, 31.8, 117.2, 30, 31.75\n");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out.rfind("--height-fit ", 0), 0u) << one.out;
    EXPECT_NE(one.out.find(",0,1.75\n"), std::string::npos) << one.out;
    EXPECT_NE(one.out.find("1 benchmark determines the constant height fit exactly"), std::string::npos) << one.out;
    EXPECT_EQ(one.out.find("sigma0"), std::string::npos) << one.out;

    const ProgramRun run = cli({"convert", "--to", "EPSG:4527+5737", "--height-fit", option, "--plane", "-", "--ogr",
                                "site.gpkg", "site.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("beyond the benchmarks"), std::string::npos) << run.err;
    const auto rows = numberLines(run.out);
    ASSERT_EQ(rows.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(rows[i][3], 30 + 5.0 * i + delta(i), 0.0006) << "BM" << i + 1;
    const ProgramRun info = this->run(OGRINFO, {"-so", "-al", "site.gpkg"});
    EXPECT_NE(info.out.find("Yellow Sea 1985 height"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("  HEIGHT_SYSTEM=Yellow Sea 1985 height (EPSG:5737), fitted to the benchmarks' heights "
                            "(--height-fit)\n"),
              std::string::npos)
        << info.out;

    // A point 20 km off is named as beyond them; project moves its
    // --elevation the same way and needs one.
    Scratch::write(scratch_ / "far.txt", "1,32.0,117.3,50\r\n");
    const ProgramRun far = cli({"convert", "--datum", "cgcs2000", "--zone", "39", "--height-fit", option, "far.txt"});
    ASSERT_EQ(far.status, 0) << far.err;
    EXPECT_NE(far.err.find("warning: row 1 lies 1"), std::string::npos) << far.err;
    EXPECT_NE(far.err.find("km beyond the benchmarks the height fit was made from"), std::string::npos) << far.err;
    const ProgramRun projected = cli({"project", "--datum", "cgcs2000", "--zone", "39", "--height-fit", option,
                                      "--elevation", "30", "31.80", "117.20"});
    ASSERT_EQ(projected.status, 0) << projected.err;
    EXPECT_NEAR(numberLines(projected.out).at(0).at(2), 30 + delta(0), 0.0006);
    EXPECT_EQ(cli({"project", "--datum", "cgcs2000", "--zone", "39", "--height-fit", option, "31.8", "117.2"}).status, 2);
}

}  // namespace
