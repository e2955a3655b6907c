// Plane projections through PROJ: any target system the options describe,
// reached from the WGS 84 positions of the collection by PROJ's own
// transformation, by the user's seven parameters, or (for the datums with no
// dependable transformation, when four parameters in the plane follow) as
// the positions are.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "geodesy/CommonPoints.h"
#include "geodesy/PlaneProjection.h"
#include "geodesy/TargetSystem.h"

namespace vormelin::crs {

struct ProjectionRequest {
    // The latitude of the area (degrees), for a projection surface when the
    // system gives no --projection-latitude: the points' mean latitude, or
    // the centre of a grid's bounds.
    std::optional<double> areaLatitude;
    // The projection that four parameters are fitted against: a datum
    // without a dependable transformation is then taken as it is, since the
    // four parameters carry the difference.
    bool forFourParameterFit = false;
    // A height fit follows (convert's --height-fit, or the fit of one): it
    // carries the heights into the target's vertical part, so PROJ does not.
    bool heightFitFollows = false;
    // Whether the heights are carried into the target's vertical part
    // (convert, project); a grid's nodes and a fit take only the plane
    // coordinates, and leave a vertical part aside.
    bool carriesHeights = false;
};

struct BuiltProjection {
    // Without the four parameters of the system: the caller adds them
    // (FourParameterProjection) for the convert path.
    std::unique_ptr<PlaneProjection> projection;
    std::string name;                // "CGCS2000 / 3-degree Gauss-Kruger zone 38"
    std::vector<std::string> notes;  // how the datum is reached, the projection surface's scale
};

// Builds the projection of a checked system (checkTargetSystem) that needs
// PROJ. Every zone the system can reach is built when first used; the one
// the first point or the given zone falls in is built here, so that a
// definition PROJ cannot use fails at once.
Result<BuiltProjection, CrsError> makePlaneProjection(const TargetSystem& system,
                                                      const ProjectionRequest& request = {});

struct SevenParameterReport {
    SevenParameters parameters;
    std::vector<CommonPointResidual> residuals;  // north and east in the plane, up along the normal
    double rms = 0;                              // horizontal, metres
    double rmsUp = 0;                            // metres
    FitCheck check;
    std::vector<std::string> notes;
};

// Fits the seven parameters from WGS 84 into the system's datum: each local
// point is taken back to the datum's latitude and longitude through the
// system's projection and, with its local height, to geocentric coordinates;
// each WGS 84 position with its height likewise. The residuals are those of
// the whole path the conversion then takes (WGS 84 → parameters →
// projection), in the plane. Needs the heights of every point.
Result<SevenParameterReport, CrsError> fitSevenParameters(const TargetSystem& system,
                                                          const std::vector<CommonPoint>& points,
                                                          RotationConvention convention);

}  // namespace vormelin::crs
