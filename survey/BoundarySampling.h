// sample --boundary: the nodes of a plane grid inside a site's boundary
// (Boundary::columnsInRow, a node on the line kept), rows from the south,
// each from the west, then points along the boundary where asked; a node
// source for the plane stream (streams/SampleStreams.h), which takes each
// back to WGS 84 and samples it as sample --bounds samples its nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sampling/PlaneGrid.h"
#include "streams/SampleStreams.h"
#include "survey/Boundary.h"

namespace vormelin::survey {

// How many of the grid's nodes lie inside the boundary.
std::int64_t nodesInside(const PlaneGrid& grid, const Boundary& boundary);

// The grid's nodes inside the boundary, then the points `after` (their
// failures named "boundary point K", from 1). Holds references to the grid's
// boundary and to after, which must outlive it.
class BoundaryNodes final : public PlaneNodeSource {
public:
    BoundaryNodes(const PlaneGrid& grid, const Boundary& boundary, const std::vector<PlanePoint>& after);
    void next(std::vector<PlaneNode>& nodes, std::size_t most) override;
    std::int64_t mostNodes() const override { return inside_ + static_cast<std::int64_t>(after_.size()); }
    // After each whole grid row and each point along, of rows + points.
    int percentGiven() const override;

private:
    PlaneGrid grid_;
    const Boundary& boundary_;
    const std::vector<PlanePoint>& after_;
    std::int64_t inside_ = 0;
    int row_ = 0;                 // the grid row whose columns are in columns_
    std::vector<int> columns_;    // of row_ inside the boundary
    std::size_t nextColumn_ = 0;  // into columns_
    std::size_t nextAfter_ = 0;   // into after_
    bool rowRead_ = false;
};

}  // namespace vormelin::survey
