// The line scan on any bytes: the SIMD and the portable scans give exactly
// the lines of the simple byte-by-byte reading (fields as views of the same
// bytes, the same field counts), and the separator counts are those of a
// plain count. The input is also scanned from every offset of its first 64
// bytes, so that each arrangement meets the 64-byte windows at every phase.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "files/LineScan.h"

namespace {

using vormelin::CollectionLine;
using vormelin::LineScanMethod;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "line_scan_fuzz: %s\n", what);
        std::abort();
    }
}

struct Line {
    std::string_view fields[CollectionLine::kKeptFields];
    int fieldCount;
    bool operator==(const Line& other) const
    {
        for (int f = 0; f < CollectionLine::kKeptFields; ++f)
            // Views of the same bytes: same place, same length.
            if (fields[f].data() != other.fields[f].data() && !(fields[f].empty() && other.fields[f].empty()))
                return false;
            else if (fields[f].size() != other.fields[f].size())
                return false;
        return fieldCount == other.fieldCount;
    }
};

template <typename Scan>
std::vector<Line> linesOf(Scan scan)
{
    std::vector<Line> lines;
    scan([&](const CollectionLine& line) {
        Line kept{{}, line.fieldCount};
        for (int f = 0; f < CollectionLine::kKeptFields; ++f)
            kept.fields[f] = line.fields[f];
        check(line.fieldCount >= 1 && line.fieldCount <= CollectionLine::kManyFields, "a field count out of range");
        lines.push_back(kept);
    });
    return lines;
}

void checkText(std::string_view text)
{
    const std::vector<Line> simple = linesOf([&](auto onLine) { vormelin::scanCollectionLinesSimply(text, onLine); });
    const std::vector<Line> simd
        = linesOf([&](auto onLine) { vormelin::scanCollectionLines<LineScanMethod::Simd>(text, onLine); });
    const std::vector<Line> portable
        = linesOf([&](auto onLine) { vormelin::scanCollectionLines<LineScanMethod::Portable>(text, onLine); });
    check(simd == simple, "the SIMD scan differs from the simple one");
    check(portable == simple, "the portable scan differs from the simple one");

    std::size_t lineEnds = 0, commas = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        commas += text[i] == ',';
        lineEnds += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    }
    const auto a = vormelin::countSeparators<LineScanMethod::Simd>(text);
    const auto b = vormelin::countSeparators<LineScanMethod::Portable>(text);
    check(a.lineEnds == lineEnds && a.commas == commas, "the SIMD separator counts are wrong");
    check(b.lineEnds == lineEnds && b.commas == commas, "the portable separator counts are wrong");
    check(simple.size() == lineEnds + 1, "not one line per CR LF and one more");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::size_t skip = 0; skip < 64 && skip <= size; ++skip)
        checkText(text.substr(skip));
    return 0;
}
