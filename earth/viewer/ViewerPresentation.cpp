#include "earth/viewer/ViewerPresentation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "earth/viewer/ViewerState.h"
#include "earth/viewer/ViewerText.h"
#include "geodesy/GaussKruger.h"
#include "sampling/GridSampling.h"

namespace vormelin::earth {
namespace {

constexpr double kZoomPerNotch = 1.25;

bool sameView(const dem::ViewFrame& a, const dem::ViewFrame& b) noexcept
{
    return a.latitude == b.latitude && a.longitude == b.longitude && a.width == b.width;
}

// printf's formatting in the C locale's digits, as the toolkits' number
// formatting writes them ("%.4g": 4 significant digits, no trailing zeros).
template <typename... Values>
std::string printed(const char* format, Values... values)
{
    char text[64] = {};
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::optional<dem::ViewFrame> usable(const dem::ViewFrame& view)
{
    if (!dem::checkView(view))
        return std::nullopt;
    return view;
}

// The preview of this very view, density and source.
bool previewOfView(const ViewerState& state, GridDensity density)
{
    const GridPreview& preview = state.preview();
    return preview.density == density && sameView(preview.view, state.view())
        && preview.sourceNumber == state.sourceNumber();
}

}  // namespace

WindowRect viewArea(double width, double height) noexcept
{
    const double viewWidth = std::max(0.0, std::min(width, height * 4 / 3));
    const double viewHeight = viewWidth * 3 / 4;
    return {std::floor((width - viewWidth) / 2), std::floor((height - viewHeight) / 2), std::floor(viewWidth),
            std::floor(viewHeight)};
}

WindowPoint windowPoint(const WindowRect& area, double x, double y) noexcept
{
    return {area.left + (x + 1) / 2 * area.width, area.top + (1 - y) / 2 * area.height};
}

dem::ViewPoint viewPointAt(const WindowRect& area, WindowPoint at) noexcept
{
    return {(at.x - area.left) / area.width * 2 - 1, 1 - (at.y - area.top) / area.height * 2};
}

std::string metresText(double metres)
{
    if (metres >= 1000)
        return printed("%.4g km", metres / 1000);
    return printed("%.4g m", metres);
}

std::string densityText(GridDensity density)
{
    return std::to_string(density.nodesPerRow()) + "×" + std::to_string(density.gridRows());
}

std::string degreesText(double degrees)
{
    std::string shown = printed("%.6f", degrees);
    while (!shown.empty() && shown.back() == '0')
        shown.pop_back();
    if (!shown.empty() && shown.back() == '.')
        shown.pop_back();
    return shown == "-0" ? "0" : shown;
}

std::string goToCentreText(const dem::ViewFrame& view)
{
    return degreesText(view.latitude) + ", " + degreesText(view.longitude);
}

std::string goToWidthText(const dem::ViewFrame& view)
{
    return printed("%.0f", view.width);
}

std::string centreStatus(const dem::ViewFrame& view)
{
    return texts::fill(texts::kCentreStatus,
                       {printed("%.5f", std::fabs(view.latitude)), view.latitude >= 0 ? "N" : "S",
                        printed("%.5f", std::fabs(view.longitude)), view.longitude >= 0 ? "E" : "W"});
}

std::string widthStatus(const dem::ViewFrame& view)
{
    return texts::fill(texts::kWidthStatus, {printed("%.0f", view.width)});
}

std::string windowTitle(const ViewerState& state)
{
    const std::string name = state.sourceName();
    if (name.empty())
        return "vormelin-earth";
    // The file's name, without its folder (either separator: a DEM location
    // may be a URL, a Windows path or a POSIX one).
    const std::size_t slash = name.find_last_of("/\\");
    return texts::fill(texts::kWindowTitle, {slash == std::string::npos ? name : name.substr(slash + 1)});
}

ScaleBar scaleBar(const dem::ViewFrame& view, double areaWidth)
{
    const double metresPerPixel = view.width / std::max(1.0, areaWidth);
    const double most = view.width / 4;
    double length = std::pow(10, std::floor(std::log10(most)));
    for (const double step : {5.0, 2.0, 1.0}) {
        if (length * step <= most) {
            length *= step;
            break;
        }
    }
    return {length, length / metresPerPixel, metresText(length)};
}

double graticuleStep(const dem::ViewFrame& view)
{
    // Round steps of degrees, minutes and seconds, the widest first.
    static constexpr double kSteps[] = {10,          5,           2,           1,           0.5,        0.25,
                                        10.0 / 60,   5.0 / 60,    2.0 / 60,    1.0 / 60,    30.0 / 3600, 10.0 / 3600,
                                        5.0 / 3600,  2.0 / 3600,  1.0 / 3600,  0.5 / 3600,  0.2 / 3600,  0.1 / 3600};
    const double across = dem::viewPosition(view, 1, 0).longitude - dem::viewPosition(view, -1, 0).longitude;
    const double span = across > 0 ? across : across + 360;
    for (const double step : kSteps)
        if (span / step >= 3)
            return step;
    return kSteps[std::size(kSteps) - 1];
}

std::vector<GraticuleLine> graticuleLines(const dem::ViewFrame& view, const WindowRect& area)
{
    const double step = graticuleStep(view);
    const GeodeticPoint southWest = dem::viewPosition(view, -1, -1);
    const GeodeticPoint northEast = dem::viewPosition(view, 1, 1);
    const double west = southWest.longitude;
    double east = northEast.longitude;
    if (east < west)
        east += 360;
    // Degrees as a surveyor reads them: 49°36′30″.
    const auto label = [step](double degrees, const char* positive, const char* negative) {
        const double seconds = std::round(std::fabs(degrees) * 36000) / 10;
        const long long whole = static_cast<long long>(seconds);
        std::string text = std::to_string(whole / 3600) + "°";
        if (step < 1)
            text += printed("%02lld′", (whole / 60) % 60);
        if (step < 1.0 / 60)
            text += printed("%.3g″", seconds - static_cast<double>(whole / 60 * 60));
        return text + (degrees < 0 ? negative : positive);
    };
    std::vector<GraticuleLine> lines;
    for (double longitude = std::ceil(west / step) * step; longitude <= east; longitude += step) {
        const double x = dem::viewPointOf(view, {view.latitude, longitude}).x;
        const double shown = longitude > 180 ? longitude - 360 : longitude;
        lines.push_back({true, windowPoint(area, x, 0).x, label(shown, "E", "W")});
    }
    for (double latitude = std::ceil(southWest.latitude / step) * step; latitude <= northEast.latitude;
         latitude += step) {
        const double y = dem::viewPointOf(view, {latitude, view.longitude}).y;
        lines.push_back({false, windowPoint(area, 0, y).y, label(latitude, "N", "S")});
    }
    return lines;
}

WindowRect legendBox(const WindowRect& area)
{
    return {area.right() - 96, area.top + 12, 84, 16 + 16.0 * static_cast<double>(elevationRamp().size() - 1)};
}

std::vector<LegendBand> legendBands()
{
    // One band a stop, the highest at the top; the stop just above 0 m that
    // sets land apart from sea is the foot of the lowest land band.
    std::vector<LegendBand> bands;
    for (const RampStop& stop : elevationRamp()) {
        if (stop.metres > 0 && stop.metres < 1)
            continue;
        const std::string label = stop.metres < 0 ? printed("%.0f m", stop.metres)
            : stop.metres == 0                    ? std::string(texts::say(texts::kSeaLegend))
                                                  : metresText(stop.metres);
        bands.insert(bands.begin(), {elevationColour(stop.metres), label});
    }
    return bands;
}

GridNodes gridNodes(const ViewerState& state, GridDensity density)
{
    GridNodes grid;
    if (!density.usable())
        return grid;
    for (int i = 1; i <= density.gridRows(); ++i)
        for (int j = 1; j <= density.nodesPerRow(); ++j)
            grid.nodes.push_back({gridNodeX(j, density), gridNodeY(i, density)});
    const GridPreview& preview = state.preview();
    if (previewOfView(state, density) && preview.hasTerrain.size() == grid.nodes.size())
        grid.hasTerrain = preview.hasTerrain;
    return grid;
}

std::string gridNote(const ViewerState& state, std::optional<GridDensity> grid)
{
    if (!grid || !grid->usable())
        return {};
    const GridDensity density = *grid;
    const dem::ViewFrame& view = state.view();
    const double spacing = view.width / density.columnSteps;
    std::string note = texts::fill(texts::kGridSpacing, {densityText(density), metresText(spacing)});
    if (state.source()) {
        if (const std::optional<double> pixelMetres = dem::pixelsWiderThanSpacing(
                state.source()->pixelSize({view.latitude, view.longitude}), view.latitude, spacing))
            note += texts::fill(texts::kGridFinerThanPixels, {metresText(*pixelMetres)});
    }
    const GridPreview& preview = state.preview();
    if (previewOfView(state, density)) {
        if (!preview.problem.empty()) {
            note += texts::fill(texts::kGridNotChecked, {preview.problem});
        } else if (!preview.hasTerrain.empty()) {
            const auto missing = std::count(preview.hasTerrain.begin(), preview.hasTerrain.end(), 0);
            note += missing == 0 ? std::string(texts::say(texts::kGridAllTerrain))
                                 : texts::fill(texts::kGridMissing, {std::to_string(missing),
                                                                     std::to_string(preview.hasTerrain.size())});
        }
    } else if (state.source()) {
        note += texts::say(texts::kGridChecking);
    }
    return note;
}

std::string cursorReport(const ViewerState& state, dem::ViewPoint point)
{
    if (!dem::isViewPoint(point.x, point.y))
        return {};
    const GeodeticPoint ground = dem::viewPosition(state.view(), point.x, point.y);
    std::string text = printed("%.5f° %s %.5f° %s: ", std::fabs(ground.latitude), ground.latitude >= 0 ? "N" : "S",
                               std::fabs(ground.longitude), ground.longitude >= 0 ? "E" : "W");
    // The elevation shown there, from the picture of this very view.
    const Picture& picture = state.picture();
    if (!state.source()) {
        text += texts::say(texts::kNoTerrainOpenAtCursor);
    } else if (!sameView(picture.view, state.view()) || picture.sourceNumber != state.sourceNumber()
               || picture.raster.width < 1) {
        text += "…";
    } else {
        const int c = std::clamp(static_cast<int>((point.x + 1) / 2 * picture.raster.width), 0, picture.raster.width - 1);
        const int r =
            std::clamp(static_cast<int>((1 - point.y) / 2 * picture.raster.height), 0, picture.raster.height - 1);
        const float elevation = picture.raster.at(c, r);
        if (std::isfinite(elevation))
            text += printed("%.1f m", static_cast<double>(elevation));
        else
            text += picture.complete ? std::string(texts::say(texts::kNoTerrainAtCursor)) : std::string("…");
    }
    // Where the point lies on the plane, as vormelin-cli convert writes it
    // by default: 3-degree zone, its number in front of the easting.
    const PlanePoint plane = projectGaussKruger3(ground);
    text += "; "
        + texts::fill(texts::kPlaneAtCursor, {std::to_string(gaussKrugerZone3(ground.longitude)),
                                              printed("%.3f", plane.northing), printed("%.3f", plane.easting)});
    return text;
}

std::optional<dem::ViewFrame> draggedView(const dem::ViewFrame& start, const WindowRect& area, double dx, double dy)
{
    const GeodeticPoint centre = dem::viewPosition(start, -2 * dx / area.width, 2 * dy / area.height);
    return usable({centre.latitude, centre.longitude, start.width});
}

std::optional<dem::ViewFrame> zoomedView(const dem::ViewFrame& view, dem::ViewPoint under, double notches)
{
    if (notches == 0 || !std::isfinite(notches))
        return std::nullopt;
    const double factor = std::pow(kZoomPerNotch, notches);
    const double keep = 1 - 1 / factor;
    const GeodeticPoint centre = dem::viewPosition(view, under.x * keep, under.y * keep);
    return usable({centre.latitude, centre.longitude, view.width / factor});
}

std::optional<dem::ViewFrame> framedView(const dem::ViewFrame& view, const WindowRect& area, WindowPoint from,
                                         WindowPoint to)
{
    if (std::fabs(to.x - from.x) < 4 && std::fabs(to.y - from.y) < 4)
        return std::nullopt;
    const dem::ViewPoint a = viewPointAt(area, from);
    const dem::ViewPoint b = viewPointAt(area, to);
    // The rectangle's centre at the centre; wide enough that all of it is
    // in the 4:3 view (x spans 2 across the width, y 2 across the height).
    const GeodeticPoint centre = dem::viewPosition(view, (a.x + b.x) / 2, (a.y + b.y) / 2);
    const double width = view.width / 2 * std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    return usable({centre.latitude, centre.longitude, width});
}

bool drawnAtFullResolution(const ViewerState& state, int width, int height)
{
    const Picture& picture = state.picture();
    return !state.opening() && state.source() && picture.complete && picture.fullResolution
        && picture.sourceNumber == state.sourceNumber() && sameView(picture.view, state.view())
        && picture.width == width && picture.height == height;
}

std::string notDrawnReason(const ViewerState& state)
{
    if (state.opening())
        return std::string(texts::say(texts::kStillOpening));
    if (!state.source())
        return state.openFailure().empty() ? std::string(texts::say(texts::kNothingOpen)) : state.openFailure();
    if (!state.picture().problem.empty())
        return state.picture().problem;
    return std::string(texts::say(texts::kStillReading));
}

}  // namespace vormelin::earth
