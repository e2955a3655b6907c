// Systems beyond the series through PROJ (geodesy/proj/).
#include "geodesy/proj/ProjPlaneProjection.h"
#include "geodesy/systems/detail/Beyond.h"

namespace vormelin {

bool planeSystemsBeyondSeries() noexcept
{
    return true;
}

namespace detail {

Result<PlaneSystem, CrsError> buildBeyondSeries(const TargetSystem& system, const PlaneSystemRequest& asked)
{
    crs::ProjectionRequest request;
    request.areaLatitude = asked.areaLatitude;
    request.forFourParameterFit = asked.purpose == PlaneSystemPurpose::fourParameterFit;
    request.heightFitFollows = asked.heightFit.has_value() || asked.purpose == PlaneSystemPurpose::heightFit;
    request.carriesHeights = asked.carriesHeights && asked.purpose == PlaneSystemPurpose::convert;
    auto built = crs::makePlaneProjection(system, request);
    if (!built)
        return fail(std::move(built.error()));
    return PlaneSystem{std::move(built->projection), std::move(built->name), std::move(built->notes)};
}

Result<ParameterFit, CrsError> fitSevenBeyondSeries(const TargetSystem& system, const std::vector<CommonPoint>& points,
                                                    RotationConvention convention)
{
    auto fit = crs::fitSevenParameters(system, points, convention);
    if (!fit)
        return fail(std::move(fit.error()));
    ParameterFit result;
    result.kind = FitKind::seven;
    result.seven = fit->parameters;
    result.residuals = std::move(fit->residuals);
    result.rms = fit->rms;
    result.check = std::move(fit->check);
    result.notes = std::move(fit->notes);
    result.geometryProblem = sevenParameterGeometryProblem(result.check);
    std::vector<std::string> names;
    for (const CommonPoint& point : points)
        names.push_back(point.name);
    result.warnings = fitCheckWarnings(result.check, names, false);
    if (!result.geometryProblem.empty())
        result.warnings.insert(result.warnings.begin(), result.geometryProblem);
    return result;
}

}  // namespace detail
}  // namespace vormelin
