// The streaming convert and merge against the table-based functions of the
// desktop program, byte for byte, on tricky inputs cut into blocks of every
// size and read in pieces of every size, on one thread and on several.
#include "streams/PointStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "files/CollectionFile.h"
#include "files/SurveyExport.h"
#include "geodesy/CollectionRows.h"
#include "geodesy/PlaneConversion.h"

namespace vormelin {
namespace {

// Checks that converting and merging text block by block gives the same bytes, counts and warnings
// as reading it all into a PointTable. The tests build their input as strings, take the expected
// result from the table functions, then run streamConvert or streamMerge with several thread
// counts and block sizes. textInput feeds a string in seeded random pieces and StringSink gathers
// what is written, so no test touches the disk. expectSameConversion ties these together for the
// conversion cases. The remaining tests pin the error messages: which file, which row and which
// cell a failed run names.
struct StringSink : OutputSink {
    std::string bytes;
    Result<void, FileError> append(std::string_view more) override
    {
        bytes += more;
        return {};
    }
};

// An input that hands out text in pieces of random sizes up to largest.
StreamInput textInput(std::string name, std::string text, unsigned readPattern, std::size_t largest)
{
    StreamInput input;
    input.name = std::move(name);
    // The text sits behind a shared pointer, so copies of this function share one string and a
    // reader it has handed out keeps that string alive by itself.
    input.open = [text = std::make_shared<std::string>(std::move(text)), readPattern,
                  largest]() -> Result<CollectionBlockReader::ReadSome, FileError> {
        // Each open starts a new generator and a new position, so opening the input again gives
        // the same text in the same pieces. Both are shared pointers because the reading lambda is
        // not mutable and its copies must advance together.
        auto random = std::make_shared<std::mt19937>(readPattern);
        auto at = std::make_shared<std::size_t>(0);
        return CollectionBlockReader::ReadSome(
            [text, random, at, largest](char* into, std::size_t size) -> Result<std::size_t, FileError> {
                // The last term lies between 1 and largest, so with room in the buffer a piece is
                // empty only at the end of the text. With 4 bytes left and largest 10, at most 4
                // are given. largest must not be 0, as it is the divisor.
                const std::size_t piece = std::min({size, text->size() - *at, 1 + (*random)() % largest});
                std::copy_n(text->data() + *at, piece, into);
                *at += piece;
                return piece;
            });
    };
    return input;
}

// The expected side of a comparison: the three output texts and the report of one run through the
// tables.
struct Converted {
    std::string cass, mapgis, plane;
    ConversionReport report;
};

// What the desktop program gives: open into an empty table, convert, export.
Converted throughTables(const std::string& text, std::optional<int> zone, std::optional<double> heightOffset)
{
    PointTable collection, plane;
    appendCollectionText(collection, text);
    Converted out;
    SeriesProjection projection(zone);
    // The result is dereferenced without a check, so this helper is for texts whose conversion
    // succeeds. A refused conversion is tested by calling convertToPlaneTable directly.
    out.report = *convertToPlaneTable(collection, plane, projection, heightOffset);
    out.cass = buildCassText(plane);
    out.mapgis = buildMapGisText(plane);
    out.plane = buildCollectionText(plane);
    return out;
}

// Makes two table runs, one for each zone setting, and compares each with six streamed runs: two
// thread counts times three block sizes.
void expectSameConversion(const std::string& text, const std::string& name)
{
    const std::optional<int> zones[] = {std::nullopt, 40};
    // Seeding with the text's length makes a failing case repeat with the same piece sizes on the
    // next run.
    std::mt19937 random(static_cast<unsigned>(text.size()));
    for (const std::optional<int> zone : zones) {
        // The offset goes with the fixed zone, so the two passes also cover conversion with and
        // without a height offset.
        const std::optional<double> heightOffset = zone ? std::optional<double>(-12.25) : std::nullopt;
        const Converted expected = throughTables(text, zone, heightOffset);
        for (const unsigned threads : {1u, 3u}) {
            // A block of 2 bytes is shorter than any usable row, 37 cuts at uneven places, and 256
            // << 10 is 262144 bytes, more than the longest text given to this helper.
            for (const std::size_t blockBytes : {std::size_t{2}, std::size_t{37}, std::size_t{256} << 10}) {
                StringSink cass, mapgis, plane;
                const StreamInput input = textInput("points.txt", text, static_cast<unsigned>(random()), 1 + random() % 300);
                const Result<ConversionReport, StreamError> report = streamConvert(input, SeriesProjection(zone), {&cass, &mapgis, &plane},
                                  {heightOffset, {threads, blockBytes}});
                const std::string where = name + ", zone " + (zone ? std::to_string(*zone) : "own") + ", "
                    + std::to_string(threads) + " threads, blocks of " + std::to_string(blockBytes);
                // A failed ASSERT leaves only this helper; the calling test goes on with its next
                // text. It must come before the lines that read through report.
                ASSERT_TRUE(report) << where << ": " << report.error().message();
                ASSERT_EQ(cass.bytes, expected.cass) << where;
                ASSERT_EQ(mapgis.bytes, expected.mapgis) << where;
                ASSERT_EQ(plane.bytes, expected.plane) << where;
                EXPECT_EQ(report->rowsConverted, expected.report.rowsConverted) << where;
                EXPECT_EQ(conversionWarnings(*report), conversionWarnings(expected.report)) << where;
            }
        }
    }
}

TEST(PointStreams, ConvertWritesWhatTheTablesWrite)
{
    // Far longer than the 2 and 37 byte blocks, so a single cell has to be carried across block
    // ends.
    const std::string filler(300, 'x');
    // Some values sit at the edges of double: 1e400 is past the largest, about 1.8e308, -1e-400 is
    // too small to hold, and 1e308 is finite but huge. The halves of a millimetre, such as 0.0005,
    // have no exact binary form, so both sides must round the same stored value.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"one row", "1,30,114.3,50\r\n"},
        {"no final CR LF", "1,30,114.3,50\r\n2,39.9,116.4,43.21875"},
        {"blank and short lines", "\r\n1\r\n1,2\r\n\r\n5,30,114,8\r\n\r\n"},
        {"three fields, trailing commas", "1,30,114\r\n2,30,114,\r\n3,30,,\r\n"},
        {"more fields", "1,30,114.3,50,x,y,z\r\n"},
        {"LF and CR alone", "1,30,114.3,5\n2,31,115,6\n3,30\r114,7\r\r\n"},
        {"numbers with blanks and signs", " 1, +30.5 ,\t-114.25, -12.5e1\r\n"},
        {"no numbers", "1,,114,1\r\n2,lat,lon,alt\r\n3,30,x,\r\n4,inf,nan,1\r\n"},
        {"out of range and huge", "1,1e400,114,1e308\r\n2,-1e-400,1e30,-1e309\r\n3,90,180,0\r\n4,-90,-180,0\r\n"},
        {"beyond the earth and the zone's reach",
         "1,30,114.3,100000\r\n2,30,114.3,100000.5\r\n3,30,121.3,-99990\r\n4,30,126,5\r\n5,1e308,126,1e308\r\n"},
        {"halves of a millimetre", "1,30,114.3,0.0005\r\n2,30,114.3,0.0015\r\n3,30,114.3,-0.0025\r\n"},
        {"zone boundaries", "1,31.2,121.5,0\r\n2,45,4.5,0\r\n3,45,4.4999,0\r\n4,30,-10,0\r\n5,0,114,0\r\n"},
        {"any bytes in the cells", "\xb5\xe3,30,114,\xff\r\n,\x80,\x81,\r\n"},
        {"long lines", filler + "," + filler + "\r\n1," + filler + ",3," + filler + ",5" + filler + "\r\n"
                            + std::string(500, ',') + "\r\n" + "9,30,114.3," + filler},
    };
    for (const auto& [name, text] : cases)
        expectSameConversion(text, name);

    // Random arrangements of the pieces that matter, and a grid of ordinary
    // rows long enough for many blocks on several threads.
    std::mt19937 random(17);
    // Pieces join without separators, so "-", "30.5" and "e5" in a row make the number -30.5e5,
    // and "\r" before "\n" makes a full line end. The comma is listed twice to be drawn twice as
    // often.
    const std::vector<std::string> pieces = {",", ",", "\r\n", "\r", "\n", "1", "30.5", "114.25", "-", "e5", " ",
                                             "x", filler};
    for (int round = 0; round < 40; ++round) {
        std::string text;
        // The count is drawn once, from 0 to 79, so an empty text is possible too.
        for (std::size_t k = random() % 80; k > 0; --k)
            text += pieces[random() % pieces.size()];
        expectSameConversion(text, "random text " + std::to_string(round));
    }
    // Row 1 (r = 0) has an empty altitude, as has each 97th row after it; row 8 (r = 7) reads
    // 8,30.000700,113.014000,7,extra. Longitudes run from 113 to 118.998.
    std::string grid;
    for (int r = 0; r < 3000; ++r)
        grid += std::to_string(r + 1) + "," + std::to_string(30 + r * 1e-4) + "," + std::to_string(113 + r * 2e-3)
            + "," + (r % 97 == 0 ? "" : std::to_string(r % 500)) + (r % 1000 == 7 ? ",extra" : "") + "\r\n";
    expectSameConversion(grid, "grid");
}

TEST(PointStreams, WarningsCountEveryRowAndListTheFirst)
{
    // An ordinary row takes 12 bytes, so a block of 4096 holds about 341 rows and the odd rows,
    // 3000 apart, fall in different blocks. Their numbers come out right only if the rows of
    // earlier blocks are counted in.
    std::string text;
    for (int r = 1; r <= 40000; ++r)
        text += r % 3000 == 0 ? "x,no,number,1\r\n" : "1,30,114,1\r\n";
    StringSink cass;
    const Result<ConversionReport, StreamError> report
        = streamConvert(textInput("points.txt", text, 1, 70000), SeriesProjection(), {&cass},
                        {std::nullopt, {4, 4096}});
    ASSERT_TRUE(report);
    EXPECT_EQ(report->rowsConverted, 40000);
    // 40000 / 3000 gives 13 such rows, the last at 39000. The count covers them all while the list
    // stops at the tenth, 30000. They still count as converted rows.
    EXPECT_EQ(report->withoutNumber.count, 13);
    EXPECT_EQ(report->withoutNumber.first,
              (std::vector<std::int64_t>{3000, 6000, 9000, 12000, 15000, 18000, 21000, 24000, 27000, 30000}));
    EXPECT_TRUE(report->outOfRange.empty());
}

TEST(PointStreams, MergeWritesWhatTheTableWrites)
{
    // The cuts between files are the point: "11,a" and ",b,c" would make one row if joined, and
    // the CR ending one file and the LF opening the next would look like one CR LF.
    const std::vector<std::string> files = {
        "1,30,114.3,50\r\n2,30,114.4\r\n",
        "",
        "3,a,b,c,d\r\n\r\nshort\r\n4,x,y,z",  // no final CR LF: the next file starts a line of its own
        "5,,\r\n6,1,2,3\r",
        "\n7,1,2,3\r\n" + std::string(1000, 'w') + "," + std::string(1000, 'v') + ",\r\n",
        std::string(700, ',') + "\r\n8,\xb5,\xe3,\xff\r\n",
        "9,1,2\r", "\n", "10,1,2,3\r\n\r\n", "11,a", ",b,c", "\r", "", "12,1,2,3",
    };
    PointTable table;
    // Each file goes to the table in a call of its own, which is what sets the expected line
    // breaks between files.
    for (const std::string& file : files)
        appendCollectionText(table, file);
    const std::string expected = buildCollectionText(table);
    RowList expectedWithoutNumber;
    noteRowsWithoutNumber(table, 0, 1, expectedWithoutNumber);
    // Without such rows the comparisons of counts and lists below would hold for a merge that
    // never noted any.
    ASSERT_FALSE(expectedWithoutNumber.empty());
    // Counts on through all runs: 14 files in 6 runs give seeds 1 to 84, and so largest pieces of
    // 2 to 85 bytes.
    unsigned readPattern = 0;
    for (const unsigned threads : {1u, 3u}) {
        for (const std::size_t blockBytes : {std::size_t{2}, std::size_t{50}, std::size_t{256} << 10}) {
            std::vector<StreamInput> inputs;
            for (const std::string& file : files) {
                ++readPattern;
                inputs.push_back(textInput("part.txt", file, readPattern, 1 + readPattern % 200));
            }
            StringSink output;
            const Result<RowList, FileError> merged = streamMerge(inputs, output, {threads, blockBytes});
            ASSERT_TRUE(merged);
            EXPECT_EQ(output.bytes, expected) << threads << " threads, blocks of " << blockBytes;
            EXPECT_EQ(merged->count, expectedWithoutNumber.count);
            EXPECT_EQ(merged->first, expectedWithoutNumber.first);
        }
    }
}

TEST(PointStreams, FailuresNameTheInput)
{
    StringSink output;
    // This input fails when it is opened, before any byte is read. The false makes the message say
    // "cannot read".
    StreamInput missing{"missing.txt", []() -> Result<CollectionBlockReader::ReadSome, FileError> {
                            return fail(FileError{"missing.txt", "No such file or directory", false});
                        }};
    // The readable file comes first, so the error must carry the name of the second input and not
    // of the first.
    const Result<RowList, FileError> merged
        = streamMerge({textInput("a.txt", "1,2,3,4\r\n", 1, 10), missing}, output, {2, 1024});
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.error().message(), "cannot read missing.txt: No such file or directory");

    // The length 4 is given because a string made from the bare literal would end at its first
    // NUL. The bytes are 1, NUL, comma, NUL, which puts the first NUL at offset 1.
    const Result<ConversionReport, StreamError> converted
        = streamConvert(textInput("utf16.txt", std::string("1\0,\0", 4), 1, 10), SeriesProjection(), {&output},
                        {std::nullopt, {1, 1024}});
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error().message(),
              "cannot read utf16.txt: not a collection text file: it holds NUL bytes (the first at offset 1)");
}

TEST(PointStreams, ConvertReadsALongCellOnlyAsFarAsItsNumber)
{
    // With cells of at most 16 bytes: a cell whose number ends within them
    // reads as the whole cell does, a point number and the fields after the
    // fourth may be of any length, and the bytes are the tables' own.
    const std::string text = std::string(100, 'n') + ",30.5" + std::string(100, 'x') + ",114.25" + std::string(60, ' ')
        + ",12.5;" + std::string(200, 'z') + "," + std::string(300, 'w') + "\r\n2,30,114.3,,\r\n3,abc" + std::string(40, '.')
        + ",114,1\r\n";
    const Converted expected = throughTables(text, std::nullopt, std::nullopt);
    for (const unsigned threads : {1u, 3u})
        for (const std::size_t blockBytes : {std::size_t{2}, std::size_t{37}, std::size_t{256} << 10}) {
            StringSink cass, mapgis, plane;
            const Result<ConversionReport, StreamError> report
                = streamConvert(textInput("long.txt", text, threads, 1 + blockBytes % 50), SeriesProjection(),
                                {&cass, &mapgis, &plane}, {std::nullopt, {threads, blockBytes, 16}});
            ASSERT_TRUE(report) << report.error().message();
            EXPECT_EQ(cass.bytes, expected.cass) << blockBytes;
            EXPECT_EQ(mapgis.bytes, expected.mapgis) << blockBytes;
            EXPECT_EQ(plane.bytes, expected.plane) << blockBytes;
            EXPECT_EQ(conversionWarnings(*report), conversionWarnings(expected.report));
        }

    // A number that has not ended within them is refused, naming the row.
    const std::string rows = "1,30,114,1\r\nheader\r\n";
    // Seventeen digits are still running at byte 16, twenty blanks have not let the number begin,
    // and the exponent's zeros hide its last digit. That last cell is merely 10 in value: it is
    // the length that is refused.
    const std::pair<std::string, std::string> refused[] = {
        {rows + "2,30,114," + std::string(17, '1') + "\r\n", "the altitude of row 2"},
        {rows + "2," + std::string(20, ' ') + "30,114,1\r\n", "the latitude of row 2"},
        {"1,30,1e" + std::string(20, '0') + "1,2\r\n", "the longitude of row 1"},
    };
    for (const auto& [bad, where] : refused)
        for (const std::size_t blockBytes : {std::size_t{2}, std::size_t{256} << 10}) {
            StringSink cass;
            const Result<ConversionReport, StreamError> report
                = streamConvert(textInput("long.txt", bad, 1, 7), SeriesProjection(), {&cass},
                                {std::nullopt, {2, blockBytes, 16}});
            ASSERT_FALSE(report) << where;
            EXPECT_EQ(report.error().message(), "cannot read long.txt: not a collection text file: " + where
                                                    + " holds more than 16 bytes without its number ending "
                                                      "(collection cells are numbers and short point names)");
        }
}

TEST(PointStreams, MergeRefusesACellLongerThanTheLimitNamingFileAndRow)
{
    // Cells of 16 bytes are taken, a line that is no row may be as long as
    // it likes; a longer cell names its file and its row there, whichever
    // block the files share.
    const std::string cell16(16, '7');
    // The second file's first four cells are exactly 16 bytes, the longest accepted; its fifth has
    // 99 and passes, as the limit does not reach beyond the fourth field.
    const std::vector<std::string> fine = {"1,30,114,1\r\n" + std::string(500, 'h') + "\r\n",
                                           cell16 + "," + cell16 + "," + cell16 + "," + cell16 + "," + std::string(99, 'x')};
    PointTable table;
    for (const std::string& file : fine)
        appendCollectionText(table, file);
    // The bad cell has 17 bytes. It is in row 2 of b.txt because "short" is no row; counting on
    // from the two rows of a.txt would wrongly give row 4.
    const std::vector<std::string> bad = {"1,30,114,1\r\n2,30,114,1\r\n",
                                          "1,30,114,1\r\nshort\r\n2,30,114," + std::string(17, '1') + "\r\n3,1,2,3"};
    const std::vector<std::string> names = {"a.txt", "b.txt"};
    for (const unsigned threads : {1u, 3u})
        for (const std::size_t blockBytes : {std::size_t{2}, std::size_t{50}, std::size_t{256} << 10}) {
            std::vector<StreamInput> inputs;
            for (std::size_t k = 0; k < fine.size(); ++k)
                inputs.push_back(textInput(names[k], fine[k], threads, 1 + blockBytes % 30));
            StringSink output;
            ASSERT_TRUE(streamMerge(inputs, output, {threads, blockBytes, 16}));
            EXPECT_EQ(output.bytes, buildCollectionText(table));

            inputs.clear();
            for (std::size_t k = 0; k < bad.size(); ++k)
                inputs.push_back(textInput(names[k], bad[k], threads, 1 + blockBytes % 30));
            // The sink still holds the bytes of the merge before; from here on only the error is
            // compared.
            const Result<RowList, FileError> merged = streamMerge(inputs, output, {threads, blockBytes, 16});
            ASSERT_FALSE(merged);
            EXPECT_EQ(merged.error().message(),
                      "cannot read b.txt: not a collection text file: the altitude of row 2 holds more than 16 bytes "
                      "(collection cells are numbers and short point names)")
                << threads << " threads, blocks of " << blockBytes;
        }
}

// A projection that has no answer north of 50 degrees.
class SouthOnly final : public PlaneProjection {
public:
    // Exactly 50 degrees still goes to the series; only latitudes above it fail.
    Result<PlanePoint, ProjectionError> project(GeodeticPoint position, double elevation) override
    {
        if (position.latitude > 50)
            return fail(ProjectionError{"north of the system's area"});
        return series_.project(position, elevation);
    }
    Result<GeodeticPoint, ProjectionError> estimatePosition(PlanePoint plane, double elevation) override
    {
        return series_.estimatePosition(plane, elevation);
    }
    std::optional<int> zoneOf(GeodeticPoint position) const override { return series_.zoneOf(position); }
    std::string crsDefinition(std::optional<int>) const override { return {}; }
    // A new object serves as the copy, since series_ is default-built and the class takes no
    // settings.
    std::unique_ptr<PlaneProjection> clone() const override { return std::make_unique<SouthOnly>(); }

private:
    SeriesProjection series_;
};

TEST(PointStreams, TheFirstRowWithoutAnAnswerFailsTheRunAsTheTableDoes)
{
    // Rows north of 50 degrees in several blocks: the first of them in the
    // file is named, whichever block a thread finishes first.
    std::string text;
    // Rows of about 12 bytes put some 85 in a block of 1024, so row 7001 lies about 82 blocks in
    // and the other two lie far behind it, where another thread may meet them first.
    for (int r = 1; r <= 20000; ++r)
        text += "1," + std::string(r == 7001 || r == 15000 || r == 19999 ? "51.5" : "30") + ",114," + "5\r\n";
    PointTable collection, plane;
    appendCollectionText(collection, text);
    SouthOnly south;
    const auto expected = convertToPlaneTable(collection, plane, south, std::nullopt, 3);
    ASSERT_FALSE(expected);
    // Fixes the row by number, so the comparison of messages below cannot pass with both sides
    // naming a later row.
    EXPECT_EQ(expected.error().row, 7001);
    for (const unsigned threads : {1u, 4u}) {
        StringSink cass;
        const Result<ConversionReport, StreamError> converted = streamConvert(
            textInput("north.txt", text, threads, 5000), south, {&cass}, {std::nullopt, {threads, 1024}});
        ASSERT_FALSE(converted);
        // The streamed error is the table's own message with the input's name put before it.
        EXPECT_EQ(converted.error().message(), "cannot convert north.txt: " + expected.error().message());
    }
}

}  // namespace
}  // namespace vormelin
