// What contour, profile and volume share: the terrain (--dem FILE or --world
// [PREFIX] with its cache), the site (--boundary FILE, --boundary-system CRS
// or --bounds), the target system (cli/TargetOptions.h), and, once the
// values are read, the plane system, the boundary and the terrain opened.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/TargetOptions.h"
#include "sampling/PlaneGrid.h"
#include "sampling/TerrainBackend.h"
#include "survey/Boundary.h"

namespace vormelin::cli {

// "XMIN,YMIN,XMAX,YMAX" in metres, none beyond kPlaneCoordinateLimit.
std::optional<PlaneBounds> parseBounds(std::string_view text);

// A site: its plane system and its area, the boundary read in that system
// or bounds as a rectangle.
struct Site {
    PlaneSystem system;
    survey::Boundary area;
    PlaneBounds extent;
};

// The plane system of target at a place (its latitude for a projection
// surface); nullopt with the reason printed.
std::optional<PlaneSystem> planeSystemNear(const TargetOptions& target, std::optional<PlanePoint> near);

// The site of a boundary file (in the system it states, or boundarySystem)
// or of bounds; nullopt with the reason printed. The notes are printed.
std::optional<Site> openSite(const TargetOptions& target, const std::string& boundary,
                             const std::string& boundarySystem, std::optional<PlaneBounds> bounds);

class SiteOptions {
public:
    enum class Area { required, none };

    void declare(Command& command, Area area);
    // Throws UsageError.
    void check();

    const TargetOptions& target() const noexcept { return target_; }
    bool hasBoundary() const noexcept { return !boundary_.empty(); }
    const std::string& boundaryPath() const noexcept { return boundary_; }
    const std::vector<std::string>& inputs() const noexcept { return inputs_; }

    std::optional<PlaneSystem> system(std::optional<PlanePoint> near) const { return planeSystemNear(target_, near); }
    std::optional<Site> site() const { return openSite(target_, boundary_, boundarySystem_, bounds_); }
    // The terrain opened, its notes printed; nullopt with the reason printed.
    std::optional<OpenedTerrain> openTerrain() const;
    // A DEM of another role (a design surface) opened likewise.
    static std::optional<OpenedTerrain> openDem(const std::string& path);

private:
    Area area_ = Area::required;
    std::string dem_;
    CLI::Option* world_ = nullptr;
    std::string worldPrefix_;
    std::string cache_, cacheSize_;
    std::string boundary_, boundarySystem_;
    std::optional<PlaneBounds> bounds_;
    TargetOptions target_;
    TerrainRequest request_;
    std::string_view terrain_;
    std::vector<std::string> inputs_;
};

}  // namespace vormelin::cli
