// Gauss-Krüger 3-degree projection: the worked examples, the intermediate
// quantities of one point, and agreement with PROJ's exact transverse
// Mercator within 1 mm over the zones' working area.
#include "geodesy/GaussKruger.h"
#include "geodesy/PlaneProjection.h"

#include "geodesy/TargetSystem.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <climits>
#include <cmath>
#include <string>

namespace vormelin {
namespace {

TEST(GaussKruger, WorkedExamples)
{
    struct Row {
        double latitude, longitude;
        int zone;
        double northing, easting;  // metres, to 3 decimals
    };
    const Row rows[] = {
        {30, 114.3, 38, 3320151.288, 38528945.951},
        {39.9, 116.4, 39, 4418598.001, 39448688.856},   // west of the central meridian
        {31.2, 121.5, 41, 3454118.132, 41357035.840},   // zone boundary: the eastern zone
        {45, 4.5, 2, 4986039.214, 2381729.726},         // zone boundary
        {45, 4.4999, 1, 4986039.068, 1618262.389},      // just west of it
        {0, 114, 38, 0.000, 38500000.000},
        {33.9, 151.2, 50, 3753217.636, 50610994.575},
        {-33.9, 151.2, 50, 3753217.636, 50610994.575},  // south: absolute northing
        {30, 1, 0, 3320534.436, 596488.748},            // zone 0, no prefix
        {30, -10, -3, 3320534.436, -2596488.748},       // west: floor, not truncation
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.latitude) + ", " + std::to_string(row.longitude));
        EXPECT_EQ(gaussKrugerZone3(row.longitude), row.zone);
        const PlanePoint p = projectGaussKruger3({row.latitude, row.longitude});
        EXPECT_NEAR(p.northing, row.northing, 0.0005);
        EXPECT_NEAR(p.easting, row.easting, 0.0005);
    }
    // On the equator at the central meridian the easting is exact.
    EXPECT_EQ(projectGaussKruger3({0, 114}).easting, 38500000.0);
    EXPECT_EQ(projectGaussKruger3({0, 114}).northing, 0.0);
}

TEST(GaussKruger, ZoneBoundariesBelongToTheEast)
{
    struct Row {
        double longitude;
        int zone;
    };
    const Row rows[] = {{-1.5, 0}, {1.4999999, 0}, {1.5, 1}, {-1.5000001, -1}, {121.5, 41}, {121.4999999, 40},
                        {-10, -3}, {180, 60}, {-180, -60}};
    for (const Row& row : rows)
        EXPECT_EQ(gaussKrugerZone3(row.longitude), row.zone) << row.longitude;
}

TEST(GaussKruger, AnyFiniteInputGivesAnAnswer)
{
    // Far-out longitudes mean nothing, but their zone number must not
    // overflow (the sanitizer build checks float-to-int conversions).
    for (const double longitude : {1e12, -1e12, 6.5e9, 1e300, -1e300}) {
        const PlanePoint p = projectGaussKruger3({30, longitude});
        EXPECT_TRUE(std::isfinite(p.northing)) << longitude;
        EXPECT_TRUE(std::isfinite(p.easting)) << longitude;
        EXPECT_EQ(p.easting > 0, longitude > 0) << longitude;
    }
    EXPECT_EQ(gaussKrugerZone3(1e300), INT_MAX);
    EXPECT_EQ(gaussKrugerZone3(-1e300), INT_MIN);
    EXPECT_EQ(gaussKrugerZone3(std::nan("")), INT_MIN);
}

TEST(GaussKruger, IntermediateValuesForLatitude30Longitude114_3)
{
    const GaussKrugerSeries s = gaussKrugerSeries({30, 114.3}, 38);
    const MeridianArcCoefficients arc = meridianArcCoefficients();
    // Each quantity to 12 significant digits, as tests/geodesy/gauss_kruger_reference.py
    // computes it again in 40-digit arithmetic (mpmath) from the same series.
    const auto near12 = [](double actual, double expected) {
        return std::fabs(actual - expected) <= std::fabs(expected) * 1e-11;
    };
    EXPECT_PRED2(near12, s.l, 0.00523598775583);
    EXPECT_PRED2(near12, s.t, 0.577350269170);
    EXPECT_PRED2(near12, s.eta2, 0.00505462255679);
    EXPECT_PRED2(near12, s.N, 6383480.91769);
    EXPECT_PRED2(near12, s.m, 0.00453449841049);
    EXPECT_PRED2(near12, arc.a0, 6367449.14577);
    EXPECT_PRED2(near12, arc.a2, 32077.0172307);
    EXPECT_PRED2(near12, arc.a4, 67.3303986034);
    EXPECT_PRED2(near12, arc.a6, 0.131885977437);
    EXPECT_PRED2(near12, arc.a8, 0.000244629480027);
    EXPECT_PRED2(near12, s.X0, 3320113.39785);
    EXPECT_PRED2(near12, s.x, 3320151.28822);
    EXPECT_PRED2(near12, s.y, 28945.9507066);

    // West of the central meridian the series easting is negative.
    EXPECT_NEAR(gaussKrugerSeries({39.9, 116.4}, 39).y, -51311.144, 0.0005);
}

TEST(GaussKruger, InZoneProjectsAcrossTheBoundary)
{
    // 121.6 lies in zone 41; forced into zone 40 it is east of meridian 120.
    const PlanePoint own = projectGaussKruger3({31.2, 121.6});
    const PlanePoint forced = projectGaussKruger3InZone({31.2, 121.6}, 40);
    EXPECT_GT(own.easting, 41000000);
    EXPECT_LT(own.easting, 41500000);
    EXPECT_GT(forced.easting, 40500000);
    EXPECT_EQ(projectGaussKruger3InZone({31.2, 121.4}, 40).easting, projectGaussKruger3({31.2, 121.4}).easting);
}

// The inverse without iterating: its position projects back onto the plane
// point to within two units of the last place of an easting with its zone
// prefix (7.5e-9 m), from the equator to 70° and out to the zone's edge and
// beyond, into the neighbouring zone; where the shortcut does not hold
// (far beyond, near the pole) it declines and unproject iterates instead.
TEST(GaussKruger, InverseProjectsBackWithinTwoUnitsOfTheLastPlace)
{
    constexpr double kUlps2 = 1.5e-8;  // metres
    struct Case {
        double latitude;
        double offsetDegrees;  // east of the meridian
        bool direct;           // the shortcut holds
    };
    const Case cases[] = {
        {0.01, 0, true},   {0.01, 1.5, true}, {18, -1.5, true}, {30, 0.3, true},  {30, -1.5, true},
        {30.5, 1.49, true}, {45, 1.5, true}, {54, -1.5, true}, {60, 1.5, true},  {70, 1.5, true},
        {30, 3, true},     {45, -3, true},   {30, 4.5, true},  // the neighbouring zones a fixed zone reaches
        {30, 20, false},   {89.9, 30, false},
    };
    for (const int zone : {1, 38, 60}) {
        for (const Case& c : cases) {
            const GeodeticPoint position{c.latitude, zone * 3.0 + c.offsetDegrees};
            const PlanePoint plane = projectGaussKruger3InZone(position, zone);
            SeriesInverse inverse;
            const std::optional<GeodeticPoint> back = inverse.positionInZone(plane, zone);
            ASSERT_EQ(back.has_value(), c.direct) << zone << " " << c.latitude << " " << c.offsetDegrees;
            if (!back)
                continue;
            const PlanePoint again = projectGaussKruger3InZone(*back, zone);
            EXPECT_NEAR(again.northing, plane.northing, kUlps2) << zone << " " << c.latitude << " " << c.offsetDegrees;
            EXPECT_NEAR(again.easting, plane.easting, kUlps2) << zone << " " << c.latitude << " " << c.offsetDegrees;
            EXPECT_NEAR(back->latitude, position.latitude, 1e-12);  // 0.1 µm
            EXPECT_NEAR(back->longitude, position.longitude, 1e-12);
        }
    }
    // A grid row shares its footpoint: asked in any order, the same bits.
    SeriesInverse kept, fresh;
    const PlanePoint a{3380000, 38520000}, b{3390000, 38510000};
    (void)kept.positionInZone(a, 38);
    const auto viaKept = kept.positionInZone(b, 38);
    const auto viaFresh = fresh.positionInZone(b, 38);
    ASSERT_TRUE(viaKept && viaFresh);
    EXPECT_EQ(viaKept->latitude, viaFresh->latitude);
    EXPECT_EQ(viaKept->longitude, viaFresh->longitude);
}

class ProjTransverseMercator {
public:
    explicit ProjTransverseMercator(int centralMeridianDegrees)
    {
        context_ = proj_context_create();
        const std::string definition =
            "+proj=tmerc +lat_0=0 +lon_0=" + std::to_string(centralMeridianDegrees) + " +k=1 +x_0=0 +y_0=0 +ellps=WGS84";
        projection_ = proj_create(context_, definition.c_str());
    }
    ~ProjTransverseMercator()
    {
        proj_destroy(projection_);
        proj_context_destroy(context_);
    }
    ProjTransverseMercator(const ProjTransverseMercator&) = delete;
    ProjTransverseMercator& operator=(const ProjTransverseMercator&) = delete;

    bool valid() const { return projection_ != nullptr; }

    // The point scale factor less 1, ppm.
    double scalePpm(double latitudeDegrees, double longitudeDegrees) const
    {
        const PJ_COORD in = proj_coord(proj_torad(longitudeDegrees), proj_torad(latitudeDegrees), 0, 0);
        return (proj_factors(projection_, in).meridional_scale - 1) * 1e6;
    }

    // (easting, northing) in metres from the central meridian and equator.
    PJ_COORD forward(double latitudeDegrees, double longitudeDegrees) const
    {
        const PJ_COORD in = proj_coord(proj_torad(longitudeDegrees), proj_torad(latitudeDegrees), 0, 0);
        return proj_trans(projection_, PJ_FWD, in);
    }

private:
    PJ_CONTEXT* context_ = nullptr;
    PJ* projection_ = nullptr;
};

TEST(GaussKruger, AgreesWithProjExactTransverseMercatorWithinOneMillimetre)
{
    double worst = 0;
    std::string worstAt;
    for (const int zone : {25, 30, 34, 38, 41, 45}) {
        const ProjTransverseMercator proj(zone * 3);
        ASSERT_TRUE(proj.valid());
        for (double latitude = 18; latitude <= 54; latitude += 1.5) {
            for (double offset = -1.5; offset < 1.5; offset += 0.125) {
                const double longitude = zone * 3 + offset;
                const PlanePoint ours = projectGaussKruger3({latitude, longitude});
                const PJ_COORD theirs = proj.forward(latitude, longitude);
                const double dNorth = std::fabs(ours.northing - theirs.enu.n);
                const double dEast = std::fabs(ours.easting - (zone * 1000000.0 + 500000 + theirs.enu.e));
                const double d = std::fmax(dNorth, dEast);
                if (d > worst) {
                    worst = d;
                    worstAt = std::to_string(latitude) + ", " + std::to_string(longitude);
                }
            }
        }
    }
    EXPECT_LE(worst, 0.001) << "largest difference " << worst << " m at " << worstAt;
}

// The point scale factor of the series against PROJ's exact tmerc
// (proj_factors), from the meridian to 6° off it: what the warning about a
// point far from a fixed meridian states in ppm.
TEST(GaussKruger, ScaleErrorAgreesWithProjsFactors)
{
    const ProjTransverseMercator proj(114);
    ASSERT_TRUE(proj.valid());
    for (double latitude = 0; latitude <= 60; latitude += 7.5) {
        for (const double offset : {0.0, 0.5, 1.5, -1.5, 3.0, -4.5, 6.0}) {
            const double ours = transverseMercatorScalePpm({latitude, 114 + offset}, 114);
            const double theirs = proj.scalePpm(latitude, 114 + offset);
            const double tolerance = std::fabs(offset) <= 3 ? 0.001 : 0.01;
            EXPECT_NEAR(ours, theirs, tolerance) << latitude << ", " << offset;
        }
    }
    // Longitudes are taken the short way round the globe.
    EXPECT_NEAR(transverseMercatorScalePpm({30, 359}, 0), transverseMercatorScalePpm({30, -1}, 0), 1e-9);
    EXPECT_NEAR(transverseMercatorScalePpm({30, 120}, 114), 4144, 1);  // 6° off
}

// --zone takes points up to the reach of a zone (its neighbours on either
// side): there the series keeps to 2 mm of PROJ's exact projection at every
// latitude; twice as far out it is decimetres off.
TEST(GaussKruger, KeepsNearTheExactProjectionWithinTheReachOfAZone)
{
    const int zone = 38;
    const ProjTransverseMercator proj(zone * 3);
    ASSERT_TRUE(proj.valid());
    const auto worstAt = [&](double offset) {
        double worst = 0;
        for (double latitude = 0; latitude <= 60; latitude += 2.5) {
            for (const double side : {-offset, offset}) {
                const double longitude = zone * 3 + side;
                const PlanePoint ours = projectGaussKruger3InZone({latitude, longitude}, zone);
                const PJ_COORD theirs = proj.forward(latitude, longitude);
                worst = std::fmax(worst, std::fmax(std::fabs(ours.northing - theirs.enu.n),
                                                   std::fabs(ours.easting - (zone * 1000000.0 + 500000 + theirs.enu.e))));
            }
        }
        return worst;
    };
    EXPECT_LE(worstAt(zoneReachDegrees(3)), 0.002);
    EXPECT_GE(worstAt(2 * zoneReachDegrees(3)), 0.1);
}

}  // namespace
}  // namespace vormelin
