// GIS files through GDAL (files/ogr/), from the stream convert runs.
#include "desktop/GisExport.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/HeightSystem.h"
#include "desktop/Messages.h"
#include "files/CollectionFile.h"
#include "files/ogr/GisFile.h"
#include "geodesy/systems/PlaneSystem.h"
#include "streams/PointStreams.h"
#include "table/CellText.h"

namespace vormelin {

bool gisFilesAvailable() noexcept
{
    return true;
}

namespace {

// The converted points and the one zone they lie in (a GIS file holds one
// coordinate system).
class GisPoints final : public PointSink {
public:
    GisPoints(const PlaneProjection& projection, bool wgs84) : projection_(projection), wgs84_(wgs84) {}

    void append(std::span<const ConvertedPoint> converted) override
    {
        for (const ConvertedPoint& row : converted) {
            ogr::GisPoint point;
            point.number = row.number;
            point.name = row.name;
            point.z = row.elevation;
            point.x = wgs84_ ? row.values.position.longitude : row.easting;
            point.y = wgs84_ ? row.values.position.latitude : row.northing;
            points.push_back(std::move(point));
            if (wgs84_ || settled_ || row.values.withoutNumber || row.values.outOfRange)
                continue;
            const std::optional<int> own = projection_.zoneOf(row.values.position);
            if (!own) {
                settled_ = true;
            } else if (zone && *own != *zone) {
                zones = std::pair(*zone, *own);
                settled_ = true;
            } else {
                zone = own;
            }
        }
    }

    std::vector<ogr::GisPoint> points;
    std::optional<int> zone;
    std::optional<std::pair<int, int>> zones;

private:
    const PlaneProjection& projection_;
    const bool wgs84_;
    bool settled_ = false;
};

}  // namespace

Result<int, std::string> writeGisFile(const std::string& path, const PointTable& collection,
                                      const DesktopSystem& system)
{
    const std::optional<ogr::GisFormat> format = ogr::gisFormatOf(path);
    if (!format)
        return fail(messages::gisNotWritten(path, messages::gisFormatReason()));
    auto target = checkSystemChoice(system.choice, SystemUse::convert);
    if (!target)
        return fail(messages::systemNotBuilt(target.error()));
    const std::optional<double> areaLatitude = target->projectionHeight && !target->projectionLatitude
        ? std::optional<double>(collectionMeanLatitude(collection))
        : std::nullopt;
    auto built = buildPlaneSystem(*target, {areaLatitude, PlaneSystemPurpose::convert, true, {}});
    if (!built)
        return fail(messages::systemNotBuilt(built.error()));
    GisPoints gis(*built->projection, ogr::gisFormatIsWgs84(*format));
    const std::string text = buildCollectionText(collection);
    ConvertSinks sinks;
    sinks.points = &gis;
    auto report = streamConvert(textInput("collection", text), *built->projection, sinks,
                                {system.heightOffset, {}, system.numbering});
    if (!report) {
        if (report.error().row)
            return fail(messages::rowNotConverted(*report.error().row));
        return fail(messages::gisNotWritten(path, report.error().message()));
    }
    if (gis.zones)
        return fail(messages::gisZonesDiffer(gis.zones->first, gis.zones->second));
    const std::string crs = ogr::gisFormatIsWgs84(*format) ? std::string() : built->projection->crsDefinition(gis.zone);
    // What the heights are, as convert --ogr says them without
    // --heights-from: the collection's heights' system is not known, unless
    // the target carries them into its vertical part.
    ogr::GisMetadata metadata{HeightSystem::unknown().text(), {}};
    if (built->projection->transformsHeight()) {
        const std::string vertical = ogr::verticalSystemText(built->projection->crsDefinition(gis.zone));
        metadata.heights = vertical.empty() ? "the target's vertical part" : vertical;
    }
    if (system.heightOffset && *system.heightOffset != 0)
        metadata.heights += ", " + numberText(*system.heightOffset) + " m added (--height-offset)";
    auto files = ogr::buildGisFiles(path, gis.points, crs, metadata);
    if (!files)
        return fail(messages::gisNotWritten(path, files.error().message));
    const std::vector<std::string> stale = ogr::staleGisFiles(path, *files, {});
    std::vector<PendingOutput> outputs;
    for (ogr::GisFile& file : *files)
        outputs.emplace_back(file.path);
    for (std::size_t k = 0; k < files->size(); ++k)
        if (Result<void, FileError> written = outputs[k].append((*files)[k].bytes); !written)
            return fail(messages::gisNotWritten(path, messages::fileReason(written.error())));
    if (Result<void, FileError> committed = commitOutputs(outputs); !committed)
        return fail(messages::gisNotWritten(path, messages::fileReason(committed.error())));
    std::vector<std::string> removed;
    if (Result<void, ogr::GisError> done = ogr::removeStaleGisFiles(path, stale, removed); !done)
        return fail(messages::gisNotWritten(path, done.error().message));
    return static_cast<int>(gis.points.size());
}

}  // namespace vormelin
