// What the systems beyond the classical series need: PROJ (proj/), or the
// refusal of a build without it (series/). The build picks one.
#pragma once

#include "geodesy/systems/PlaneSystem.h"

namespace vormelin::detail {

Result<PlaneSystem, CrsError> buildBeyondSeries(const TargetSystem& system, const PlaneSystemRequest& request);
Result<ParameterFit, CrsError> fitSevenBeyondSeries(const TargetSystem& system, const std::vector<CommonPoint>& points,
                                                    RotationConvention convention);

}  // namespace vormelin::detail
