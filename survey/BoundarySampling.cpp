#include "survey/BoundarySampling.h"

namespace vormelin::survey {

std::int64_t nodesInside(const PlaneGrid& grid, const Boundary& boundary)
{
    std::int64_t inside = 0;
    std::vector<int> columns;
    for (int i = 0; i < grid.rows; ++i) {
        boundary.columnsInRow(grid, i, columns);
        inside += static_cast<std::int64_t>(columns.size());
    }
    return inside;
}

BoundaryNodes::BoundaryNodes(const PlaneGrid& grid, const Boundary& boundary, const std::vector<PlanePoint>& after)
    : grid_(grid), boundary_(boundary), after_(after), inside_(nodesInside(grid, boundary))
{
}

void BoundaryNodes::next(std::vector<PlaneNode>& nodes, std::size_t most)
{
    std::size_t given = 0;
    while (given < most && row_ < grid_.rows) {
        if (!rowRead_) {
            boundary_.columnsInRow(grid_, row_, columns_);
            nextColumn_ = 0;
            rowRead_ = true;
        }
        for (; given < most && nextColumn_ < columns_.size(); ++nextColumn_, ++given) {
            const int j = columns_[nextColumn_];
            nodes.push_back({grid_.node(row_, j), row_ + 1, j + 1});
        }
        if (nextColumn_ == columns_.size()) {
            ++row_;
            rowRead_ = false;
        }
    }
    // A point along the boundary: grid row 0, and its number for the column.
    for (; given < most && nextAfter_ < after_.size(); ++nextAfter_, ++given)
        nodes.push_back({after_[nextAfter_], 0, static_cast<int>(nextAfter_) + 1});
}

int BoundaryNodes::percentGiven() const
{
    const std::int64_t steps = std::int64_t{grid_.rows} + static_cast<std::int64_t>(after_.size());
    if (steps == 0)
        return 100;
    return static_cast<int>((std::int64_t{row_} + static_cast<std::int64_t>(nextAfter_)) * 100 / steps);
}

}  // namespace vormelin::survey
