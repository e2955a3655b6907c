// The survey layer's geometry against closed forms: boundaries (their
// refusals, the nodes and areas inside), square-grid volumes, sections'
// stations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sampling/PlaneGridSampling.h"
#include "survey/Boundary.h"
#include "survey/BoundarySampling.h"
#include "survey/ContourInterval.h"
#include "survey/Profile.h"
#include "survey/Volume.h"

namespace {

using vormelin::PlaneGrid;
using vormelin::PlanePoint;
using namespace vormelin::survey;

Ring ring(std::vector<PlanePoint> vertices)
{
    return Ring{std::move(vertices)};
}

// Points are written (northing, easting).
TEST(Boundary, RefusesRingsThatAreNoSiteSaying)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<PlanePoint> vertices;
        BoundaryProblem problem;
        const char* says;
    } cases[] = {
        {"a bow tie", {{0, 0}, {10, 10}, {0, 10}, {10, 0}}, BoundaryProblem::selfIntersecting,
         "crosses itself near northing 5.000, easting 5.000"},
        {"a figure eight through one vertex", {{0, 0}, {5, 5}, {10, 0}, {10, 10}, {5, 5}, {0, 10}},
         BoundaryProblem::selfIntersecting, "crosses itself near northing 5.000, easting 5.000"},
        {"a spike back along an edge", {{0, 0}, {0, 10}, {0, 5}, {10, 5}}, BoundaryProblem::selfIntersecting,
         "turns back on itself at northing 0.000, easting 10.000"},
        {"a vertex on another edge", {{0, 0}, {0, 10}, {10, 10}, {0, 5}, {10, 0}}, BoundaryProblem::selfIntersecting,
         "crosses itself"},
        {"three points on a line", {{0, 0}, {1, 1}, {2, 2}}, BoundaryProblem::tooFewVertices, "all on one line"},
        {"two points, the first repeated", {{0, 0}, {1, 1}, {1, 1}, {0, 0}}, BoundaryProblem::tooFewVertices,
         "2 distinct vertices"},
        {"a vertex that is no number", {{0, 0}, {nan, 1}, {2, 0}}, BoundaryProblem::notANumber, "not a pair of numbers"},
    };
    for (const auto& c : cases) {
        const auto checked = checkRing(ring(c.vertices), "ring 1");
        ASSERT_FALSE(checked) << c.what;
        EXPECT_EQ(checked.error().problem, c.problem) << c.what;
        EXPECT_NE(checked.error().message.find(c.says), std::string::npos) << c.what << ": " << checked.error().message;
    }
    // A closed ring with its first vertex repeated at the end is a ring.
    const auto closed = checkRing(ring({{0, 0}, {0, 10}, {10, 10}, {0, 0}}), "ring 1");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->vertices.size(), 3u);
    EXPECT_FALSE(makeBoundary({}, "x.kml"));
}

// A square of 40 m with a square hole of 10 m, and a triangle apart: the
// grid's nodes inside, on the lines too, against contains() node by node,
// and the cells' areas against the parts' areas.
TEST(Boundary, NodesAndCellAreasInsideHonourHolesAndParts)
{
    const Boundary site({BoundaryPart{ring({{0, 0}, {0, 40}, {40, 40}, {40, 0}}), {ring({{10, 10}, {20, 10}, {20, 20}, {10, 20}})}},
                         BoundaryPart{ring({{0, 50}, {30, 80}, {0, 80}}), {}}});
    EXPECT_DOUBLE_EQ(site.area(), 1600 - 100 + 450);
    const PlaneGrid grid{5, -2, -2, 24, 21};  // northing and easting -10 ... 105 and 90
    std::vector<int> columns;
    int inside = 0;
    double cells = 0;
    std::vector<std::pair<int, double>> band;
    for (int i = 0; i < grid.rows; ++i) {
        site.columnsInRow(grid, i, columns);
        std::vector<int> expected;
        for (int j = 0; j < grid.columns; ++j)
            if (site.contains(grid.node(i, j)))
                expected.push_back(j);
        EXPECT_EQ(columns, expected) << "row " << i;
        inside += static_cast<int>(columns.size());
        site.cellsInBand(grid, i, band);
        for (const auto& [j, area] : band)
            cells += area;
    }
    // 9 × 9 nodes of the square less the hole's inner 1 × 1 (its line is
    // the boundary's), and the triangle's 7 + 6 + ... + 1 nodes.
    EXPECT_EQ(inside, 81 - 1 + 28);
    EXPECT_NEAR(cells, site.area(), 1e-9);
    EXPECT_TRUE(site.contains({10, 15}));   // on the hole's line
    EXPECT_FALSE(site.contains({15, 15}));  // in the hole
    EXPECT_NEAR(site.areaWithin(35, 35, 45, 45), 25, 1e-12);  // the square's north-east corner
    EXPECT_NEAR(site.areaWithin(0, 45, 10, 55), 12.5, 1e-12); // the triangle's tip: half of 5 × 5
}

// The nodes a boundary stream samples: the grid's inside, row by row, then
// the points along, the same however the stream cuts its blocks; a failure
// at a point along names it by its number.
TEST(BoundaryNodes, GiveTheNodesInsideThenThePointsAlongInAnyBlocks)
{
    const Boundary site({BoundaryPart{ring({{0, 0}, {0, 40}, {40, 40}, {40, 0}}), {ring({{10, 10}, {20, 10}, {20, 20}, {10, 20}})}}});
    const PlaneGrid grid{5, -2, -2, 12, 12};
    const std::vector<PlanePoint> along{{0, 0}, {0, 7}, {3, 40}};
    std::vector<std::pair<int, int>> expected;  // grid row and column from 1; row 0: a point along
    for (int i = 0; i < grid.rows; ++i)
        for (int j = 0; j < grid.columns; ++j)
            if (site.contains(grid.node(i, j)))
                expected.emplace_back(i + 1, j + 1);
    for (int k = 1; k <= 3; ++k)
        expected.emplace_back(0, k);
    for (const std::size_t most : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        BoundaryNodes source(grid, site, along);
        EXPECT_EQ(source.mostNodes(), static_cast<std::int64_t>(expected.size()));
        std::vector<vormelin::PlaneNode> nodes;
        int percent = 0;
        for (std::size_t before = 0;; before = nodes.size()) {
            source.next(nodes, most);
            if (nodes.size() == before)
                break;
            EXPECT_LE(nodes.size() - before, most);
            EXPECT_GE(source.percentGiven(), percent);
            percent = source.percentGiven();
        }
        EXPECT_EQ(percent, 100);
        ASSERT_EQ(nodes.size(), expected.size()) << most;
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            EXPECT_EQ(std::make_pair(nodes[k].gridRow, nodes[k].column), expected[k]) << k;
            const PlanePoint point
                = nodes[k].gridRow > 0 ? grid.node(nodes[k].gridRow - 1, nodes[k].column - 1) : along[k - (expected.size() - 3)];
            EXPECT_EQ(nodes[k].point.northing, point.northing);
            EXPECT_EQ(nodes[k].point.easting, point.easting);
        }
    }
    EXPECT_EQ((vormelin::PlaneSamplingFailure{0, 3, {3, 40}, "no terrain"}.message()),
              "sampling stopped at boundary point 3 (northing 3.000, easting 40.000): no terrain");
}

TEST(Boundary, ClipsLinesAndWalksTheRing)
{
    const Boundary square({BoundaryPart{ring({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), {ring({{4, 4}, {6, 4}, {6, 6}, {4, 6}})}}});
    // A line across the square and through its hole: two pieces inside.
    const auto pieces = square.clip({{5, -5}, {5, 15}});
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_DOUBLE_EQ(pieces[0].front().easting, 0);
    EXPECT_DOUBLE_EQ(pieces[0].back().easting, 4);
    EXPECT_DOUBLE_EQ(pieces[1].front().easting, 6);
    EXPECT_DOUBLE_EQ(pieces[1].back().easting, 10);
    // Vertices and every 3 m along the outer ring (perimeter 40: 13
    // multiples, one of them, 30, on a vertex), then the hole's (perimeter
    // 8, sides of 2: 3 between vertices, 6 on one).
    EXPECT_EQ(square.pointsAlong(3).size(), 4u + 12 + 4 + 1);
    // At 5 m three of the outer ring's 7 multiples are vertices: none doubled.
    EXPECT_EQ(square.pointsAlong(5).size(), 4u + 4 + 4 + 1);
}

// The integral of the depth's positive part over the square [0, a]² for a
// plane depth h = c + p·north + q·east: the square clipped to h > 0, its
// area times the depth at its centroid.
double planeCut(double a, double c, double p, double q)
{
    const auto h = [&](PlanePoint x) { return c + p * x.northing + q * x.easting; };
    const std::vector<PlanePoint> square{{0, 0}, {0, a}, {a, a}, {a, 0}};
    std::vector<PlanePoint> kept;
    for (std::size_t i = 0; i < 4; ++i) {
        const PlanePoint s = square[i], t = square[(i + 1) % 4];
        if (h(s) >= 0)
            kept.push_back(s);
        if ((h(s) > 0 && h(t) < 0) || (h(s) < 0 && h(t) > 0)) {
            const double u = h(s) / (h(s) - h(t));
            kept.push_back({s.northing + u * (t.northing - s.northing), s.easting + u * (t.easting - s.easting)});
        }
    }
    double volume = 0;
    for (std::size_t i = 1; i + 1 < kept.size(); ++i) {
        const PlanePoint o = kept[0], b = kept[i], d = kept[i + 1];
        const double area = std::fabs((b.easting - o.easting) * (d.northing - o.northing)
                                      - (b.northing - o.northing) * (d.easting - o.easting)) / 2;
        volume += area * (h(o) + h(b) + h(d)) / 3;
    }
    return volume;
}

TEST(SquareVolume, IsExactForAPlaneAndKeepsTheFourCornerBalance)
{
    const struct {
        const char* what;
        double c, p, q;  // the depth c + p·north + q·east over a square of 20 m
    } planes[] = {
        {"all cut", 1, 0.01, 0.02},
        {"all fill", -2, 0.01, -0.03},
        {"a zero line parallel to the rows", -1, 0.1, 0},
        {"an oblique zero line across two sides", -1, 0.08, 0.03},
        {"a zero line cutting off one corner", -1.5, 0.05, 0.06},
        {"a zero line through a corner", -0.4, 0.02, 0.01},
    };
    const double a = 20;
    for (const auto& plane : planes) {
        const auto h = [&](double n, double e) { return plane.c + plane.p * n + plane.q * e; };
        const SquareVolume v = squareVolume(a, h(0, 0), h(0, a), h(a, 0), h(a, a));
        const double cut = planeCut(a, plane.c, plane.p, plane.q);
        const double fill = planeCut(a, -plane.c, -plane.p, -plane.q);
        EXPECT_NEAR(v.cut, cut, 1e-9) << plane.what;
        EXPECT_NEAR(v.fill, fill, 1e-9) << plane.what;
    }
    // A saddle: cut at two opposite corners, fill at the others; its balance
    // is the four-corner rule's.
    const SquareVolume saddle = squareVolume(10, 1, -2, -1, 3);
    EXPECT_NEAR(saddle.cut - saddle.fill, 100 * (1 - 2 - 1 + 3) / 4.0, 1e-12);
    EXPECT_GT(saddle.fill, 0);
}

TEST(ProfileStations, FallAtWholeStepsAndEveryVertex)
{
    const auto line = parseProfileLine("0,0 0,25 30,65");  // 25 m east, then 50 m north-east
    ASSERT_TRUE(line) << line.error();
    std::vector<double> chainages;
    for (const ProfileStation& s : profileStations(*line, 10))
        chainages.push_back(s.chainage);
    EXPECT_EQ(chainages, (std::vector<double>{0, 10, 20, 25, 30, 40, 50, 60, 70, 75}));
    const auto stations = profileStations(*line, 10);
    EXPECT_DOUBLE_EQ(stations[5].at.northing, 9);  // 15 m along the second leg, 3/5 of it northward
    EXPECT_DOUBLE_EQ(stations[5].at.easting, 37);
    // A step that lands on a vertex takes it once.
    EXPECT_EQ(profileStations(*line, 25).size(), 4u);  // 0, 25, 50, 75
    for (const char* bad : {"0,0", "0,0 x,1", "1,1 1,1", "0,0 1"})
        EXPECT_FALSE(parseProfileLine(bad)) << bad;
}

TEST(ContourInterval, FollowsTheTableOfBasicIntervals)
{
    EXPECT_EQ(basicContourInterval(500, TerrainKind::flat), 0.5);
    EXPECT_EQ(basicContourInterval(1000, TerrainKind::highMountain), 2);
    EXPECT_EQ(basicContourInterval(5000, TerrainKind::hilly), 5);
    EXPECT_EQ(basicContourInterval(10000, TerrainKind::hilly), 2.5);
    EXPECT_FALSE(basicContourInterval(25000, TerrainKind::flat));
    EXPECT_FALSE(parseTerrainKind("steep"));
}

}  // namespace
