// PlaneProjection: what turns a WGS 84 position into the plane coordinates of
// the files, one point at a time. The conversion works through this one
// interface, whether the plane system is the classical series here or a
// coordinate reference system through PROJ (geodesy/proj/).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/Result.h"
#include "geodesy/GaussKruger.h"
#include "geodesy/PlaneTransform.h"

namespace vormelin {

struct ProjectionError {
    enum class Kind {
        noAnswer,          // the system has no (finite) answer at that place
        noSystem,          // the system, or its zone, cannot be built (PROJ)
        noZone,            // an easting that does not say its zone
        outsideZone,       // a plane point beyond the zone its prefix names
        beyondReach,       // a position beyond the reach of the one zone or meridian (reaches())
    };
    std::string message;
    Kind kind = Kind::noAnswer;
};

// The one central meridian of a system that projects every point about it
// (a fixed zone, an arbitrary meridian), and half the width of its zones:
// beyond that from the meridian the projection's scale error grows past
// what a zone is meant to hold.
struct FixedMeridian {
    double degrees = 0;           // east
    double halfWidthDegrees = 1.5;
};

class PlaneProjection {
public:
    virtual ~PlaneProjection() = default;

    // The plane coordinates (northing X, easting Y) of a WGS 84 position.
    // elevation is the point's height above the geoid, which stands in for
    // its ellipsoidal height where a datum transformation needs one (the
    // difference, the geoid undulation, moves a point by well under a
    // millimetre there). Fails where the system has no answer.
    virtual Result<PlanePoint, ProjectionError> project(GeodeticPoint position, double elevation) = 0;

    // A first estimate of the WGS 84 position of plane coordinates;
    // unproject() refines it.
    virtual Result<GeodeticPoint, ProjectionError> estimatePosition(PlanePoint plane, double elevation) = 0;

    // The WGS 84 position of plane coordinates found directly, as accurate
    // as unproject()'s, where the system has such an inverse and it holds
    // there; nullopt leaves it to unproject()'s Newton's method (which also
    // says why a point has no position).
    virtual std::optional<GeodeticPoint> directPosition(PlanePoint plane, double elevation)
    {
        (void)plane;
        (void)elevation;
        return std::nullopt;
    }

    // Whether project() depends on the elevation (a seven-parameter datum
    // transformation does, by the rotations).
    virtual bool usesElevation() const noexcept { return false; }

    // Whether the heights written differ from the elevations given: the
    // vertical part of a compound system (PROJ's vertical transformation
    // from the source heights' system), or a height fit.
    virtual bool transformsHeight() const noexcept { return false; }

    // The height written for a point at position whose plane coordinates
    // project() gave as plane: its elevation carried into the target's
    // heights (the elevation itself unless transformsHeight()). Fails where
    // the transformation has no answer (outside its grid).
    virtual Result<double, ProjectionError> height(GeodeticPoint position, PlanePoint plane, double elevation)
    {
        (void)position;
        (void)plane;
        return elevation;
    }

    // How far a plane point lies beyond the area the heights' fit was made
    // for (metres), or nullopt inside it or without a fit.
    virtual std::optional<double> beyondFitArea(PlanePoint plane) const noexcept
    {
        (void)plane;
        return std::nullopt;
    }

    // Whether the system takes a real position at all: one with one zone or
    // meridian for every point takes only those within zoneReachDegrees of
    // it (geodesy/TargetSystem.h), and project() fails, saying so, for the
    // others.
    virtual bool reaches(GeodeticPoint) const noexcept { return true; }

    // The zone a position is projected in when every point takes its own,
    // or nullopt for a system with one zone (or none).
    virtual std::optional<int> zoneOf(GeodeticPoint position) const = 0;

    // The coordinate reference system of the plane coordinates of a zone (as
    // zoneOf gives it; nullopt for a system with one zone), as a definition
    // that GDAL and PROJ read (WKT or a PROJ string); empty when the system
    // is the user's own and has no definition.
    virtual std::string crsDefinition(std::optional<int> zone) const = 0;

    // The fixed central meridian, or nullopt where each point takes its own
    // zone or the system is not one of the shorthands.
    virtual std::optional<FixedMeridian> fixedMeridian() const { return std::nullopt; }

    // An independent copy, for another thread.
    virtual std::unique_ptr<PlaneProjection> clone() const = 0;
};

// The point scale factor of a transverse Mercator projection with scale 1 on
// the central meridian, less 1, in parts per million, on WGS 84, by the
// series of Snyder, Map Projections: A Working Manual (USGS 1987), eq. 8-11:
//   k = 1 + (1 + C)A²/2 + (5 − 4T + 42C + 13C² − 28e'²)A⁴/24 + (61 − 148T + 16T²)A⁶/720
// with A = l·cos B, T = tan²B, C = e'²cos²B, l the longitude difference.
// Against PROJ's exact tmerc (proj_factors) it agrees to 0.001 ppm within 3°
// of the meridian and 0.01 ppm at 6° (tests/geodesy/GaussKrugerTest.cpp).
double transverseMercatorScalePpm(GeodeticPoint position, double centralMeridianDegrees) noexcept;

// A point that lies farther from a fixed central meridian than half a zone:
// how far, and the scale error there.
struct FarFromMeridian {
    FixedMeridian meridian;
    double offsetDegrees = 0;  // longitude − meridian, brought into −180 … 180
    double scalePpm = 0;
};
std::optional<FarFromMeridian> farFromMeridian(const PlaneProjection& projection, GeodeticPoint position) noexcept;

// The warning for the farthest such point of a run: "row 12 lies 6.000° east
// of the central meridian 114°, more than the zone's half-width of 1.5°: the
// projection stretches lengths there by 4,112 ppm (4.1 m a kilometre); ...".
// place names the point ("row 12", "the point").
std::string farFromMeridianWarning(const FarFromMeridian& beyond, const std::string& place);

// project(), an answer beyond kPlaneCoordinateLimit (or not finite) taken
// for none: no file gets "nan", nor an easting of 300 digits.
Result<PlanePoint, ProjectionError> projectWithinLimit(PlaneProjection& projection, GeodeticPoint position,
                                                       double elevation);

// The WGS 84 position whose projection is the given plane point, to within
// 0.01 mm: the system's direct inverse where it has one, else the estimate
// refined by Newton's method on project(). Fails if there is none near the
// estimate (a point beyond its zone, for example).
Result<GeodeticPoint, ProjectionError> unproject(PlaneProjection& projection, PlanePoint plane, double elevation);

// The classical series of projectGaussKruger3 on WGS 84, in each point's own
// 3-degree zone or in one given zone: the plane system of the files when no
// other is asked for.
class SeriesProjection final : public PlaneProjection {
public:
    explicit SeriesProjection(std::optional<int> zone = std::nullopt) noexcept : zone_(zone) {}

    Result<PlanePoint, ProjectionError> project(GeodeticPoint position, double elevation) override;
    Result<GeodeticPoint, ProjectionError> estimatePosition(PlanePoint plane, double elevation) override;
    // The series' inverse (SeriesInverse), within the zone's reach.
    std::optional<GeodeticPoint> directPosition(PlanePoint plane, double elevation) override;
    bool reaches(GeodeticPoint position) const noexcept override;
    std::optional<int> zoneOf(GeodeticPoint position) const override;
    // A transverse Mercator on WGS 84 with the zone's meridian and prefix;
    // the series agrees with it to a few centimetres (see GaussKruger.cpp).
    std::string crsDefinition(std::optional<int> zone) const override;
    std::optional<FixedMeridian> fixedMeridian() const override
    {
        return zone_ ? std::optional<FixedMeridian>(FixedMeridian{*zone_ * 3.0, 1.5}) : std::nullopt;
    }
    std::unique_ptr<PlaneProjection> clone() const override { return std::make_unique<SeriesProjection>(zone_); }

private:
    std::optional<int> zone_;
    // What the last calls computed and the next may take again: the
    // latitude terms of the series (SeriesLatitudeCache), and the footpoint
    // of the last northing estimated (a grid row's nodes share theirs).
    // Pure functions of their inputs, so the results are the same.
    SeriesLatitudeCache latitudes_;
    SeriesInverse inverse_;
    struct Footpoint {
        unsigned long long northingBits = 0;
        bool kept = false;
        double B = 0, N = 0, cosB = 0;
    } footpoint_;
};

// Another projection followed by a four-parameter transformation in the
// plane (geodesy/PlaneTransform.h). Its coordinate reference system is the
// other's when the transformation carries the points into that system (the
// four parameters of a datum that has no transformation of its own), none
// when the plane system is the user's own.
class FourParameterProjection final : public PlaneProjection {
public:
    FourParameterProjection(std::unique_ptr<PlaneProjection> base, const FourParameters& parameters, bool keepsCrs) noexcept
        : base_(std::move(base)), parameters_(parameters), keepsCrs_(keepsCrs)
    {
    }

    Result<PlanePoint, ProjectionError> project(GeodeticPoint position, double elevation) override;
    Result<GeodeticPoint, ProjectionError> estimatePosition(PlanePoint plane, double elevation) override;
    // The base's, of the plane point taken back through the four parameters.
    std::optional<GeodeticPoint> directPosition(PlanePoint plane, double elevation) override;
    bool usesElevation() const noexcept override { return base_->usesElevation(); }
    bool transformsHeight() const noexcept override { return base_->transformsHeight(); }
    Result<double, ProjectionError> height(GeodeticPoint position, PlanePoint plane, double elevation) override
    {
        return base_->height(position, plane, elevation);
    }
    std::optional<double> beyondFitArea(PlanePoint plane) const noexcept override { return base_->beyondFitArea(plane); }
    bool reaches(GeodeticPoint position) const noexcept override { return base_->reaches(position); }
    std::optional<int> zoneOf(GeodeticPoint position) const override { return base_->zoneOf(position); }
    std::string crsDefinition(std::optional<int> zone) const override;
    std::optional<FixedMeridian> fixedMeridian() const override { return base_->fixedMeridian(); }
    std::unique_ptr<PlaneProjection> clone() const override
    {
        return std::make_unique<FourParameterProjection>(base_->clone(), parameters_, keepsCrs_);
    }

private:
    std::unique_ptr<PlaneProjection> base_;
    FourParameters parameters_;
    bool keepsCrs_;
};

}  // namespace vormelin
