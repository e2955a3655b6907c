// The target system options that convert, project, sample and fit-transform
// share: --to or the shorthands (--datum, --zone-width, --zone,
// --central-meridian, --no-zone-prefix, --projection-height,
// --projection-latitude), the transformations (--helmert,
// --helmert-convention, --plane-transform), and the plane projection they
// come to. Without any of them the projection is the classical series, byte
// for byte as before.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "cli/Command.h"
#include "geodesy/HeightFit.h"
#include "geodesy/PlaneProjection.h"
#include "geodesy/TargetSystem.h"

namespace vormelin::cli {

struct PlaneSystem {
    std::unique_ptr<PlaneProjection> projection;
    std::string name;
    std::vector<std::string> notes;
};

class TargetOptions {
public:
    enum class Transformations { none, conventionOnly, all };
    // convert: the plane coordinates and the heights; planeOnly: the plane
    // coordinates alone (a point without an elevation); the fits: what
    // their points are projected with.
    enum class Purpose { convert, planeOnly, fourParameterFit, heightFit };

    // Declares the options on the command; --zone with the text given.
    void declare(Command& command, Transformations transformations, const std::string& zoneHelp);
    // The heights' options of convert and project: --height-system,
    // --height-fit and --epoch.
    void declareHeights(Command& command);

    // Once the values are read: builds the system and checks it (throws
    // UsageError).
    void check();

    const TargetSystem& system() const noexcept { return system_; }
    RotationConvention convention() const noexcept { return convention_.value_or(RotationConvention::positionVector); }
    // Whether each point takes its own zone.
    bool perPointZone() const noexcept;
    // Whether the projection surface needs the area's latitude from the points.
    bool needsAreaLatitude() const noexcept { return system_.projectionHeight && !system_.projectionLatitude; }
    // Whether the heights are transformed or fitted: such a run needs PROJ
    // for the one, the plane coordinates for the other.
    bool hasHeightFit() const noexcept { return heightFit_.has_value(); }

    // The projection; the message says why there is none (PROJ refused the
    // system, or this build has no PROJ).
    Result<PlaneSystem, std::string> build(std::optional<double> areaLatitude, Purpose purpose = Purpose::convert) const;

private:
    Transformations transformations_ = Transformations::none;
    std::string to_;
    std::optional<Datum> datum_;
    std::optional<int> zoneWidth_;
    std::optional<int> zone_;
    std::optional<double> centralMeridian_;
    bool noZonePrefix_ = false;
    std::optional<double> projectionHeight_;
    std::optional<double> projectionLatitude_;
    std::optional<SevenParameters> helmert_;
    std::optional<RotationConvention> convention_;
    std::optional<FourParameters> planeTransform_;
    std::string heightSystem_;
    std::optional<HeightFitParameters> heightFit_;
    std::optional<double> epoch_;
    bool carriesHeights_ = false;  // the command takes heights into a vertical part
    TargetSystem system_;
};

// Prints the notes on standard error, "vormelin-cli: note: ...".
void printNotes(const std::vector<std::string>& notes);

// Numbers separated by commas, exactly count of them.
std::optional<std::vector<double>> parseNumberList(std::string_view text, std::size_t count);

}  // namespace vormelin::cli
