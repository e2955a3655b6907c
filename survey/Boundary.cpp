#include "survey/Boundary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "table/CellText.h"

namespace vormelin::survey {

namespace {

struct Edge {
    PlanePoint a, b;
};

template <typename Visit>
void forEachEdge(const Ring& ring, Visit&& visit)
{
    const std::size_t n = ring.vertices.size();
    for (std::size_t i = 0; i < n; ++i)
        visit(Edge{ring.vertices[i], ring.vertices[(i + 1) % n]});
}

template <typename Visit>
void forEachRing(const BoundaryPart& part, Visit&& visit)
{
    visit(part.outer);
    for (const Ring& hole : part.holes)
        visit(hole);
}

// Twice the signed area of the triangle a, b, c in (easting, northing).
double cross(PlanePoint a, PlanePoint b, PlanePoint c) noexcept
{
    return (b.easting - a.easting) * (c.northing - a.northing) - (b.northing - a.northing) * (c.easting - a.easting);
}

double distanceToSegment(PlanePoint p, const Edge& e) noexcept
{
    const double dx = e.b.easting - e.a.easting, dy = e.b.northing - e.a.northing;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.easting - e.a.easting) * dx + (p.northing - e.a.northing) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.easting - (e.a.easting + t * dx), p.northing - (e.a.northing + t * dy));
}

// Whether two segments have a point in common.
bool segmentsMeet(const Edge& p, const Edge& q) noexcept
{
    const double d1 = cross(q.a, q.b, p.a), d2 = cross(q.a, q.b, p.b);
    const double d3 = cross(p.a, p.b, q.a), d4 = cross(p.a, p.b, q.b);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    const auto onSegment = [](const Edge& e, PlanePoint c) {
        return std::min(e.a.easting, e.b.easting) <= c.easting && c.easting <= std::max(e.a.easting, e.b.easting)
            && std::min(e.a.northing, e.b.northing) <= c.northing && c.northing <= std::max(e.a.northing, e.b.northing);
    };
    return (d1 == 0 && onSegment(q, p.a)) || (d2 == 0 && onSegment(q, p.b)) || (d3 == 0 && onSegment(p, q.a))
        || (d4 == 0 && onSegment(p, q.b));
}

std::string placeText(PlanePoint p)
{
    return "northing " + planeText(p.northing) + ", easting " + planeText(p.easting);
}

// Sutherland-Hodgman: the ring clipped to one side of an axis-parallel line.
// keep(p) tells the side; cut(p, q) the crossing of the line.
template <typename Keep, typename Cut>
std::vector<PlanePoint> clipSide(const std::vector<PlanePoint>& in, Keep keep, Cut cut)
{
    std::vector<PlanePoint> out;
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        const PlanePoint p = in[i], q = in[(i + 1) % n];
        const bool pin = keep(p), qin = keep(q);
        if (pin)
            out.push_back(p);
        if (pin != qin)
            out.push_back(cut(p, q));
    }
    return out;
}

double shoelace(const std::vector<PlanePoint>& v) noexcept
{
    double sum = 0;
    const std::size_t n = v.size();
    if (n < 3)
        return 0;
    // About the first vertex, so that large coordinates lose nothing.
    const PlanePoint o = v[0];
    for (std::size_t i = 1; i + 1 < n; ++i)
        sum += cross(o, v[i], v[i + 1]);
    return sum / 2;
}

}  // namespace

double signedArea(const Ring& ring) noexcept
{
    return shoelace(ring.vertices);
}

Boundary::Boundary(std::vector<BoundaryPart> parts) : parts_(std::move(parts))
{
    double largest = 1;
    for (const BoundaryPart& part : parts_)
        forEachRing(part, [&](const Ring& ring) {
            for (const PlanePoint& p : ring.vertices)
                largest = std::max({largest, std::fabs(p.northing), std::fabs(p.easting)});
        });
    tolerance_ = 1e-13 * largest + 1e-12;
}

double Boundary::area() const noexcept
{
    double sum = 0;
    for (const BoundaryPart& part : parts_) {
        sum += std::fabs(signedArea(part.outer));
        for (const Ring& hole : part.holes)
            sum -= std::fabs(signedArea(hole));
    }
    return sum;
}

PlaneBounds Boundary::extent() const noexcept
{
    PlaneBounds b{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const BoundaryPart& part : parts_)
        for (const PlanePoint& p : part.outer.vertices) {
            b.xMin = std::min(b.xMin, p.northing);
            b.xMax = std::max(b.xMax, p.northing);
            b.yMin = std::min(b.yMin, p.easting);
            b.yMax = std::max(b.yMax, p.easting);
        }
    return b;
}

bool Boundary::contains(PlanePoint point) const noexcept
{
    for (const BoundaryPart& part : parts_) {
        bool onLine = false, inside = false;
        forEachRing(part, [&](const Ring& ring) {
            forEachEdge(ring, [&](const Edge& e) {
                if (distanceToSegment(point, e) <= tolerance_)
                    onLine = true;
                if ((e.a.northing <= point.northing) != (e.b.northing <= point.northing)) {
                    const double t = (point.northing - e.a.northing) / (e.b.northing - e.a.northing);
                    if (point.easting < e.a.easting + t * (e.b.easting - e.a.easting))
                        inside = !inside;
                }
            });
        });
        if (onLine || inside)
            return true;
    }
    return false;
}

std::vector<std::pair<double, double>> Boundary::spansAt(double northing) const
{
    std::vector<std::pair<double, double>> spans;
    std::vector<double> crossings;
    for (const BoundaryPart& part : parts_) {
        crossings.clear();
        forEachRing(part, [&](const Ring& ring) {
            forEachEdge(ring, [&](const Edge& e) {
                // The rule of half-open edges: a vertex on the row counts as
                // below it, so that the pairs are those just north of the row.
                if ((e.a.northing <= northing) != (e.b.northing <= northing)) {
                    const double t = (northing - e.a.northing) / (e.b.northing - e.a.northing);
                    crossings.push_back(e.a.easting + t * (e.b.easting - e.a.easting));
                }
                // The line itself where it lies on the row: edges along it
                // and vertices on it.
                if (std::fabs(e.a.northing - northing) <= tolerance_) {
                    if (std::fabs(e.b.northing - northing) <= tolerance_)
                        spans.emplace_back(std::min(e.a.easting, e.b.easting), std::max(e.a.easting, e.b.easting));
                    else
                        spans.emplace_back(e.a.easting, e.a.easting);
                }
            });
        });
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
            spans.emplace_back(crossings[i], crossings[i + 1]);
    }
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto& span : spans) {
        if (!merged.empty() && span.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    return merged;
}

void Boundary::columnsInRow(const PlaneGrid& grid, int row, std::vector<int>& columns) const
{
    columns.clear();
    const double northing = grid.node(row, 0).northing;
    const double s = grid.spacing;
    const double slack = tolerance_ / s;
    for (const auto& [west, east] : spansAt(northing)) {
        const double first = std::ceil(west / s - slack) - static_cast<double>(grid.firstColumn);
        const double last = std::floor(east / s + slack) - static_cast<double>(grid.firstColumn);
        const int j0 = static_cast<int>(std::max(first, 0.0));
        const int j1 = static_cast<int>(std::min(last, static_cast<double>(grid.columns - 1)));
        for (int j = j0; j <= j1; ++j)
            if (columns.empty() || columns.back() < j)
                columns.push_back(j);
    }
}

double Boundary::areaWithin(double south, double west, double north, double east) const
{
    const auto clipRing = [&](const Ring& ring) {
        std::vector<PlanePoint> v = ring.vertices;
        const auto cutAtNorthing = [](double x) {
            return [x](PlanePoint p, PlanePoint q) {
                const double t = (x - p.northing) / (q.northing - p.northing);
                return PlanePoint{x, p.easting + t * (q.easting - p.easting)};
            };
        };
        const auto cutAtEasting = [](double y) {
            return [y](PlanePoint p, PlanePoint q) {
                const double t = (y - p.easting) / (q.easting - p.easting);
                return PlanePoint{p.northing + t * (q.northing - p.northing), y};
            };
        };
        v = clipSide(v, [&](PlanePoint p) { return p.northing >= south; }, cutAtNorthing(south));
        v = clipSide(v, [&](PlanePoint p) { return p.northing <= north; }, cutAtNorthing(north));
        v = clipSide(v, [&](PlanePoint p) { return p.easting >= west; }, cutAtEasting(west));
        v = clipSide(v, [&](PlanePoint p) { return p.easting <= east; }, cutAtEasting(east));
        return std::fabs(shoelace(v));
    };
    double sum = 0;
    for (const BoundaryPart& part : parts_) {
        sum += clipRing(part.outer);
        for (const Ring& hole : part.holes)
            sum -= clipRing(hole);
    }
    return std::clamp(sum, 0.0, (north - south) * (east - west));
}

void Boundary::cellsInBand(const PlaneGrid& grid, int row, std::vector<std::pair<int, double>>& cells) const
{
    cells.clear();
    const int count = grid.columns - 1;
    if (count <= 0 || row < 0 || row + 1 >= grid.rows)
        return;
    const double s = grid.spacing;
    const double south = grid.node(row, 0).northing, north = grid.node(row + 1, 0).northing;
    const double west0 = grid.node(0, 0).easting;
    std::vector<char> crossed(static_cast<std::size_t>(count), 0);
    const auto mark = [&](double fromEasting, double toEasting) {
        const double first = std::floor((fromEasting - tolerance_ - west0) / s);
        const double last = std::floor((toEasting + tolerance_ - west0) / s);
        for (double j = std::max(first, 0.0); j <= std::min(last, static_cast<double>(count - 1)); ++j)
            crossed[static_cast<std::size_t>(j)] = 1;
    };
    for (const BoundaryPart& part : parts_)
        forEachRing(part, [&](const Ring& ring) {
            forEachEdge(ring, [&](const Edge& e) {
                const double lo = std::min(e.a.northing, e.b.northing), hi = std::max(e.a.northing, e.b.northing);
                if (hi < south - tolerance_ || lo > north + tolerance_)
                    return;
                double t0 = 0, t1 = 1;
                const double dn = e.b.northing - e.a.northing;
                if (dn != 0) {
                    const double ts = (south - e.a.northing) / dn, tn = (north - e.a.northing) / dn;
                    t0 = std::max(0.0, std::min(ts, tn));
                    t1 = std::min(1.0, std::max(ts, tn));
                    if (t0 > t1)
                        return;
                }
                const double ea = e.a.easting + t0 * (e.b.easting - e.a.easting);
                const double eb = e.a.easting + t1 * (e.b.easting - e.a.easting);
                mark(std::min(ea, eb), std::max(ea, eb));
            });
        });
    const std::vector<std::pair<double, double>> spans = spansAt((south + north) / 2);
    std::size_t k = 0;
    for (int j = 0; j < count; ++j) {
        const double west = west0 + j * s, east = west + s;
        double area = 0;
        if (crossed[static_cast<std::size_t>(j)]) {
            area = areaWithin(south, west, north, east);
        } else {
            const double centre = (west + east) / 2;
            while (k < spans.size() && spans[k].second < centre)
                ++k;
            if (k < spans.size() && spans[k].first <= centre)
                area = (north - south) * s;
        }
        if (area > 0)
            cells.emplace_back(j, area);
    }
}

std::vector<PlanePoint> Boundary::pointsAlong(double spacing) const
{
    std::vector<PlanePoint> points;
    for (const BoundaryPart& part : parts_)
        forEachRing(part, [&](const Ring& ring) {
            double chainage = 0;
            forEachEdge(ring, [&](const Edge& e) {
                points.push_back(e.a);
                const double length = std::hypot(e.b.northing - e.a.northing, e.b.easting - e.a.easting);
                // Multiples of the spacing strictly between the edge's ends.
                for (double k = std::floor(chainage / spacing) + 1; k * spacing < chainage + length; ++k) {
                    const double t = (k * spacing - chainage) / length;
                    if (t * length <= tolerance_ || (1 - t) * length <= tolerance_)
                        continue;
                    points.push_back({e.a.northing + t * (e.b.northing - e.a.northing),
                                      e.a.easting + t * (e.b.easting - e.a.easting)});
                }
                chainage += length;
            });
        });
    return points;
}

std::vector<std::vector<PlanePoint>> Boundary::clip(const std::vector<PlanePoint>& line) const
{
    std::vector<std::vector<PlanePoint>> pieces;
    std::vector<PlanePoint> current;
    const auto finish = [&] {
        if (current.size() >= 2)
            pieces.push_back(std::move(current));
        current.clear();
    };
    std::vector<double> cuts;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const PlanePoint p = line[i], q = line[i + 1];
        cuts.assign({0.0, 1.0});
        const Edge segment{p, q};
        const double minE = std::min(p.easting, q.easting), maxE = std::max(p.easting, q.easting);
        const double minN = std::min(p.northing, q.northing), maxN = std::max(p.northing, q.northing);
        for (const BoundaryPart& part : parts_)
            forEachRing(part, [&](const Ring& ring) {
                forEachEdge(ring, [&](const Edge& e) {
                    if (std::max(e.a.easting, e.b.easting) < minE || std::min(e.a.easting, e.b.easting) > maxE
                        || std::max(e.a.northing, e.b.northing) < minN || std::min(e.a.northing, e.b.northing) > maxN)
                        return;
                    const double dx = q.easting - p.easting, dy = q.northing - p.northing;
                    const double ex = e.b.easting - e.a.easting, ey = e.b.northing - e.a.northing;
                    const double denominator = dx * ey - dy * ex;
                    if (denominator == 0 || !segmentsMeet(segment, e))
                        return;
                    const double t = ((e.a.easting - p.easting) * ey - (e.a.northing - p.northing) * ex) / denominator;
                    if (t > 0 && t < 1)
                        cuts.push_back(t);
                });
            });
        std::sort(cuts.begin(), cuts.end());
        const auto at = [&](double t) {
            return PlanePoint{p.northing + t * (q.northing - p.northing), p.easting + t * (q.easting - p.easting)};
        };
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            if (cuts[k + 1] - cuts[k] <= 0)
                continue;
            if (contains(at((cuts[k] + cuts[k + 1]) / 2))) {
                if (current.empty())
                    current.push_back(at(cuts[k]));
                current.push_back(cuts[k + 1] == 1.0 ? q : at(cuts[k + 1]));
            } else {
                finish();
            }
        }
    }
    finish();
    return pieces;
}

Result<Ring, BoundaryError> checkRing(Ring ring, const std::string& name)
{
    std::vector<PlanePoint> v;
    for (const PlanePoint& p : ring.vertices) {
        if (!withinPlaneLimit(p))
            return fail(BoundaryError{BoundaryProblem::notANumber,
                                      name + " has a vertex that is not a pair of numbers from -1e9 to 1e9 m"});
        if (v.empty() || v.back().northing != p.northing || v.back().easting != p.easting)
            v.push_back(p);
    }
    while (v.size() > 1 && v.front().northing == v.back().northing && v.front().easting == v.back().easting)
        v.pop_back();
    ring.vertices = v;
    bool onOneLine = true;
    for (std::size_t k = 2; k < v.size() && onOneLine; ++k)
        onOneLine = cross(v[0], v[1], v[k]) == 0;
    if (v.size() < 3 || onOneLine)
        return fail(BoundaryError{BoundaryProblem::tooFewVertices,
                                  name + " encloses no area: it has " + wholeNumberText(static_cast<std::int64_t>(v.size()))
                                      + " distinct vertices" + (v.size() >= 3 ? ", all on one line" : "")});
    // Edges sorted by their southern end; each compared with those whose
    // northing range overlaps its own.
    const std::size_t n = v.size();
    std::vector<Edge> edges(n);
    for (std::size_t i = 0; i < n; ++i)
        edges[i] = {v[i], v[(i + 1) % n]};
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    const auto south = [&](std::size_t i) { return std::min(edges[i].a.northing, edges[i].b.northing); };
    const auto north = [&](std::size_t i) { return std::max(edges[i].a.northing, edges[i].b.northing); };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return south(a) < south(b); });
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = order[k];
        for (std::size_t m = k + 1; m < n && south(order[m]) <= north(i); ++m) {
            const std::size_t j = order[m];
            const bool neighbours = (i + 1) % n == j || (j + 1) % n == i;
            if (neighbours) {
                // Neighbours share a vertex; they may not run back along
                // each other.
                const Edge& first = (i + 1) % n == j ? edges[i] : edges[j];
                const Edge& second = (i + 1) % n == j ? edges[j] : edges[i];
                if (cross(first.a, first.b, second.b) == 0
                    && (second.b.easting - first.b.easting) * (first.a.easting - first.b.easting)
                               + (second.b.northing - first.b.northing) * (first.a.northing - first.b.northing)
                           > 0)
                    return fail(BoundaryError{BoundaryProblem::selfIntersecting,
                                              name + " turns back on itself at " + placeText(first.b)});
                continue;
            }
            if (segmentsMeet(edges[i], edges[j])) {
                const Edge& e = edges[std::min(i, j)];
                const Edge& f = edges[std::max(i, j)];
                const double dx = e.b.easting - e.a.easting, dy = e.b.northing - e.a.northing;
                const double fx = f.b.easting - f.a.easting, fy = f.b.northing - f.a.northing;
                const double denominator = dx * fy - dy * fx;
                PlanePoint where = f.a;
                if (denominator != 0) {
                    const double t = ((f.a.easting - e.a.easting) * fy - (f.a.northing - e.a.northing) * fx) / denominator;
                    where = {e.a.northing + t * dy, e.a.easting + t * dx};
                }
                return fail(BoundaryError{BoundaryProblem::selfIntersecting,
                                          name + " crosses itself near " + placeText(where) + " (edges "
                                              + wholeNumberText(static_cast<std::int64_t>(std::min(i, j)) + 1) + " and "
                                              + wholeNumberText(static_cast<std::int64_t>(std::max(i, j)) + 1)
                                              + "); a boundary must be a simple ring"});
            }
        }
    }
    return ring;
}

double areaOnEllipsoid(const std::vector<BoundaryPart>& parts)
{
    constexpr double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
    constexpr double radians = 3.14159265358979323846 / 180;
    double latitudes = 0, longitudes = 0;
    std::size_t count = 0;
    for (const BoundaryPart& part : parts)
        for (const PlanePoint& p : part.outer.vertices) {
            latitudes += p.northing;
            longitudes += p.easting;
            ++count;
        }
    if (count == 0)
        return 0;
    const double phi0 = latitudes / static_cast<double>(count), lambda0 = longitudes / static_cast<double>(count);
    const auto meridianRadius = [&](double phi) {
        const double s = std::sin(phi * radians);
        return a * (1 - e2) / std::pow(1 - e2 * s * s, 1.5);
    };
    const auto mapped = [&](const Ring& ring) {
        Ring plane;
        for (const PlanePoint& p : ring.vertices) {
            const double s = std::sin(p.northing * radians);
            const double n = a / std::sqrt(1 - e2 * s * s);
            // The meridian arc from phi0, by Simpson's rule (a site spans a
            // fraction of a degree).
            const double arc = (p.northing - phi0) * radians
                * (meridianRadius(phi0) + 4 * meridianRadius((phi0 + p.northing) / 2) + meridianRadius(p.northing)) / 6;
            plane.vertices.push_back({arc, n * std::cos(p.northing * radians) * (p.easting - lambda0) * radians});
        }
        return std::fabs(signedArea(plane));
    };
    double sum = 0;
    for (const BoundaryPart& part : parts) {
        sum += mapped(part.outer);
        for (const Ring& hole : part.holes)
            sum -= mapped(hole);
    }
    return sum;
}

Result<Boundary, BoundaryError> makeBoundary(std::vector<BoundaryPart> parts, const std::string& source)
{
    if (parts.empty())
        return fail(BoundaryError{BoundaryProblem::noPolygon,
                                  source + " holds no polygon (nor a closed line) to take as the boundary"});
    return Boundary(std::move(parts));
}

}  // namespace vormelin::survey
