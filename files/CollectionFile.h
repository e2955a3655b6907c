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

// Collection text files are 8-bit text, which never holds a NUL byte: a file
// that does (a program, a picture, UTF-16 text) is something else, and
// reading it as rows would put its bytes into the table. bytes is the part
// of a file that starts at offset; the reason names the first NUL's place in
// the file: "not a collection text file: it holds NUL bytes (the first at
// offset 24)".
Result<void, std::string> checkCollectionText(std::string_view bytes, std::uint64_t offset = 0);

// Parses a collection file's content and appends its rows after the table's
// own, in file order. Lines are split at CR LF only (a lone CR or LF is part
// of its line) and fields at every ",", an empty piece after a final comma
// counting as a field. A line of fewer than three fields is skipped; a line of
// three gives a row with an empty column 3; fields after the fourth are
// ignored. Returns the number of rows appended. If memory runs out the table
// is left as it was and std::bad_alloc propagates.
int appendCollectionText(PointTable& table, std::string_view content);

}  // namespace vormelin
