// The collection text file: one line per row, the four cells joined by ",",
// every line ended by CR LF. The cells are written exactly as the table holds
// them: no quoting, escaping or trimming.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace vormelin
