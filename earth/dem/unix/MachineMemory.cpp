// The machine's memory on POSIX systems: its pages times their size.
#include <unistd.h>

#include "earth/dem/DemBlocks.h"

namespace vormelin::dem {

std::uint64_t machineMemoryBytes() noexcept
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace vormelin::dem
