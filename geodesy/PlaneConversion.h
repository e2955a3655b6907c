// The conversion of a collection table into a plane table, and the pieces of
// it that batch work shares when it converts a stream of rows instead: the
// usable plane point of a row, the texts of a plane row, and the report of
// the rows that were taken as 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geodesy/CollectionRows.h"
#include "geodesy/GaussKruger.h"
#include "geodesy/PlaneProjection.h"
#include "table/CellText.h"
#include "table/PointTable.h"
#include "table/RowList.h"

namespace vormelin {

// Collection rows whose values could not be used keep their place (their
// plane row is there, so the numbering does not shift), the value is taken
// as 0 (see CollectionRows.h), and every caller warns about them.
struct ConversionReport {
    std::int64_t rowsConverted = 0;
    RowList withoutNumber;  // latitude, longitude or altitude held no number
    RowList outOfRange;     // latitude or longitude outside its range

    // Counts row (1-based, after every row noted before it) and what its
    // values say about it.
    void noteRow(std::int64_t row, const CollectionRowValues& values);
    // Adds the report of rows that come after every row of this one.
    void append(const ConversionReport& later);
};

// The plane point of a row as the conversion writes it. Within the ranges
// the series is finite; one that is not (the point is then out of range) is
// taken as 0, so that a file never gets "nan".
PlanePoint usablePlane(PlanePoint plane, CollectionRowValues& values) noexcept;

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

// The same through any projection.
ConversionReport convertToPlaneTable(const PointTable& collectionTable, PointTable& planeTable,
                                     const PlaneProjection& projection, unsigned threads = 1);

// One warning per kind of row that was taken as 0, in a fixed order: none
// when every row was a real point.
std::vector<std::string> conversionWarnings(const ConversionReport& report);

}  // namespace vormelin
