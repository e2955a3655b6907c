// A build without PROJ: the classical series only (with a fixed zone, four
// parameters and the height offset); every other system is refused, saying
// why.
#include "geodesy/systems/detail/Beyond.h"

namespace vormelin {

bool planeSystemsBeyondSeries() noexcept
{
    return false;
}

namespace detail {

namespace {

CrsError unavailable(std::string what)
{
    return CrsError{CrsError::Kind::unavailable,
                    "this build has no PROJ, so " + what
                        + " is not available; the classical series on WGS 84 in 3-degree zones is, with a fixed zone "
                          "and four parameters"};
}

}  // namespace

Result<PlaneSystem, CrsError> buildBeyondSeries(const TargetSystem&, const PlaneSystemRequest&)
{
    return fail(unavailable("a system beyond the classical series"));
}

Result<ParameterFit, CrsError> fitSevenBeyondSeries(const TargetSystem&, const std::vector<CommonPoint>&,
                                                    RotationConvention)
{
    return fail(unavailable("the seven-parameter fit"));
}

}  // namespace detail
}  // namespace vormelin
