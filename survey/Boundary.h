// A site's boundary in plane coordinates (northing X, easting Y, metres):
// one or more parts, each an outer ring with holes. What the deliverables
// are built inside: the nodes of a grid that lie within it (a node on its
// line counts as inside), the share of a grid cell it covers, the pieces of
// a line within it.
//
// Rings are closed implicitly (the last vertex joins the first). Inside is
// decided by the even-odd rule over a part's rings, so holes need no
// particular orientation; parts are taken together (their union). The
// tolerance of "on the line" is relative to the coordinates' size: 1e-13 of
// them plus a picometre, about 4 µm at eastings of 38 000 km, a few units in
// the last place of a double there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Result.h"
#include "geodesy/GaussKruger.h"
#include "sampling/PlaneGrid.h"

namespace vormelin::survey {

struct Ring {
    std::vector<PlanePoint> vertices;  // at least three, the first not repeated at the end
};

struct BoundaryPart {
    Ring outer;
    std::vector<Ring> holes;
};

enum class BoundaryProblem {
    noPolygon,         // nothing in the file is an area
    openLine,          // a line that does not end where it began
    tooFewVertices,    // a ring of fewer than three distinct vertices, or of no area
    selfIntersecting,  // a ring crosses or touches itself
    notANumber,        // a vertex that is not a finite number within the plane limit
};

struct BoundaryError {
    BoundaryProblem problem = BoundaryProblem::noPolygon;
    std::string message;  // what and where, in English
};

class Boundary {
public:
    Boundary() = default;
    explicit Boundary(std::vector<BoundaryPart> parts);

    const std::vector<BoundaryPart>& parts() const noexcept { return parts_; }
    bool empty() const noexcept { return parts_.empty(); }

    // The area inside, square metres (holes taken off).
    double area() const noexcept;
    // The smallest rectangle holding every vertex.
    PlaneBounds extent() const noexcept;

    // Whether a point lies inside or on the line.
    bool contains(PlanePoint point) const noexcept;

    // The easting intervals [first, second] of the points at a northing that
    // lie inside or on the line, ascending and apart.
    std::vector<std::pair<double, double>> spansAt(double northing) const;

    // The columns (0-based, ascending) of grid row i whose nodes lie inside
    // or on the line.
    void columnsInRow(const PlaneGrid& grid, int row, std::vector<int>& columns) const;

    // The area of the rectangle [south, north] × [west, east] that lies inside.
    double areaWithin(double south, double west, double north, double east) const;

    // The cells of the band between grid rows i and i + 1 (cell j between
    // columns j and j + 1) that the boundary covers in part or whole, with
    // the area it covers, square metres; ascending by column. Only cells the
    // line passes through are clipped, the others are whole or none.
    void cellsInBand(const PlaneGrid& grid, int row, std::vector<std::pair<int, double>>& cells) const;

    // The vertices of every ring, each ring from its first vertex round, with
    // a point at every whole multiple of spacing along it in between; parts
    // in order, each outer ring before its holes.
    std::vector<PlanePoint> pointsAlong(double spacing) const;

    // The pieces of a polyline that lie inside or on the line, in order.
    std::vector<std::vector<PlanePoint>> clip(const std::vector<PlanePoint>& line) const;

private:
    std::vector<BoundaryPart> parts_;
    double tolerance_ = 1e-12;
};

// Checks a ring as a boundary's: finite vertices within the plane limit, at
// least three distinct ones (repeated consecutive vertices, and a last vertex
// equal to the first, are dropped), a non-zero area, and no two edges that
// cross or touch other than neighbours at their common vertex. name says in
// messages which ring it is ("ring 1 of polygon 2"). The ring cleaned.
Result<Ring, BoundaryError> checkRing(Ring ring, const std::string& name);

// A boundary from parts that checkRing passed; fails, saying so, without any.
Result<Boundary, BoundaryError> makeBoundary(std::vector<BoundaryPart> parts, const std::string& source);

// The area on the WGS 84 ellipsoid, square metres, of parts whose rings hold
// latitude (as northing) and longitude (as easting) in degrees: each ring
// mapped by the sinusoidal projection about the parts' mean meridian, x =
// N(φ)·cos φ·Δλ and y the meridian arc from the mean latitude (M at the
// middle of each step), which keeps areas: within a few parts in a million
// of an equal-area azimuthal projection's for a site 6 km across (edges
// straight in degrees are straight in neither), less for a smaller one.
double areaOnEllipsoid(const std::vector<BoundaryPart>& partsInDegrees);

// The area of a ring by the shoelace formula, positive for a ring that runs
// counterclockwise in (easting, northing).
double signedArea(const Ring& ring) noexcept;

}  // namespace vormelin::survey
