// The machine's memory on Windows (GlobalMemoryStatusEx's physical total),
// and pages committed from the system for a block's decoding.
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

SystemPages systemPages(std::size_t bytes) noexcept
{
    if (bytes == 0)
        return SystemPages(nullptr, SystemPagesRelease{0});
    void* pages = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    return SystemPages(static_cast<unsigned char*>(pages), SystemPagesRelease{pages ? bytes : 0});
}

void SystemPagesRelease::operator()(unsigned char* pages) const noexcept
{
    if (pages)
        VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace vormelin::dem
