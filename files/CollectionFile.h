// The collection text file: one line per row, the four cells joined by ",",
// every line ended by CR LF. The cells are written exactly as the table holds
// them: no quoting, escaping or trimming.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Result.h"

#include "table/PointTable.h"

namespace vormelin {

// The file content for every row of the table; an empty table gives "".
// Batch work may spread the writing over threads; the text is the same.
std::string buildCollectionText(const PointTable& table, unsigned threads = 1);

// Parses a collection file's content and appends its rows after the table's
// own, in file order. Lines are split at CR LF only (a lone CR or LF is part
// of its line) and fields at every ",", an empty piece after a final comma
// counting as a field. A line of fewer than three fields is skipped; a line of
// three gives a row with an empty column 3; fields after the fourth are
// ignored. Returns the number of rows appended. If memory runs out the table
// is left as it was and std::bad_alloc propagates.
int appendCollectionText(PointTable& table, std::string_view content);

// Collection text is 8-bit text and never holds a NUL byte: one means the
// file is something else (UTF-16 text, a spreadsheet, a binary file), whose
// lines would read as rubbish rows. Fails with the position of the first
// NUL byte, counted from 0 at the start of bytes plus offset (for a file
// checked piece by piece).
Result<void, std::uint64_t> checkNoNulByte(std::string_view bytes, std::uint64_t offset = 0) noexcept;

// Why a file with a NUL byte at position at is refused, and what to do.
std::string nulByteReason(std::uint64_t at);

}  // namespace vormelin
