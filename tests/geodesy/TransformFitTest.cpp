// The four- and seven-parameter transformations and their least-squares
// fits: the transformations against PROJ's helmert, the fits by recovering
// known parameters from synthetic common points.
#include "geodesy/TransformFit.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geodesy/Helmert.h"
#include "geodesy/PlaneTransform.h"

namespace vormelin {
namespace {

// Owns one PROJ context and the one operation made in it, so that both are released when a test
// leaves its scope. A definition that PROJ rejects leaves the operation null, which is why the
// tests assert valid() before they call forward().
class ProjOperation {
public:
    explicit ProjOperation(const std::string& definition)
        : context_(proj_context_create()), operation_(proj_create(context_, definition.c_str()))
    {
    }
    ~ProjOperation()
    {
        // The operation was created in this context, so it has to go before the context does.
        proj_destroy(operation_);
        proj_context_destroy(context_);
    }
    // A copy would hold the same two pointers, and both destructors would then destroy them.
    ProjOperation(const ProjOperation&) = delete;
    ProjOperation& operator=(const ProjOperation&) = delete;

    bool valid() const { return operation_ != nullptr; }
    // The values go in the order the definition expects: easting first for the plane helmert,
    // longitude first for the cart pipeline. HUGE_VAL in the fourth place is PROJ's mark for a
    // coordinate without a time.
    PJ_COORD forward(double x, double y, double z = 0) const
    {
        return proj_trans(operation_, PJ_FWD, proj_coord(x, y, z, HUGE_VAL));
    }

private:
    // Has to stay declared before operation_: members are initialised in the order of declaration,
    // and proj_create already reads context_.
    PJ_CONTEXT* context_;
    PJ* operation_;
};

std::string number(double value)
{
    // Seventeen significant digits bring a double back to the same value when PROJ parses the
    // text. Six decimals would not do: the scale factor 1.000023456 would become 1.000023, and the
    // lost 0.456 ppm comes to about 17.6 m on an easting of 38.5 million metres.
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
        // Neighbouring doubles near 38.5 million are about 7.5e-9 apart, so a micrometre leaves
        // room for the rounding of two independent computations while still showing any real
        // difference in the formula.
        EXPECT_NEAR(mine.northing, proj.xy.y, 1e-6);
        EXPECT_NEAR(mine.easting, proj.xy.x, 1e-6);
        // Taken as a factor, 23.456 enlarges the coordinates more than twentyfold. Even the small
        // point (-100, 250) comes out about 2245 m away in northing, so the bound of 1 m holds for
        // each of the three points.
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
        // Restates the same transformation in the other convention, so both passes describe one
        // movement of the point, while PROJ gets different rotation numbers together with the
        // matching +convention.
        const SevenParameters p = withConvention(pv, convention);
        const std::string name = convention == RotationConvention::positionVector ? "position_vector" : "coordinate_frame";
        // Without +exact PROJ applies the small-angle rotation matrix, and applySevenParameters
        // has to do the same. The second-order terms of a rotation of 1.465 arc-seconds, about
        // 7.1e-6 rad, come to some tenths of a millimetre at the earth's radius, far above the
        // tolerance of 1e-6 m.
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
    // Sets the label alone and leaves the rotation numbers as they are, unlike withConvention. The
    // rotations then act the other way round, which moves x by about 56 m at this point.
    cf.convention = RotationConvention::coordinateFrame;
    EXPECT_GT(std::fabs(applySevenParameters(cf, point).x - applySevenParameters(pv, point).x), 1);
}

TEST(SevenParameters, GeocentricCoordinatesAgreeWithProjsCart)
{
    // The cart step works in radians, so unitconvert comes first. It names only the xy units, and
    // the height passes through in metres.
    const ProjOperation cart("+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=cart +a=6378140 "
                             "+rf=298.257");
    const Ellipsoid iag75{6378140, 298.257};
    // The last case has a negative latitude, longitude and height at once, so a sign lost in any
    // of them shows.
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
    // The translations get a wider tolerance because they are the shift at the coordinate origin,
    // some 38.5 million metres from the points. An angle error of 1e-7 arc-seconds, 4.8e-13 rad,
    // already moves them by about 2e-5 m, and a scale error of 1e-6 ppm by about 4e-5 m.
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
    // Residuals are the given point minus the transformed one, so a raised northing gives a
    // positive value. The fit absorbs part of the 0.04 m: this point's share is 1/4 for the
    // translation plus about 0.035 for its distance from the centroid, which leaves roughly 0.04 ×
    // 0.715 = 0.029 m.
    EXPECT_GT(disturbed->residuals[1].northing, 0.02);
    double sum = 0;
    for (const PlanePoint& v : disturbed->residuals)
        sum += v.northing * v.northing + v.easting * v.easting;
    // The squares of both coordinates are summed, and the divisor is 4, here both the number of
    // points and the redundancy 2·4 − 4.
    EXPECT_DOUBLE_EQ(disturbed->rms, std::sqrt(sum / 4));
}

TEST(FourParameterFit, NeedsTwoPointsApart)
{
    const PlanePair pair{{3320100, 38528900}, {3320000, 38529000}};
    EXPECT_EQ(fitFourParameters({}).error().message, "four parameters need at least 2 common points; there are none");
    EXPECT_EQ(fitFourParameters({pair}).error().message,
              "four parameters need at least 2 common points; there is 1 common point");
    // The same pair twice satisfies the count of two, but with no distance between the points
    // neither rotation nor scale is determined, so the fit has to refuse it with a message of its
    // own.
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
        // Seeded anew for each area, so both draw the same pattern of points, the smaller one
        // shrunk by a factor of 60. The distribution's output may differ between standard
        // libraries, so the tolerances must not rest on particular points.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> offset(-area.spanDegrees / 2, area.spanDegrees / 2);
        for (int i = 0; i < 6; ++i) {
            const Cartesian from = geocentric(Ellipsoid::wgs84(), {34 + offset(random), 108.9 + offset(random)}, 400 + 30.0 * i);
            pairs.push_back({from, applySevenParameters(truth, from)});
        }
        // The common points are the same in both passes; only the form in which the parameters are
        // reported changes, so the truth is restated in the convention asked for before it is
        // compared.
        for (const RotationConvention convention : {RotationConvention::coordinateFrame, RotationConvention::positionVector}) {
            const auto fit = fitSevenParameters(pairs, convention);
            ASSERT_TRUE(fit) << fit.error().message;
            const SevenParameters expected = withConvention(truth, convention);
            EXPECT_EQ(fit->parameters.convention, convention);
            EXPECT_NEAR(fit->parameters.tx, expected.tx, area.tolerance) << area.spanDegrees;
            EXPECT_NEAR(fit->parameters.ty, expected.ty, area.tolerance);
            EXPECT_NEAR(fit->parameters.tz, expected.tz, area.tolerance);
            // 1e-5 arc-seconds are about 4.8e-11 rad, or 0.3 mm at the earth's radius, which is in
            // keeping with the millimetre allowed for the translations.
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
    // The midpoint is taken in Cartesian coordinates, so it lies on the straight line through a
    // and b up to rounding. A midpoint in latitude and longitude would follow the curved surface
    // and stand about 4 m above that line. Three points give nine equations for seven unknowns,
    // yet the turn about their common line stays free.
    const Cartesian middle{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
    const auto two = fitSevenParameters({{a, a}, {b, b}}, RotationConvention::positionVector);
    EXPECT_EQ(two.error().message, "seven parameters need at least 3 common points; there are 2 common points");
    const auto line = fitSevenParameters({{a, a}, {b, b}, {middle, middle}}, RotationConvention::positionVector);
    ASSERT_FALSE(line);
    EXPECT_NE(line.error().message.find("one line"), std::string::npos);
}

// The inverse of a small symmetric matrix by Gauss-Jordan elimination with
// partial pivoting: the tests' own, independent of the fits' QR.
std::vector<double> inverse(std::vector<double> m, int n)
{
    // Both matrices are stored row by row, element (r, k) at r * n + k. inv starts as the identity
    // and takes each row operation that m takes, so it holds the inverse once m has become the
    // identity. The matrix has to be non-singular, since each pivot is a divisor.
    std::vector<double> inv(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
        inv[static_cast<std::size_t>(i) * n + i] = 1;
    // For the rows (1, 2) and (2, 5), column 0 picks the 2 as pivot and swaps the rows; after
    // division and elimination the second pivot is -0.5, and inv ends as (5, -2) and (-2, 1).
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(m[r * n + c]) > std::fabs(m[pivot * n + c]))
                pivot = r;
        for (int k = 0; k < n; ++k) {
            std::swap(m[c * n + k], m[pivot * n + k]);
            std::swap(inv[c * n + k], inv[pivot * n + k]);
        }
        // Copied first, because the loop below overwrites the pivot itself with 1 when k reaches
        // c. The factor f further down is held in a copy for the same reason.
        const double d = m[c * n + c];
        for (int k = 0; k < n; ++k) {
            m[c * n + k] /= d;
            inv[c * n + k] /= d;
        }
        for (int r = 0; r < n; ++r) {
            if (r == c)
                continue;
            const double f = m[r * n + c];
            for (int k = 0; k < n; ++k) {
                m[r * n + k] -= f * m[c * n + k];
                inv[r * n + k] -= f * inv[c * n + k];
            }
        }
    }
    return inv;
}

// (AᵀA)⁻¹ of the rows of a design matrix with n columns.
std::vector<double> cofactor(const std::vector<std::vector<double>>& rows, int n)
{
    // Each row adds its outer product with itself, so the full AᵀA builds up without A being
    // stored as one matrix. All observations count with equal weight.
    std::vector<double> normal(static_cast<std::size_t>(n) * n, 0.0);
    for (const auto& row : rows)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                normal[i * n + j] += row[i] * row[j];
    return inverse(normal, n);
}

// About 206,264.8. The design matrices hold the rotations as plain ratios or radians, while the
// fits report their errors in arc-seconds.
constexpr double kSecondsPerRadian = 180.0 * 3600.0 / 3.14159265358979323846;

// σ₀ and the standard errors against the normal equations of the model as
// it stands (no centroid): X' = dX + a·X − b·Y, Y' = dY + b·X + a·Y, and
// T + a·p + q × p for seven parameters.
TEST(FitCheck, StandardErrorsAgreeWithTheNormalEquationsOfTheUncentredModel)
{
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0, 0.01);
    const FourParameters truth{-312.4567, 188.0123, -4.5678, 7.891};
    std::vector<PlanePair> pairs;
    std::vector<std::vector<double>> rows;
    for (const PlanePoint from : {PlanePoint{3320100, 38528900}, PlanePoint{3325400, 38531800}, PlanePoint{3318700, 38536200},
                                  PlanePoint{3329900, 38525500}, PlanePoint{3322000, 38530000}}) {
        PlanePoint to = applyFourParameters(truth, from);
        to.northing += noise(random);
        to.easting += noise(random);
        pairs.push_back({from, to});
        // The columns are dX, dY, a, b, in that order, and the later indices into Q depend on it.
        rows.push_back({1, 0, from.northing, -from.easting});
        rows.push_back({0, 1, from.easting, from.northing});
    }
    const auto four = fitFourParameters(pairs);
    ASSERT_TRUE(four);
    const FitCheck& check = four->check;
    // Five points give ten equations, less four unknowns.
    EXPECT_EQ(check.redundancy, 6);
    double vv = 0;
    for (const PlanePoint& v : four->residuals)
        vv += v.northing * v.northing + v.easting * v.easting;
    ASSERT_TRUE(check.sigma0);
    EXPECT_NEAR(*check.sigma0, std::sqrt(vv / 6), 1e-12);
    const std::vector<double> Q = cofactor(rows, 4);
    const double s0 = *check.sigma0;
    ASSERT_EQ(check.standardErrors.size(), 4u);
    // The diagonal of the 4 × 4 cofactor matrix lies at indices 0, 5, 10 and 15. The fit reports
    // the angle before the scale, whereas the columns hold a before b, so the angle takes Q[15]
    // and the scale Q[10].
    EXPECT_NEAR(check.standardErrors[0], s0 * std::sqrt(Q[0]), 1e-6 * check.standardErrors[0]);
    EXPECT_NEAR(check.standardErrors[1], s0 * std::sqrt(Q[5]), 1e-6 * check.standardErrors[1]);
    // θ = atan(b / a), so σθ = σb / k to first order, k = √(a² + b²).
    const double k = 1 + four->parameters.scalePpm * 1e-6;
    EXPECT_NEAR(check.standardErrors[2], s0 * std::sqrt(Q[15]) / k * kSecondsPerRadian, 1e-6 * check.standardErrors[2]);
    // With an angle of a few arc-seconds b is about 2e-5, so k changes practically one for one
    // with a, and the error of a times 1e6 is that of the scale in ppm.
    EXPECT_NEAR(check.standardErrors[3], s0 * std::sqrt(Q[10]) * 1e6, 1e-6 * check.standardErrors[3]);

    const SevenParameters truth7{15.8, -154.4, -82.3, -0.28, 0.45, -2.16, -4.7, RotationConvention::positionVector};
    std::vector<CartesianPair> pairs7;
    rows.clear();
    std::uniform_real_distribution<double> offset(-1.5, 1.5);
    for (int i = 0; i < 6; ++i) {
        const Cartesian p = geocentric(Ellipsoid::wgs84(), {34 + offset(random), 108.9 + offset(random)}, 400 + 30.0 * i);
        Cartesian to = applySevenParameters(truth7, p);
        to = {to.x + noise(random), to.y + noise(random), to.z + noise(random)};
        pairs7.push_back({p, to});
        // The columns are the three translations, the scale and then the three rotations. The last
        // three entries are the x component of q × p, which is qy·pz − qz·py.
        rows.push_back({1, 0, 0, p.x, 0, p.z, -p.y});
        rows.push_back({0, 1, 0, p.y, -p.z, 0, p.x});
        rows.push_back({0, 0, 1, p.z, p.y, -p.x, 0});
    }
    const auto seven = fitSevenParameters(pairs7, RotationConvention::positionVector);
    ASSERT_TRUE(seven);
    // Six points give eighteen equations, less seven unknowns.
    EXPECT_EQ(seven->check.redundancy, 11);
    ASSERT_TRUE(seven->check.sigma0);
    const double s7 = *seven->check.sigma0;
    const std::vector<double> Q7 = cofactor(rows, 7);
    const std::vector<double>& e = seven->check.standardErrors;
    ASSERT_EQ(e.size(), 7u);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(e[k], s7 * std::sqrt(Q7[k * 7 + k]), 1e-4 * e[k]) << k;
    // The rotations are columns 4 to 6 here but entries 3 to 5 of the standard errors, where the
    // scale comes last. For k = 0 the diagonal element is Q7[32], and the scale further down takes
    // Q7[24].
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(e[3 + k], s7 * std::sqrt(Q7[(4 + k) * 7 + 4 + k]) * kSecondsPerRadian, 1e-4 * e[3 + k]) << k;
    EXPECT_NEAR(e[6], s7 * std::sqrt(Q7[3 * 7 + 3]) * 1e6, 1e-4 * e[6]);
}

// A point 5 cm off among points measured to a few millimetres is the one
// flagged, and its left-out residual shows the 5 cm; without it nothing is.
TEST(FitCheck, LeftOutResidualsFlagTheOutlierOnly)
{
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 0.003);
    const FourParameters truth{-85.25, 140.5, 20, 15};
    const SevenParameters truth7{15.8, -154.4, -82.3, -0.28, 0.45, -2.16, -4.7, RotationConvention::positionVector};
    const double offsets[][2] = {{0, 0}, {0.04, 0.01}, {0.01, 0.05}, {0.05, 0.04}, {0.02, 0.025}, {-0.01, 0.03}};
    for (const bool disturbed : {false, true}) {
        std::vector<PlanePair> pairs;
        std::vector<CartesianPair> pairs7;
        for (int i = 0; i < 6; ++i) {
            const GeodeticPoint g{31 + offsets[i][0], 117 + offsets[i][1]};
            const PlanePoint from = projectGaussKruger3(g);
            PlanePoint to = applyFourParameters(truth, from);
            to = {to.northing + noise(random), to.easting + noise(random)};
            const Cartesian p = geocentric(Ellipsoid::wgs84(), g, 50);
            Cartesian to7 = applySevenParameters(truth7, p);
            to7 = {to7.x + noise(random), to7.y + noise(random), to7.z + noise(random)};
            // Index 4 is K5. A shift along z splits into cos(latitude) of it northwards and
            // sin(latitude) upwards: 0.05 / cos 31° = 0.058 m gives 0.05 m north and about 0.03 m
            // up. The left-out residual has only plane components, so both fits should show the
            // same 0.05 m.
            if (disturbed && i == 4) {
                to.easting += 0.05;
                to7.z += 0.05 / std::cos(31 * 3.14159265358979323846 / 180);  // 5 cm north, some of it up
            }
            pairs.push_back({from, to});
            pairs7.push_back({p, to7});
        }
        const auto four = fitFourParameters(pairs);
        const auto seven = fitSevenParameters(pairs7, RotationConvention::positionVector);
        ASSERT_TRUE(four);
        ASSERT_TRUE(seven);
        for (const FitCheck* check : {&four->check, &seven->check}) {
            SCOPED_TRACE(check == &four->check ? "four" : "seven");
            ASSERT_EQ(check->outlier.size(), 6u);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(check->outlier[i], disturbed && i == 4) << i;
            if (disturbed) {
                ASSERT_TRUE(check->leftOut[4]);
                // The centimetre of tolerance covers the 3 mm noise of the point itself and the
                // uncertainty of the fit through the other five.
                EXPECT_NEAR(std::hypot(check->leftOut[4]->northing, check->leftOut[4]->easting), 0.05, 0.01);
            }
        }
        const std::vector<std::string> names{"K1", "K2", "K3", "K4", "K5", "K6"};
        const auto warnings = fitCheckWarnings(four->check, names, true);
        // The warnings are taken from the plane fit alone. Only the beginning of the text is
        // compared, because the noise decides the digits that follow.
        EXPECT_EQ(warnings.size(), disturbed ? 1u : 0u);
        if (disturbed)
            EXPECT_EQ(warnings[0].rfind("common point K5 is 0.0", 0), 0u) << warnings[0];
    }
}

// Where the points are met exactly nothing is checked; clustered and
// collinear points are named, and seven parameters are refused on them.
TEST(FitCheck, TheGeometryOfThePointsIsJudged)
{
    struct Case {
        const char* what;
        std::vector<std::array<double, 2>> offsets;  // degrees from 31° N, 117° E
        const char* fourWarning;                     // the start of the warning, or ""
        const char* sevenProblem;
    };
    // A degree is about 111 km north and 95 km east here. The second set spans about 22 m and the
    // third about 585 m, which gives the leading digits 2 and 5 in the expected texts. In the last
    // set the third point stands about 11 m off a line of 17 km. The 600 m set is accepted for
    // four parameters and refused for seven.
    const Case cases[] = {
        {"around 10 km", {{0, 0}, {0.1, 0}, {0, 0.1}, {0.1, 0.1}, {0.05, 0.05}}, "", ""},
        {"within 20 m", {{0, 0}, {0.00012, 0.0001}, {0.00005, 0.00018}, {0.00015, 0.00015}, {0.00008, 0.00005}},
         "the common points lie within 2", "the common points lie within 2"},
        {"within 600 m", {{0, 0}, {0.004, 0.001}, {0.001, 0.005}, {0.004, 0.004}}, "", "the common points lie within 5"},
        {"nearly on a line", {{0, 0}, {0.03, 0.05}, {0.06, 0.1002}, {0.09, 0.15}},
         "the common points lie nearly on one line", "the common points lie nearly on one line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PlanePair> pairs;
        std::vector<CartesianPair> pairs7;
        std::vector<std::string> names;
        for (const auto& o : c.offsets) {
            const GeodeticPoint g{31 + o[0], 117 + o[1]};
            const PlanePoint from = projectGaussKruger3(g);
            // The pairs carry no noise, so no point stands out and any warning must come from the
            // geometry.
            pairs.push_back({from, applyFourParameters({-85.25, 140.5, 20, 15}, from)});
            const Cartesian p = geocentric(Ellipsoid::wgs84(), g, 50);
            pairs7.push_back({p, p});
            names.push_back("K" + std::to_string(names.size() + 1));
        }
        const auto four = fitFourParameters(pairs);
        const auto seven = fitSevenParameters(pairs7, RotationConvention::positionVector);
        ASSERT_TRUE(four);
        // The fit itself succeeds on clustered and nearly collinear points; the refusal comes from
        // sevenParameterGeometryProblem, which reads the check that the fit returns. Callers have
        // to ask it separately.
        ASSERT_TRUE(seven);
        const auto warnings = fitCheckWarnings(four->check, names, true);
        if (*c.fourWarning) {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].rfind(c.fourWarning, 0), 0u) << warnings[0];
        } else {
            // The streamed warnings[0] is evaluated only when the expectation fails, and then the
            // list has an element.
            EXPECT_TRUE(warnings.empty()) << warnings[0];
        }
        const std::string problem = sevenParameterGeometryProblem(seven->check);
        if (*c.sevenProblem)
            EXPECT_EQ(problem.rfind(c.sevenProblem, 0), 0u) << problem;
        else
            EXPECT_EQ(problem, "");
    }

    const auto two = fitFourParameters({{{3320100, 38528900}, {3320000, 38529000}}, {{3325400, 38531800}, {3325300, 38531900}}});
    ASSERT_TRUE(two);
    // Two points give four equations for four unknowns. With redundancy 0 there is nothing to
    // divide the squares by, so sigma0 and the standard errors stay empty, and with one point left
    // out the other cannot carry a fit. leftOut still has an entry for each point.
    EXPECT_EQ(two->check.redundancy, 0);
    EXPECT_FALSE(two->check.sigma0);
    EXPECT_TRUE(two->check.standardErrors.empty());
    EXPECT_FALSE(two->check.leftOut[0] || two->check.leftOut[1]);
}

// A fit whose parameters no conversion takes (points of two different
// places, or coordinates in the wrong units) is refused with the range, not
// printed for convert to refuse, or to carry the points to no place.
TEST(Fits, ParametersNoConversionTakesAreRefused)
{
    const std::vector<PlanePair> moved = {{{3320000, 38500000}, {3320000 + 2e9, 38500000}},
                                          {{3321000, 38501000}, {3321000 + 2e9, 38501000}}};
    const std::vector<PlanePair> quarter = {{{0, 0}, {0, 0}}, {{1000, 0}, {0, 1000}}};  // a right angle
    // The length grows from 1000 to 2500, a factor of 2.5, so the scale is (2.5 − 1) × 1e6 =
    // 1500000 ppm.
    const std::vector<PlanePair> doubled = {{{0, 0}, {0, 0}}, {{1000, 0}, {2500, 0}}};
    for (const auto& [pairs, range] : {std::pair{moved, "dX and dY in metres from -1e9 to 1e9, not 2000000000"},
                                       std::pair{quarter, ""}, std::pair{doubled, "not 1500000"}}) {
        const auto fit = fitFourParameters(pairs);
        // An empty range marks the pairs that must be accepted.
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
    // Three points well off one line, so neither the count nor the geometry can be the cause of
    // the refusal. The turn of 7200 arc-seconds is twice the limit named in the message.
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
