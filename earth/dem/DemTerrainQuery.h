// The terrain query of terrain read in-process: what vormelin-earth answers
// on the bus, without the bus. vormelin-cli sample --dem and --world run the
// grid walk over it, sample --bounds the walk over a plane grid.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "earth/dem/TerrainSource.h"
#include "earth/dem/ViewGeometry.h"
#include "sampling/TerrainBackend.h"
#include "sampling/TerrainQuery.h"

namespace vormelin::dem {

class DemTerrainQuery final : public TerrainQuery {
public:
    // reader must outlive the query; describedAs names the terrain in
    // messages ("the DEM x.tif"). Without a view it answers for latitudes
    // and longitudes only.
    DemTerrainQuery(TerrainReader& reader, std::string describedAs, std::optional<ViewFrame> view = std::nullopt)
        : reader_(reader), describedAs_(std::move(describedAs)), view_(view)
    {
    }
    // The same owning its reader, and source, what the reader reads from.
    DemTerrainQuery(std::unique_ptr<TerrainReader> reader, std::shared_ptr<const void> source, std::string describedAs,
                    std::optional<ViewFrame> view)
        : source_(std::move(source)), owned_(std::move(reader)), reader_(*owned_), describedAs_(std::move(describedAs)),
          view_(view)
    {
    }

    // Fails for an x or y outside −1 … +1, a position with no terrain
    // (NoTerrain; the reason gives its latitude and longitude) and data that
    // cannot be read.
    TerrainResult<TerrainPoint> pointOnTerrain(ViewPosition at) override;
    // The same at a geographic position.
    TerrainResult<double> altitudeAt(GeodeticPoint position) override;
    std::optional<double> pixelMetresNear(GeodeticPoint position) const override;
    // What pixelMetresNear answers from: the terrain source's pixel size
    // near a position.
    using PixelSizeNear = std::function<std::optional<PixelSize>(GeodeticPoint)>;
    void setPixelSize(PixelSizeNear size) { pixelSize_ = std::move(size); }
    // Hands the positions of the view to the reader's prefetch.
    void prefetch(std::span<const ViewPosition> positions) override;
    void expectArea(GeodeticPoint southWest, GeodeticPoint northEast) override
    {
        reader_.readAhead(southWest, northEast);
    }

private:
    std::shared_ptr<const void> source_;
    std::unique_ptr<TerrainReader> owned_;
    TerrainReader& reader_;
    std::string describedAs_;
    std::optional<ViewFrame> view_;
    PixelSizeNear pixelSize_;
};

// The view of a request as the view geometry takes it.
inline ViewFrame viewFrameOf(const TerrainView& view) noexcept
{
    return {view.latitude, view.longitude, view.width};
}

// Whether the request's view can be sampled (checkView), for the backends
// that read terrain in-process.
Result<void, std::string> checkRequestView(const TerrainRequest& request);

}  // namespace vormelin::dem
