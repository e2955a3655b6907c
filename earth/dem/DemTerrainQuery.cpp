#include "earth/dem/DemTerrainQuery.h"

#include "earth/dem/Dem.h"

#include <mutex>
#include "table/CellText.h"

namespace vormelin::dem {

std::string noTerrainMessage(GeodeticPoint position, DemSample::Kind kind, const std::string& describedAs)
{
    return "no terrain at latitude " + realText(position.latitude) + ", longitude " + realText(position.longitude)
        + (kind == DemSample::Kind::noData ? ": " + describedAs + " has no data there" : ": outside " + describedAs);
}

TerrainResult<double> DemTerrainQuery::altitudeAt(GeodeticPoint position)
{
    DemSample sample;
    try {
        sample = reader_.sample(position);
    } catch (const DemError& error) {
        return terrainFailure(error.what());
    }
    if (!sample.hasTerrain())
        return terrainFailure(noTerrainMessage(position, sample.kind, describedAs_), TerrainProblem::NoTerrain);
    return sample.altitude;
}

std::optional<double> DemTerrainQuery::pixelMetresNear(GeodeticPoint position) const
{
    const std::optional<PixelSize> size = pixelSize_ ? pixelSize_(position) : std::nullopt;
    if (!size)
        return std::nullopt;
    return size->metresAt(position.latitude);
}

TerrainResult<TerrainPoint> DemTerrainQuery::pointOnTerrain(ViewPosition at)
{
    if (!view_)
        return terrainFailure("this terrain is read without a view, so it answers for latitudes and longitudes only");
    if (!isViewPoint(at.x, at.y))
        return terrainFailure("the view position (" + realText(at.x) + ", " + realText(at.y)
                              + ") is not within -1 to +1 on both axes");
    const GeodeticPoint position = viewPosition(*view_, at.x, at.y);
    const TerrainResult<double> altitude = altitudeAt(position);
    if (!altitude)
        return fail(altitude.error());
    return TerrainPoint{position.latitude, position.longitude, *altitude};
}

void DemTerrainQuery::prefetch(std::span<const ViewPosition> positions)
{
    if (!view_ || !reader_.fetchesAhead())
        return;
    std::vector<GeodeticPoint> ground;
    ground.reserve(positions.size());
    for (const ViewPosition& at : positions)
        if (isViewPoint(at.x, at.y))
            ground.push_back(viewPosition(*view_, at.x, at.y));
    reader_.prefetch(ground);
}

Result<void, std::string> checkRequestView(const TerrainRequest& request)
{
    if (!request.view)
        return {};
    if (const Result<void, ViewError> usable = checkView(viewFrameOf(*request.view)); !usable)
        return fail(usable.error().message);
    return {};
}

namespace {

// sample --dem FILE: the DEM read in-process over the view given, or, without
// one, at latitudes and longitudes (a grid in plane coordinates).
TerrainResult<OpenedTerrain> openDem(const TerrainRequest& request, EarthHandles& /*handles*/)
{
    std::unique_ptr<Dem> model;
    try {
        model = Dem::open(request.path);
    } catch (const DemError& error) {
        return terrainFailure(error.what());
    }
    OpenedTerrain opened;
    opened.notes = model->notes();
    const PixelSize pixelSize = model->pixelSize();
    opened.heights = model->heightSystem();  // as demFacts gives it
    opened.pixelsWiderThan = [pixel = model->pixelSize()](GeodeticPoint near, double spacing) {
        return pixelsWiderThanSpacing(pixel, near.latitude, spacing);
    };
    std::string describedAs = "the DEM " + model->displayName();
    std::optional<ViewFrame> view;
    if (request.view)
        view = viewFrameOf(*request.view);
    // Other threads read through readers of their own, sharing the decoded
    // blocks: made one at a time from a reader no thread reads.
    struct Prototype {
        std::mutex mutex;
        std::unique_ptr<Dem> dem;
    };
    std::shared_ptr<Prototype> prototype;
    try {
        prototype = std::make_shared<Prototype>();
        prototype->dem = model->another();
    } catch (const DemError& error) {
        return terrainFailure(error.what());
    }
    opened.more = [prototype, describedAs, view]() -> TerrainResult<std::unique_ptr<TerrainQuery>> {
        try {
            const std::lock_guard lock(prototype->mutex);
            return std::unique_ptr<TerrainQuery>(
                std::make_unique<DemTerrainQuery>(prototype->dem->another(), nullptr, describedAs, view));
        } catch (const DemError& error) {
            return terrainFailure(error.what());
        }
    };
    opened.query = std::make_unique<DemTerrainQuery>(std::move(model), nullptr, std::move(describedAs), view);
    static_cast<DemTerrainQuery&>(*opened.query).setPixelSize([pixelSize](GeodeticPoint) {
        return std::optional<PixelSize>(pixelSize);
    });
    return opened;
}

TerrainResult<TerrainFacts> demFacts(const TerrainRequest& request)
{
    try {
        return TerrainFacts{Dem::open(request.path)->heightSystem(), {}};
    } catch (const DemError& error) {
        return terrainFailure(error.what());
    }
}

}  // namespace

}  // namespace vormelin::dem

namespace vormelin {

const TerrainBackend& demTerrainBackend()
{
    static const TerrainBackend backend{"--dem", true, dem::checkRequestView, dem::openDem, dem::demFacts};
    return backend;
}

}  // namespace vormelin
