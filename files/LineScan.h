// The line scan of collection text, shared by the desktop program's "打开"
// (which parses a whole file) and the command-line tool's streams (which
// parse blocks of whole lines): lines end at CR LF only, fields at every
// comma, and only a line's first four fields are kept.
//
// The scan looks at 64 bytes at a time: one bit mask each of the commas, the
// CRs and the LFs in the window (SSE2 compares where the processor has them,
// 8-byte word arithmetic elsewhere), from which the line ends (a CR whose
// next byte is LF) and the commas are visited bit by bit. A typical row
// costs a handful of bit steps rather than a branch per byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VORMELIN_LINESCAN_SSE2 1
#endif

namespace vormelin {

// One line of collection text: its first four comma fields and how many
// fields it has. A field past fieldCount is empty.
struct CollectionLine {
    static constexpr int kKeptFields = 4;
    static constexpr int kManyFields = 5;  // fieldCount for "five or more"

    std::string_view fields[kKeptFields];
    int fieldCount = 1;  // 1 to kManyFields; a line without a comma is one field

    // A line of fewer than three fields is no row.
    bool isRow() const noexcept { return fieldCount >= 3; }
};

// How the masks are made: SIMD where this build has it, 64-bit word
// arithmetic otherwise. Both give the same lines; the portable one is
// there for processors without SSE2 and for checking the other against.
enum class LineScanMethod { Simd, Portable };

// How many CR LF pairs and commas a text holds: what bounds the rows and the
// cell bytes a load can give.
struct SeparatorCounts {
    std::size_t lineEnds = 0;
    std::size_t commas = 0;
};

namespace linescan {

struct Masks {
    std::uint64_t comma = 0;
    std::uint64_t cr = 0;
    std::uint64_t lf = 0;
};

inline std::uint64_t loadLittleEndian(const char* p) noexcept
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// 0x80 in every byte of word that equals the byte of pattern (pattern holds
// one byte value in all eight places), 0 elsewhere; exact, no false hits.
inline std::uint64_t equalBytes(std::uint64_t word, std::uint64_t pattern) noexcept
{
    constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7full;
    const std::uint64_t x = word ^ pattern;
    return ~(((x & low7) + low7) | x) & ~low7;
}

// The top bits of the eight bytes gathered into bits 0 to 7, byte 0 first.
inline std::uint64_t gatherTopBits(std::uint64_t topBits) noexcept
{
    return (topBits * 0x0002040810204081ull) >> 56;
}

inline Masks masksPortable(const char* p) noexcept
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    Masks m;
    for (unsigned k = 0; k < 8; ++k) {
        const std::uint64_t word = loadLittleEndian(p + 8 * k);
        m.comma |= gatherTopBits(equalBytes(word, ones * ',')) << (8 * k);
        m.cr |= gatherTopBits(equalBytes(word, ones * '\r')) << (8 * k);
        m.lf |= gatherTopBits(equalBytes(word, ones * '\n')) << (8 * k);
    }
    return m;
}

#ifdef VORMELIN_LINESCAN_SSE2
inline Masks masksSse2(const char* p) noexcept
{
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    Masks m;
    for (unsigned k = 0; k < 4; ++k) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const auto bits = [&](__m128i c) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, c))));
        };
        m.comma |= bits(comma) << (16 * k);
        m.cr |= bits(cr) << (16 * k);
        m.lf |= bits(lf) << (16 * k);
    }
    return m;
}
#endif

template <LineScanMethod method>
inline Masks masks(const char* p) noexcept
{
#ifdef VORMELIN_LINESCAN_SSE2
    if constexpr (method == LineScanMethod::Simd)
        return masksSse2(p);
#endif
    return masksPortable(p);
}

// Calls visit(window, masks, lineEnds) for every 64-byte window of text in
// order, where lineEnds marks the CRs that are followed by an LF. The last
// window, shorter than 64 bytes, is copied into zero padding (a zero byte is
// none of the three), so its masks have no bits past the text's end.
template <LineScanMethod method, typename Visit>
inline void forEachWindow(std::string_view text, Visit&& visit)
{
    const char* const begin = text.data();
    const std::size_t size = text.size();
    std::size_t at = 0;
    for (; size - at >= 64; at += 64) {
        const Masks m = masks<method>(begin + at);
        std::uint64_t lineEnds = m.cr & (m.lf >> 1);
        if ((m.cr >> 63) != 0 && at + 64 < size && begin[at + 64] == '\n')
            lineEnds |= std::uint64_t{1} << 63;
        visit(begin + at, m, lineEnds);
    }
    if (at < size) {
        alignas(16) char padded[64] = {};
        std::memcpy(padded, begin + at, size - at);
        const Masks m = masks<method>(padded);
        visit(begin + at, m, m.cr & (m.lf >> 1));
    }
}

}  // namespace linescan

// Splits text into lines at every CR LF and calls onLine(const
// CollectionLine&) for each line in order, the piece after the last CR LF
// included (so a text ending in CR LF ends with an empty line of one field,
// which is no row). A text of whole lines thus scans the same whether it
// is scanned at once or cut after any of its CR LFs.
template <LineScanMethod method = LineScanMethod::Simd, typename OnLine>
void scanCollectionLines(std::string_view text, OnLine&& onLine)
{
    const char* fieldStart = text.data();
    int commas = 0;  // counted up to four: the fifth field is never kept
    CollectionLine line;
    linescan::forEachWindow<method>(text, [&](const char* window, const linescan::Masks& m, std::uint64_t lineEnds) {
        std::uint64_t events = m.comma | lineEnds;
        while (events != 0) {
            const int bit = std::countr_zero(events);
            events &= events - 1;
            const char* const at = window + bit;
            if (((lineEnds >> bit) & 1) == 0) {
                if (commas < CollectionLine::kKeptFields) {
                    line.fields[commas] = std::string_view(fieldStart, static_cast<std::size_t>(at - fieldStart));
                    ++commas;
                    fieldStart = at + 1;
                }
                continue;
            }
            if (commas < CollectionLine::kKeptFields)
                line.fields[commas] = std::string_view(fieldStart, static_cast<std::size_t>(at - fieldStart));
            line.fieldCount = commas + 1;
            onLine(static_cast<const CollectionLine&>(line));
            line = CollectionLine();
            commas = 0;
            fieldStart = at + 2;  // past the LF
        }
    });
    const char* const end = text.data() + text.size();
    if (commas < CollectionLine::kKeptFields)
        line.fields[commas] = std::string_view(fieldStart, static_cast<std::size_t>(end - fieldStart));
    line.fieldCount = commas + 1;
    onLine(static_cast<const CollectionLine&>(line));
}

// The CR LF pairs and commas in text, counted with the same masks.
template <LineScanMethod method = LineScanMethod::Simd>
SeparatorCounts countSeparators(std::string_view text) noexcept
{
    SeparatorCounts counts;
    linescan::forEachWindow<method>(text, [&](const char*, const linescan::Masks& m, std::uint64_t lineEnds) {
        counts.lineEnds += static_cast<std::size_t>(std::popcount(lineEnds));
        counts.commas += static_cast<std::size_t>(std::popcount(m.comma));
    });
    return counts;
}

// The lines of text read the slow and obvious way, byte by byte: what the
// fast scan is checked against.
template <typename OnLine>
void scanCollectionLinesSimply(std::string_view text, OnLine&& onLine)
{
    for (;;) {
        const std::size_t end = text.find("\r\n");
        const std::string_view whole = text.substr(0, end);
        CollectionLine line;
        int commas = 0;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= whole.size(); ++i) {
            if (i < whole.size() && whole[i] != ',')
                continue;
            if (commas < CollectionLine::kKeptFields)
                line.fields[commas] = whole.substr(start, i - start);
            if (i < whole.size() && commas < CollectionLine::kKeptFields)
                ++commas;
            start = i + 1;
        }
        line.fieldCount = commas + 1;
        onLine(static_cast<const CollectionLine&>(line));
        if (end == std::string_view::npos)
            return;
        text.remove_prefix(end + 2);
    }
}

}  // namespace vormelin
