#include "table/RowList.h"

#include "table/CellText.h"

namespace vormelin {

std::string rowNumbersText(const RowList& rows)
{
    std::string text = rows.count == 1 ? "row " : "rows ";
    for (std::size_t k = 0; k < rows.first.size(); ++k)
        text += (k == 0 ? "" : ", ") + wholeNumberText(rows.first[k]);
    if (rows.count > static_cast<std::int64_t>(rows.first.size()))
        text += ", ...";
    return text;
}

}  // namespace vormelin
