#include "table/PointTable.h"

#include <cassert>
#include <climits>
#include <functional>
#include <stdexcept>

namespace vormelin {

namespace {

// Makes room for extra more elements, growing by half, not double: at a
// million rows a doubling vector can leave nearly as much slack as the text
// itself.
template <typename Container>
void reserveForOneMore(Container& c, std::size_t extra)
{
    const std::size_t needed = c.size() + extra;
    if (needed <= c.capacity())
        return;
    std::size_t grown = c.capacity() + c.capacity() / 2 + 64;
    c.reserve(grown < needed ? needed : grown);
}

}  // namespace

int PointTable::appendRow()
{
    const int row = rowCount();
    if (row == INT_MAX)
        throw std::length_error("the table holds the most rows it can");
    reserveForOneMore(cells_, kColumnCount);
    cells_.insert(cells_.end(), kColumnCount, std::uint64_t{0});
    notifyAppended(row, row);
    return row;
}

int PointTable::appendRow(std::string_view cell0, std::string_view cell1, std::string_view cell2,
                          std::string_view cell3)
{
    const int row = rowCount();
    if (row == INT_MAX)
        throw std::length_error("the table holds the most rows it can");
    const std::string_view texts[kColumnCount] = {cell0, cell1, cell2, cell3};
    std::size_t bytes = 0;
    for (const std::string_view text : texts)
        bytes += text.size();
    if (arena_.size() + bytes > kMaxOffset)
        throw std::length_error("the table's text store is full");
    // What can throw comes first, so a failure leaves the table as it was:
    // room for the text and the row, then the entries of long texts.
    for (const std::string_view text : texts)
        if (!text.empty() && aliasesArena(text))
            return appendRow(std::string(cell0), std::string(cell1), std::string(cell2), std::string(cell3));
    growArenaFor(bytes);
    reserveForOneMore(cells_, kColumnCount);
    const std::size_t first = cells_.size();
    std::size_t added[kColumnCount];
    std::size_t addedCount = 0;
    try {
        for (std::size_t k = 0; k < kColumnCount; ++k)
            if (texts[k].size() >= kLongLength && longLengths_.try_emplace(first + k, texts[k].size()).second)
                added[addedCount++] = first + k;
    } catch (...) {
        for (std::size_t k = 0; k < addedCount; ++k)
            longLengths_.erase(added[k]);
        throw;
    }
    std::uint64_t refs[kColumnCount];
    for (std::size_t k = 0; k < kColumnCount; ++k)
        refs[k] = storeInRoom(first + k, texts[k]);
    cells_.insert(cells_.end(), refs, refs + kColumnCount);
    notifyAppended(row, row);
    return row;
}

void PointTable::appendRows(PointTable&& rows)
{
    if (&rows == this || rows.rowCount() == 0)
        return;
    const int first = rowCount();
    if (static_cast<long long>(first) + rows.rowCount() > INT_MAX)
        throw std::length_error("the table holds the most rows it can");
    if (rows.garbageBytes_ > 0)
        rows.compact();
    const std::uint64_t shift = static_cast<std::uint64_t>(arena_.size()) << kLengthBits;
    if (arena_.size() + rows.arena_.size() > kMaxOffset)
        throw std::length_error("the table's text store is full");
    growArenaFor(rows.arena_.size());
    reserveForOneMore(cells_, rows.cells_.size());
    const std::size_t firstCell = cells_.size();
    const std::size_t arenaBytes = arena_.size();
    arena_.append(rows.arena_);  // neither can throw after the reserves
    for (const std::uint64_t ref : rows.cells_)
        cells_.push_back(ref == 0 ? 0 : ref + shift);
    try {
        for (const auto& [cell, length] : rows.longLengths_)
            longLengths_[firstCell + cell] = length;
    } catch (...) {
        for (const auto& entry : rows.longLengths_)
            longLengths_.erase(firstCell + entry.first);
        cells_.resize(firstCell);
        arena_.resize(arenaBytes);
        throw;
    }
    // rows keeps its storage: a table that gathers block after block reuses
    // the same memory.
    rows.cells_.clear();
    rows.arena_.clear();
    rows.longLengths_.clear();
    rows.garbageBytes_ = 0;
    rows.notifyCleared();
    notifyAppended(first, rowCount() - 1);
}

// Appends text to the arena, which has room for it, for the given cell and
// returns its reference. A long text's entry in longLengths_ is already
// there, so nothing here allocates or throws.
std::uint64_t PointTable::storeInRoom(std::size_t cell, std::string_view text) noexcept
{
    if (text.empty())
        return 0;
    const std::size_t offset = arena_.size();
    arena_.append(text);
    std::uint64_t length = text.size();
    if (length >= kLongLength) {
        longLengths_.find(cell)->second = text.size();
        length = kLongLength;
    }
    return (static_cast<std::uint64_t>(offset) << kLengthBits) | length;
}

bool PointTable::aliasesArena(std::string_view text) const noexcept
{
    const std::less<const char*> before;
    return !before(text.data(), arena_.data()) && before(text.data(), arena_.data() + arena_.capacity());
}

std::size_t PointTable::cellLength(std::size_t cell, std::uint64_t ref) const noexcept
{
    const std::uint64_t length = ref & kLengthMask;
    if (length != kLongLength)
        return static_cast<std::size_t>(length);
    return longLengths_.find(cell)->second;
}

std::string_view PointTable::cellView(int row, int column) const noexcept
{
    assert(row >= 0 && row < rowCount() && column >= 0 && column < kColumnCount);
    const std::size_t cell = static_cast<std::size_t>(row) * kColumnCount + static_cast<std::size_t>(column);
    const std::uint64_t ref = cells_[cell];
    const std::size_t length = cellLength(cell, ref);
    if (length == 0)
        return {};
    return std::string_view(arena_.data() + (ref >> kLengthBits), length);
}

void PointTable::growArenaFor(std::size_t extra)
{
    reserveForOneMore(arena_, extra);
}

void PointTable::setCellText(int row, int column, std::string_view text)
{
    assert(row >= 0 && row < rowCount() && column >= 0 && column < kColumnCount);
    // A text read from this table lives in the arena, which growing moves.
    if (!text.empty() && aliasesArena(text)) {
        const std::string copy(text);
        setCellText(row, column, copy);
        return;
    }
    const std::size_t cell = static_cast<std::size_t>(row) * kColumnCount + static_cast<std::size_t>(column);
    const std::uint64_t oldRef = cells_[cell];
    const std::size_t oldLength = cellLength(cell, oldRef);
    const std::size_t oldOffset = static_cast<std::size_t>(oldRef >> kLengthBits);
    // A cell whose bytes end the arena is rewritten in place: no garbage.
    const bool atEnd = oldLength != 0 && oldOffset + oldLength == arena_.size();
    const std::size_t start = atEnd ? oldOffset : arena_.size();

    // What can throw comes first, so a failure leaves the cell, and the
    // count of garbage, as they were.
    if (start + text.size() > kMaxOffset)
        throw std::length_error("the table's text store is full");
    if (start + text.size() > arena_.size())
        growArenaFor(start + text.size() - arena_.size());
    const bool isLong = text.size() >= kLongLength;
    if (isLong)
        longLengths_.try_emplace(cell, text.size());

    if (atEnd)
        arena_.resize(oldOffset);
    else
        garbageBytes_ += oldLength;
    if (oldLength >= kLongLength && !isLong)
        longLengths_.erase(cell);
    cells_[cell] = storeInRoom(cell, text);

    if (guardDepth_ == 0 && garbageBytes_ > 4096 && garbageBytes_ > arena_.size() - garbageBytes_) {
        // Compacting only saves memory: the cell is set whether or not
        // there is room for it.
        try {
            compact();
        } catch (const std::bad_alloc&) {
        }
    }
    notifyChanged(row);
}

void PointTable::compact()
{
    std::string packed;
    packed.reserve(arena_.size() - garbageBytes_);
    for (std::size_t cell = 0; cell < cells_.size(); ++cell) {
        const std::uint64_t ref = cells_[cell];
        const std::size_t length = cellLength(cell, ref);
        if (length == 0)
            continue;
        const std::size_t offset = packed.size();
        packed.append(arena_, static_cast<std::size_t>(ref >> kLengthBits), length);
        cells_[cell] = (static_cast<std::uint64_t>(offset) << kLengthBits) | (ref & kLengthMask);
    }
    // Swapped, not moved: a move of a short text into the arena would copy it
    // into the arena's large buffer and keep that buffer.
    arena_.swap(packed);
    garbageBytes_ = 0;
}

void PointTable::clearRows()
{
    cells_.clear();
    cells_.shrink_to_fit();
    arena_.clear();
    arena_.shrink_to_fit();
    longLengths_.clear();
    garbageBytes_ = 0;
    notifyCleared();
}

void PointTable::replaceRows(PointTable&& rows)
{
    if (&rows == this)
        return;
    cells_.swap(rows.cells_);
    arena_.swap(rows.arena_);
    longLengths_.swap(rows.longLengths_);
    std::swap(garbageBytes_, rows.garbageBytes_);
    notifyCleared();
    if (rowCount() > 0)
        notifyAppended(0, rowCount() - 1);
    rows.clearRows();
}

void PointTable::reserve(int rows, std::size_t textBytes)
{
    // Grown like any append, so that loading many files one after another
    // copies the table a few times in all, not once per file.
    if (rows > 0)
        reserveForOneMore(cells_, static_cast<std::size_t>(rows) * kColumnCount);
    if (textBytes > 0)
        reserveForOneMore(arena_, textBytes);
}

std::size_t PointTable::storageBytes() const noexcept
{
    return cells_.capacity() * sizeof(std::uint64_t) + arena_.capacity()
        + longLengths_.size() * (sizeof(std::size_t) * 2 + 2 * sizeof(void*));
}

PointTable::AppendGuard::~AppendGuard()
{
    if (committed_ || table_.rowCount() <= rows_) {
        --table_.guardDepth_;
        return;
    }
    // Rows added under the guard only ever appended to the arena, so cutting
    // both back, and forgetting the garbage they left, restores the table
    // exactly.
    for (std::size_t cell = static_cast<std::size_t>(rows_) * kColumnCount; cell < table_.cells_.size(); ++cell)
        table_.longLengths_.erase(cell);
    table_.cells_.resize(static_cast<std::size_t>(rows_) * kColumnCount);
    table_.arena_.resize(arenaBytes_);
    table_.garbageBytes_ = garbageBytes_;
    // Rows already reported cannot be taken back one by one: report a clear
    // followed by the rows that remain.
    --table_.guardDepth_;
    if (!table_.observer_)
        return;
    if (table_.batchDepth_ > 0) {
        table_.pendingClear_ = true;
        table_.pendingAppendFrom_ = -1;
        table_.pendingChangedFirst_ = table_.pendingChangedLast_ = -1;
        return;
    }
    table_.observer_->rowsCleared();
    if (rows_ > 0)
        table_.observer_->rowsAppended(0, rows_ - 1);
}

void PointTable::notifyAppended(int firstRow, int lastRow)
{
    if (!observer_)
        return;
    if (batchDepth_ > 0) {
        if (pendingAppendFrom_ < 0)
            pendingAppendFrom_ = firstRow;
        return;
    }
    observer_->rowsAppended(firstRow, lastRow);
}

void PointTable::notifyChanged(int row)
{
    if (!observer_)
        return;
    if (batchDepth_ > 0) {
        // Cells of rows appended in this batch are reported with the append.
        if (pendingAppendFrom_ >= 0 && row >= pendingAppendFrom_)
            return;
        if (pendingChangedFirst_ < 0 || row < pendingChangedFirst_)
            pendingChangedFirst_ = row;
        if (row > pendingChangedLast_)
            pendingChangedLast_ = row;
        return;
    }
    observer_->cellsChanged(row, row);
}

void PointTable::notifyCleared()
{
    if (!observer_)
        return;
    if (batchDepth_ > 0) {
        pendingClear_ = true;
        pendingAppendFrom_ = -1;
        pendingChangedFirst_ = pendingChangedLast_ = -1;
        return;
    }
    observer_->rowsCleared();
}

void PointTable::endBatch()
{
    if (--batchDepth_ > 0)
        return;
    const bool cleared = pendingClear_;
    const int appendFrom = pendingAppendFrom_;
    const int changedFirst = pendingChangedFirst_;
    const int changedLast = pendingChangedLast_;
    pendingClear_ = false;
    pendingAppendFrom_ = -1;
    pendingChangedFirst_ = pendingChangedLast_ = -1;
    if (!observer_)
        return;
    if (cleared) {
        observer_->rowsCleared();
        if (rowCount() > 0)
            observer_->rowsAppended(0, rowCount() - 1);
        return;
    }
    if (changedFirst >= 0)
        observer_->cellsChanged(changedFirst, changedLast);
    if (appendFrom >= 0 && appendFrom < rowCount())
        observer_->rowsAppended(appendFrom, rowCount() - 1);
}

}  // namespace vormelin
