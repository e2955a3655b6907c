// The length distortion of a system over an area against PROJ's point scale
// (proj_factors of the exact tmerc) with the height reduction R / (R + H),
// and the meridian and projection height it suggests.
#include "geodesy/LengthDistortion.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <string>

#include "geodesy/Helmert.h"

namespace vormelin {
namespace {

// (k·R / (R + H) − 1) in cm/km, k from PROJ's tmerc on WGS 84.
double projDistortion(GeodeticPoint p, double centralMeridian, double height)
{
    PJ_CONTEXT* context = proj_context_create();
    const std::string definition = "+proj=tmerc +lon_0=" + std::to_string(centralMeridian) + " +k=1 +ellps=WGS84";
    PJ* tmerc = proj_create(context, definition.c_str());
    const double k = proj_factors(tmerc, proj_coord(proj_torad(p.longitude), proj_torad(p.latitude), 0, 0)).meridional_scale;
    proj_destroy(tmerc);
    proj_context_destroy(context);
    const double R = meanRadiusOfCurvature(Ellipsoid::wgs84(), p.latitude);
    return (k * R / (R + height) - 1) * 1e5;
}

TEST(LengthDistortion, AgreesWithProjsScaleAndTheHeightReduction)
{
    struct Case {
        double west, east, south, north;  // degrees
        double height;                    // metres
    };
    const Case cases[] = {
        {114.2, 114.4, 30.43, 30.57, 800},   // a site east of zone 38's meridian, on high ground
        {112.6, 113.1, 45.0, 45.3, 0},       // west of it, at sea level
        {115.0, 115.6, 30.0, 30.2, -150},    // beyond the zone's edge
    };
    SeriesProjection zone38(38);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.west) + ", " + std::to_string(c.height));
        DistortionOptions options;
        options.corners = {GeodeticPoint{c.south, c.west}, GeodeticPoint{c.south, c.east}, GeodeticPoint{c.north, c.west},
                           GeodeticPoint{c.north, c.east}};
        options.heightMetres = c.height;
        const auto report = lengthDistortion(zone38, options);
        ASSERT_TRUE(report) << report.error().message;
        ASSERT_EQ(report->points.size(), 6u);
        for (const DistortionPoint& p : report->points)
            EXPECT_NEAR(p.cmPerKm, projDistortion(p.position, 114, c.height), 0.001) << p.where;
        // The worst point is the corner farthest from the meridian.
        const DistortionPoint& worst = report->points.back();
        for (const DistortionPoint& p : report->points)
            EXPECT_LE(std::fabs(p.cmPerKm), std::fabs(worst.cmPerKm) + 1e-9) << p.where;
    }
}

// The suggestion: a meridian through the area's middle and the projection
// surface that centres the range, which keeps a 20 km site within 2.5 cm/km
// and leaves a 150 km wide one beyond it.
TEST(LengthDistortion, SuggestsTheMeridianAndProjectionHeightThatKeepItSmallest)
{
    struct Case {
        double halfWidthDegrees;
        double height;
        bool within;
    };
    const Case cases[] = {{0.1, 800, true}, {0.25, 2000, true}, {0.78, 0, false}};
    SeriesProjection zone38(38);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.halfWidthDegrees);
        DistortionOptions options;
        options.corners = {GeodeticPoint{30.4, 114.3 - c.halfWidthDegrees}, GeodeticPoint{30.4, 114.3 + c.halfWidthDegrees},
                           GeodeticPoint{30.6, 114.3 - c.halfWidthDegrees}, GeodeticPoint{30.6, 114.3 + c.halfWidthDegrees}};
        options.heightMetres = c.height;
        const auto report = lengthDistortion(zone38, options);
        ASSERT_TRUE(report);
        EXPECT_NEAR(report->suggestedMeridianDegrees, 114.3, 1.0 / 60);
        // Centred: the distortion on the meridian and at the area's edge are
        // equal and opposite.
        const double R = meanRadiusOfCurvature(Ellipsoid::wgs84(), 30.5);
        const double k0 = 1 + report->suggestedProjectionHeightMetres / R;
        const double middle = transverseMercatorDistortionCmPerKm({30.5, report->suggestedMeridianDegrees}, report->suggestedMeridianDegrees, k0, c.height);
        EXPECT_NEAR(std::fabs(middle), std::fabs(report->suggestedWorstCmPerKm), 0.05);
        EXPECT_EQ(std::fabs(report->suggestedWorstCmPerKm) <= kGb50026DistortionCmPerKm, c.within)
            << report->suggestedWorstCmPerKm;
    }
}

}  // namespace
}  // namespace vormelin
