// GIS files from the conversion window, as vormelin-cli convert --ogr writes
// them: the collection converted in the window's system, each point 3D with
// its number, the format by the name's extension (GeoPackage, shapefile,
// GeoJSON, KML, DXF, CSV), the files of an earlier dataset there that the new
// one does not write removed. Through GDAL (gis/) where the build has it;
// refused, saying so, where it does not (no-gis/). The build picks one.
#pragma once

#include <string>

#include "base/Result.h"
#include "desktop/CoordinateSystem.h"
#include "table/PointTable.h"

namespace vormelin {

bool gisFilesAvailable() noexcept;

// The number of points written, or the message (in the messages' language)
// that says why nothing was.
Result<int, std::string> writeGisFile(const std::string& path, const PointTable& collection,
                                      const DesktopSystem& system);

}  // namespace vormelin
