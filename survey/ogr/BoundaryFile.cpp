#include "survey/ogr/BoundaryFile.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "files/ogr/GdalData.h"
#include "table/CellText.h"

namespace vormelin::survey::ogr {

namespace {

class QuietErrors {
public:
    QuietErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietErrors() { CPLPopErrorHandler(); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;
};

std::string gdalReason()
{
    const char* message = CPLGetLastErrorMsg();
    return message && *message ? message : "GDAL gives no reason";
}

Failure<BoundaryError> refuse(BoundaryProblem problem, std::string message)
{
    return fail(BoundaryError{problem, std::move(message)});
}

struct DatasetCloser {
    void operator()(GDALDataset* dataset) const noexcept { GDALClose(dataset); }
};
using DatasetHandle = std::unique_ptr<GDALDataset, DatasetCloser>;

bool endsWithKmz(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".kmz";
}

Result<DatasetHandle, BoundaryError> openVector(const std::string& path)
{
    CPLErrorReset();
    DatasetHandle dataset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (dataset)
        return dataset;
    const std::string reason = gdalReason();
    // A KMZ file is a zip archive with the KML inside; GDAL's KML driver
    // reads it from there.
    if (endsWithKmz(path)) {
        const std::string archive = "/vsizip/" + path;
        char** names = VSIReadDirRecursive(archive.c_str());
        std::string inside;
        for (int i = 0; names && names[i]; ++i) {
            const std::string name = names[i];
            if (name.size() > 4 && (name.substr(name.size() - 4) == ".kml" || name.substr(name.size() - 4) == ".KML")
                && (inside.empty() || name == "doc.kml"))
                inside = name;
        }
        CSLDestroy(names);
        if (!inside.empty()) {
            dataset.reset(GDALDataset::Open((archive + "/" + inside).c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
            if (dataset)
                return dataset;
        }
    }
    VSIStatBufL stat;
    if (VSIStatL(path.c_str(), &stat) != 0)
        return refuse(BoundaryProblem::noPolygon, "cannot read the boundary " + path + ": there is no such file");
    return refuse(BoundaryProblem::noPolygon, "cannot read the boundary " + path + ": GDAL reads no vector data in it ("
                                                  + reason + "); give a KML, KMZ, shapefile, GeoJSON, GeoPackage "
                                                             "or DXF file");
}

enum class Into { plane, degrees };

// Turns a layer's x, y into the plane point (or degrees) asked for.
using Convert = std::function<Result<PlanePoint, std::string>(double x, double y)>;

struct Transform {
    std::unique_ptr<OGRCoordinateTransformation> toWgs84;
};

struct Gathered {
    std::vector<BoundaryPart> polygons;    // rings converted, as the file groups them
    std::vector<std::pair<Ring, std::string>> closedLines;
};

Result<Ring, BoundaryError> convertRing(const OGRSimpleCurve& curve, const Convert& convert, const std::string& name)
{
    Ring ring;
    ring.vertices.reserve(static_cast<std::size_t>(curve.getNumPoints()));
    for (int k = 0; k < curve.getNumPoints(); ++k) {
        auto point = convert(curve.getX(k), curve.getY(k));
        if (!point)
            return refuse(BoundaryProblem::notANumber, name + ": vertex " + wholeNumberText(k + 1) + " " + point.error());
        ring.vertices.push_back(*point);
    }
    return ring;
}

Result<void, BoundaryError> gather(const OGRGeometry& geometry, const Convert& convert, const std::string& name,
                                   Gathered& into)
{
    switch (wkbFlatten(geometry.getGeometryType())) {
    case wkbPolygon: {
        const auto& polygon = *geometry.toPolygon();
        if (polygon.IsEmpty())
            return {};
        BoundaryPart part;
        for (int r = 0; r < polygon.getNumInteriorRings() + 1; ++r) {
            const OGRLinearRing* ring = r == 0 ? polygon.getExteriorRing() : polygon.getInteriorRing(r - 1);
            const std::string ringName = r == 0 ? name + ", its outer ring" : name + ", hole " + wholeNumberText(r);
            auto converted = convertRing(*ring, convert, ringName);
            if (!converted)
                return fail(std::move(converted).error());
            auto checked = checkRing(std::move(*converted), ringName);
            if (!checked)
                return fail(std::move(checked).error());
            (r == 0 ? part.outer : part.holes.emplace_back()) = std::move(*checked);
        }
        into.polygons.push_back(std::move(part));
        return {};
    }
    case wkbLineString: {
        const auto& line = *geometry.toLineString();
        const int n = line.getNumPoints();
        if (n == 0)
            return {};
        if (n < 4 || line.getX(0) != line.getX(n - 1) || line.getY(0) != line.getY(n - 1))
            return refuse(BoundaryProblem::openLine,
                          name + " is an open line: it ends at x " + realText(line.getX(n - 1)) + ", y "
                              + realText(line.getY(n - 1)) + ", not where it began (x " + realText(line.getX(0))
                              + ", y " + realText(line.getY(0)) + "); close it, or draw the boundary as a polygon");
        auto converted = convertRing(line, convert, name);
        if (!converted)
            return fail(std::move(converted).error());
        auto checked = checkRing(std::move(*converted), name);
        if (!checked)
            return fail(std::move(checked).error());
        into.closedLines.emplace_back(std::move(*checked), name);
        return {};
    }
    case wkbMultiPolygon:
    case wkbMultiLineString:
    case wkbGeometryCollection: {
        const auto& collection = *geometry.toGeometryCollection();
        for (int k = 0; k < collection.getNumGeometries(); ++k) {
            const std::string partName = collection.getNumGeometries() > 1 ? name + ", part " + wholeNumberText(k + 1) : name;
            if (Result<void, BoundaryError> done = gather(*collection.getGeometryRef(k), convert, partName, into); !done)
                return done;
        }
        return {};
    }
    default: return {};  // points, texts
    }
}

// Closed lines as parts with holes: a ring inside an odd number of the
// others is a hole of the smallest one around it.
void nestClosedLines(std::vector<std::pair<Ring, std::string>>& lines, std::vector<BoundaryPart>& parts)
{
    const std::size_t n = lines.size();
    std::vector<int> depth(n, 0);
    const auto inside = [&](std::size_t inner, std::size_t outer) {
        const Boundary around({BoundaryPart{lines[outer].first, {}}});
        return around.contains(lines[inner].first.vertices.front());
    };
    std::vector<std::vector<std::size_t>> containers(n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (i != j && inside(i, j)) {
                ++depth[i];
                containers[i].push_back(j);
            }
    std::vector<int> partOf(n, -1);
    for (std::size_t i = 0; i < n; ++i)
        if (depth[i] % 2 == 0) {
            partOf[i] = static_cast<int>(parts.size());
            parts.push_back({lines[i].first, {}});
        }
    for (std::size_t i = 0; i < n; ++i) {
        if (depth[i] % 2 == 0)
            continue;
        std::size_t best = containers[i].front();
        for (const std::size_t j : containers[i])
            if (depth[j] == depth[i] - 1)
                if (depth[best] != depth[i] - 1
                    || std::fabs(signedArea(lines[j].first)) < std::fabs(signedArea(lines[best].first)))
                    best = j;
        parts[static_cast<std::size_t>(partOf[best])].holes.push_back(lines[i].first);
    }
}

Result<std::vector<BoundaryPart>, BoundaryError> readParts(const BoundaryFileOptions& options, Into into,
                                                           PlaneProjection* projection, std::vector<std::string>& notes)
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        vormelin::ogr::useInstalledGdalData();
        GDALAllRegister();
    });
    const QuietErrors quiet;
    auto dataset = openVector(options.path);
    if (!dataset)
        return fail(std::move(dataset).error());

    OGRSpatialReference given;
    if (!options.boundarySystem.empty()) {
        if (given.SetFromUserInput(options.boundarySystem.c_str()) != OGRERR_NONE)
            return refuse(BoundaryProblem::noPolygon, "--boundary-system: GDAL does not read \"" + options.boundarySystem
                                                          + "\" as a coordinate system: " + gdalReason());
        given.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }
    OGRSpatialReference wgs84;
    wgs84.importFromEPSG(4326);
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);

    Gathered gathered;
    bool planeNoted = false;
    for (OGRLayer* layer : (*dataset)->GetLayers()) {
        OGRSpatialReference source;
        const OGRSpatialReference* stated = layer->GetSpatialRef();
        if (!options.boundarySystem.empty())
            source = given;
        else if (stated)
            source = *stated;
        source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        const bool noSystem = source.IsEmpty();
        std::unique_ptr<OGRCoordinateTransformation> toWgs84;
        if (!noSystem && !(source.IsGeographic() && source.IsSame(&wgs84))) {
            toWgs84.reset(OGRCreateCoordinateTransformation(&source, &wgs84));
            if (!toWgs84)
                return refuse(BoundaryProblem::noPolygon, "cannot take the boundary " + options.path
                                                              + " into WGS 84 from its coordinate system: " + gdalReason());
        }
        if (noSystem && into == Into::degrees)
            return refuse(BoundaryProblem::noPolygon,
                          "the boundary " + options.path + " states no coordinate system, so it cannot be placed on "
                          "the map; give it one (a .prj beside a shapefile), or draw it in WGS 84");
        Convert convert = [&, noSystem](double x, double y) -> Result<PlanePoint, std::string> {
            if (!std::isfinite(x) || !std::isfinite(y))
                return fail(std::string("is not a pair of numbers"));
            if (noSystem)
                return PlanePoint{y, x};
            double lon = x, lat = y;
            if (toWgs84 && !toWgs84->Transform(1, &lon, &lat))
                return fail("has no position in WGS 84 (x " + realText(x) + ", y " + realText(y) + ")");
            if (into == Into::degrees)
                return PlanePoint{lat, lon};
            auto plane = projectWithinLimit(*projection, {lat, lon}, 0);
            if (!plane)
                return fail("(latitude " + realText(lat) + ", longitude " + realText(lon) + ") has no plane coordinates: "
                            + plane.error().message);
            return *plane;
        };
        if (noSystem && !planeNoted) {
            notes.push_back("the boundary " + options.path + " states no coordinate system: its x and y are taken as "
                            "easting and northing of the target system (give --boundary-system CRS otherwise)");
            planeNoted = true;
        }
        for (auto& feature : *layer) {
            const OGRGeometry* geometry = feature->GetGeometryRef();
            if (!geometry)
                continue;
            std::unique_ptr<OGRGeometry> linear;
            if (geometry->hasCurveGeometry()) {
                linear.reset(geometry->getLinearGeometry());
                geometry = linear.get();
            }
            const std::string name = "feature " + wholeNumberText(feature->GetFID()) + " of layer \""
                + layer->GetName() + "\" in " + options.path;
            if (Result<void, BoundaryError> done = gather(*geometry, convert, name, gathered); !done)
                return fail(std::move(done).error());
        }
    }
    std::vector<BoundaryPart> parts = std::move(gathered.polygons);
    nestClosedLines(gathered.closedLines, parts);
    if (parts.empty())
        return refuse(BoundaryProblem::noPolygon, "the boundary " + options.path
                                                      + " holds no polygon nor closed line; draw the site's boundary "
                                                        "as a polygon (or a closed polyline in DXF)");
    return parts;
}

}  // namespace

Result<std::vector<BoundaryPart>, BoundaryError> readBoundaryDegrees(const BoundaryFileOptions& options,
                                                                    std::vector<std::string>& notes)
{
    return readParts(options, Into::degrees, nullptr, notes);
}

Result<Boundary, BoundaryError> readBoundary(const BoundaryFileOptions& options, PlaneProjection& projection,
                                             std::vector<std::string>& notes)
{
    auto parts = readParts(options, Into::plane, &projection, notes);
    if (!parts)
        return fail(std::move(parts).error());
    return makeBoundary(std::move(*parts), options.path);
}

}  // namespace vormelin::survey::ogr
