#include "files/LineScan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vormelin {
namespace {

struct Line {
    std::vector<std::string> fields;  // the kept fields, as many as the line has up to four
    int fieldCount = 0;
    bool operator==(const Line&) const = default;
};

template <LineScanMethod method>
std::vector<Line> fastLines(std::string_view text)
{
    std::vector<Line> lines;
    scanCollectionLines<method>(text, [&](const CollectionLine& line) {
        Line kept{{}, line.fieldCount};
        for (int f = 0; f < CollectionLine::kKeptFields; ++f) {
            if (f < line.fieldCount)
                kept.fields.emplace_back(line.fields[f]);
            else
                EXPECT_TRUE(line.fields[f].empty());
        }
        lines.push_back(kept);
    });
    return lines;
}

std::vector<Line> simpleLines(std::string_view text)
{
    std::vector<Line> lines;
    scanCollectionLinesSimply(text, [&](const CollectionLine& line) {
        Line kept{{}, line.fieldCount};
        for (int f = 0; f < CollectionLine::kKeptFields && f < line.fieldCount; ++f)
            kept.fields.emplace_back(line.fields[f]);
        lines.push_back(kept);
    });
    return lines;
}

void expectAllScansAgree(const std::string& text, const std::string& name)
{
    const std::vector<Line> simple = simpleLines(text);
    EXPECT_EQ(fastLines<LineScanMethod::Simd>(text), simple) << name;
    EXPECT_EQ(fastLines<LineScanMethod::Portable>(text), simple) << name;
    std::size_t lineEnds = 0, commas = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        commas += text[i] == ',';
        lineEnds += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    }
    for (const SeparatorCounts counts :
         {countSeparators<LineScanMethod::Simd>(text), countSeparators<LineScanMethod::Portable>(text)}) {
        EXPECT_EQ(counts.lineEnds, lineEnds) << name;
        EXPECT_EQ(counts.commas, commas) << name;
    }
}

TEST(LineScan, SplitsAtCrLfAndCommasKeepingFourFields)
{
    EXPECT_EQ(simpleLines(""), (std::vector<Line>{{{""}, 1}}));
    EXPECT_EQ(simpleLines("1,2,3,4\r\n"), (std::vector<Line>{{{"1", "2", "3", "4"}, 4}, {{""}, 1}}));
    EXPECT_EQ(simpleLines("a,b,c,d,e,f\r\nx,y"),
              (std::vector<Line>{{{"a", "b", "c", "d"}, 5}, {{"x", "y"}, 2}}));
    EXPECT_EQ(simpleLines("1,2\r3\n,\r\r\n"), (std::vector<Line>{{{"1", "2\r3\n", "\r"}, 3}, {{""}, 1}}));

    // Lines, CRs and LFs on both sides of the 64-byte windows, and texts that
    // end in the middle of a CR LF.
    const std::string filler(61, 'x');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"CR LF across a window", filler + "12\r\n3,4,5"},
        {"CR at a window's last byte, no LF", filler + "12\r3,4,5\r\n"},
        {"LF at a window's first byte alone", filler + "123\n,4,5"},
        {"text ends in CR", "1,2,3\r"},
        {"text ends in CR at a window's end", filler + ",2\r"},
        {"exactly one window", filler + ",\r\n"},
        {"many fields", std::string(1000, ',') + "\r\n" + std::string(3, ',')},
        {"any bytes", std::string("\0,\xff,\x80\r\n\r\r\n\n\r", 12)},
    };
    for (const auto& [name, text] : cases)
        expectAllScansAgree(text, name);
}

TEST(LineScan, AgreesWithTheSimpleScanOnRandomTexts)
{
    // Mostly separators, so that every arrangement of them around the window
    // edges turns up; the fuzz target goes on from here.
    std::mt19937 random(1234);
    const char alphabet[] = {',', '\r', '\n', 'a', '0', ',', '\r', '\n'};
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 300, ' ');
        for (char& c : text)
            c = alphabet[random() % sizeof alphabet];
        expectAllScansAgree(text, "random text " + std::to_string(round));
    }
}

}  // namespace
}  // namespace vormelin
