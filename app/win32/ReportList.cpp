#include "app/win32/ReportList.h"

#include "app/win32/Text.h"
#include "desktop/ColumnWidths.h"

namespace vormelin::win32 {

ReportList::ReportList(HWND list, PointTable& table, std::span<const ColumnSpec> columns)
    : list_(list), table_(table)
{
    // The definitions' widths as far as the rows have room beside the
    // vertical scroll bar (the client area leaves out the list's edge), sized
    // for the bar from the start so that the columns stay put when it comes.
    RECT client{};
    GetClientRect(list_, &client);
    const std::vector<int> widths = fittedColumnWidths(columns, client.right - GetSystemMetrics(SM_CXVSCROLL));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::wstring header = widen(columns[i].header);
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = columns[i].alignment == ColumnAlignment::Right ? LVCFMT_RIGHT : LVCFMT_LEFT;
        column.cx = widths[i];
        column.pszText = header.data();
        column.iSubItem = static_cast<int>(i);
        SendMessageW(list_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    table_.setObserver(this);
    showRowCount();
}

ReportList::~ReportList()
{
    table_.setObserver(nullptr);
}

bool ReportList::notified(const NMHDR& header)
{
    if (header.hwndFrom != list_ || header.code != LVN_GETDISPINFOW)
        return false;
    auto& item = const_cast<LVITEMW&>(reinterpret_cast<const NMLVDISPINFOW&>(header).item);
    if (!(item.mask & LVIF_TEXT))
        return true;
    if (item.iItem >= 0 && item.iItem < table_.rowCount() && item.iSubItem >= 0
        && item.iSubItem < PointTable::kColumnCount)
        decodeCell(table_.cellView(item.iItem, item.iSubItem), text_);
    else
        text_.clear();
    item.pszText = text_.data();
    return true;
}

void ReportList::showRowCount()
{
    // Only the count: the list asks for the cells of what it paints, and
    // repaints only where the new rows are in view.
    SendMessageW(list_, LVM_SETITEMCOUNT, static_cast<WPARAM>(table_.rowCount()),
                 LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

void ReportList::rowsAppended(int /*firstRow*/, int /*lastRow*/)
{
    showRowCount();
}

void ReportList::cellsChanged(int firstRow, int lastRow)
{
    SendMessageW(list_, LVM_REDRAWITEMS, static_cast<WPARAM>(firstRow), static_cast<LPARAM>(lastRow));
}

void ReportList::rowsCleared()
{
    SendMessageW(list_, LVM_SETITEMCOUNT, 0, 0);
    InvalidateRect(list_, nullptr, TRUE);
}

}  // namespace vormelin::win32
