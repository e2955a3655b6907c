#include "cli/TargetOptions.h"

#include <cmath>
#include <cstdio>

#include "cli/Commands.h"

namespace vormelin::cli {

std::optional<std::vector<double>> parseNumberList(std::string_view text, std::size_t count)
{
    std::vector<double> numbers;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const auto number = parseStrictNumber(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
        if (!number || !std::isfinite(*number))
            return std::nullopt;
        numbers.push_back(*number);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    if (numbers.size() != count)
        return std::nullopt;
    return numbers;
}

namespace {

std::optional<int> parseZoneWidth(std::string_view text) noexcept
{
    const auto width = parseStrictInteger(text);
    if (!width || (*width != 3 && *width != 6))
        return std::nullopt;
    return width;
}

std::optional<double> parseFinite(std::string_view text) noexcept
{
    const auto number = parseStrictNumber(text);
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

std::optional<SevenParameters> parseHelmert(std::string_view text)
{
    const auto n = parseNumberList(text, 7);
    if (!n)
        return std::nullopt;
    return SevenParameters{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5], (*n)[6], RotationConvention::positionVector};
}

std::optional<FourParameters> parseFour(std::string_view text)
{
    const auto n = parseNumberList(text, 4);
    if (!n)
        return std::nullopt;
    return FourParameters{(*n)[0], (*n)[1], (*n)[2], (*n)[3]};
}

std::optional<RotationConvention> parseConvention(std::string_view text) noexcept
{
    if (text == "position-vector")
        return RotationConvention::positionVector;
    if (text == "coordinate-frame")
        return RotationConvention::coordinateFrame;
    return std::nullopt;
}

}  // namespace

void TargetOptions::declare(Command& c, Transformations transformations, const std::string& zoneHelp)
{
    transformations_ = transformations;
    c.addText("--to", to_, "CRS",
              "the target system: any definition PROJ takes (EPSG:4549,\n"
              "a PROJ string, WKT); northing and easting whatever its\n"
              "axis order");
    c.addValue("--datum", datum_, "DATUM", "wgs84, cgcs2000, xian80 or beijing54", parseDatum,
               "build a Gauss-Krüger system on wgs84 (the default),\n"
               "cgcs2000, xian80 or beijing54");
    c.addValue("--zone-width", zoneWidth_, "3|6", "3 or 6", parseZoneWidth,
               "3-degree zones (the default) or 6-degree zones\n"
               "(zone n: central meridian 6n - 3)");
    c.addValue("--zone", zone_, "N", "a whole zone number from -60 to 60", parseZoneNumber, zoneHelp);
    c.addValue("--central-meridian", centralMeridian_, "DEG", "the central meridian in degrees east", parseFinite,
               "an arbitrary central meridian (no zone, no prefix)");
    c.addFlag("--no-zone-prefix", noZonePrefix_, "leave the zone number out of the easting (6-digit\neastings)");
    c.addValue("--projection-height", projectionHeight_, "METRES", "a height in metres", parseFinite,
               "the projection surface at this height: scale factor\n"
               "1 + H/R on the central meridian, R the mean radius of\n"
               "curvature at the area's latitude");
    c.addValue("--projection-latitude", projectionLatitude_, "DEG", "a latitude in degrees", parseFinite,
               "take R there, not at the points' mean latitude (the\n"
               "bounds' centre for sample)");
    if (transformations == Transformations::all) {
        c.addValue("--helmert", helmert_, "tx,ty,tz,rx,ry,rz,ds", "seven numbers separated by commas", parseHelmert,
                   "seven parameters from WGS 84 to the target datum:\n"
                   "translations in metres, rotations in arc-seconds,\n"
                   "scale in ppm");
    }
    if (transformations != Transformations::none) {
        c.addValue("--helmert-convention", convention_, "C", "position-vector or coordinate-frame", parseConvention,
                   "position-vector (the default; EPSG 9606, PROJ's\n"
                   "+towgs84: the point turns) or coordinate-frame (EPSG\n"
                   "9607: the axes turn; the rotations' signs reversed)");
    }
    if (transformations == Transformations::all) {
        c.addValue("--plane-transform", planeTransform_, "dX,dY,angle,scale", "four numbers separated by commas",
                   parseFour,
                   "four parameters in the plane after the projection:\n"
                   "X' = dX + (1+m)(X cos t - Y sin t),\n"
                   "Y' = dY + (1+m)(X sin t + Y cos t); t in arc-seconds,\n"
                   "m in ppm, X north, Y east");
    }
}

void TargetOptions::declareHeights(Command& c)
{
    carriesHeights_ = true;
    c.addText("--height-system", heightSystem_, "SYSTEM",
              "the system of the collection's heights: EPSG:3855\n"
              "(EGM2008, the world terrain), EPSG:5773 (EGM96),\n"
              "EPSG:4979 (WGS 84 ellipsoidal); a --to with a\n"
              "vertical part (EPSG:4527+5737) takes them into it");
    c.addValue("--height-fit", heightFit_, "X0,Y0,R,a0[,...]",
               "X0,Y0,R,a0[,a1,a2[,a3,a4,a5]] as fit-transform --height prints it",
               [](std::string_view text) -> std::optional<HeightFitParameters> {
                   auto parsed = parseHeightFit(text);
                   return parsed ? std::optional<HeightFitParameters>(*parsed) : std::nullopt;
               },
               "the height fit from benchmarks (fit-transform\n"
               "--height): adds a0 + a1 x + a2 y (+ a3 x2 + a4 xy\n"
               "+ a5 y2) to each height, x and y in km from X0,Y0");
    c.addValue("--epoch", epoch_, "YEAR", "a year from 1990 to 2100 (2025.5: mid-2025)", parseFinite,
               "the positions were observed then (WGS 84 taken as\n"
               "ITRF2014): carry them to CGCS2000 by the plate's\n"
               "motion");
}

void TargetOptions::check(SystemUse use)
{
    SystemChoice choice;
    choice.definition = to_;
    choice.datum = datum_;
    choice.zoneWidth = zoneWidth_;
    choice.zone = zone_;
    choice.centralMeridian = centralMeridian_;
    choice.zonePrefix = !noZonePrefix_;
    choice.projectionHeight = projectionHeight_;
    choice.projectionLatitude = projectionLatitude_;
    choice.helmert = helmert_;
    choice.convention = convention_;
    choice.planeTransform = planeTransform_;
    choice.heightSystem = heightSystem_;
    choice.epoch = epoch_;
    auto checked = checkSystemChoice(choice, use);
    if (!checked)
        throw UsageError(checked.error().message);
    system_ = std::move(*checked);
}

bool TargetOptions::perPointZone() const noexcept
{
    return system_.definition.empty() && !system_.zone && !system_.centralMeridian;
}

Result<PlaneSystem, std::string> TargetOptions::build(std::optional<double> areaLatitude, Purpose purpose) const
{
    PlaneSystemRequest request;
    request.areaLatitude = areaLatitude;
    request.purpose = purpose == Purpose::fourParameterFit ? PlaneSystemPurpose::fourParameterFit
        : purpose == Purpose::heightFit                    ? PlaneSystemPurpose::heightFit
        : purpose == Purpose::planeOnly                    ? PlaneSystemPurpose::planeOnly
                                                           : PlaneSystemPurpose::convert;
    request.carriesHeights = carriesHeights_;
    request.heightFit = heightFit_;
    auto built = buildPlaneSystem(system_, request);
    if (built)
        return std::move(*built);
    std::string message = std::move(built.error().message);
    if (built.error().kind == CrsError::Kind::noTransformation)
        message += ": give them with --helmert tx,ty,tz,rx,ry,rz,ds or --plane-transform dX,dY,angle,scale "
                   "(vormelin-cli fit-transform finds either from common points)";
    if (built.error().kind == CrsError::Kind::unavailable)
        message = "this vormelin-cli is built without PROJ, so --to, --datum, --zone-width, --central-meridian, "
                  "--no-zone-prefix, --projection-height and --helmert are not available; the classical series with "
                  "--zone, --plane-transform and --height-offset is";
    return fail(std::move(message));
}

void printNotes(const std::vector<std::string>& notes)
{
    for (const std::string& note : notes)
        std::fprintf(stderr, "vormelin-cli: note: %s\n", note.c_str());
}

}  // namespace vormelin::cli
