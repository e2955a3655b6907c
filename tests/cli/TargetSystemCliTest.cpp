// vormelin-cli's target systems, GIS outputs, common-point fits and plane
// grids as a user runs them, judged by PROJ's own cs2cs and cct with
// definitions written out here, and by GDAL's ogrinfo and ogr2ogr.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/RunProgram.h"
#include "support/ScratchFolder.h"

namespace fs = std::filesystem;
using vormelin::testing::ProgramRun;
using Args = std::vector<std::string>;

namespace {

struct PlaneRow {
    double northing = 0, easting = 0, elevation = 0;
};

// The rows of a plane table (number,northing,easting,elevation).
std::vector<PlaneRow> planeRows(const std::string& text)
{
    std::vector<PlaneRow> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        PlaneRow row;
        char comma;
        long number;
        std::istringstream fields(line);
        if (fields >> number >> comma >> row.northing >> comma >> row.easting >> comma >> row.elevation)
            rows.push_back(row);
    }
    return rows;
}

// Whitespace-separated numbers, line by line, as cs2cs and cct print them.
std::vector<std::vector<double>> numberLines(const std::string& text)
{
    std::vector<std::vector<double>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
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

// The WGS 84 points of the tests: Wuhan, Nanjing and Hefei; longitude,
// latitude, elevation.
const double kPoints[][3] = {{114.3, 30.5, 23.5}, {118.8, 32.06, 12.25}, {117.25, 31.85, 1450}};

std::string collectionText()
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

class TargetSystemCliTest : public ::testing::Test {
protected:
    ProgramRun run(const std::string& program, const Args& args, const std::string& input = "") const
    {
        return vormelin::testing::runProgram(program, args, {input, {}, folder_, std::chrono::seconds(60)});
    }
    ProgramRun cli(const Args& args, const std::string& input = "") const { return run(VORMELIN_CLI, args, input); }

    // Converts the test points with the options into a plane table.
    std::vector<PlaneRow> convert(Args options) const
    {
        Scratch::write(scratch_ / "points.txt", collectionText());
        options.insert(options.begin(), "convert");
        options.insert(options.end(), {"--plane", "-", "points.txt"});
        const ProgramRun converted = cli(options);
        EXPECT_EQ(converted.status, 0) << converted.err;
        return planeRows(converted.out);
    }

    // The test points through cs2cs from a geographic system to a projected
    // one, both PROJ strings: (easting, northing) each.
    std::vector<std::vector<double>> cs2cs(const std::string& from, const std::string& to) const
    {
        std::string input;
        for (const auto& p : kPoints)
            input += std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + "\n";
        Args args = {"-f", "%.6f"};
        std::istringstream words(from + " +to " + to);
        for (std::string word; words >> word;)
            args.push_back(word);
        const ProgramRun judged = run(CS2CS, args, input);
        EXPECT_EQ(judged.status, 0) << judged.err;
        return numberLines(judged.out);
    }
    // The test points through a cct pipeline on (longitude, latitude,
    // elevation) in degrees.
    std::vector<std::vector<double>> cct(const std::string& steps) const
    {
        std::string input;
        for (const auto& p : kPoints)
            input += std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + "\n";
        Args args = {"-d", "6", "+proj=pipeline", "+step", "+proj=unitconvert", "+xy_in=deg", "+xy_out=rad"};
        std::istringstream words(steps);
        std::string word;
        while (words >> word)
            args.push_back(word);
        const ProgramRun judged = run(CCT, args, input);
        EXPECT_EQ(judged.status, 0) << judged.err;
        return numberLines(judged.out);
    }

    static void expectWithinMillimetre(const std::vector<PlaneRow>& rows, const std::vector<std::vector<double>>& judged,
                                       const std::string& what)
    {
        ASSERT_EQ(rows.size(), judged.size()) << what;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_NEAR(rows[i].easting, judged[i][0], 0.001) << what << ", point " << i + 1;
            EXPECT_NEAR(rows[i].northing, judged[i][1], 0.001) << what << ", point " << i + 1;
        }
    }

    using Scratch = vormelin::testing::ScratchFolder;
    Scratch scratch_{"vormelin-crs-cli"};
    const fs::path& folder_ = scratch_.path();
};

TEST_F(TargetSystemCliTest, ZonesAndSystemsAgreeWithCs2cs)
{
    const std::string cgcs2000 = "+proj=longlat +ellps=GRS80";
    // Each point in its own 3-degree zone: 38, 40 and 39.
    const auto own = convert({"--datum", "cgcs2000"});
    const auto zone = [&](int n) {
        return cs2cs(cgcs2000, "+proj=tmerc +lon_0=" + std::to_string(3 * n) + " +x_0=" + std::to_string(n) + "500000 +ellps=GRS80");
    };
    const auto z38 = zone(38), z40 = zone(40), z39 = zone(39);
    expectWithinMillimetre(own, {z38[0], z40[1], z39[2]}, "own 3-degree zones");

    expectWithinMillimetre(convert({"--datum", "cgcs2000", "--zone", "39", "--no-zone-prefix"}),
                           cs2cs(cgcs2000, "+proj=tmerc +lon_0=117 +x_0=500000 +ellps=GRS80"), "zone 39 without prefix");
    expectWithinMillimetre(convert({"--datum", "cgcs2000", "--zone-width", "6", "--zone", "20"}),
                           cs2cs(cgcs2000, "+proj=tmerc +lon_0=117 +x_0=20500000 +ellps=GRS80"), "6-degree zone 20");
    expectWithinMillimetre(convert({"--to", "EPSG:4549"}), cs2cs(cgcs2000, "+proj=tmerc +lon_0=120 +x_0=500000 +ellps=GRS80"),
                           "EPSG:4549, northing first");
    // An arbitrary meridian with the projection surface at 850 m, the
    // radius taken at 31°: R = a√(1 − e²) / (1 − e² sin² φ).
    const double f = 1 / 298.257222101, e2 = f * (2 - f), s = std::sin(31 * M_PI / 180);
    const double k = 1 + 850 / (6378137 * std::sqrt(1 - e2) / (1 - e2 * s * s));
    char scale[32];
    std::snprintf(scale, sizeof scale, "%.12f", k);
    expectWithinMillimetre(convert({"--datum", "cgcs2000", "--central-meridian", "116.5", "--projection-height", "850",
                                    "--projection-latitude", "31"}),
                           cs2cs(cgcs2000, "+proj=tmerc +lon_0=116.5 +k=" + std::string(scale) + " +x_0=500000 +ellps=GRS80"),
                           "arbitrary meridian, projection surface");
}

TEST_F(TargetSystemCliTest, SevenAndFourParametersAgreeWithCct)
{
    // Coordinate-frame parameters; the judge turns the rotations' signs and
    // uses the position-vector form. The elevation enters the rotation.
    const auto seven = convert({"--datum", "xian80", "--zone", "39", "--helmert", "-92.3,57.6,104.1,-1.21,2.05,3.44,-2.7",
                                "--helmert-convention", "coordinate-frame"});
    expectWithinMillimetre(seven,
                           cct("+step +proj=cart +ellps=WGS84 +step +proj=helmert +x=-92.3 +y=57.6 +z=104.1 +rx=1.21 "
                               "+ry=-2.05 +rz=-3.44 +s=-2.7 +convention=position_vector +step +inv +proj=cart "
                               "+ellps=IAU76 +step +proj=tmerc +lon_0=117 +x_0=39500000 +ellps=IAU76"),
                           "seven parameters");
    // Elevations come through unchanged.
    ASSERT_EQ(seven.size(), 3u);
    EXPECT_EQ(seven[2].elevation, 1450);

    // Beijing 1954 in 6-degree zone 20 with four parameters: PROJ's 2D
    // helmert on (east, north) with the factor 1 + m.
    expectWithinMillimetre(convert({"--datum", "beijing54", "--zone-width", "6", "--zone", "20", "--plane-transform",
                                    "-31.25,86.5,-1.75,12.5"}),
                           cct("+step +proj=tmerc +lon_0=117 +x_0=20500000 +ellps=krass +step +proj=helmert +x=86.5 "
                               "+y=-31.25 +theta=-1.75 +s=1.0000125"),
                           "four parameters");

    const auto offset = convert({"--datum", "cgcs2000", "--height-offset", "-1.25"});
    ASSERT_EQ(offset.size(), 3u);
    EXPECT_EQ(offset[0].elevation, 22.25);
}

TEST_F(TargetSystemCliTest, DatumsWithoutTransformationAreRefusedUntilOneIsGiven)
{
    Scratch::write(scratch_ / "points.txt", collectionText());
    const ProgramRun refused = cli({"convert", "--datum", "xian80", "--cass", "site.dat", "points.txt"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("vormelin-cli: PROJ has no transformation at all from WGS 84 to Xian 1980"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("give them with --helmert"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(scratch_ / "site.dat"));
    EXPECT_EQ(cli({"convert", "--to", "EPSG:2401", "points.txt"}).status, 1);  // Beijing 1954 / 3-degree zone 25
    EXPECT_EQ(cli({"convert", "--to", "EPSG:2401", "--plane-transform", "0,0,0,0", "points.txt"}).status, 0);
}

// PROJ looks only in PROJ_DATA when it is set: a folder without proj.db.
TEST_F(TargetSystemCliTest, AMissingProjDatabaseIsNamed)
{
    const ProgramRun run = vormelin::testing::runProgram(
        VORMELIN_CLI, {"project", "--to", "EPSG:4526", "30.5", "114.3"},
        {"", {{"PROJ_DATA", folder_.string()}}, folder_, std::chrono::seconds(60)});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vormelin-cli: cannot find proj.db, PROJ's database, in PROJ_DATA or in share/proj beside the "
                       "folder of PROJ's library: reinstall Vormelin (on Linux, install proj-data)\n");
}

TEST_F(TargetSystemCliTest, FitTransformRecoversTheParametersOfSyntheticCommonPoints)
{
    // Local coordinates of the points made by cct: Xian 1980, zone 39, from
    // known seven parameters, and the heights above the IAU 1976 ellipsoid.
    const std::string helmert = "+step +proj=cart +ellps=WGS84 +step +proj=helmert +x=24.5 +y=-131.2 +z=-70.8 +rx=0.9 "
                                "+ry=-2.3 +rz=1.6 +s=3.1 +convention=coordinate_frame +step +inv +proj=cart +ellps=IAU76";
    const auto local = cct(helmert + " +step +proj=tmerc +lon_0=117 +x_0=39500000 +ellps=IAU76");
    const auto heights = cct(helmert);
    ASSERT_EQ(local.size(), 3u);
    std::string common = "# name, latitude, longitude, height, northing, easting, height\n";
    for (int i = 0; i < 3; ++i) {
        char line[256];
        std::snprintf(line, sizeof line, "K%d,%.9f,%.9f,%.3f,%.4f,%.4f,%.4f\n", i + 1, kPoints[i][1], kPoints[i][0],
                      kPoints[i][2], local[i][1], local[i][0], heights[i][2]);
        common += line;
    }
    Scratch::write(scratch_ / "common.txt", common);

    const ProgramRun seven = cli({"fit-transform", "--seven", "--datum", "xian80", "--zone", "39", "--helmert-convention",
                                  "coordinate-frame", "common.txt"});
    ASSERT_EQ(seven.status, 0) << seven.err;
    const std::string parameters = seven.out.substr(0, seven.out.find('\n'));
    EXPECT_EQ(parameters.substr(0, 10), "--helmert ");
    EXPECT_NE(parameters.find("--helmert-convention coordinate-frame"), std::string::npos);
    EXPECT_NE(seven.out.find("\nK3 "), std::string::npos) << seven.out;
    EXPECT_NE(seven.out.find("\nRMS 0.000 m over 3 points; sigma0 0.000 m (2 redundant observations)\n"),
              std::string::npos)
        << seven.out;
    // convert applies no height part, so no height residual is shown.
    EXPECT_EQ(seven.out.find(" up"), std::string::npos) << seven.out;
    // The printed parameters carry the points onto their local coordinates.
    std::istringstream words(parameters);
    Args options{"--datum", "xian80", "--zone", "39"};
    for (std::string word; words >> word;)
        options.push_back(word);
    const auto fitted = convert(options);
    ASSERT_EQ(fitted.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(fitted[i].northing, local[i][1], 0.001);
        EXPECT_NEAR(fitted[i].easting, local[i][0], 0.001);
    }

    // Four parameters of the same points in the plane: on the Xian 1980
    // ellipsoid as they are, then turned, scaled and moved.
    const ProgramRun four = cli({"fit-transform", "--four", "--datum", "xian80", "--zone", "39", "common.txt"});
    ASSERT_EQ(four.status, 0) << four.err;
    EXPECT_EQ(four.out.substr(0, 18), "--plane-transform ");
    EXPECT_NE(four.out.find("\nRMS "), std::string::npos);

    const ProgramRun tooFew = cli({"fit-transform", "--four", "-"}, "K1,30,114,3320000,38500000\n");
    EXPECT_EQ(tooFew.status, 1);
    EXPECT_EQ(tooFew.err, "vormelin-cli: cannot fit four parameters to standard input: four parameters need at least "
                          "2 common points; there is 1 common point\n");
}

// What fit-transform prints beside the parameters: scale K and the rotation
// in d.mmss, a note where nothing is checked, no "-0.000"; seven parameters
// refused on points nearly on one line unless forced.
TEST_F(TargetSystemCliTest, FitTransformSaysWhatThePointsCheck)
{
    // Two points 200 km apart (so that the millimetres of their projected
    // values leave the angle to 0.001″) carried by -97″ and -69 ppm.
    const double theta = -97.0 / 206264.80624709636, k = 1 - 69e-6;
    std::string two;
    for (const auto& [name, x, y] : {std::tuple{"A", 3430991.493, 39519100.871}, std::tuple{"B", 3630607.357, 39528099.101}}) {
        char line[160];
        std::snprintf(line, sizeof line, "%s,%s,%.4f,%.4f\n", name, name[0] == 'A' ? "31,117.2" : "32.8,117.3",
                      -85.25 + k * (x * std::cos(theta) - y * std::sin(theta)),
                      140.5 + k * (x * std::sin(theta) + y * std::cos(theta)));
        two += line;
    }
    const ProgramRun exact = cli({"fit-transform", "--four", "-"}, two);
    ASSERT_EQ(exact.status, 0) << exact.err;
    EXPECT_NE(exact.out.find("\nscale K 0.999931, rotation -0.013700 (d.mmss)\n"), std::string::npos) << exact.out;
    EXPECT_NE(exact.out.find("2 points determine the four parameters exactly: their residuals are 0 by construction "
                             "and nothing checks the fit"),
              std::string::npos)
        << exact.out;
    EXPECT_EQ(exact.out.find("RMS"), std::string::npos) << exact.out;
    EXPECT_EQ(exact.out.find("-0.000"), std::string::npos) << exact.out;

    // Local coordinates made by cct (as in the test above) of four points
    // that lie 6.5 km along a line and less than 6 m off it.
    const std::string line = "K1,31.000000000,117.000000000,50.000,3430988.6329,39499956.3655,-79.4176\n"
                             "K2,31.030000000,117.050000000,60.000,3434315.8963,39504730.1782,-69.3864\n"
                             "K3,31.060000000,117.100200000,55.000,3437645.3543,39509520.0764,-74.3550\n"
                             "K4,31.090000000,117.150000000,70.000,3440976.9380,39514268.8123,-59.3236\n";
    const Args seven{"fit-transform", "--seven", "--datum", "xian80", "--zone", "39", "-"};
    const ProgramRun refused = cli(seven, line);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("cannot fit seven parameters to standard input: the common points lie nearly on one line"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("(--force fits them all the same)"), std::string::npos) << refused.err;
    Args forcedArgs = seven;
    forcedArgs.insert(forcedArgs.begin() + 1, "--force");
    const ProgramRun forced = cli(forcedArgs, line);
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.out.rfind("--helmert ", 0), 0u) << forced.out;
    EXPECT_NE(forced.err.find("warning: the common points lie nearly on one line"), std::string::npos) << forced.err;
    EXPECT_EQ(forced.out.find("-0.000"), std::string::npos) << forced.out;
}

// A fixed zone 3.5° from the points (within its reach) is no longer taken silently: convert,
// project and sample name the scale error once.
TEST_F(TargetSystemCliTest, AFixedZoneFarFromThePointsNamesItsScaleError)
{
    const std::string warning = "vormelin-cli: warning: row 2 lies 3.5° east of the central meridian 114°, more than the "
                                "zone's half-width of 1.5°: the projection stretches lengths there by 1408 ppm";
    const ProgramRun converted = cli({"convert", "--zone", "38", "--no-zone-prefix", "-"},
                                     "1,30,117.4,1\r\n2,30,117.5,1\r\n3,30,114,1\r\n");
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(converted.err.rfind(warning, 0), 0u) << converted.err;
    EXPECT_NE(converted.err.find("(1 other row lies beyond the half-width too)\n"), std::string::npos) << converted.err;
    EXPECT_EQ(std::count(converted.err.begin(), converted.err.end(), '\n'), 1);

    const ProgramRun projected = cli({"project", "--central-meridian", "114", "30", "117.5"});
    EXPECT_EQ(projected.status, 0) << projected.err;
    EXPECT_NE(projected.err.find("the point lies 3.5° east of the central meridian 114°"), std::string::npos)
        << projected.err;
    EXPECT_EQ(cli({"project", "--zone", "38", "30", "115.4"}).err, "");

    // Luxembourg, at 6.1° east, in 3-degree zone 3 (meridian 9°).
    const ProgramRun sampled = cli({"sample", "--dem", VORMELIN_SAMPLE_DEM, "--zone", "3", "--bounds",
                                    "5516000,3291000,5516100,3291100", "--spacing", "50", "-o", "far.txt"});
    EXPECT_EQ(sampled.status, 0) << sampled.err;
    EXPECT_NE(sampled.err.find("warning: row 7 lies 2.9° west of the central meridian 9°"), std::string::npos)
        << sampled.err;
    EXPECT_NE(sampled.err.find("(8 other rows lie beyond the half-width too)"), std::string::npos) << sampled.err;
}

// distortion over a 20 km site at 800 m in zone 38, by centre and width and
// by the same area's plane bounds: the height reduction dominates, the
// suggestion removes it; the area is asked for one way only.
TEST_F(TargetSystemCliTest, DistortionNamesTheAreasWorstPointAndWhatKeepsItWithinTheCode)
{
    const ProgramRun byCentre = cli({"distortion", "--zone", "38", "--center", "30.5,114.3", "--width", "20000",
                                     "--height", "800"});
    ASSERT_EQ(byCentre.status, 0) << byCentre.err;
    EXPECT_NE(byCentre.out.find("\ncentre              30.5, 114.3  -11.54\n"), std::string::npos) << byCentre.out;
    EXPECT_NE(byCentre.out.find("\nworst               30.567652, 114.195832  -12.13\nbeyond GB 50026's 2.5 cm/km\n"),
              std::string::npos)
        << byCentre.out;
    EXPECT_NE(byCentre.out.find("\nsmallest with --central-meridian 114.3 --projection-height 796: worst -0.06 cm/km, "
                                "within GB 50026\n"),
              std::string::npos)
        << byCentre.out;
    // The suggestion, given back, is within the code.
    const ProgramRun suggested = cli({"distortion", "--datum", "cgcs2000", "--central-meridian", "114.3",
                                      "--projection-height", "796", "--center", "30.5,114.3", "--width", "20000",
                                      "--height", "800"});
    ASSERT_EQ(suggested.status, 0) << suggested.err;
    EXPECT_NE(suggested.out.find("\nwithin GB 50026's 2.5 cm/km\n"), std::string::npos) << suggested.out;
    EXPECT_EQ(suggested.out.find("-0.00"), std::string::npos) << suggested.out;

    const ProgramRun both = cli({"distortion", "--center", "30.5,114.3", "--width", "2000", "--bounds",
                                 "3370000,38520000,3380000,38540000", "--height", "0"});
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("give one"), std::string::npos) << both.err;
    const ProgramRun bounds = cli({"distortion", "--bounds", "3370000,38520000,3380000,38540000", "--height", "50"});
    ASSERT_EQ(bounds.status, 0) << bounds.err;
    EXPECT_NE(bounds.out.find("\nwithin GB 50026's 2.5 cm/km\n"), std::string::npos) << bounds.out;
}

TEST_F(TargetSystemCliTest, PlaneGridsConvertBackToTheirRoundValues)
{
    struct Case {
        Args system;
        std::string bounds;
        Args spacing;
        double step;
    };
    // Luxembourg lies in 3-degree zone 2 (meridian 6), prefix 2.
    const Case cases[] = {
        {{}, "5512000,2500000,5512300,2500400", {"--spacing", "50"}, 50},
        {{"--datum", "cgcs2000", "--central-meridian", "6.1", "--projection-height", "400"},
         "5512000,500000,5512300,500200", {"--scale", "1:1000"}, 30},
        {{"--datum", "xian80", "--zone", "2", "--helmert", "-92.3,57.6,104.1,-1.21,2.05,3.44,-2.7", "--plane-transform",
          "10.5,-20.25,3.5,-8"},
         "5512000,2500000,5512200,2500200", {"--spacing", "100"}, 100},
    };
    for (const Case& c : cases) {
        Args sample{"sample", "--dem", VORMELIN_SAMPLE_DEM, "--bounds", c.bounds, "-o", "grid.txt"};
        sample.insert(sample.end(), c.spacing.begin(), c.spacing.end());
        sample.insert(sample.end(), c.system.begin(), c.system.end());
        const ProgramRun sampled = cli(sample);
        ASSERT_EQ(sampled.status, 0) << sampled.err;
        Args convert{"convert", "--plane", "-", "grid.txt"};
        convert.insert(convert.end(), c.system.begin(), c.system.end());
        const ProgramRun converted = cli(convert);
        ASSERT_EQ(converted.status, 0) << converted.err;
        const auto rows = planeRows(converted.out);
        ASSERT_FALSE(rows.empty()) << c.bounds;
        for (const PlaneRow& row : rows) {
            EXPECT_NEAR(row.northing, std::round(row.northing / c.step) * c.step, 0.001) << c.bounds;
            EXPECT_NEAR(row.easting, std::round(row.easting / c.step) * c.step, 0.001) << c.bounds;
        }
        // Row by row from the south-west corner.
        EXPECT_EQ(rows.front().northing, std::ceil(5512000 / c.step) * c.step);
        EXPECT_LT(rows.front().easting, rows[1].easting);
    }

    const ProgramRun tooMany = cli({"sample", "--dem", VORMELIN_SAMPLE_DEM, "--bounds", "5500000,2490000,5520000,2510000",
                                    "--spacing", "5"});
    EXPECT_EQ(tooMany.status, 2);
    EXPECT_NE(tooMany.err.find("more than the 10000000 a run may sample; take a spacing of at least 6.4 m"),
              std::string::npos)
        << tooMany.err;
}

TEST_F(TargetSystemCliTest, GisFilesReadBackWithGdal)
{
    Scratch::write(scratch_ / "points.txt", collectionText());
    const ProgramRun written = cli({"convert", "--datum", "cgcs2000", "--zone", "39", "--ogr", "site.gpkg", "--cass",
                                    "site.dat", "points.txt"});
    ASSERT_EQ(written.status, 0) << written.err;
    const ProgramRun info = run(OGRINFO, {"-so", "site.gpkg", "site"});
    EXPECT_NE(info.out.find("ID[\"EPSG\",4527]"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Feature Count: 3"), std::string::npos) << info.out;
    const ProgramRun dumped = run(OGR2OGR, {"-f", "CSV", "/vsistdout/", "site.gpkg", "-lco", "GEOMETRY=AS_XYZ"});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    // X easting, Y northing, Z elevation, as the CASS file has them.
    const std::string cass = Scratch::read(scratch_ / "site.dat");
    const std::string firstCass = cass.substr(0, cass.find('\r'));  // 1,,easting,northing,elevation
    const std::string firstGis = dumped.out.substr(dumped.out.find('\n') + 1, dumped.out.find('\n', dumped.out.find('\n') + 1) - dumped.out.find('\n') - 1);
    std::istringstream c(firstCass.substr(3)), g(firstGis);
    double ce, cn, ch, ge, gn, gh;
    char comma;
    c >> ce >> comma >> cn >> comma >> ch;
    g >> ge >> comma >> gn >> comma >> gh;
    EXPECT_DOUBLE_EQ(ge, ce);
    EXPECT_DOUBLE_EQ(gn, cn);
    EXPECT_DOUBLE_EQ(gh, ch);

    // A shapefile is several files, all written; one zone per GIS file.
    ASSERT_EQ(cli({"convert", "--datum", "cgcs2000", "--zone", "39", "--ogr", "site.shp", "points.txt"}).status, 0);
    for (const char* extension : {".shp", ".shx", ".dbf", ".prj"})
        EXPECT_TRUE(fs::exists(scratch_ / (std::string("site") + extension))) << extension;
    const ProgramRun zones = cli({"convert", "--datum", "cgcs2000", "--ogr", "zones.gpkg", "points.txt"});
    EXPECT_EQ(zones.status, 1);
    EXPECT_NE(zones.err.find("the points lie in zones 38 and 40"), std::string::npos) << zones.err;
    EXPECT_FALSE(fs::exists(scratch_ / "zones.gpkg"));
}

// What the heights are, in the GIS file's metadata as ogrinfo reads it:
// unknown unless convert is told where they were sampled.
TEST_F(TargetSystemCliTest, GisFilesSayWhichHeightsTheyHoldAsOgrinfoReadsThem)
{
    Scratch::write(scratch_ / "points.txt", collectionText());
    // The Copernicus DEM licence's words.
    const std::string credit = "Copernicus DEM, © DLR e.V. 2010-2014 and © Airbus Defence and Space GmbH 2014-2018 "
                               "provided under COPERNICUS by the European Union and ESA; all rights reserved";
    struct Case {
        Args heightsFrom;
        const char* file;
        std::string said;  // a line of ogrinfo's layer metadata
    };
    const Case cases[] = {
        {{}, "plain.gpkg", "  HEIGHT_SYSTEM=unknown\n"},
        {{"--heights-from", VORMELIN_SAMPLE_DEM}, "dem.gpkg", "  HEIGHT_SYSTEM=EGM96 height (EPSG:5773)\n"},
        // The heights' system given wins over the terrain's; an offset is said.
        {{"--heights-from", VORMELIN_SAMPLE_DEM, "--height-system", "EPSG:3855", "--height-offset", "-2.5"},
         "given.gpkg", "  HEIGHT_SYSTEM=EGM2008 height (EPSG:3855), -2.5 m added (--height-offset)\n"},
        {{"--height-system", "EPSG:4979"}, "ellipsoid.gpkg", "  HEIGHT_SYSTEM=WGS 84 ellipsoidal height (EPSG:4979)\n"},
        {{"--heights-from", "world"}, "world.gpkg", "  CREDIT=" + credit + "\n"},
        {{"--heights-from", "world"}, "world.geojson",
         "  DESCRIPTION=Terrain points; heights: EGM2008 height (EPSG:3855); " + credit + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Args arguments{"convert", "--datum", "cgcs2000", "--zone", "39", "--ogr", c.file, "points.txt"};
        arguments.insert(arguments.end(), c.heightsFrom.begin(), c.heightsFrom.end());
        const ProgramRun written = cli(arguments);
        ASSERT_EQ(written.status, 0) << written.err;
        const std::string layer = fs::path(c.file).stem().string();
        const ProgramRun info = run(OGRINFO, {"-so", c.file, layer});
        EXPECT_NE(info.out.find(c.said), std::string::npos) << info.out;
    }
    // A terrain that cannot be read, or no GIS file to say it in: nothing is written.
    const ProgramRun missing = cli({"convert", "--zone", "39", "--heights-from", "missing.tif", "--ogr",
                                    "missing.gpkg", "--cass", "missing.dat", "points.txt"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("--heights-from: cannot open the DEM missing.tif"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(scratch_ / "missing.gpkg") || fs::exists(scratch_ / "missing.dat"));
    const ProgramRun alone = cli({"convert", "--heights-from", "world", "--cass", "alone.dat", "points.txt"});
    EXPECT_EQ(alone.status, 2);
    EXPECT_NE(alone.err.find("--heights-from goes with --ogr"), std::string::npos) << alone.err;
}

// A shapefile that a GIS indexed: the new one replaces the whole dataset, so
// the old spatial index goes with it and a spatial query finds the new
// points, as GDAL judges it; a system the new one lacks goes too.
TEST_F(TargetSystemCliTest, AShapefileReplacesTheWholeOldDataset)
{
    Scratch::write(scratch_ / "old.txt", "1,30.5,114.3,1\r\n2,30.6,114.4,2\r\n");
    Scratch::write(scratch_ / "new.txt", "1,31.5,115.3,1\r\n2,31.6,115.4,2\r\n3,31.55,115.35,3\r\n");
    Scratch::write(scratch_ / "site.txt", "notes");
    const Args system = {"--datum", "cgcs2000", "--zone", "38"};
    const auto convert = [&](const std::string& input, const Args& more) {
        Args args = {"convert", "--ogr", "site.shp"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(input);
        return cli(args);
    };
    ASSERT_EQ(convert("old.txt", system).status, 0);
    ASSERT_EQ(run(OGRINFO, {"-q", "site.shp", "-sql", "CREATE SPATIAL INDEX ON site"}).status, 0);
    ASSERT_TRUE(fs::exists(scratch_ / "site.qix"));
    Scratch::write(scratch_ / "site.sbn", "an index of another GIS");

    const ProgramRun replaced = convert("new.txt", system);
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_NE(replaced.err.find("note: removed site.qix, site.sbn: they belonged to the shapefile that site.shp "
                                "replaced"),
              std::string::npos)
        << replaced.err;
    // Only point 3 lies in this box (easting, northing).
    const ProgramRun found = run(OGRINFO, {"-ro", "-al", "-q", "-spat", "38626000", "3491000", "38630000", "3495000",
                                           "site.shp", "site"});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.out.find("number (Integer64) = 3"), std::string::npos) << found.out;
    EXPECT_EQ(Scratch::read(scratch_ / "site.txt"), "notes");

    // Four parameters on the series name no system: the old .prj goes.
    ASSERT_EQ(convert("new.txt", {"--plane-transform", "0,0,0,0"}).status, 0);
    EXPECT_FALSE(fs::exists(scratch_ / "site.prj"));
    EXPECT_NE(run(OGRINFO, {"-ro", "-so", "site.shp", "site"}).out.find("Layer SRS WKT:\n(unknown)"), std::string::npos);
}

}  // namespace
