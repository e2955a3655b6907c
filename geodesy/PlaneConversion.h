// The conversion of a collection table into a plane table, and the pieces of
// it that batch work shares when it converts a stream of rows instead: a row
// read and projected, the texts of a plane row, the report of the rows that
// were taken as 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "geodesy/CollectionRows.h"
#include "geodesy/PlaneProjection.h"
#include "table/CellText.h"
#include "table/PointTable.h"
#include "table/RowList.h"

namespace vormelin {

struct ConvertedRow;

// Collection rows whose values could not be used keep their place (their
// plane row is there, so the numbering does not shift), a value that held
// no number (or is beyond sense) is taken as 0 (see CollectionRows.h), and
// every caller warns about them.
struct ConversionReport {
    std::int64_t rowsConverted = 0;
    RowList withoutNumber;  // latitude, longitude or altitude held no number
    RowList outOfRange;     // latitude or longitude outside its range, projected as it stands
    RowList elevationOutOfRange;  // the altitude, or it with the offset, beyond kElevationLimit
    RowList beyondReach;          // a position the system's one zone or meridian does not reach
    RowList withoutResult;        // no finite plane point there: written as 0
    // Rows farther from a fixed central meridian than half a zone (but
    // within its reach), and the farthest of them (its row and scale error).
    RowList farFromMeridian;
    std::optional<FarFromMeridian> farthest;
    std::int64_t farthestRow = 0;
    // Rows beyond the area of the benchmarks that the heights' fit was made
    // from, and the farthest of them (its row and metres beyond).
    RowList beyondFitArea;
    double farthestBeyondFitMetres = 0;
    std::int64_t farthestBeyondFitRow = 0;

    // Counts row (1-based, after every row noted before it) and what its
    // values say about it.
    void noteRow(std::int64_t row, const ConvertedRow& converted);
    // Adds the report of rows that come after every row of this one.
    void append(const ConversionReport& later);
};

// One collection row as the conversion writes it: its values as read, its
// plane point, and the elevation written (the altitude plus any offset).
struct ConvertedRow {
    CollectionRowValues values;
    PlanePoint plane;
    double elevation = 0;
    bool withoutResult = false;  // the projection had no finite answer: plane is 0
    std::optional<FarFromMeridian> beyondZone;  // beyond half a zone from a fixed central meridian
    std::optional<double> beyondFitArea;        // metres beyond the heights' fit's benchmarks
};

// Reads and projects one row, the same for the plane table and for batch
// work that streams its rows. A row whose values were taken as 0, or whose
// latitude or longitude is out of range, is projected as such, its plane
// point 0 (and withoutResult set) where the projection has no answer there;
// so is an altitude or elevation beyond kElevationLimit (the
// elevation written is then 0), and a position the system does not reach
// has the plane point 0. A usable position without a (finite) answer fails
// with the reason. Where the projection transforms heights (a compound
// system's vertical part, a height fit), the elevation written is the
// altitude so transformed, plus the offset.
Result<ConvertedRow, ProjectionError> convertCollectionRow(PlaneProjection& projection, std::string_view latitude,
                                                        std::string_view longitude, std::string_view altitude,
                                                        std::optional<double> heightOffset);

// The four texts of a plane row as the plane table holds them: point
// number, northing, easting and elevation, the last three with three
// decimals. They stay valid until the next write.
class PlaneRowText {
public:
    void write(std::int64_t number, PlanePoint plane, double elevation) noexcept;
    std::string_view number() const noexcept { return {buffer_, numberEnd_}; }
    std::string_view northing() const noexcept { return {buffer_ + kNorthing, northingEnd_}; }
    std::string_view easting() const noexcept { return {buffer_ + kEasting, eastingEnd_}; }
    std::string_view elevation() const noexcept { return {buffer_ + kElevation, elevationEnd_}; }

private:
    static constexpr std::size_t kNorthing = 24;
    static constexpr std::size_t kEasting = kNorthing + kPlaneTextRoom;
    static constexpr std::size_t kElevation = kEasting + kPlaneTextRoom;
    char buffer_[kElevation + kPlaneTextRoom];
    std::size_t numberEnd_ = 0, northingEnd_ = 0, eastingEnd_ = 0, elevationEnd_ = 0;
};

// Appends one plane row per collection row, after the rows already in
// planeTable, numbered on from them: point number, northing, easting (zone
// prefixed), elevation, each plane value with three decimals. Column 0 of the
// collection is never read. With a zone, every row is projected in that zone
// instead of its own.
//
// Batch work may spread the projection over threads (the rows come out the
// same, in the same order); the desktop program converts on its one thread.
ConversionReport convertToPlaneTable(const PointTable& collectionTable, PointTable& planeTable,
                                     std::optional<int> zone = std::nullopt, unsigned threads = 1);

struct ConversionFailure {
    std::int64_t row = 0;  // 1-based row of the collection
    std::string latitude, longitude;  // its cells
    std::string reason;

    // "row 12 (latitude 30.1, longitude 114.3): ..."
    std::string message() const;
};

// The same through any plane projection (each worker thread projects with a
// clone of it), with an offset added to every elevation when one is given.
// A row whose position the projection cannot map (or maps to no finite
// coordinates) fails the run, which then appends nothing; a row whose values
// were taken as 0 is projected as such, and if the system has no answer
// there either its plane values are 0.
Result<ConversionReport, ConversionFailure> convertToPlaneTable(const PointTable& collectionTable, PointTable& planeTable,
                                                                PlaneProjection& projection,
                                                                std::optional<double> heightOffset, unsigned threads = 1);

// One warning per kind of row that was taken as 0 or lies far from a fixed
// central meridian, in a fixed order: none when every row was a real point
// in its zone.
std::vector<std::string> conversionWarnings(const ConversionReport& report);

// The one warning for the rows of a collection that lie farther from the
// projection's fixed central meridian than half a zone, naming the farthest
// and its scale error (as conversionWarnings does); "" when none does.
std::string farFromMeridianWarning(const PlaneProjection& projection, const PointTable& collection);

}  // namespace vormelin
