// distortion: the length distortion of a plane system over an area at a
// height, and the central meridian and projection height that keep it
// within GB 50026's 2.5 cm/km.
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/TargetOptions.h"
#include "geodesy/Helmert.h"
#include "geodesy/LengthDistortion.h"
#include "table/CellText.h"

namespace vormelin::cli {

namespace {

std::optional<GeodeticPoint> parsePosition(std::string_view text)
{
    const auto n = parseNumberList(text, 2);
    if (!n || !(std::fabs((*n)[0]) < 90) || !(std::fabs((*n)[1]) <= 360))
        return std::nullopt;
    return GeodeticPoint{(*n)[0], (*n)[1]};
}

std::optional<std::vector<double>> parseBounds(std::string_view text)
{
    auto n = parseNumberList(text, 4);
    if (!n || !((*n)[0] < (*n)[2]) || !((*n)[1] < (*n)[3]))
        return std::nullopt;
    return n;
}

// cm/km to two decimals, never "-0.00".
std::string cmPerKm(double value)
{
    char text[64];
    const double r = std::round(value * 100) / 100;
    std::snprintf(text, sizeof text, "%+.2f", r == 0 ? 0.0 : r);
    return text;
}

std::string degrees(double value)
{
    return realText(std::round(value * 1e6) / 1e6);
}

class DistortionCommand final : public Command {
public:
    explicit DistortionCommand(CLI::App& program)
        : Command(program, "distortion", "length distortion of a plane system over an area")
    {
        addValue("--bounds", bounds_, "XMIN,YMIN,XMAX,YMAX",
                 "XMIN,YMIN,XMAX,YMAX in metres (X north, Y east), the minimum first", parseBounds,
                 "the area as northing X and easting Y of its corners in\n"
                 "the target system");
        addValue("--center,--centre", centre_, "LAT,LON", "LAT,LON in decimal degrees, such as 30.5,114.3",
                 parsePosition, "the area's centre in decimal degrees (WGS 84)");
        addValue("--width", width_, "METRES", "the area's width in metres, more than 0", positive,
                 "the area's width on the ground; it is 0.75 x as high,\n"
                 "as sample's view");
        addValue("--height", height_, "METRES", "a height in metres from -1000 to 10000", heightWithin,
                 "the ground's height (the area's mean elevation)")
            ->required();
        target_.declare(*this, TargetOptions::Transformations::all,
                        "every point in zone N instead of each point's own zone");
        command_.footer(
            "Prints how much a length on the ground at --height comes out longer (+) or\n"
            "shorter (-) in the plane system, in cm per km: projection scale and height\n"
            "reduction together, m * R / (R + H) - 1, at the area's corners, its centre\n"
            "and its worst point (of a 41 x 41 grid). Then the central meridian (through\n"
            "the middle of the area's longitudes, to 1') and the projection height (that\n"
            "centres the distortion's range on zero) that keep it smallest, and whether\n"
            "that keeps it within the 2.5 cm/km of GB 50026. The system options are\n"
            "convert's.");
    }

    void checkOptions() override
    {
        target_.check();
        if (bounds_.has_value() == (centre_.has_value() || width_.has_value()))
            throw UsageError("distortion takes the area as --bounds XMIN,YMIN,XMAX,YMAX or as --center LAT,LON with "
                             "--width METRES: give one");
        if (centre_.has_value() != width_.has_value())
            throw UsageError("--center and --width go together");
    }

    int run() override;

private:
    static std::optional<double> positive(std::string_view text)
    {
        const auto v = parseStrictNumber(text);
        return v && *v > 0 && *v <= 1e7 ? v : std::nullopt;
    }
    static std::optional<double> heightWithin(std::string_view text)
    {
        const auto v = parseStrictNumber(text);
        return v && *v >= -1000 && *v <= 10000 ? v : std::nullopt;
    }

    std::optional<std::vector<double>> bounds_;
    std::optional<GeodeticPoint> centre_;
    std::optional<double> width_, height_;
    TargetOptions target_;
};

int DistortionCommand::run()
{
#ifdef VORMELIN_LEAN_PROGRAM
    if (target_.system().needsProj())
        return runFullProgram();
#endif
    const double kRadiansPerDegree = 3.14159265358979323846 / 180;
    std::optional<double> areaLatitude = centre_ ? std::optional<double>(centre_->latitude) : std::nullopt;
    if (!areaLatitude)
        areaLatitude = 35;  // refined below from the bounds' centre
    auto system = target_.build(areaLatitude);
    if (!system) {
        printError(system.error());
        return kFailure;
    }
    DistortionOptions options;
    options.heightMetres = *height_;
    if (centre_) {
        const Ellipsoid wgs84 = Ellipsoid::wgs84();
        const double dLat = 0.375 * *width_ / meridianRadius(wgs84, centre_->latitude) / kRadiansPerDegree;
        const double dLon = 0.5 * *width_
            / (primeVerticalRadius(wgs84, centre_->latitude) * std::cos(centre_->latitude * kRadiansPerDegree))
            / kRadiansPerDegree;
        if (!(std::fabs(centre_->latitude) + dLat < 90)) {
            printError("the area reaches a pole; give a smaller --width");
            return kFailure;
        }
        options.corners = {GeodeticPoint{centre_->latitude - dLat, centre_->longitude - dLon},
                           GeodeticPoint{centre_->latitude - dLat, centre_->longitude + dLon},
                           GeodeticPoint{centre_->latitude + dLat, centre_->longitude - dLon},
                           GeodeticPoint{centre_->latitude + dLat, centre_->longitude + dLon}};
    } else {
        const std::vector<double>& b = *bounds_;
        const PlanePoint planes[] = {{b[0], b[1]}, {b[0], b[3]}, {b[2], b[1]}, {b[2], b[3]}};
        for (int pass = 0; pass < 2; ++pass) {
            for (int k = 0; k < 4; ++k) {
                const auto position = unproject(*system->projection, planes[k], *height_);
                if (!position) {
                    printError("the bounds' corner northing " + planeText(planes[k].northing) + ", easting "
                               + planeText(planes[k].easting) + " has no position: " + position.error().message);
                    return kFailure;
                }
                options.corners[k] = *position;
            }
            if (pass == 0 && target_.needsAreaLatitude()) {
                system = target_.build((options.corners[0].latitude + options.corners[3].latitude) / 2);
                if (!system) {
                    printError(system.error());
                    return kFailure;
                }
            } else {
                break;
            }
        }
    }
    printNotes(system->notes);
    const auto report = lengthDistortion(*system->projection, options);
    if (!report) {
        printError("cannot measure the distortion: " + report.error().message);
        return kFailure;
    }
    std::string out = "length distortion at " + realText(*height_) + " m, cm/km (+: the plane is longer)\n";
    for (const DistortionPoint& p : report->points)
        out += p.where + std::string(p.where.size() < 18 ? 18 - p.where.size() : 0, ' ') + "  "
            + degrees(p.position.latitude) + ", " + degrees(p.position.longitude) + "  " + cmPerKm(p.cmPerKm) + "\n";
    const bool within = std::fabs(report->worstCmPerKm) <= kGb50026DistortionCmPerKm;
    out += std::string(within ? "within" : "beyond") + " GB 50026's " + realText(kGb50026DistortionCmPerKm)
        + " cm/km\n\n";
    const bool suggestedWithin = std::fabs(report->suggestedWorstCmPerKm) <= kGb50026DistortionCmPerKm;
    out += "smallest with --central-meridian " + realText(std::round(report->suggestedMeridianDegrees * 1e6) / 1e6)
        + " --projection-height " + realText(report->suggestedProjectionHeightMetres) + ": worst "
        + cmPerKm(report->suggestedWorstCmPerKm) + " cm/km, "
        + (suggestedWithin ? "within GB 50026" : "still beyond GB 50026: split the area") + "\n"
        + "(the meridian through the middle of the area's longitudes, the projection surface where the distortion's\n"
          "range over the area is centred on zero)\n";
    return writeOutputs({{"-", out}}) ? kSuccess : kFailure;
}

}  // namespace

std::unique_ptr<Command> makeDistortionCommand(CLI::App& program)
{
    return std::make_unique<DistortionCommand>(program);
}

}  // namespace vormelin::cli
