// Target systems through PROJ.
//
// Every zone's system is one chain of at most two PROJ objects, applied to
// (longitude, latitude, elevation) in degrees and metres:
//
//   as is:       the datum's latitude and longitude → plane
//   seven:       WGS 84 → cart → helmert → inverse cart on the datum's
//                ellipsoid → plane
//   PROJ's own:  WGS 84 → plane by the operation PROJ picks (never a
//                "ballpark" one, which only pretends the datums are the same)
//
// "As is" serves the datums that coincide with WGS 84 for this purpose (WGS 84
// itself and CGCS2000, which coincided with it at 2000.0 and have drifted
// apart since with the Eurasian plate, by about 0.7 m by 2025 across China
// (PROJ's ITRF2014 plate motion model, +init=ITRF2014:EURA, gives 0.69 to
// 0.72 m), about 3 cm a year: within what a terrain service places a point
// to, not within survey accuracy), and the datums with no dependable transformation when four
// parameters in the plane follow and carry the difference.
//
//   epoch:       WGS 84 positions observed at an epoch, taken as ITRF2014 then,
//                to CGCS2000 (ITRF97 at 2000.0): cart → the Eurasian plate's
//                motion back to 2000.0 (ITRF2014's plate motion model, Altamimi
//                et al. 2017, PROJ's +init=ITRF2014:EURA) → ITRF2014 to ITRF97
//                at 2000.0 (EPSG:8077 inverted, 14 parameters as PROJ's
//                database gives them) → inverse cart on GRS80 → plane
//
// The heights: a target with a vertical part (a compound system) takes the
// source heights' system (--height-system) to it through the operation PROJ
// finds from WGS 84 with those heights to the whole target, with the grids
// that operation names (looked for in PROJ's data folders and PROJ_DATA); a
// "ballpark" vertical one, which leaves the heights as they are, is refused.
#include "geodesy/proj/ProjPlaneProjection.h"

#include <proj.h>
#include <proj_experimental.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <map>
#include <numbers>

#include "table/CellText.h"

namespace vormelin::crs {

namespace {

struct PjDeleter {
    void operator()(PJ* p) const noexcept { proj_destroy(p); }
};
using Pj = std::unique_ptr<PJ, PjDeleter>;

struct ContextDeleter {
    void operator()(PJ_CONTEXT* c) const noexcept { proj_context_destroy(c); }
};
using Context = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;

Context newContext()
{
    PJ_CONTEXT* context = proj_context_create();
    proj_log_level(context, PJ_LOG_NONE);
    return Context(context);
}

std::string contextError(PJ_CONTEXT* context)
{
    const char* text = proj_context_errno_string(context, proj_context_errno(context));
    return text && *text ? text : "PROJ gives no reason";
}

Failure<CrsError> definitionError(std::string message)
{
    return fail(CrsError{CrsError::Kind::definition, std::move(message)});
}

enum class DatumShift { asIs, helmert, projOperation };

enum class DatumKind { coincident, withoutTransformation, other };

// A datum by PROJ's name for it (or the project's) and its EPSG code. WGS 84
// is also the start of its realisations' names; New Beijing (EPSG 1045), not
// a --datum choice, has no transformation either.
DatumKind datumKind(const std::string& name, const std::string& code)
{
    for (const DatumFacts& facts : knownDatums()) {
        const bool named = name == facts.projDatumName || name == facts.name || code == facts.datumCode
            || (facts.datum == Datum::wgs84 && name.rfind(facts.projDatumName, 0) == 0);
        if (!named)
            continue;
        return facts.datum == Datum::wgs84 || facts.datum == Datum::cgcs2000 ? DatumKind::coincident
                                                                               : DatumKind::withoutTransformation;
    }
    if (code == "1045" || name == "New Beijing")
        return DatumKind::withoutTransformation;
    return DatumKind::other;
}

std::string epsgGeographic(Datum datum)
{
    return std::string(datumFacts(datum).geographicCrs);
}

std::string meridianText(double degrees)
{
    return realText(std::fabs(degrees)) + (degrees < 0 ? "W" : "E");
}

// What the options come to once the projection surface's scale is known.
struct Resolved {
    TargetSystem system;
    bool perZone = false;  // shorthands with neither zone nor meridian
    int width = 3;
    std::optional<double> scale;  // of the projection surface
    bool transformFollows = false;
    bool heightFitFollows = false;
    bool carriesHeights = false;
};

struct Chain {
    Pj crs;        // the projected system of the plane coordinates
    Pj fullCrs;    // the whole target with its vertical part, or none
    Pj vertical;   // (longitude, latitude, source height) → (…, …, target height), or none
    std::string heightsFrom, heightsTo;  // the vertical systems' names
    Pj datumStep;  // seven: WGS 84 → the datum's longitude and latitude
    Pj toPlane;    // (longitude, latitude) → (easting, northing)
    DatumShift shift = DatumShift::asIs;
    std::string name;
    std::string datumName;
    Ellipsoid ellipsoid;
};

Result<Pj, CrsError> shorthandCrs(PJ_CONTEXT* ctx, const Resolved& r, int zone)
{
    const TargetSystem& s = r.system;
    const Datum datum = s.datum.value_or(Datum::wgs84);
    Pj geographic(proj_create_from_database(ctx, "EPSG", epsgGeographic(datum).c_str(), PJ_CATEGORY_CRS, 0, nullptr));
    if (!geographic)
        return definitionError("PROJ's database has no " + datumName(datum) + " (EPSG:" + epsgGeographic(datum)
                               + "): " + contextError(ctx) + "; install proj-data");
    const bool arbitrary = s.centralMeridian.has_value();
    const double meridian = arbitrary ? *s.centralMeridian : centralMeridianOfZone(r.width, zone);
    const bool prefix = !arbitrary && s.zonePrefix;
    const std::string series = r.width == 6 ? "Gauss-Kruger" : "3-degree Gauss-Kruger";
    std::string name = datumName(datum) + " / "
        + (prefix ? series + " zone " + wholeNumberText(zone) : series + " CM " + meridianText(meridian));
    if (r.scale)
        name += " (projection surface " + realText(*s.projectionHeight) + " m)";
    const double falseEasting = 500000 + (prefix ? zone * 1000000.0 : 0.0);
    Pj conversion(proj_create_conversion_transverse_mercator(ctx, 0, meridian, r.scale.value_or(1), falseEasting, 0,
                                                             "degree", std::numbers::pi / 180, "metre", 1.0));
    Pj cs(proj_create_cartesian_2D_cs(ctx, PJ_CART2D_NORTHING_EASTING, "metre", 1.0));
    Pj crs(conversion && cs ? proj_create_projected_crs(ctx, name.c_str(), geographic.get(), conversion.get(), cs.get())
                            : nullptr);
    if (!crs)
        return definitionError("PROJ cannot build " + name + ": " + contextError(ctx));

    // Where EPSG has the very system (the national zones of CGCS2000, Xian
    // 1980 and Beijing 1954), files name it by its code.
    const bool standard = datum != Datum::wgs84 && !r.scale && std::fmod(meridian, 3.0) == 0;
    if (standard) {
        int* confidence = nullptr;
        PJ_OBJ_LIST* candidates = proj_identify(ctx, crs.get(), "EPSG", nullptr, &confidence);
        const int count = candidates ? proj_list_get_count(candidates) : 0;
        for (int i = 0; i < count; ++i) {
            if (confidence[i] < 70)
                continue;
            Pj candidate(proj_list_get(ctx, candidates, i));
            if (candidate && proj_is_equivalent_to(candidate.get(), crs.get(), PJ_COMP_EQUIVALENT)) {
                crs = std::move(candidate);
                break;
            }
        }
        proj_int_list_destroy(confidence);
        proj_list_destroy(candidates);
    }
    return crs;
}

Result<Pj, CrsError> definitionCrs(PJ_CONTEXT* ctx, const std::string& definition)
{
    std::string text = definition;
    const bool projString = text.rfind('+', 0) == 0 || text.rfind("proj=", 0) == 0;
    if (projString && text.find("type=crs") == std::string::npos)
        text += " +type=crs";
    Pj object(proj_create(ctx, text.c_str()));
    if (!object)
        return definitionError("PROJ cannot read the system \"" + definition + "\": " + contextError(ctx));
    if (!proj_is_crs(object.get()))
        return definitionError("\"" + definition + "\" is no coordinate reference system");
    return object;
}

Result<void, CrsError> checkAxes(PJ_CONTEXT* ctx, PJ* projected, const std::string& name)
{
    Pj cs(proj_crs_get_coordinate_system(ctx, projected));
    const int count = cs ? proj_cs_get_axis_count(ctx, cs.get()) : 0;
    bool north = false, east = false, metres = count == 2;
    for (int i = 0; i < count; ++i) {
        const char* direction = nullptr;
        double factor = 0;
        if (!proj_cs_get_axis_info(ctx, cs.get(), i, nullptr, nullptr, &direction, &factor, nullptr, nullptr, nullptr))
            return definitionError("PROJ cannot read the axes of " + name);
        const std::string d = direction ? direction : "";
        north = north || d == "north";
        east = east || d == "east";
        metres = metres && factor == 1.0;
    }
    if (!north || !east)
        return definitionError(name + " has no axes pointing north and east; the point files take northing X and "
                                      "easting Y: give a system with north and east axes");
    if (!metres)
        return definitionError(name + " is not in metres; the point files take metres: give a system in metres");
    return {};
}

std::string wgs84Helmert(const SevenParameters& p, const Ellipsoid& target)
{
    const std::string ellipsoid = target.inverseFlattening > 0
        ? "+a=" + realText(target.semiMajorAxis) + " +rf=" + realText(target.inverseFlattening)
        : "+R=" + realText(target.semiMajorAxis);
    return "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=cart +ellps=WGS84"
           " +step +proj=helmert +x=" + realText(p.tx) + " +y=" + realText(p.ty) + " +z=" + realText(p.tz)
        + " +rx=" + realText(p.rx) + " +ry=" + realText(p.ry) + " +rz=" + realText(p.rz) + " +s=" + realText(p.scalePpm)
        + (p.convention == RotationConvention::positionVector ? " +convention=position_vector"
                                                               : " +convention=coordinate_frame")
        + " +step +inv +proj=cart " + ellipsoid + " +step +proj=unitconvert +xy_in=rad +xy_out=deg";
}

Pj normalized(PJ_CONTEXT* ctx, Pj operation)
{
    if (!operation)
        return operation;
    return Pj(proj_normalize_for_visualization(ctx, operation.get()));
}

std::string nameOf(PJ* object)
{
    const char* name = proj_get_name(object);
    std::string text = name && *name ? name : "an unnamed system";
    const char* auth = proj_get_id_auth_name(object, 0);
    const char* code = proj_get_id_code(object, 0);
    if (auth && code)
        text += std::string(" (") + auth + ":" + code + ")";
    return text;
}

// How PROJ's search path separates its folders.
#ifdef _WIN32
constexpr char kSearchPathSeparator = ';';
#else
constexpr char kSearchPathSeparator = ':';
#endif

// PROJ's data folders, as a message lists them.
std::string dataFolders()
{
    std::string folders;
    const PJ_INFO info = proj_info();
    const std::string paths = info.searchpath ? info.searchpath : "";
    std::size_t start = 0;
    while (start <= paths.size()) {
        std::size_t end = paths.find(kSearchPathSeparator, start);
        if (end == std::string::npos)
            end = paths.size();
        if (end > start)
            folders += (folders.empty() ? "" : ", ") + paths.substr(start, end - start);
        start = end + 1;
    }
    return folders.empty() ? std::string("none found") : folders;
}

// The source of the heights: WGS 84 with the heights' vertical system, or a
// geographic 3D system of ellipsoidal heights.
Result<Pj, CrsError> heightSource(PJ_CONTEXT* ctx, const std::string& definition)
{
    auto system = definitionCrs(ctx, definition);
    if (!system)
        return fail(CrsError{CrsError::Kind::usage, "--height-system: " + system.error().message});
    PJ_TYPE type = proj_get_type(system->get());
    if (type == PJ_TYPE_BOUND_CRS) {
        Pj source(proj_get_source_crs(ctx, system->get()));
        type = source ? proj_get_type(source.get()) : PJ_TYPE_UNKNOWN;
    }
    if (type == PJ_TYPE_GEOGRAPHIC_3D_CRS)
        return system;
    if (type != PJ_TYPE_VERTICAL_CRS)
        return fail(CrsError{CrsError::Kind::usage,
                             "--height-system takes the system of the heights, a vertical one such as EPSG:3855 "
                             "(EGM2008 height) or EPSG:5773 (EGM96 height), or EPSG:4979 for heights above the WGS 84 "
                             "ellipsoid; \"" + definition + "\" is none"});
    Pj wgs84(proj_create_from_database(ctx, "EPSG", "4326", PJ_CATEGORY_CRS, 0, nullptr));
    Pj compound(wgs84 ? proj_create_compound_crs(ctx, "WGS 84 with its heights", wgs84.get(), system->get()) : nullptr);
    if (!compound)
        return definitionError("PROJ cannot join WGS 84 and " + nameOf(system->get()) + ": " + contextError(ctx));
    return compound;
}

// The operation from the source heights' system to the target's vertical
// part: the first PROJ offers, over the whole world, whose vertical step is
// no ballpark and whose grids are all there.
Result<Pj, CrsError> verticalOperation(PJ_CONTEXT* ctx, PJ* source, PJ* target, const std::string& sourceName,
                                       const std::string& targetName)
{
    PJ_OPERATION_FACTORY_CONTEXT* factory = proj_create_operation_factory_context(ctx, nullptr);
    if (!factory)
        return definitionError("PROJ cannot look for transformations: " + contextError(ctx));
    proj_operation_factory_context_set_spatial_criterion(ctx, factory, PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION);
    proj_operation_factory_context_set_grid_availability_use(ctx, factory, PROJ_GRID_AVAILABILITY_USED_FOR_SORTING);
    PJ_OBJ_LIST* list = proj_create_operations(ctx, source, target, factory);
    proj_operation_factory_context_destroy(factory);
    const int count = list ? proj_list_get_count(list) : 0;
    Pj chosen;
    std::vector<std::string> missing;
    for (int i = 0; i < count && !chosen; ++i) {
        Pj operation(proj_list_get(ctx, list, i));
        if (!operation)
            continue;
        const std::string name = proj_get_name(operation.get()) ? proj_get_name(operation.get()) : "";
        if (name.find("ballpark vertical") != std::string::npos)
            continue;
        if (proj_coordoperation_is_instantiable(ctx, operation.get())) {
            chosen = std::move(operation);
            break;
        }
        const int grids = proj_coordoperation_get_grid_used_count(ctx, operation.get());
        for (int g = 0; g < grids; ++g) {
            const char *shortName = nullptr, *fullName = nullptr, *package = nullptr, *url = nullptr;
            int direct = 0, open = 0, available = 0;
            if (proj_coordoperation_get_grid_used(ctx, operation.get(), g, &shortName, &fullName, &package, &url,
                                                  &direct, &open, &available)
                && !available && shortName
                && std::find(missing.begin(), missing.end(), shortName) == missing.end())
                missing.push_back(shortName);
        }
    }
    proj_list_destroy(list);
    if (chosen)
        return normalized(ctx, std::move(chosen));
    if (!missing.empty()) {
        std::string names;
        for (std::size_t k = 0; k < missing.size(); ++k)
            names += (k == 0 ? "" : k + 1 == missing.size() ? " or " : ", ") + missing[k];
        return fail(CrsError{CrsError::Kind::definition,
                             "the heights' transformation from " + sourceName + " to " + targetName + " needs the grid "
                                 + names + ", which is not in PROJ's data folders (" + dataFolders()
                                 + "): put the grid file into one of them, or into a folder named by PROJ_DATA "
                                   "(then with PROJ's own folder too)"});
    }
    return fail(CrsError{CrsError::Kind::definition,
                         "PROJ knows no transformation of heights from " + sourceName + " to " + targetName
                             + " (only a ballpark one, which would leave them as they are): give the geoid model of "
                               "the area as a grid in the system (a PROJ string with +geoidgrids=FILE), or fit the "
                               "heights to benchmarks (fit-transform --height) and give --height-fit"});
}

// WGS 84 positions of an epoch to CGCS2000, as above. Every epoch a step
// needs is set in the pipeline itself, for either direction.
Result<Pj, CrsError> epochStep(PJ_CONTEXT* ctx, double epoch)
{
    Pj frames(proj_create_from_database(ctx, "EPSG", "8077", PJ_CATEGORY_COORDINATE_OPERATION, 0, nullptr));
    const char* text = frames ? proj_as_proj_string(ctx, frames.get(), PJ_PROJ_5, nullptr) : nullptr;
    const std::string helmert = text ? text : "";
    if (helmert.rfind("+proj=helmert ", 0) != 0)
        return definitionError("PROJ's database has no transformation from ITRF97 to ITRF2014 (EPSG:8077): "
                               "install proj-data");
    const std::string year = realText(epoch);
    const std::string pipeline = "+proj=pipeline +step +proj=set +v_4=" + year
        + " +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=cart +ellps=WGS84"
          " +step +inv +init=ITRF2014:EURA +t_epoch=2000"
          " +step +proj=set +v_4=2000 +omit_inv +step +proj=set +v_4=" + year + " +omit_fwd"
          " +step +inv " + helmert + " +step +proj=set +v_4=2000 +omit_fwd"
          " +step +inv +proj=cart +ellps=GRS80 +step +proj=unitconvert +xy_in=rad +xy_out=deg";
    Pj step(proj_create(ctx, pipeline.c_str()));
    if (!step)
        return definitionError("PROJ cannot build the motion of the Eurasian plate (+init=ITRF2014:EURA, the file "
                               "ITRF2014 in PROJ's data folders: " + dataFolders() + "): " + contextError(ctx));
    return step;
}

Result<Chain, CrsError> buildChain(PJ_CONTEXT* ctx, const Resolved& r, int zone)
{
    const TargetSystem& s = r.system;
    auto target = s.definition.empty() ? shorthandCrs(ctx, r, zone) : definitionCrs(ctx, s.definition);
    if (!target)
        return fail(target.error());
    const std::string what = s.definition.empty() ? proj_get_name(target->get()) : "\"" + s.definition + "\"";

    Pj horizontal(proj_get_type(target->get()) == PJ_TYPE_COMPOUND_CRS ? proj_crs_get_sub_crs(ctx, target->get(), 0)
                                                                       : proj_clone(ctx, target->get()));
    const bool bound = horizontal && proj_get_type(horizontal.get()) == PJ_TYPE_BOUND_CRS;
    Pj projected(bound ? proj_get_source_crs(ctx, horizontal.get()) : proj_clone(ctx, horizontal.get()));
    const PJ_TYPE type = projected ? proj_get_type(projected.get()) : PJ_TYPE_UNKNOWN;
    if (type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS || type == PJ_TYPE_GEOCENTRIC_CRS)
        return definitionError(what + " is a " + (type == PJ_TYPE_GEOCENTRIC_CRS ? "geocentric" : "geographic")
                               + " system; the point files take plane coordinates in metres: give a projected "
                                 "system such as EPSG:4549 (CGCS2000 / 3-degree Gauss-Kruger CM 120E)");
    if (type != PJ_TYPE_PROJECTED_CRS)
        return definitionError(what + " is not a projected coordinate reference system");
    if (auto axes = checkAxes(ctx, projected.get(), what); !axes)
        return fail(axes.error());

    Chain chain;
    chain.name = proj_get_name(projected.get());
    Pj geodetic(proj_crs_get_geodetic_crs(ctx, projected.get()));
    Pj datum(geodetic ? proj_crs_get_datum_forced(ctx, geodetic.get()) : nullptr);
    Pj ellipsoid(geodetic ? proj_get_ellipsoid(ctx, geodetic.get()) : nullptr);
    double a = 0, b = 0, rf = 0;
    int computed = 0;
    if (!datum || !ellipsoid || !proj_ellipsoid_get_parameters(ctx, ellipsoid.get(), &a, &b, &computed, &rf))
        return definitionError("PROJ cannot tell the datum of " + what);
    chain.ellipsoid = {a, rf};
    chain.datumName = proj_get_name(datum.get()) ? proj_get_name(datum.get()) : "its datum";
    const char* code = proj_get_id_code(datum.get(), 0);
    if (const DatumFacts& cgcs2000 = datumFacts(Datum::cgcs2000); chain.datumName == cgcs2000.projDatumName)
        chain.datumName = cgcs2000.name;
    const DatumKind kind = datumKind(chain.datumName, code ? code : "");

    Pj wgs84(proj_create_from_database(ctx, "EPSG", "4326", PJ_CATEGORY_CRS, 0, nullptr));
    if (!wgs84)
        return definitionError("PROJ's database has no WGS 84 (EPSG:4326): install proj-data");
    if (s.epoch) {
        if (bound || datumKind(chain.datumName, code ? code : "") != DatumKind::coincident
            || chain.datumName != datumFacts(Datum::cgcs2000).name)
            return fail(CrsError{CrsError::Kind::usage, "--epoch carries positions to CGCS2000, and " + what
                                                            + " is on " + chain.datumName});
        auto step = epochStep(ctx, *s.epoch);
        if (!step)
            return fail(step.error());
        chain.shift = DatumShift::helmert;
        chain.datumStep = std::move(*step);
    } else if (s.helmert) {
        if (bound)
            return fail(CrsError{CrsError::Kind::usage, what + " brings its own transformation to WGS 84 (+towgs84); "
                                                              "give it there or with --helmert, not both"});
        chain.shift = DatumShift::helmert;
        chain.datumStep = Pj(proj_create(ctx, wgs84Helmert(*s.helmert, chain.ellipsoid).c_str()));
        if (!chain.datumStep)
            return definitionError("PROJ cannot take the seven parameters: " + contextError(ctx));
    } else if (bound) {
        chain.shift = DatumShift::projOperation;
    } else if (kind == DatumKind::coincident) {
        chain.shift = DatumShift::asIs;
    } else {
        chain.shift = DatumShift::projOperation;
        if (kind == DatumKind::other) {
            const char* options[] = {"ALLOW_BALLPARK=NO", nullptr};
            chain.toPlane = normalized(ctx, Pj(proj_create_crs_to_crs_from_pj(ctx, wgs84.get(), projected.get(),
                                                                               nullptr, options)));
        }
        if (!chain.toPlane) {
            if (!r.transformFollows) {
                std::string reason = "PROJ has no dependable transformation from WGS 84 to " + chain.datumName;
                if (code && std::string(code) == "6610")
                    reason = "PROJ has no transformation at all from WGS 84 to Xian 1980";
                else if (code && std::string(code) == "6214")
                    reason = "PROJ's transformations from WGS 84 to Beijing 1954 cover only a few oil basins and "
                             "offshore areas";
                return fail(CrsError{CrsError::Kind::noTransformation,
                                     reason + ", the datum of " + what + "; the parameters of your area are needed"});
            }
            chain.shift = DatumShift::asIs;
        }
    }
    if (chain.shift == DatumShift::projOperation && !chain.toPlane) {
        chain.toPlane = normalized(ctx, Pj(proj_create_crs_to_crs_from_pj(ctx, wgs84.get(), horizontal.get(), nullptr,
                                                                           nullptr)));
        if (!chain.toPlane)
            return definitionError("PROJ finds no way from WGS 84 to " + what + ": " + contextError(ctx));
    }
    if (chain.shift != DatumShift::projOperation) {
        chain.toPlane = normalized(ctx, Pj(proj_create_crs_to_crs_from_pj(ctx, geodetic.get(), projected.get(),
                                                                           nullptr, nullptr)));
        if (!chain.toPlane)
            return definitionError("PROJ cannot project to " + what + ": " + contextError(ctx));
    }
    chain.crs = std::move(projected);

    // The heights.
    if (proj_get_type(target->get()) == PJ_TYPE_COMPOUND_CRS) {
        Pj vertical(proj_crs_get_sub_crs(ctx, target->get(), 1));
        const std::string verticalName = vertical ? nameOf(vertical.get()) : "its vertical part";
        if (r.carriesHeights && !r.heightFitFollows) {
            if (s.heightSystem.empty())
                return fail(CrsError{CrsError::Kind::usage,
                                     what + " has a vertical part, " + verticalName
                                         + ", and the heights are carried into it from their own system: give it with "
                                           "--height-system (EPSG:3855 for the world terrain's EGM2008 heights, "
                                           "EPSG:5773 for EGM96), or fit them to benchmarks and give --height-fit"});
            auto source = heightSource(ctx, s.heightSystem);
            if (!source)
                return fail(source.error());
            Pj sourceVertical(proj_get_type(source->get()) == PJ_TYPE_COMPOUND_CRS
                                  ? proj_crs_get_sub_crs(ctx, source->get(), 1)
                                  : proj_clone(ctx, source->get()));
            auto operation = verticalOperation(ctx, source->get(), target->get(),
                                               sourceVertical ? nameOf(sourceVertical.get()) : s.heightSystem,
                                               verticalName);
            if (!operation)
                return fail(operation.error());
            chain.vertical = std::move(*operation);
            chain.heightsFrom = sourceVertical ? nameOf(sourceVertical.get()) : s.heightSystem;
            chain.heightsTo = verticalName;
        }
        chain.fullCrs = std::move(*target);
    }
    return chain;
}

Result<PJ_COORD, std::string> transform(PJ* operation, PJ_DIRECTION direction, PJ_COORD in)
{
    proj_errno_reset(operation);
    const PJ_COORD out = proj_trans(operation, direction, in);
    if (out.xyzt.x == HUGE_VAL || !std::isfinite(out.xyzt.x) || !std::isfinite(out.xyzt.y)) {
        const int error = proj_errno(operation);
        const char* text = error ? proj_errno_string(error) : nullptr;
        proj_errno_reset(operation);
        return fail(std::string(text && *text ? text : "PROJ has no answer there"));
    }
    return out;
}

class ProjPlaneProjection final : public PlaneProjection {
public:
    explicit ProjPlaneProjection(Resolved resolved) : r_(std::move(resolved)), ctx_(newContext()) {}

    Result<Chain*, CrsError> chainFor(int key) const
    {
        if (last_ && lastKey_ == key)
            return last_;
        auto found = chains_.find(key);
        if (found == chains_.end()) {
            auto chain = buildChain(ctx_.get(), r_, key);
            if (!chain)
                return fail(chain.error());
            found = chains_.emplace(key, std::move(*chain)).first;
        }
        lastKey_ = key;
        last_ = &found->second;
        return last_;
    }

    int fixedKey() const noexcept { return r_.system.zone.value_or(0); }

    bool reaches(GeodeticPoint position) const noexcept override
    {
        return withinZoneReach(r_.system, position.longitude);
    }

    Result<PlanePoint, ProjectionError> project(GeodeticPoint position, double elevation) override
    {
        if (!reaches(position))
            return fail(ProjectionError{zoneReachProblem(r_.system, position.longitude),
                                        ProjectionError::Kind::beyondReach});
        const int key = r_.perZone ? zoneOfLongitude(r_.width, position.longitude) : fixedKey();
        auto chain = chainFor(key);
        if (!chain)
            return fail(ProjectionError{chain.error().message, ProjectionError::Kind::noSystem});
        PJ_COORD c = proj_coord(position.longitude, position.latitude, elevation, HUGE_VAL);
        if ((*chain)->datumStep) {
            auto shifted = transform((*chain)->datumStep.get(), PJ_FWD, c);
            if (!shifted)
                return fail(ProjectionError{"no position in " + (*chain)->datumName + ": " + shifted.error()});
            c = *shifted;
        }
        auto plane = transform((*chain)->toPlane.get(), PJ_FWD, c);
        if (!plane)
            return fail(ProjectionError{"no plane coordinates in " + (*chain)->name + ": " + plane.error()});
        return PlanePoint{plane->xy.y, plane->xy.x};
    }

    Result<GeodeticPoint, ProjectionError> estimatePosition(PlanePoint plane, double elevation) override
    {
        int key = fixedKey();
        if (r_.perZone) {
            if (!r_.system.zonePrefix)
                return fail(ProjectionError{"without the zone prefix an easting does not say its zone",
                                            ProjectionError::Kind::noZone});
            const double prefix = std::floor(plane.easting / 1000000);
            const bool valid = r_.width == 6 ? prefix >= 1 && prefix <= 60 : std::fabs(prefix) <= 60;
            if (!valid)
                return fail(ProjectionError{"easting " + planeText(plane.easting) + " has no "
                                            + (r_.width == 6 ? "6-degree zone number from 1" : "3-degree zone number from -60")
                                            + " to 60 in front of it",
                                            ProjectionError::Kind::noZone});
            key = static_cast<int>(prefix);
        }
        auto chain = chainFor(key);
        if (!chain)
            return fail(ProjectionError{chain.error().message, ProjectionError::Kind::noSystem});
        auto back = transform((*chain)->toPlane.get(), PJ_INV, proj_coord(plane.easting, plane.northing, elevation, HUGE_VAL));
        if (back && (*chain)->datumStep) {
            PJ_COORD c = *back;
            c.xyzt.z = elevation;
            back = transform((*chain)->datumStep.get(), PJ_INV, c);
        }
        if (!back)
            return fail(ProjectionError{"northing " + planeText(plane.northing) + ", easting " + planeText(plane.easting)
                                        + " has no position in " + (*chain)->name + ": " + back.error()});
        const GeodeticPoint position{back->lp.phi, back->lp.lam};
        if (r_.perZone && zoneOfLongitude(r_.width, position.longitude) != key)
            return fail(ProjectionError{"northing " + planeText(plane.northing) + ", easting " + planeText(plane.easting)
                                        + " lies outside zone " + wholeNumberText(key) + " (near longitude "
                                        + realText(std::round(position.longitude * 1000) / 1000)
                                        + "°), and every point is projected in its own zone; project every point in "
                                          "zone " + wholeNumberText(key) + " to keep them in one",
                                        ProjectionError::Kind::outsideZone});
        return position;
    }

    bool usesElevation() const noexcept override { return r_.system.helmert.has_value() || r_.system.epoch.has_value(); }

    bool transformsHeight() const noexcept override { return transformsHeight_; }

    Result<double, ProjectionError> height(GeodeticPoint position, PlanePoint, double elevation) override
    {
        if (!transformsHeight_)
            return elevation;
        const int key = r_.perZone ? zoneOfLongitude(r_.width, position.longitude) : fixedKey();
        auto chain = chainFor(key);
        if (!chain)
            return fail(ProjectionError{chain.error().message, ProjectionError::Kind::noSystem});
        if (!(*chain)->vertical)
            return elevation;
        proj_errno_reset((*chain)->vertical.get());
        const PJ_COORD out = proj_trans((*chain)->vertical.get(), PJ_FWD,
                                        proj_coord(position.longitude, position.latitude, elevation, HUGE_VAL));
        if (!std::isfinite(out.xyzt.z) || out.xyzt.z == HUGE_VAL) {
            const int error = proj_errno((*chain)->vertical.get());
            const char* text = error ? proj_errno_string(error) : nullptr;
            proj_errno_reset((*chain)->vertical.get());
            return fail(ProjectionError{"no height in the target's vertical system there ("
                                        + std::string(text && *text ? text : "outside the grid of the heights' "
                                                                              "transformation")
                                        + ")"});
        }
        return out.xyzt.z;
    }

    void noteHeights(bool transforms) noexcept { transformsHeight_ = transforms; }
    PJ_CONTEXT* context() const noexcept { return ctx_.get(); }

    std::optional<FixedMeridian> fixedMeridian() const override
    {
        const TargetSystem& s = r_.system;
        if (r_.perZone || !s.definition.empty())
            return std::nullopt;
        return FixedMeridian{s.centralMeridian ? *s.centralMeridian : centralMeridianOfZone(r_.width, *s.zone),
                             r_.width / 2.0};
    }

    std::optional<int> zoneOf(GeodeticPoint position) const override
    {
        if (!r_.perZone)
            return std::nullopt;
        return zoneOfLongitude(r_.width, position.longitude);
    }

    std::string crsDefinition(std::optional<int> zone) const override
    {
        auto chain = chainFor(r_.perZone ? zone.value_or(0) : fixedKey());
        if (!chain)
            return {};
        PJ* crs = (*chain)->fullCrs ? (*chain)->fullCrs.get() : (*chain)->crs.get();
        const char* wkt = proj_as_wkt(ctx_.get(), crs, PJ_WKT2_2019, nullptr);
        return wkt ? wkt : "";
    }

    std::unique_ptr<PlaneProjection> clone() const override
    {
        auto copy = std::make_unique<ProjPlaneProjection>(r_);
        copy->transformsHeight_ = transformsHeight_;
        for (const auto& [key, chain] : chains_) {
            Chain c;
            c.crs = Pj(proj_clone(copy->ctx_.get(), chain.crs.get()));
            c.toPlane = Pj(proj_clone(copy->ctx_.get(), chain.toPlane.get()));
            if (chain.datumStep)
                c.datumStep = Pj(proj_clone(copy->ctx_.get(), chain.datumStep.get()));
            if (chain.fullCrs)
                c.fullCrs = Pj(proj_clone(copy->ctx_.get(), chain.fullCrs.get()));
            if (chain.vertical)
                c.vertical = Pj(proj_clone(copy->ctx_.get(), chain.vertical.get()));
            c.heightsFrom = chain.heightsFrom;
            c.heightsTo = chain.heightsTo;
            if (!c.crs || !c.toPlane || (chain.datumStep && !c.datumStep) || (chain.fullCrs && !c.fullCrs)
                || (chain.vertical && !c.vertical))
                continue;  // built again when first used
            c.shift = chain.shift;
            c.name = chain.name;
            c.datumName = chain.datumName;
            c.ellipsoid = chain.ellipsoid;
            copy->chains_.emplace(key, std::move(c));
        }
        return copy;
    }

    const Resolved& resolved() const noexcept { return r_; }

private:
    Resolved r_;
    Context ctx_;
    mutable std::map<int, Chain> chains_;
    mutable int lastKey_ = 0;
    mutable Chain* last_ = nullptr;
    bool transformsHeight_ = false;
};

Result<Resolved, CrsError> resolve(const TargetSystem& system, const ProjectionRequest& request, Ellipsoid ellipsoid,
                                   std::vector<std::string>& notes)
{
    Resolved r;
    r.system = system;
    r.width = system.zoneWidth.value_or(3);
    r.perZone = system.definition.empty() && !system.zone && !system.centralMeridian;
    r.transformFollows = system.planeTransform.has_value() || request.forFourParameterFit;
    r.heightFitFollows = request.heightFitFollows;
    r.carriesHeights = request.carriesHeights;
    if (system.projectionHeight) {
        const std::optional<double> latitude = system.projectionLatitude ? system.projectionLatitude : request.areaLatitude;
        if (!latitude || !std::isfinite(*latitude))
            return fail(CrsError{CrsError::Kind::usage, "the projection surface needs the latitude of the area, where "
                                                        "the earth's radius is taken: give --projection-latitude"});
        r.scale = projectionSurfaceScale(ellipsoid, *system.projectionHeight, *latitude);
        char scale[32];
        std::snprintf(scale, sizeof scale, "%.10f", *r.scale);
        notes.push_back("projection surface at " + realText(*system.projectionHeight) + " m: scale factor " + scale
                        + " on the central meridian, 1 + H/R with R = "
                        + planeText(meanRadiusOfCurvature(ellipsoid, *latitude)) + " m, the mean radius of curvature at latitude "
                        + realText(std::round(*latitude * 1e6) / 1e6) + "°"
                        + (system.projectionLatitude ? "" : " (the area's; give --projection-latitude to fix it)"));
    }
    return r;
}

Result<std::unique_ptr<ProjPlaneProjection>, CrsError> build(const TargetSystem& system, const ProjectionRequest& request,
                                                             std::vector<std::string>& notes, std::string& name)
{
    auto resolved = resolve(system, request, datumFacts(system.datum.value_or(Datum::wgs84)).ellipsoid, notes);
    if (!resolved)
        return fail(resolved.error());
    // Without it PROJ knows no system and says only that it cannot build one.
    if (!proj_context_get_database_path(newContext().get()))
        return definitionError("cannot find proj.db, PROJ's database, in PROJ_DATA or in share/proj beside the "
                               "folder of PROJ's library: reinstall Vormelin (on Linux, install proj-data)");
    auto projection = std::make_unique<ProjPlaneProjection>(*resolved);
    // Build one zone now, so that a system PROJ cannot use fails here.
    const int key = resolved->perZone ? (resolved->width == 6 ? 20 : 38) : projection->fixedKey();
    auto chain = projection->chainFor(key);
    if (!chain)
        return fail(chain.error());
    const Chain& c = **chain;
    projection->noteHeights(static_cast<bool>(c.vertical));
    if (c.vertical) {
        std::string grids;
        const int count = proj_coordoperation_get_grid_used_count(projection->context(), c.vertical.get());
        for (int g = 0; g < count; ++g) {
            const char* shortName = nullptr;
            if (proj_coordoperation_get_grid_used(projection->context(), c.vertical.get(), g, &shortName, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr)
                && shortName)
                grids += (grids.empty() ? "" : ", ") + std::string(shortName);
        }
        notes.push_back("heights from " + c.heightsFrom + " to " + c.heightsTo + " through PROJ"
                        + (grids.empty() ? std::string() : ", with the grid" + std::string(count > 1 ? "s " : " ") + grids));
    }
    name = resolved->perZone ? datumName(system.datum.value_or(Datum::wgs84)) + " / "
            + (resolved->width == 6 ? "Gauss-Kruger" : "3-degree Gauss-Kruger") + ", each point in its own zone"
                             : c.name;
    switch (c.shift) {
    case DatumShift::asIs:
        if (datumKind(c.datumName, "") == DatumKind::coincident && c.datumName.rfind(datumFacts(Datum::wgs84).projDatumName, 0) != 0)
            notes.push_back("WGS 84 positions are taken as " + c.datumName + " ones: the two coincided at 2000.0 and "
                            "have drifted apart with the Eurasian plate since, by about 0.7 m by 2025 across China "
                            "and about 3 cm more each year; give --helmert for a measured difference");
        else if (datumKind(c.datumName, "") != DatumKind::coincident)
            notes.push_back("WGS 84 positions are projected on the ellipsoid of " + c.datumName
                            + " as they are; the four parameters carry them into " + c.datumName);
        break;
    case DatumShift::helmert:
        if (system.epoch)
            notes.push_back("WGS 84 positions observed at " + realText(*system.epoch) + " are taken as ITRF2014 ones "
                            "then and carried to CGCS2000 (ITRF97 at 2000.0): the Eurasian plate's motion back to "
                            "2000.0 by ITRF2014's plate motion model, then PROJ's ITRF2014 to ITRF97 (EPSG:8077)");
        break;
    case DatumShift::projOperation:
        notes.push_back("WGS 84 to " + c.datumName + " by the transformation PROJ picks for each point");
        break;
    }
    return projection;
}

}  // namespace

Result<BuiltProjection, CrsError> makePlaneProjection(const TargetSystem& system, const ProjectionRequest& request)
{
    BuiltProjection built;
    auto projection = build(system, request, built.notes, built.name);
    if (!projection)
        return fail(projection.error());
    built.projection = std::move(*projection);
    return built;
}

Result<SevenParameterReport, CrsError> fitSevenParameters(const TargetSystem& system,
                                                          const std::vector<CommonPoint>& points,
                                                          RotationConvention convention)
{
    if (system.planeTransform)
        return fail(CrsError{CrsError::Kind::usage, "seven parameters are fitted from WGS 84 to the datum; leave out "
                                                    "--plane-transform"});
    for (const CommonPoint& point : points)
        if (!point.height || !point.localHeight)
            return fail(CrsError{CrsError::Kind::usage,
                                 "common point " + point.name + " (line " + wholeNumberText(point.line)
                                     + ") has no heights; seven parameters need both heights of every point "
                                       "(name, latitude, longitude, height, northing, easting, height)"});
    double latitude = 0;
    for (const CommonPoint& point : points)
        latitude += point.wgs84.latitude;
    ProjectionRequest request;
    if (!points.empty())
        request.areaLatitude = latitude / static_cast<double>(points.size());

    // The datum's own projection, to take the local points back.
    TargetSystem local = system;
    local.helmert = SevenParameters{};
    if (local.definition.empty() && !local.datum)
        local.datum = Datum::wgs84;
    std::vector<std::string> notes;
    std::string name;
    auto projection = build(local, request, notes, name);
    if (!projection)
        return fail(projection.error());
    ProjPlaneProjection& p = **projection;

    std::vector<CartesianPair> pairs;
    for (const CommonPoint& point : points) {
        int key = p.fixedKey();
        if (p.resolved().perZone)
            key = static_cast<int>(std::floor(point.local.easting / 1000000));
        auto chain = p.chainFor(key);
        if (!chain)
            return fail(chain.error());
        auto back = transform((*chain)->toPlane.get(), PJ_INV,
                              proj_coord(point.local.easting, point.local.northing, 0, HUGE_VAL));
        if (!back)
            return fail(CrsError{CrsError::Kind::usage, "common point " + point.name + " (line "
                                                            + wholeNumberText(point.line) + "): northing and easting have no position in "
                                                            + (*chain)->name + ": " + back.error()});
        const GeodeticPoint datumPosition{back->lp.phi, back->lp.lam};
        pairs.push_back({geocentric(Ellipsoid::wgs84(), point.wgs84, *point.height),
                         geocentric((*chain)->ellipsoid, datumPosition, *point.localHeight)});
    }
    auto fit = vormelin::fitSevenParameters(pairs, convention);
    if (!fit)
        return fail(CrsError{CrsError::Kind::usage, fit.error().message});

    SevenParameterReport report;
    report.parameters = fit->parameters;
    report.check = fit->check;
    TargetSystem fitted = system;
    fitted.helmert = fit->parameters;
    if (fitted.definition.empty() && !fitted.datum)
        fitted.datum = Datum::wgs84;
    auto forward = build(fitted, request, report.notes, name);
    if (!forward)
        return fail(forward.error());
    double horizontal = 0, vertical = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const CommonPoint& point = points[i];
        auto plane = (*forward)->project(point.wgs84, *point.height);
        if (!plane)
            return fail(CrsError{CrsError::Kind::usage, "common point " + point.name + ": " + plane.error().message});
        const double B = point.wgs84.latitude * std::numbers::pi / 180, L = point.wgs84.longitude * std::numbers::pi / 180;
        const Cartesian& v = fit->residuals[i];
        const double up = std::cos(B) * std::cos(L) * v.x + std::cos(B) * std::sin(L) * v.y + std::sin(B) * v.z;
        CommonPointResidual residual{point.name, point.local.northing - plane->northing,
                                     point.local.easting - plane->easting, up};
        horizontal += residual.north * residual.north + residual.east * residual.east;
        vertical += up * up;
        report.residuals.push_back(std::move(residual));
    }
    const double n = static_cast<double>(points.size());
    report.rms = std::sqrt(horizontal / n);
    report.rmsUp = std::sqrt(vertical / n);
    return report;
}

}  // namespace vormelin::crs
