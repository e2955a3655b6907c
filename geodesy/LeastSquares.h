// The linear least squares that the fits share (TransformFit.cpp): the
// solution of an overdetermined system by Householder QR (Golub and Van
// Loan, Matrix Computations, 4th ed., §5.3), its cofactor matrix, and the
// spread of points across the ground.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "geodesy/TransformFit.h"

namespace vormelin {

struct LeastSquares {
    std::vector<double> u;
    std::vector<double> cofactor;  // (AᵀA)⁻¹, n × n, row-major
};

// The least-squares solution of A u = b, A with m rows of n columns
// (row-major), and its cofactor matrix. nullopt when A has not full column
// rank: its columns, each scaled to unit length, leave a pivot below 1e-9.
std::optional<LeastSquares> solveLeastSquares(std::vector<double> A, std::vector<double> b, int n);

// The spread of points in a plane (metres): the largest distance between
// two, the RMS distances from the centroid along the principal axes, into
// check's extent and spreads.
void noteSpread(const std::vector<std::pair<double, double>>& points, FitCheck& check);

}  // namespace vormelin
