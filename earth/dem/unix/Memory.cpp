// The machine's memory on POSIX systems (its pages times their size), and
// pages mapped from the system for a block's decoding.
#include <sys/mman.h>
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

SystemPages systemPages(std::size_t bytes) noexcept
{
    if (bytes == 0)
        return SystemPages(nullptr, SystemPagesRelease{0});
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return SystemPages(nullptr, SystemPagesRelease{0});
    return SystemPages(static_cast<unsigned char*>(pages), SystemPagesRelease{bytes});
}

void SystemPagesRelease::operator()(unsigned char* pages) const noexcept
{
    if (pages)
        ::munmap(pages, bytes);
}

}  // namespace vormelin::dem
