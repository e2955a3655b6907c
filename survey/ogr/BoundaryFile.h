// A site's boundary read through GDAL/OGR: the polygons of a KML or KMZ
// file, a shapefile, GeoJSON, a GeoPackage, or the closed polylines of a DXF
// drawing, in WGS 84 or in the plane system the file states (or that the
// caller names for it), brought into the plane coordinates of the target
// system.
//
// A polygon's holes and a multipolygon's parts are kept. Closed lines (DXF
// has no polygons) are rings; a ring inside another is a hole of it, one
// inside a hole a part again. A file with nothing of area, an open line, or
// a ring that crosses or touches itself is refused, saying which feature.
// Points and texts in the file are passed over.
#pragma once

#include <string>
#include <vector>

#include "base/Result.h"
#include "geodesy/PlaneProjection.h"
#include "survey/Boundary.h"

namespace vormelin::survey::ogr {

struct BoundaryFileOptions {
    std::string path;
    // The coordinate system of the file's coordinates when it states none,
    // or in place of the one it states (EPSG:4549, a PROJ string, WKT);
    // empty: the file's own. A file that states none and gets none here is
    // taken to be in the target system's plane coordinates (x easting,
    // y northing), as CAD drawings of a site are.
    std::string boundarySystem;
};

// The rings of the file in WGS 84 latitude (as northing) and longitude (as
// easting), for a viewer; a file without a coordinate system fails.
Result<std::vector<BoundaryPart>, BoundaryError> readBoundaryDegrees(const BoundaryFileOptions& options,
                                                                    std::vector<std::string>& notes);

// The boundary in the plane coordinates of projection (X north, Y east).
// notes receive remarks for the user (the system the file was taken in).
Result<Boundary, BoundaryError> readBoundary(const BoundaryFileOptions& options, PlaneProjection& projection,
                                             std::vector<std::string>& notes);

}  // namespace vormelin::survey::ogr
