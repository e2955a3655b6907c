#include "geodesy/PlaneProjection.h"

#include <cassert>

namespace vormelin {

void GaussKruger3Projection::project(std::span<const GeodeticPoint> points, std::span<PlanePoint> planes) const
{
    assert(points.size() == planes.size());
    if (zone_) {
        for (std::size_t i = 0; i < points.size(); ++i)
            planes[i] = projectGaussKruger3InZone(points[i], *zone_);
        return;
    }
    for (std::size_t i = 0; i < points.size(); ++i)
        planes[i] = projectGaussKruger3(points[i]);
}

}  // namespace vormelin
