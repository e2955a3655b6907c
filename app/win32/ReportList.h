// The report list of a PointTable: a virtual list view (LVS_OWNERDATA) that
// holds no rows of its own. It knows only the row count, asks for the cells
// of the rows it paints, and shows each cell decoded from code page 936, so
// that a table of a million rows opens as fast as it is read.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <span>
#include <string>

#include "desktop/WindowDefinition.h"
#include "table/PointTable.h"

namespace vormelin::win32 {

class ReportList final : private PointTableObserver {
public:
    // list must be a report-style LVS_OWNERDATA list view; the table must
    // outlive the ReportList, which follows it until destroyed.
    ReportList(HWND list, PointTable& table, std::span<const ColumnSpec> columns);
    ~ReportList() override;
    ReportList(const ReportList&) = delete;
    ReportList& operator=(const ReportList&) = delete;

    // The list's LVN_GETDISPINFOW, passed on by its window; true when it was
    // this list's.
    bool notified(const NMHDR& header);

private:
    void rowsAppended(int firstRow, int lastRow) override;
    void cellsChanged(int firstRow, int lastRow) override;
    void rowsCleared() override;
    void showRowCount();

    HWND list_;
    PointTable& table_;
    std::wstring text_;  // the cell handed out last; the list copies it
};

}  // namespace vormelin::win32
