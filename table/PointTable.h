// PointTable: the program's only store of points, rows of four text cells.
//
// Cells hold the exact bytes they were given (8-bit text, code page 936 in
// the program, but any byte including NUL passes through untouched). The
// table never interprets a cell.
//
// Storage is compact: all cell bytes live in one arena, and each cell is an
// 8-byte reference into it (40-bit offset, 24-bit length; texts of 16 MiB and
// more keep their length in a side table). A row costs 32 bytes beyond its
// text. Overwriting a cell appends the new text and leaves the old bytes as
// garbage, which is compacted away once it outweighs the live bytes, so
// appendRow and setCellText are amortised constant time.
//
// Observers follow the table in batches: while a Batch is open, appends,
// cell changes and clears are gathered and reported once when it closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vormelin {

// What a view of the table needs to hear. Row indexes are 0-based and the
// ranges inclusive. After rowsCleared the table may already hold new rows;
// they are reported by a following rowsAppended.
class PointTableObserver {
public:
    virtual ~PointTableObserver() = default;
    virtual void rowsAppended(int firstRow, int lastRow) = 0;
    virtual void cellsChanged(int firstRow, int lastRow) = 0;
    virtual void rowsCleared() = 0;
};

class PointTable {
public:
    static constexpr int kColumnCount = 4;

    PointTable() = default;
    PointTable(const PointTable&) = delete;
    PointTable& operator=(const PointTable&) = delete;
    PointTable(PointTable&&) noexcept = default;
    PointTable& operator=(PointTable&&) noexcept = default;

    int rowCount() const noexcept { return static_cast<int>(cells_.size() / kColumnCount); }

    // Adds a row of four empty cells after the last one and returns its index
    // (the row count before the call). Throws std::length_error past the
    // 32-bit row limit.
    int appendRow();

    // appendRow followed by setCellText of columns 0 to 3 with these texts,
    // in one step.
    int appendRow(std::string_view cell0, std::string_view cell1, std::string_view cell2, std::string_view cell3);

    // Appends every row of rows after this table's, in order, and leaves rows
    // empty with its storage kept for reuse: how work done apart (on other
    // threads) joins the table.
    void appendRows(PointTable&& rows);

    // row in 0 .. rowCount()-1, column in 0 .. 3; the table keeps a copy.
    // If it throws (std::bad_alloc, std::length_error) the table is as it
    // was.
    void setCellText(int row, int column, std::string_view text);

    // A new copy of the cell's text; a cell never set is empty.
    std::string cellText(int row, int column) const { return std::string(cellView(row, column)); }

    // The cell's bytes without a copy, valid until the table next changes.
    std::string_view cellView(int row, int column) const noexcept;

    void clearRows();

    // Puts the rows of rows in place of this table's (a swap: nothing copied
    // or allocated) and leaves rows empty: a load or a conversion made apart
    // takes the table's place whole or not at all.
    void replaceRows(PointTable&& rows);

    // Makes room for rows more rows holding textBytes more bytes of text in
    // all, so a load of known size grows the storage at most once. The room
    // grows geometrically (by half at least), as appends do.
    void reserve(int rows, std::size_t textBytes);

    // Bytes the table holds on the heap, for capacity accounting.
    std::size_t storageBytes() const noexcept;

    void setObserver(PointTableObserver* observer) noexcept { observer_ = observer; }

    // Gathers notifications until destroyed; batches nest.
    class Batch {
    public:
        explicit Batch(PointTable& table) : table_(table) { ++table_.batchDepth_; }
        ~Batch() { table_.endBatch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        PointTable& table_;
    };

    // Undoes every row appended since it was opened unless commit() is called:
    // a load that fails half-way leaves the table as it was. Only rows added
    // under the guard may be written while it is open.
    class AppendGuard {
    public:
        explicit AppendGuard(PointTable& table) noexcept
            : table_(table), rows_(table.rowCount()), arenaBytes_(table.arena_.size()),
              garbageBytes_(table.garbageBytes_)
        {
            ++table_.guardDepth_;
        }
        ~AppendGuard();
        void commit() noexcept { committed_ = true; }
        AppendGuard(const AppendGuard&) = delete;
        AppendGuard& operator=(const AppendGuard&) = delete;

    private:
        PointTable& table_;
        int rows_;
        std::size_t arenaBytes_;
        std::size_t garbageBytes_;
        bool committed_ = false;
    };

private:
    static constexpr unsigned kLengthBits = 24;
    static constexpr std::uint64_t kLengthMask = (std::uint64_t{1} << kLengthBits) - 1;
    static constexpr std::uint64_t kLongLength = kLengthMask;  // real length in longLengths_
    static constexpr std::uint64_t kMaxOffset = (std::uint64_t{1} << (64 - kLengthBits)) - 1;

    std::size_t cellLength(std::size_t cell, std::uint64_t ref) const noexcept;
    std::uint64_t storeInRoom(std::size_t cell, std::string_view text) noexcept;
    bool aliasesArena(std::string_view text) const noexcept;
    void compact();
    void growArenaFor(std::size_t extra);
    void notifyAppended(int firstRow, int lastRow);
    void notifyChanged(int row);
    void notifyCleared();
    void endBatch();

    std::vector<std::uint64_t> cells_;  // (offset << 24) | length, row-major
    std::string arena_;
    std::unordered_map<std::size_t, std::size_t> longLengths_;  // cell index -> length
    std::size_t garbageBytes_ = 0;

    PointTableObserver* observer_ = nullptr;
    int batchDepth_ = 0;
    int guardDepth_ = 0;  // no compaction while an AppendGuard may cut back
    bool pendingClear_ = false;
    int pendingAppendFrom_ = -1;  // first row appended in this batch, -1 if none
    int pendingChangedFirst_ = -1;
    int pendingChangedLast_ = -1;
};

}  // namespace vormelin
