// The four- and seven-parameter transformations and their least-squares
// fits: the transformations against PROJ's helmert, the fits by recovering
// known parameters from synthetic common points.
#include "geodesy/TransformFit.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <random>
#include <string>

#include "geodesy/Helmert.h"
#include "geodesy/PlaneTransform.h"

namespace vormelin {
namespace {

class ProjOperation {
public:
    explicit ProjOperation(const std::string& definition)
        : context_(proj_context_create()), operation_(proj_create(context_, definition.c_str()))
    {
    }
    ~ProjOperation()
    {
        proj_destroy(operation_);
        proj_context_destroy(context_);
    }
    ProjOperation(const ProjOperation&) = delete;
    ProjOperation& operator=(const ProjOperation&) = delete;

    bool valid() const { return operation_ != nullptr; }
    PJ_COORD forward(double x, double y, double z = 0) const
    {
        return proj_trans(operation_, PJ_FWD, proj_coord(x, y, z, HUGE_VAL));
    }

private:
    PJ_CONTEXT* context_;
    PJ* operation_;
};

std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

TEST(FourParameters, AgreeWithProjsTwoDimensionalHelmertWhoseScaleIsAFactor)
{
    // X north, Y east, θ from X towards Y. PROJ's 2D helmert on (x, y) =
    // (east, north) turns the same way with +theta = θ, and takes +s as the
    // factor 1 + m: +s in ppm would be a different transformation.
    const FourParameters p{-1234.5678, 876.54321, 12.3456, 23.456};
    const std::string base = "+proj=helmert +x=" + number(p.dY) + " +y=" + number(p.dX) + " +theta=" + number(p.angleSeconds);
    const ProjOperation asFactor(base + " +s=" + number(1 + p.scalePpm * 1e-6));
    const ProjOperation asPpm(base + " +s=" + number(p.scalePpm));
    ASSERT_TRUE(asFactor.valid());
    ASSERT_TRUE(asPpm.valid());
    for (const PlanePoint point : {PlanePoint{3320151.288, 38528945.951}, PlanePoint{4418598.001, 448688.856},
                                   PlanePoint{-100, 250}}) {
        const PlanePoint mine = applyFourParameters(p, point);
        const PJ_COORD proj = asFactor.forward(point.easting, point.northing);
        EXPECT_NEAR(mine.northing, proj.xy.y, 1e-6);
        EXPECT_NEAR(mine.easting, proj.xy.x, 1e-6);
        EXPECT_GT(std::fabs(mine.northing - asPpm.forward(point.easting, point.northing).xy.y), 1);

        const PlanePoint back = invertFourParameters(p, mine);
        EXPECT_NEAR(back.northing, point.northing, 1e-7);
        EXPECT_NEAR(back.easting, point.easting, 1e-7);
    }
}

TEST(SevenParameters, AgreeWithProjsHelmertInBothConventions)
{
    const SevenParameters pv{-15.415, 157.025, 94.74, 1.465, -0.195, -1.278, 2.3, RotationConvention::positionVector};
    const Cartesian point = geocentric(Ellipsoid::wgs84(), {30.5, 114.3}, 55);
    for (const RotationConvention convention : {RotationConvention::positionVector, RotationConvention::coordinateFrame}) {
        const SevenParameters p = withConvention(pv, convention);
        const std::string name = convention == RotationConvention::positionVector ? "position_vector" : "coordinate_frame";
        const ProjOperation proj("+proj=helmert +x=" + number(p.tx) + " +y=" + number(p.ty) + " +z=" + number(p.tz)
                                 + " +rx=" + number(p.rx) + " +ry=" + number(p.ry) + " +rz=" + number(p.rz)
                                 + " +s=" + number(p.scalePpm) + " +convention=" + name);
        ASSERT_TRUE(proj.valid());
        const PJ_COORD expected = proj.forward(point.x, point.y, point.z);
        const Cartesian mine = applySevenParameters(p, point);
        EXPECT_NEAR(mine.x, expected.xyz.x, 1e-6) << name;
        EXPECT_NEAR(mine.y, expected.xyz.y, 1e-6) << name;
        EXPECT_NEAR(mine.z, expected.xyz.z, 1e-6) << name;
    }
    // The two conventions of the same numbers are different transformations.
    SevenParameters cf = pv;
    cf.convention = RotationConvention::coordinateFrame;
    EXPECT_GT(std::fabs(applySevenParameters(cf, point).x - applySevenParameters(pv, point).x), 1);
}

TEST(SevenParameters, GeocentricCoordinatesAgreeWithProjsCart)
{
    const ProjOperation cart("+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=cart +a=6378140 "
                             "+rf=298.257");
    const Ellipsoid iag75{6378140, 298.257};
    for (const auto& [latitude, longitude, height] : {std::tuple{30.0, 114.3, 0.0}, {45.5, 87.6, 3500.0}, {-33.9, -70.6, -20.0}}) {
        const Cartesian mine = geocentric(iag75, {latitude, longitude}, height);
        const PJ_COORD proj = cart.forward(longitude, latitude, height);
        EXPECT_NEAR(mine.x, proj.xyz.x, 1e-6);
        EXPECT_NEAR(mine.y, proj.xyz.y, 1e-6);
        EXPECT_NEAR(mine.z, proj.xyz.z, 1e-6);
    }
}

TEST(FourParameterFit, RecoversKnownParametersAndResiduals)
{
    const FourParameters truth{-312.4567, 188.0123, -4.5678, 7.891};
    std::vector<PlanePair> pairs;
    for (const PlanePoint from : {PlanePoint{3320100, 38528900}, PlanePoint{3325400, 38531800}, PlanePoint{3318700, 38536200},
                                  PlanePoint{3329900, 38525500}})
        pairs.push_back({from, applyFourParameters(truth, from)});

    const auto fit = fitFourParameters(pairs);
    ASSERT_TRUE(fit) << fit.error().message;
    EXPECT_NEAR(fit->parameters.dX, truth.dX, 1e-4);
    EXPECT_NEAR(fit->parameters.dY, truth.dY, 1e-4);
    EXPECT_NEAR(fit->parameters.angleSeconds, truth.angleSeconds, 1e-7);
    EXPECT_NEAR(fit->parameters.scalePpm, truth.scalePpm, 1e-6);
    EXPECT_LT(fit->rms, 1e-6);

    // Two points are met exactly; a disturbed point shows in the residuals.
    const auto two = fitFourParameters({pairs[0], pairs[2]});
    ASSERT_TRUE(two);
    for (const PlanePoint& v : two->residuals)
        EXPECT_LT(std::hypot(v.northing, v.easting), 1e-6);
    pairs[1].to.northing += 0.04;
    const auto disturbed = fitFourParameters(pairs);
    ASSERT_TRUE(disturbed);
    EXPECT_GT(disturbed->residuals[1].northing, 0.02);
    double sum = 0;
    for (const PlanePoint& v : disturbed->residuals)
        sum += v.northing * v.northing + v.easting * v.easting;
    EXPECT_DOUBLE_EQ(disturbed->rms, std::sqrt(sum / 4));
}

TEST(FourParameterFit, NeedsTwoPointsApart)
{
    const PlanePair pair{{3320100, 38528900}, {3320000, 38529000}};
    EXPECT_EQ(fitFourParameters({}).error().message, "four parameters need at least 2 common points; there are none");
    EXPECT_EQ(fitFourParameters({pair}).error().message,
              "four parameters need at least 2 common points; there is 1 common point");
    EXPECT_NE(fitFourParameters({pair, pair}).error().message.find("one spot"), std::string::npos);
}

TEST(SevenParameterFit, RecoversKnownParametersOverLargeAndSmallAreas)
{
    // Parameters of the size that WGS 84 to Beijing 1954 takes.
    const SevenParameters truth{15.8, -154.4, -82.3, -0.28, 0.45, -2.16, -4.7, RotationConvention::coordinateFrame};
    struct Area {
        double spanDegrees;
        double tolerance;  // of the translations, metres
    };
    // Over a small area the translations and rotations hang together tightly,
    // so the solution about the centroid still gives them to the millimetre.
    for (const Area area : {Area{3.0, 1e-3}, Area{0.05, 1e-3}}) {
        std::vector<CartesianPair> pairs;
        std::mt19937 random(7);
        std::uniform_real_distribution<double> offset(-area.spanDegrees / 2, area.spanDegrees / 2);
        for (int i = 0; i < 6; ++i) {
            const Cartesian from = geocentric(Ellipsoid::wgs84(), {34 + offset(random), 108.9 + offset(random)}, 400 + 30.0 * i);
            pairs.push_back({from, applySevenParameters(truth, from)});
        }
        for (const RotationConvention convention : {RotationConvention::coordinateFrame, RotationConvention::positionVector}) {
            const auto fit = fitSevenParameters(pairs, convention);
            ASSERT_TRUE(fit) << fit.error().message;
            const SevenParameters expected = withConvention(truth, convention);
            EXPECT_EQ(fit->parameters.convention, convention);
            EXPECT_NEAR(fit->parameters.tx, expected.tx, area.tolerance) << area.spanDegrees;
            EXPECT_NEAR(fit->parameters.ty, expected.ty, area.tolerance);
            EXPECT_NEAR(fit->parameters.tz, expected.tz, area.tolerance);
            EXPECT_NEAR(fit->parameters.rx, expected.rx, 1e-5);
            EXPECT_NEAR(fit->parameters.ry, expected.ry, 1e-5);
            EXPECT_NEAR(fit->parameters.rz, expected.rz, 1e-5);
            EXPECT_NEAR(fit->parameters.scalePpm, expected.scalePpm, 1e-5);
            EXPECT_LT(fit->rms, 1e-5);
        }
    }
}

TEST(SevenParameterFit, NeedsThreePointsOffOneLine)
{
    const Cartesian a = geocentric(Ellipsoid::wgs84(), {34, 108}, 0);
    const Cartesian b = geocentric(Ellipsoid::wgs84(), {34.1, 108.1}, 0);
    const Cartesian middle{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
    const auto two = fitSevenParameters({{a, a}, {b, b}}, RotationConvention::positionVector);
    EXPECT_EQ(two.error().message, "seven parameters need at least 3 common points; there are 2 common points");
    const auto line = fitSevenParameters({{a, a}, {b, b}, {middle, middle}}, RotationConvention::positionVector);
    ASSERT_FALSE(line);
    EXPECT_NE(line.error().message.find("one line"), std::string::npos);
}

// A fit whose parameters no conversion takes (points of two different
// places, or coordinates in the wrong units) is refused with the range, not
// printed for convert to refuse, or to carry the points to no place.
TEST(Fits, ParametersNoConversionTakesAreRefused)
{
    const std::vector<PlanePair> moved = {{{3320000, 38500000}, {3320000 + 2e9, 38500000}},
                                          {{3321000, 38501000}, {3321000 + 2e9, 38501000}}};
    const std::vector<PlanePair> quarter = {{{0, 0}, {0, 0}}, {{1000, 0}, {0, 1000}}};  // a right angle
    const std::vector<PlanePair> doubled = {{{0, 0}, {0, 0}}, {{1000, 0}, {2500, 0}}};
    for (const auto& [pairs, range] : {std::pair{moved, "dX and dY in metres from -1e9 to 1e9, not 2000000000"},
                                       std::pair{quarter, ""}, std::pair{doubled, "not 1500000"}}) {
        const auto fit = fitFourParameters(pairs);
        if (std::string(range).empty()) {
            EXPECT_TRUE(fit);  // a quarter turn is within half a turn
            continue;
        }
        ASSERT_FALSE(fit) << range;
        EXPECT_NE(fit.error().message.find(range), std::string::npos) << fit.error().message;
        EXPECT_EQ(fit.error().message.rfind("the common points come to parameters that no conversion takes", 0), 0u);
    }

    // Seven: a turn of a degree and more about the area.
    const SevenParameters turned{0, 0, 0, 0, 0, 7200, 0, RotationConvention::positionVector};
    std::vector<CartesianPair> pairs;
    for (const GeodeticPoint p : {GeodeticPoint{34, 108}, GeodeticPoint{34.2, 108.1}, GeodeticPoint{34.1, 108.3}}) {
        const Cartesian from = geocentric(Ellipsoid::wgs84(), p, 0);
        pairs.push_back({from, applySevenParameters(turned, from)});
    }
    const auto seven = fitSevenParameters(pairs, RotationConvention::positionVector);
    ASSERT_FALSE(seven);
    EXPECT_NE(seven.error().message.find("--helmert takes rotations in arc-seconds from -3600 to 3600"),
              std::string::npos)
        << seven.error().message;
}

}  // namespace
}  // namespace vormelin
