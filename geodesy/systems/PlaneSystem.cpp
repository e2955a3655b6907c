#include "geodesy/systems/PlaneSystem.h"

#include "geodesy/systems/detail/Beyond.h"

namespace vormelin {

Result<PlaneSystem, CrsError> buildPlaneSystem(const TargetSystem& system, const PlaneSystemRequest& request)
{
    const PlaneSystemPurpose purpose = request.purpose;
    PlaneSystem plane;
    if (!system.needsProj()) {
        plane.projection = std::make_unique<SeriesProjection>(system.zone);
        plane.name = "the classical series on WGS 84 in 3-degree zones";
    } else {
        auto built = detail::buildBeyondSeries(system, request);
        if (!built)
            return fail(std::move(built.error()));
        plane = std::move(*built);
    }
    if (system.planeTransform && (purpose == PlaneSystemPurpose::convert || purpose == PlaneSystemPurpose::planeOnly)) {
        // The four parameters carry the points into the system named; on the
        // series they make a system of the user's own.
        const bool named = system.needsProj();
        plane.projection = std::make_unique<FourParameterProjection>(std::move(plane.projection),
                                                                     *system.planeTransform, named);
        plane.name += ", with four parameters in the plane";
    }
    if (request.heightFit && purpose == PlaneSystemPurpose::convert) {
        plane.projection = std::make_unique<HeightFitProjection>(std::move(plane.projection), *request.heightFit);
        plane.notes.push_back("heights: the " + heightSurfaceName(request.heightFit->surface())
                              + " height fit of --height-fit added to each");
    }
    return plane;
}

std::optional<double> commonPointsLatitude(const std::vector<CommonPoint>& points) noexcept
{
    if (points.empty())
        return std::nullopt;
    double latitude = 0;
    for (const CommonPoint& point : points)
        latitude += point.wgs84.latitude;
    return latitude / static_cast<double>(points.size());
}

Result<ParameterFit, CrsError> fitCommonPoints(const TargetSystem& system, const std::vector<CommonPoint>& points,
                                               FitKind kind, RotationConvention convention)
{
    if (kind == FitKind::seven)
        return detail::fitSevenBeyondSeries(system, points, convention);
    auto base = buildPlaneSystem(system, {commonPointsLatitude(points), PlaneSystemPurpose::fourParameterFit, false, {}});
    if (!base)
        return fail(std::move(base.error()));
    auto fit = fitFourParameters(*base->projection, points);
    if (!fit)
        return fail(CrsError{CrsError::Kind::usage, "cannot fit four parameters: " + fit.error().message});
    ParameterFit result;
    result.kind = FitKind::four;
    result.four = fit->parameters;
    result.residuals = std::move(fit->residuals);
    result.rms = fit->rms;
    result.check = std::move(fit->check);
    result.warnings = std::move(fit->warnings);
    result.notes = std::move(base->notes);
    return result;
}

}  // namespace vormelin
