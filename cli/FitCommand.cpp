// fit-transform: the four or seven parameters of an area from its common
// points, printed in the form convert's options take them.
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/TargetOptions.h"
#include "geodesy/CommonPoints.h"
#include "geodesy/HeightFit.h"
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

// Metres with three decimals, never "-0.000".
std::string metres(double value)
{
    const double r = std::round(value * 1000) / 1000;
    return planeText(r == 0 ? 0.0 : r);
}

// An angle in arc-seconds as field controllers show it, d.mmss with the
// seconds to a hundredth: -97.0″ is "-0.013700".
std::string dmmss(double seconds)
{
    const long long hundredths = std::llround(std::fabs(seconds) * 100);
    const long long d = hundredths / 360000, m = hundredths / 6000 % 60, rest = hundredths % 6000;
    char text[64];
    std::snprintf(text, sizeof text, "%s%lld.%02lld%04lld", seconds < 0 && hundredths > 0 ? "-" : "", d, m, rest);
    return text;
}

std::string padded(std::string text, std::size_t to, bool right)
{
    const std::string pad(text.size() < to ? to - text.size() : 0, ' ');
    return right ? pad + text : text + pad;
}

// Each point's residual, and where the other points determine a fit, how far
// the fit to them misses it; outliers marked.
std::string residualTable(const std::vector<CommonPointResidual>& residuals, const FitCheck& check)
{
    std::size_t width = 5;
    for (const CommonPointResidual& r : residuals)
        width = std::max(width, r.name.size());
    bool leftOut = false, outliers = false;
    for (std::size_t i = 0; i < check.leftOut.size(); ++i) {
        leftOut = leftOut || check.leftOut[i].has_value();
        outliers = outliers || check.outlier[i];
    }
    std::string text = padded("point", width, false) + "  " + padded("north", 10, true) + "  "
        + padded("east", 10, true) + (leftOut ? "  " + padded("left out", 10, true) : "") + "\n";
    for (std::size_t i = 0; i < residuals.size(); ++i) {
        const CommonPointResidual& r = residuals[i];
        text += padded(r.name, width, false) + "  " + padded(metres(r.north), 10, true) + "  "
            + padded(metres(r.east), 10, true);
        if (leftOut && i < check.leftOut.size() && check.leftOut[i])
            text += "  " + padded(metres(std::hypot(check.leftOut[i]->northing, check.leftOut[i]->easting)), 10, true)
                + (check.outlier[i] ? " *" : "");
        text += "\n";
    }
    if (outliers)
        text += "* more than 3 standard errors and more than " + metres(kOutlierFloorMetres)
            + " m from where the fit to the other points puts it\n";
    return text;
}

// The RMS with σ₀ and the redundancy, or, where the points are met exactly,
// that nothing checks them.
std::string summary(double rms, std::size_t points, const FitCheck& check, std::string_view parameters)
{
    const std::string count = wholeNumberText(static_cast<std::int64_t>(points));
    if (!check.sigma0)
        return count + " points determine the " + std::string(parameters)
            + " exactly: their residuals are 0 by construction and nothing checks the fit; give "
            + (parameters == "four parameters" ? "a third" : "a fourth") + " common point to check it\n";
    return "RMS " + metres(rms) + " m over " + count + " points; sigma0 " + metres(*check.sigma0) + " m ("
        + wholeNumberText(check.redundancy) + " redundant observations)\n";
}

class FitCommand final : public Command {
public:
    explicit FitCommand(CLI::App& program)
        : Command(program, "fit-transform", "four or seven parameters of an area from common points")
    {
        addText("COMMON", common_, "FILE", "the common points (\"-\": standard input)")->required();
        addFlag("--four", four_, "four parameters in the plane, after the projection");
        addFlag("--seven", seven_, "seven parameters from WGS 84 to the target datum");
        addValue("--height", height_, "SURFACE", "constant, plane or quadratic", parseHeightSurface,
                 "a height fit (constant, plane or quadratic) from\n"
                 "benchmarks: name, latitude, longitude, source height,\n"
                 "benchmark height");
        addFlag("--force", force_, "fit seven parameters, or a height plane or\n"
                                   "quadratic, also to points that do not determine\n"
                                   "them (nearly on one line; seven: within 1 km)");
        target_.declare(*this, TargetOptions::Transformations::conventionOnly,
                        "the zone the local coordinates are in");
        command_.footer(
            "Solves the parameters that carry the WGS 84 positions of common points onto\n"
            "their local coordinates, by least squares, and prints them in the form\n"
            "convert, project and sample take (--plane-transform or --helmert), then every\n"
            "point's residual (given - transformed, metres), how far the fit to the other\n"
            "points misses it (left out; more than 3 standard errors and 1 cm is marked),\n"
            "the RMS,\n"
            "sigma0 from the redundancy and the parameters' standard errors; four\n"
            "parameters also as scale K and rotation in d.mmss. Points within 200 m of each\n"
            "other are warned about for --four; --seven refuses points within 1 km or\n"
            "nearly on one line unless --force. Give the target system options that the\n"
            "conversion will use.\n"
            "\n"
            "COMMON holds one point per line, fields separated by commas or blanks:\n"
            "  name, latitude, longitude, northing, easting\n"
            "  name, latitude, longitude, height, northing, easting, height\n"
            "the latitude and longitude in decimal degrees on WGS 84, the northing X and\n"
            "easting Y as the local system writes them; lines beginning with # are\n"
            "skipped. --four needs at least 2 points (the heights are not used); --seven\n"
            "needs at least 3 with both heights (the local one above the datum's\n"
            "ellipsoid, or above the geoid: the fit then takes up the difference, as the\n"
            "conversion does with the elevations it is given).\n"
            "\n"
            "--height fits the difference benchmark height - source height as a constant,\n"
            "a plane or a quadratic surface of the plane coordinates (in km from the\n"
            "benchmarks' centroid) and prints --height-fit X0,Y0,R,a0[,...] for convert\n"
            "and project, then each benchmark's residual, sigma0 with the degrees of\n"
            "freedom and the coefficients' standard errors. COMMON then holds\n"
            "  name, latitude, longitude, source height, benchmark height\n"
            "the source height as the collection has it (the terrain's), the benchmark\n"
            "height levelled in the wanted height system.");
    }

    void checkOptions() override
    {
        if (static_cast<int>(four_) + static_cast<int>(seven_) + static_cast<int>(height_.has_value()) != 1)
            throw UsageError("fit-transform needs one of --four, --seven and --height");
        if (force_ && four_)
            throw UsageError("--force goes with --seven; --four warns about badly placed points and fits them");
        target_.check();
        if (!target_.system().zonePrefix && target_.perPointZone())
            throw UsageError("--no-zone-prefix needs the zone: give --zone N or --central-meridian DEG");
        if (seven_ && target_.system().definition.empty() && !target_.system().datum)
            throw UsageError("--seven fits the parameters from WGS 84 to another datum: name it with --datum or --to");
    }

    int run() override;

private:
    int runHeightFit(const std::string& content, const std::string& source);

    std::string common_;
    bool four_ = false, seven_ = false, force_ = false;
    std::optional<HeightSurface> height_;
    TargetOptions target_;
};

// The height fit's table: each benchmark's residual and left-out residual.
std::string heightResidualTable(const std::vector<HeightPoint>& points, const HeightFitResult& fit)
{
    std::size_t width = 5;
    for (const HeightPoint& p : points)
        width = std::max(width, p.name.size());
    bool leftOut = false, outliers = false;
    for (std::size_t i = 0; i < fit.leftOut.size(); ++i) {
        leftOut = leftOut || fit.leftOut[i].has_value();
        outliers = outliers || fit.outlier[i];
    }
    std::string text = padded("point", width, false) + "  " + padded("residual", 10, true)
        + (leftOut ? "  " + padded("left out", 10, true) : "") + "\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        text += padded(points[i].name, width, false) + "  " + padded(metres(fit.residuals[i]), 10, true);
        if (leftOut && fit.leftOut[i])
            text += "  " + padded(metres(*fit.leftOut[i]), 10, true) + (fit.outlier[i] ? " *" : "");
        text += "\n";
    }
    if (outliers)
        text += "* more than 3 standard errors and more than " + metres(kOutlierFloorMetres)
            + " m from the height the fit to the other benchmarks gives it\n";
    return text;
}

std::string heightSummary(const std::vector<HeightPoint>& points, const HeightFitResult& fit, HeightSurface surface)
{
    const std::string count = wholeNumberText(static_cast<std::int64_t>(points.size()));
    const std::string name = heightSurfaceName(surface);
    if (!fit.sigma0)
        return count + (points.size() == 1 ? " benchmark determines" : " benchmarks determine") + " the " + name
            + " height fit exactly: the residuals are 0 by construction and nothing checks the fit; give another "
              "benchmark to check it\n";
    std::string text = "RMS " + metres(fit.rms) + " m over " + count + " benchmarks; sigma0 " + metres(*fit.sigma0)
        + " m (" + wholeNumberText(fit.redundancy) + (fit.redundancy == 1 ? " degree" : " degrees") + " of freedom)\n";
    static const char* const names[] = {"a0", "a1", "a2", "a3", "a4", "a5"};
    static const char* const units[] = {" m", " m/km", " m/km", " m/km2", " m/km2", " m/km2"};
    text += "standard errors:";
    for (std::size_t k = 0; k < fit.standardErrors.size(); ++k)
        text += std::string(k == 0 ? " " : ", ") + names[k] + " " + rounded(fit.standardErrors[k], 4) + units[k];
    return text + "\n";
}

#ifdef VORMELIN_HAVE_PROJ
std::vector<std::string> names(const std::vector<CommonPoint>& points)
{
    std::vector<std::string> result;
    for (const CommonPoint& point : points)
        result.push_back(point.name);
    return result;
}
#endif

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
    if (height_)
        return runHeightFit(*content, source);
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
            + rounded(p.scalePpm, 6) + "\n\nscale K " + rounded(1 + p.scalePpm * 1e-6, 8) + ", rotation "
            + dmmss(p.angleSeconds) + " (d.mmss)\n\n" + residualTable(fit->residuals, fit->check)
            + summary(fit->rms, points->size(), fit->check, "four parameters");
        if (!fit->check.standardErrors.empty()) {
            const std::vector<double>& e = fit->check.standardErrors;
            // dX and dY are the shift at the origin of the coordinates, far from
            // the points, so their errors are the turn's: the shift at the
            // points' centroid is what the points fix.
            out += "standard errors: angle " + rounded(e[2], 3) + "\", scale " + rounded(e[3], 3)
                + " ppm, shift at the points' centroid " + metres(*fit->check.sigma0 / std::sqrt(static_cast<double>(points->size())))
                + " m (dX, dY " + metres(e[0]) + " m, " + metres(e[1]) + " m, about the origin)\n";
        }
    } else {
#ifdef VORMELIN_HAVE_PROJ
        auto fit = crs::fitSevenParameters(target_.system(), *points, target_.convention());
        if (!fit) {
            printError("cannot fit seven parameters to " + source + ": " + fit.error().message);
            return kFailure;
        }
        printNotes(fit->notes);
        const std::string problem = sevenParameterGeometryProblem(fit->check);
        if (!problem.empty() && !force_) {
            printError("cannot fit seven parameters to " + source + ": " + problem
                       + " (--force fits them all the same)");
            return kFailure;
        }
        std::vector<std::string> warnings = fitCheckWarnings(fit->check, names(*points), false);
        if (!problem.empty())
            warnings.insert(warnings.begin(), problem);
        for (const std::string& warning : warnings)
            std::fprintf(stderr, "vormelin-cli: warning: %s\n", warning.c_str());
        const SevenParameters& p = fit->parameters;
        // convert applies no height part, so no height residual is shown.
        out = "--helmert " + rounded(p.tx, 4) + "," + rounded(p.ty, 4) + "," + rounded(p.tz, 4) + "," + rounded(p.rx, 6)
            + "," + rounded(p.ry, 6) + "," + rounded(p.rz, 6) + "," + rounded(p.scalePpm, 6) + " --helmert-convention "
            + (p.convention == RotationConvention::positionVector ? "position-vector" : "coordinate-frame") + "\n\n"
            + residualTable(fit->residuals, fit->check)
            + summary(fit->rms, points->size(), fit->check, "seven parameters");
        if (!fit->check.standardErrors.empty()) {
            const std::vector<double>& e = fit->check.standardErrors;
            out += "standard errors: tx " + metres(e[0]) + " m, ty " + metres(e[1]) + " m, tz " + metres(e[2])
                + " m, rx " + rounded(e[3], 3) + "\", ry " + rounded(e[4], 3) + "\", rz " + rounded(e[5], 3)
                + "\", scale " + rounded(e[6], 3) + " ppm\n";
        }
#else
        printError("this vormelin-cli is built without PROJ, so --seven is not available; --four is");
        return kFailure;
#endif
    }
    return writeOutputs({{"-", out}}) ? kSuccess : kFailure;
}

int FitCommand::runHeightFit(const std::string& content, const std::string& source)
{
    auto points = parseCommonPoints(content, CommonPointLayout::benchmarks);
    if (!points) {
        printError("cannot read the benchmarks of " + source + ": " + points.error().message);
        return kFailure;
    }
    double latitude = 0;
    for (const CommonPoint& point : *points)
        latitude += point.wgs84.latitude;
    const std::optional<double> areaLatitude =
        points->empty() ? std::nullopt : std::optional<double>(latitude / static_cast<double>(points->size()));
    auto system = target_.build(areaLatitude, TargetOptions::Purpose::heightFit);
    if (!system) {
        printError(system.error());
        return kFailure;
    }
    printNotes(system->notes);
    std::vector<HeightPoint> benchmarks;
    for (const CommonPoint& point : *points) {
        auto plane = projectWithinLimit(*system->projection, point.wgs84, *point.height);
        if (!plane) {
            printError("cannot project benchmark " + point.name + " (line " + wholeNumberText(point.line)
                       + "): " + plane.error().message);
            return kFailure;
        }
        benchmarks.push_back({point.name, *plane, *point.height, *point.localHeight});
    }
    auto fit = fitHeightSurface(*height_, benchmarks, force_);
    if (!fit) {
        printError("cannot fit a " + heightSurfaceName(*height_) + " height surface to " + source + ": "
                   + fit.error().message);
        return kFailure;
    }
    for (const std::string& warning : heightFitWarnings(*fit, benchmarks))
        std::fprintf(stderr, "vormelin-cli: warning: %s\n", warning.c_str());
    const std::string out = "--height-fit " + heightFitText(fit->parameters) + "\n\n"
        + heightResidualTable(benchmarks, *fit) + heightSummary(benchmarks, *fit, *height_);
    return writeOutputs({{"-", out}}) ? kSuccess : kFailure;
}

}  // namespace

std::unique_ptr<Command> makeFitCommand(CLI::App& program)
{
    return std::make_unique<FitCommand>(program);
}

}  // namespace vormelin::cli
