// A build without GDAL: no GIS files.
#include "desktop/GisExport.h"

#include "desktop/Messages.h"

namespace vormelin {

bool gisFilesAvailable() noexcept
{
    return false;
}

Result<int, std::string> writeGisFile(const std::string&, const PointTable&, const DesktopSystem&)
{
    return fail(messages::gisNotAvailable());
}

}  // namespace vormelin
