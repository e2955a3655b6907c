// The machine's memory on Windows: GlobalMemoryStatusEx's physical total.
#include <windows.h>

#include "earth/dem/DemBlocks.h"

namespace vormelin::dem {

std::uint64_t machineMemoryBytes() noexcept
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return status.ullTotalPhys;
}

}  // namespace vormelin::dem
