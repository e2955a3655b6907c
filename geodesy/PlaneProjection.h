// How the conversion turns geodetic points into plane points: one object,
// asked for a batch of points at a time (the rows of one block), so that a
// projection with a cost per call pays it once a block. The conversion asks
// from several threads at once, each with points of its own.
#pragma once

#include <optional>
#include <span>

#include "geodesy/GaussKruger.h"

namespace vormelin {

class PlaneProjection {
public:
    virtual ~PlaneProjection() = default;

    // planes[i] = the projection of points[i]; both spans are the same size.
    // Must be safe to call from several threads at once.
    virtual void project(std::span<const GeodeticPoint> points, std::span<PlanePoint> planes) const = 0;
};

// Gauss-Krüger 3-degree zones: each point in its own zone, or, with a zone,
// every point in that one (for an area across a zone boundary).
class GaussKruger3Projection final : public PlaneProjection {
public:
    explicit GaussKruger3Projection(std::optional<int> zone = std::nullopt) noexcept : zone_(zone) {}

    void project(std::span<const GeodeticPoint> points, std::span<PlanePoint> planes) const override;

private:
    std::optional<int> zone_;
};

}  // namespace vormelin
