// The conversion of a collection table into a plane table, and the pieces of
// it that batch work shares when it converts a stream of rows instead: a
// row read as a point, the texts of a plane row, and the report of rows
// that could not be read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geodesy/GaussKruger.h"
#include "geodesy/PlaneProjection.h"
#include "table/CellText.h"
#include "table/PointTable.h"

namespace vormelin {

// A collection row as the conversion reads it: latitude and longitude from
// columns 1 and 2, the altitude from column 3, each a text read as a number
// (one without a number reads as 0).
struct CollectionPoint {
    GeodeticPoint point;
    double altitude = 0;
    bool hasNumbers = true;  // false: the latitude or longitude held no number
};

CollectionPoint readCollectionPoint(std::string_view latitude, std::string_view longitude,
                                    std::string_view altitude) noexcept;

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

struct ConversionReport {
    static constexpr int kListedRows = 10;

    std::int64_t rowsConverted = 0;
    // Collection rows whose latitude or longitude held no number: they were
    // converted as 0 (their plane row is there, so numbering does not shift)
    // and every caller warns about them.
    std::int64_t rowsWithoutNumber = 0;
    std::vector<std::int64_t> firstRowsWithoutNumber;  // 1-based rows, at most kListedRows

    // Counts row (1-based, after every row noted before it) and what its
    // point says about it.
    void noteRow(std::int64_t row, const CollectionPoint& point);
    // Adds the report of rows that come after every row of this one.
    void append(const ConversionReport& later);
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

// "3 rows have no number in the latitude or longitude (rows 4, 9, 12); they
// were projected as 0, ..." Empty when there is nothing to warn about.
std::string describeRowsWithoutNumber(const ConversionReport& report);

}  // namespace vormelin
