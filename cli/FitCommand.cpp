// fit-transform: the four or seven parameters of an area from its common
// points, printed in the form convert's options take them.
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/TargetOptions.h"
#include "geodesy/CommonPoints.h"
#include "table/CellText.h"

#ifdef VORMELIN_HAVE_PROJ
#include "geodesy/proj/ProjPlaneProjection.h"
#endif

namespace vormelin::cli {

namespace {

// A value rounded to the given decimals, without trailing zeros: the
// printed parameters reproduce the fit to well under a millimetre.
std::string rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    double r = std::round(value * scale) / scale;
    if (r == 0)
        r = 0;  // no "-0"
    return realText(r);
}

std::string residualTable(const std::vector<CommonPointResidual>& residuals, bool up)
{
    std::size_t width = 5;
    for (const CommonPointResidual& r : residuals)
        width = std::max(width, r.name.size());
    const auto padded = [](std::string text, std::size_t to, bool right) {
        const std::string pad(text.size() < to ? to - text.size() : 0, ' ');
        return right ? pad + text : text + pad;
    };
    std::string text = padded("point", width, false) + "  " + padded("north", 10, true) + "  " + padded("east", 10, true)
        + (up ? "  " + padded("up", 10, true) : "") + "\n";
    for (const CommonPointResidual& r : residuals) {
        text += padded(r.name, width, false) + "  " + padded(planeText(r.north), 10, true) + "  "
            + padded(planeText(r.east), 10, true) + (up && r.up ? "  " + padded(planeText(*r.up), 10, true) : "") + "\n";
    }
    return text;
}

class FitCommand final : public Command {
public:
    explicit FitCommand(CLI::App& program)
        : Command(program, "fit-transform", "four or seven parameters of an area from common points")
    {
        addText("COMMON", common_, "FILE", "the common points (\"-\": standard input)")->required();
        addFlag("--four", four_, "four parameters in the plane, after the projection");
        addFlag("--seven", seven_, "seven parameters from WGS 84 to the target datum");
        target_.declare(*this, TargetOptions::Transformations::conventionOnly,
                        "the zone the local coordinates are in");
        command_.footer(
            "Solves the parameters that carry the WGS 84 positions of common points onto\n"
            "their local coordinates, by least squares, and prints them in the form\n"
            "convert, project and sample take (--plane-transform or --helmert), then every\n"
            "point's residual (given - transformed, metres) and the RMS. Give the target\n"
            "system options that the conversion will use.\n"
            "\n"
            "COMMON holds one point per line, fields separated by commas or blanks:\n"
            "  name, latitude, longitude, northing, easting\n"
            "  name, latitude, longitude, height, northing, easting, height\n"
            "the latitude and longitude in decimal degrees on WGS 84, the northing X and\n"
            "easting Y as the local system writes them; lines beginning with # are\n"
            "skipped. --four needs at least 2 points (the heights are not used); --seven\n"
            "needs at least 3 with both heights (the local one above the datum's\n"
            "ellipsoid, or above the geoid: the fit then takes up the difference, as the\n"
            "conversion does with the elevations it is given).");
    }

    void checkOptions() override
    {
        if (four_ == seven_)
            throw UsageError("fit-transform needs either --four or --seven");
        target_.check();
        if (!target_.system().zonePrefix && target_.perPointZone())
            throw UsageError("--no-zone-prefix needs the zone: give --zone N or --central-meridian DEG");
        if (seven_ && target_.system().definition.empty() && !target_.system().datum)
            throw UsageError("--seven fits the parameters from WGS 84 to another datum: name it with --datum or --to");
    }

    int run() override;

private:
    std::string common_;
    bool four_ = false, seven_ = false;
    TargetOptions target_;
};

int FitCommand::run()
{
#ifdef VORMELIN_LEAN_PROGRAM
    return runFullProgram();
#endif
    const Result<std::string, FileError> content = readInput(common_);
    if (!content) {
        printError(content.error().message());
        return kFailure;
    }
    const std::string source = common_ == "-" ? "standard input" : common_;
    auto points = parseCommonPoints(*content);
    if (!points) {
        printError("cannot read the common points of " + source + ": " + points.error().message);
        return kFailure;
    }
    double latitude = 0;
    for (const CommonPoint& point : *points)
        latitude += point.wgs84.latitude;
    const std::optional<double> areaLatitude =
        points->empty() ? std::nullopt : std::optional<double>(latitude / static_cast<double>(points->size()));

    std::string out;
    if (four_) {
        auto system = target_.build(areaLatitude, TargetOptions::Purpose::fourParameterFit);
        if (!system) {
            printError(system.error());
            return kFailure;
        }
        printNotes(system->notes);
        auto fit = fitFourParameters(*system->projection, *points);
        if (!fit) {
            printError("cannot fit four parameters to " + source + ": " + fit.error().message);
            return kFailure;
        }
        for (const std::string& warning : fit->warnings)
            std::fprintf(stderr, "vormelin-cli: warning: %s\n", warning.c_str());
        const FourParameters& p = fit->parameters;
        out = "--plane-transform " + rounded(p.dX, 4) + "," + rounded(p.dY, 4) + "," + rounded(p.angleSeconds, 6) + ","
            + rounded(p.scalePpm, 6) + "\n\n" + residualTable(fit->residuals, false) + "RMS " + planeText(fit->rms)
            + " m over " + wholeNumberText(static_cast<std::int64_t>(points->size())) + " points\n";
    } else {
#ifdef VORMELIN_HAVE_PROJ
        auto fit = crs::fitSevenParameters(target_.system(), *points, target_.convention());
        if (!fit) {
            printError("cannot fit seven parameters to " + source + ": " + fit.error().message);
            return kFailure;
        }
        printNotes(fit->notes);
        const SevenParameters& p = fit->parameters;
        out = "--helmert " + rounded(p.tx, 4) + "," + rounded(p.ty, 4) + "," + rounded(p.tz, 4) + "," + rounded(p.rx, 6)
            + "," + rounded(p.ry, 6) + "," + rounded(p.rz, 6) + "," + rounded(p.scalePpm, 6) + " --helmert-convention "
            + (p.convention == RotationConvention::positionVector ? "position-vector" : "coordinate-frame") + "\n\n"
            + residualTable(fit->residuals, true) + "RMS " + planeText(fit->rms) + " m in the plane, "
            + planeText(fit->rmsUp) + " m up, over " + wholeNumberText(static_cast<std::int64_t>(points->size()))
            + " points\n";
#else
        printError("this vormelin-cli is built without PROJ, so --seven is not available; --four is");
        return kFailure;
#endif
    }
    return writeOutputs({{"-", out}}) ? kSuccess : kFailure;
}

}  // namespace

std::unique_ptr<Command> makeFitCommand(CLI::App& program)
{
    return std::make_unique<FitCommand>(program);
}

}  // namespace vormelin::cli
