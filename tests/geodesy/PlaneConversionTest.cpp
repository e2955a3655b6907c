#include "geodesy/PlaneConversion.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/TableRows.h"

namespace vormelin {
namespace {

using testing::appendRows;
using testing::Row;
using testing::rowsOf;

TEST(PlaneConversion, ConvertsEachRowNumberingFromThePlaneTable)
{
    PointTable collection, plane;
    appendRows(collection, {{"1", "30", "114.3", "50"}, {"7", "39.9", "116.4", "43.21875"}, {"9", "-33.9", "151.2", "-3"}});
    const ConversionReport report = convertToPlaneTable(collection, plane);
    EXPECT_EQ(report.rowsConverted, 3);
    EXPECT_TRUE(report.withoutNumber.empty());
    EXPECT_TRUE(report.outOfRange.empty());
    EXPECT_TRUE(conversionWarnings(report).empty());
    EXPECT_EQ(rowsOf(plane), (std::vector<Row>{{"1", "3320151.288", "38528945.951", "50.000"},
                                               {"2", "4418598.001", "39448688.856", "43.219"},
                                               {"3", "3753217.636", "50610994.575", "-3.000"}}));
}

TEST(PlaneConversion, SecondConversionAppendsAFullSetNumberedOn)
{
    PointTable collection, plane;
    appendRows(collection, {{"1", "30", "114.3", "50"}, {"2", "30.1", "114.3", "51"}, {"3", "30.2", "114.3", "52"}});
    convertToPlaneTable(collection, plane);
    convertToPlaneTable(collection, plane);
    ASSERT_EQ(plane.rowCount(), 6);
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(plane.cellText(r, 0), std::to_string(r + 1));
        if (r >= 3) {
            for (int column = 1; column < 4; ++column)
                EXPECT_EQ(plane.cellText(r, column), plane.cellText(r - 3, column));
        }
    }
    EXPECT_EQ(collection.rowCount(), 3);

    PointTable empty;
    convertToPlaneTable(empty, plane);
    EXPECT_EQ(plane.rowCount(), 6);
}

// A value that is no number counts as 0: the row keeps its place, converts as
// the row with that value 0 would, and is named. A latitude beyond ±90° or a
// longitude beyond ±360° is named and projected as it stands; where that
// gives no finite plane point the row's plane values are 0 and it is named
// for that too. No "nan" or "inf" reaches the plane table.
TEST(PlaneConversion, UnusableValuesAreNamedAndNoNonFiniteValueIsWritten)
{
    enum Noted { none = 0, withoutNumber = 1, outOfRange = 2, withoutResult = 4 };
    using Values = std::array<std::string, 3>;  // latitude, longitude, altitude
    struct Case {
        Values row;
        Values convertsAs;  // the row it converts as; empty latitude: plane values 0
        int noted;
    };
    const Case cases[] = {
        {{"30", "114.3", "50"}, {"30", "114.3", "50"}, none},
        {{"", "114.3", "50"}, {"0", "114.3", "50"}, withoutNumber},
        {{"30", "abc", "50"}, {"30", "0", "50"}, withoutNumber},
        {{"30", "114.3", "山顶"}, {"30", "114.3", "0"}, withoutNumber},
        {{"30", "114.3", ""}, {"30", "114.3", "0"}, withoutNumber},        // a line of three fields
        {{"30", "114.3", "1e400"}, {"30", "114.3", "0"}, withoutNumber},   // no double holds it
        {{"纬度", "经度", "海拔"}, {"0", "0", "0"}, withoutNumber},          // a header line
        {{"1e308", "114", "5"}, {"", "", "5"}, outOfRange | withoutResult},
        {{"30", "1e308", "5"}, {"", "", "5"}, outOfRange | withoutResult},
        {{"-90.000001", "114", "5"}, {"-90.000001", "114", "5"}, outOfRange},
        {{"30", "360.5", "5"}, {"30", "360.5", "5"}, outOfRange},
        {{"1e308", "abc", "5"}, {"", "", "5"}, withoutNumber | outOfRange},  // named for its missing number, not again
        {{"90", "180", "5"}, {"90", "180", "5"}, none},
        {{"-90", "-360", "5"}, {"-90", "-360", "5"}, none},
        {{"30", "180.5", "5"}, {"30", "180.5", "5"}, none},  // zone 60, from a DEM in 0 … 360
    };
    PointTable collection;
    for (const Case& c : cases)
        appendRows(collection, {{"1", c.row[0], c.row[1], c.row[2]}});
    PointTable plane;
    const ConversionReport report = convertToPlaneTable(collection, plane);
    ASSERT_EQ(plane.rowCount(), static_cast<int>(std::size(cases)));
    std::vector<std::int64_t> expectedRows[3];
    for (int r = 0; r < plane.rowCount(); ++r) {
        const Case& c = cases[r];
        SCOPED_TRACE(c.row[0] + "," + c.row[1]);
        const PlanePoint expected = c.convertsAs[0].empty()
            ? PlanePoint{}
            : projectGaussKruger3({std::stod(c.convertsAs[0]), std::stod(c.convertsAs[1])});
        EXPECT_EQ(plane.cellText(r, 1), planeText(expected.northing));
        EXPECT_EQ(plane.cellText(r, 2), planeText(expected.easting));
        EXPECT_EQ(plane.cellText(r, 3), planeText(std::stod(c.convertsAs[2])));
        for (int kind = 0; kind < 3; ++kind) {
            if (c.noted & (1 << kind))
                expectedRows[kind].push_back(r + 1);
        }
    }
    EXPECT_EQ(report.withoutNumber.first, expectedRows[0]);
    EXPECT_EQ(report.outOfRange.first, expectedRows[1]);
    EXPECT_EQ(report.withoutResult.first, expectedRows[2]);

    const std::vector<std::string> warnings = conversionWarnings(report);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "7 rows have no number in the latitude, longitude or altitude (rows 2, 3, 4, 5, 6, 7, 12); "
                           "those values were taken as 0, so their plane rows are not real points.");
    EXPECT_EQ(warnings[1], "5 rows have a latitude outside -90 to 90 or a longitude outside -360 to 360 degrees "
                           "(rows 8, 9, 10, 11, 12); they were projected as the values stand: check them in the "
                           "collection text file.");
    EXPECT_EQ(warnings[2], "2 rows have no finite plane coordinates in this system (rows 8, 9); their plane "
                           "values were written as 0, so their plane rows are not real points.");
}

// Longitudes past ±180° (a DEM stored in 0 … 360 gives them) are projected in
// the zone the rule gives, not taken as 0. The reference values are cs2cs's:
//   echo LON LAT | cs2cs -f %.4f +proj=longlat +datum=WGS84 +to +proj=tmerc
//       +lon_0=3n +k=1 +x_0=(n·1000000 + 500000) +datum=WGS84
// within 1 mm on the ground (the series' ten-decimal π makes up to 0.2 mm).
TEST(PlaneConversion, LongitudesPast180AreProjectedInTheirZoneAsProjDoes)
{
    struct Case {
        const char* latitude;
        const char* longitude;
        double northing, easting;  // cs2cs, metres
    };
    const Case cases[] = {
        {"30", "114.3", 3320151.2883, 38528945.9507},
        {"45", "179.9", 4984949.2434, 60492115.3165},
        {"45", "180.7", 4985182.7875, 60555192.7868},    // zone 60 runs on to 181.5
        {"-20", "181.4", 2212978.5710, 60646517.1662},   // south: absolute northing
        {"52", "181.5", 5764406.2522, 61396985.8126},    // the boundary belongs to zone 61
        {"10", "200.25", 1105948.2956, 67417768.2553},
        {"35", "359", 3875049.8708, 120408710.2313},
        {"60", "-179.2", 6654342.7151, -59455360.7234},
    };
    PointTable collection, plane;
    for (const Case& c : cases)
        appendRows(collection, {{"1", c.latitude, c.longitude, "0"}});
    const ConversionReport report = convertToPlaneTable(collection, plane);
    EXPECT_TRUE(conversionWarnings(report).empty());
    ASSERT_EQ(plane.rowCount(), static_cast<int>(std::size(cases)));
    for (int r = 0; r < plane.rowCount(); ++r) {
        SCOPED_TRACE(std::string(cases[r].latitude) + ", " + cases[r].longitude);
        EXPECT_NEAR(std::stod(plane.cellText(r, 1)), cases[r].northing, 0.001);
        EXPECT_NEAR(std::stod(plane.cellText(r, 2)), cases[r].easting, 0.001);
    }
}

// An altitude beyond the earth, or an offset that takes the elevation there
// (or beyond what a double holds, "inf"), counts as 0 as a value without a
// number does: the row keeps its place and is named.
TEST(PlaneConversion, ElevationsBeyondTheEarthCountAsZeroAndTheirRowsAreNamed)
{
    struct Case {
        const char* altitude;
        std::optional<double> offset;
        const char* written;
        bool named;
    };
    const Case cases[] = {
        {"100000", std::nullopt, "100000.000", false}, {"-100000", std::nullopt, "-100000.000", false},
        {"99999", -2, "99997.000", false},              {"", 10, "10.000", false},  // no number: its own warning
        {"100000.001", std::nullopt, "0.000", true},    {"1e308", std::nullopt, "0.000", true},
        {"1e308", 10, "10.000", true},                  {"99999", 2, "0.000", true},
        {"50", 1e308, "0.000", true},                   {"1e308", 1e308, "0.000", true},
        {"-1e308", -1e308, "0.000", true},
    };
    for (const Case& c : cases) {
        PointTable collection, plane;
        appendRows(collection, {{"1", "30", "114.3", c.altitude}});
        SeriesProjection series;
        const auto report = convertToPlaneTable(collection, plane, series, c.offset);
        ASSERT_TRUE(report);
        EXPECT_EQ(rowsOf(plane), (std::vector<Row>{{"1", "3320151.288", "38528945.951", c.written}}))
            << c.altitude << " + " << c.offset.value_or(0);
        EXPECT_EQ(report->elevationOutOfRange.count, c.named ? 1 : 0) << c.altitude << " + " << c.offset.value_or(0);
    }

    PointTable collection, plane;
    appendRows(collection, {{"1", "30", "114.3", "50"}, {"2", "30", "114.3", "1e308"}, {"3", "30", "114.3", "-1e6"}});
    const ConversionReport report = convertToPlaneTable(collection, plane);
    EXPECT_EQ(conversionWarnings(report),
              std::vector<std::string>{"2 rows have an altitude, or an elevation with the height offset, outside "
                                       "-100000 to 100000 metres (rows 2, 3); those values were taken as 0, so their "
                                       "plane rows are not real points."});
}

// Every point in one zone: a point beyond the neighbouring zones has no
// plane coordinates there, so its plane values are 0 and its row is named;
// the rows around it convert as ever.
TEST(PlaneConversion, PointsBeyondTheReachOfTheirZoneCountAsZeroAndAreNamed)
{
    PointTable collection, plane;
    appendRows(collection, {{"1", "30", "118.5", "5"}, {"2", "30", "114.3", "6"}, {"3", "30", "0", "7"},
                            {"4", "30", "118.6", "8"}, {"5", "", "", "9"}});
    const ConversionReport report = convertToPlaneTable(collection, plane, 38);
    ASSERT_EQ(plane.rowCount(), 5);
    EXPECT_EQ(plane.cellText(1, 1), "3320151.288");
    for (const int row : {2, 3, 4})  // the one without a number lies at 0°, beyond the zone too
        EXPECT_EQ(std::vector<std::string>({plane.cellText(row, 1), plane.cellText(row, 2)}),
                  std::vector<std::string>({"0.000", "0.000"}))
            << row;
    EXPECT_NE(plane.cellText(0, 1), "0.000");
    EXPECT_EQ(report.beyondReach.first, (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(report.withoutNumber.first, (std::vector<std::int64_t>{5}));
    const std::vector<std::string> warnings = conversionWarnings(report);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[1],
              "2 rows lie too far from the central meridian every point is projected in, beyond the neighbouring "
              "zone on either side (rows 3, 4); their plane coordinates were written as 0, so their plane rows are "
              "not real points: project such points in a zone near them, or each in its own.");
    // Row 1, within reach on the edge of it, is converted and its scale error named.
    EXPECT_EQ(warnings[2].rfind("row 1 lies 4.5° east of the central meridian 114°", 0), 0u) << warnings[2];
}

TEST(PlaneConversion, WarningsNameTheFirstRowsOfMany)
{
    RowList many;
    for (int row = 1; row <= 12; ++row)
        many.add(row);
    ConversionReport report;
    report.withoutNumber = many;
    EXPECT_NE(conversionWarnings(report).at(0).find("12 rows have no number in the latitude, longitude or altitude "
                                                    "(rows 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...)"),
              std::string::npos);
    RowList one;
    one.add(4);
    report.withoutNumber = RowList{};
    report.outOfRange = one;
    EXPECT_EQ(conversionWarnings(report).at(0), "1 row has a latitude outside -90 to 90 or a longitude outside -360 "
                                                "to 360 degrees (row 4); it was projected as the values stand: check "
                                                "it in the collection text file.");
}

TEST(PlaneConversion, ThreadsGiveTheSameRowsInTheSameOrder)
{
    PointTable collection;
    for (int k = 0; k < 100000; ++k) {  // several blocks of rows
        const int r = collection.appendRow();
        collection.setCellText(r, 1, std::to_string(18 + k * 0.0003));
        collection.setCellText(r, 2, k % 9999 == 0 ? "x" : std::to_string(100 + k * 0.0001));
        collection.setCellText(r, 3, std::to_string(k % 977));
    }
    PointTable one, several;
    testing::appendRows(several, {{"1", "a", "b", "c"}});
    const ConversionReport a = convertToPlaneTable(collection, one, std::nullopt, 1);
    const ConversionReport b = convertToPlaneTable(collection, several, std::nullopt, 5);
    ASSERT_EQ(several.rowCount(), 100001);
    EXPECT_EQ(a.withoutNumber.first, b.withoutNumber.first);
    EXPECT_EQ(a.withoutNumber.count, 11);
    EXPECT_EQ(b.withoutNumber.count, 11);
    for (int r = 0; r < one.rowCount(); ++r) {
        ASSERT_EQ(several.cellText(r + 1, 0), std::to_string(r + 2));
        for (int column = 1; column < 4; ++column)
            ASSERT_EQ(several.cellText(r + 1, column), one.cellText(r, column)) << r;
    }
}

TEST(PlaneConversion, ForcedZoneAppliesToEveryRow)
{
    PointTable collection, own, forced;
    appendRows(collection, {{"1", "31.2", "121.4", "0"}, {"2", "31.2", "121.6", "0"}});
    convertToPlaneTable(collection, own);
    convertToPlaneTable(collection, forced, 40);
    EXPECT_EQ(own.cellText(1, 2).substr(0, 2), "41");
    EXPECT_EQ(forced.cellText(0, 2).substr(0, 2), "40");
    EXPECT_EQ(forced.cellText(1, 2).substr(0, 2), "40");
    EXPECT_EQ(forced.cellText(0, 2), own.cellText(0, 2));
}

}  // namespace
}  // namespace vormelin
