#include "cli/TargetOptions.h"

#include <cmath>
#include <cstdio>

#include "cli/Commands.h"

#ifdef VORMELIN_HAVE_PROJ
#include "geodesy/proj/ProjPlaneProjection.h"
#endif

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

void TargetOptions::check()
{
    system_ = TargetSystem{};
    system_.definition = to_;
    system_.datum = datum_;
    system_.zoneWidth = zoneWidth_;
    system_.zone = zone_;
    system_.centralMeridian = centralMeridian_;
    system_.zonePrefix = !noZonePrefix_;
    system_.projectionHeight = projectionHeight_;
    system_.projectionLatitude = projectionLatitude_;
    system_.helmert = helmert_;
    if (system_.helmert && convention_)
        system_.helmert->convention = *convention_;
    system_.planeTransform = planeTransform_;
    system_.heightSystem = heightSystem_;
    system_.epoch = epoch_;
    if (transformations_ == Transformations::all && convention_ && !helmert_)
        throw UsageError("--helmert-convention says how the rotations of --helmert turn; give --helmert");
    if (auto checked = checkTargetSystem(system_); !checked)
        throw UsageError(checked.error().message);
}

bool TargetOptions::perPointZone() const noexcept
{
    return system_.definition.empty() && !system_.zone && !system_.centralMeridian;
}

Result<PlaneSystem, std::string> TargetOptions::build(std::optional<double> areaLatitude, Purpose purpose) const
{
    PlaneSystem plane;
    if (!system_.needsProj()) {
        plane.projection = std::make_unique<SeriesProjection>(system_.zone);
        plane.name = "the classical series on WGS 84 in 3-degree zones";
    } else {
#ifdef VORMELIN_HAVE_PROJ
        crs::ProjectionRequest request;
        request.areaLatitude = areaLatitude;
        request.forFourParameterFit = purpose == Purpose::fourParameterFit;
        request.heightFitFollows = heightFit_.has_value() || purpose == Purpose::heightFit;
        request.carriesHeights = carriesHeights_ && purpose == Purpose::convert;
        auto built = crs::makePlaneProjection(system_, request);
        if (!built) {
            std::string message = built.error().message;
            if (built.error().kind == CrsError::Kind::noTransformation)
                message += ": give them with --helmert tx,ty,tz,rx,ry,rz,ds or --plane-transform dX,dY,angle,scale "
                           "(vormelin-cli fit-transform finds either from common points)";
            return fail(message);
        }
        plane.projection = std::move(built->projection);
        plane.name = std::move(built->name);
        plane.notes = std::move(built->notes);
#else
        (void)areaLatitude;
        return fail(std::string("this vormelin-cli is built without PROJ, so --to, --datum, --zone-width, "
                                "--central-meridian, --no-zone-prefix, --projection-height and --helmert are not "
                                "available; the classical series with --zone, --plane-transform and --height-offset "
                                "is"));
#endif
    }
    if (system_.planeTransform && (purpose == Purpose::convert || purpose == Purpose::planeOnly)) {
        // The four parameters carry the points into the system named; on the
        // series they make a system of the user's own.
        const bool named = system_.needsProj();
        plane.projection = std::make_unique<FourParameterProjection>(std::move(plane.projection),
                                                                     *system_.planeTransform, named);
        plane.name += ", with four parameters in the plane";
    }
    if (heightFit_ && purpose == Purpose::convert) {
        plane.projection = std::make_unique<HeightFitProjection>(std::move(plane.projection), *heightFit_);
        plane.notes.push_back("heights: the " + heightSurfaceName(heightFit_->surface())
                              + " height fit of --height-fit added to each");
    }
    return plane;
}

void printNotes(const std::vector<std::string>& notes)
{
    for (const std::string& note : notes)
        std::fprintf(stderr, "vormelin-cli: note: %s\n", note.c_str());
}

}  // namespace vormelin::cli
