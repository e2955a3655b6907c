// The survey point files written from the plane table (point number,
// northing X, easting Y, elevation). Both put easting before northing, the
// reverse of the table's column order. Batch work may spread the writing over
// threads; the text is the same.
#pragma once

#include <string>

#include "table/PointTable.h"

namespace vormelin {

// CASS: "number,,Y,X,H" per row, the point code field always empty.
std::string buildCassText(const PointTable& planeTable, unsigned threads = 1);

// MapGIS: "Y,X,H" per row, no point number.
std::string buildMapGisText(const PointTable& planeTable, unsigned threads = 1);

}  // namespace vormelin
