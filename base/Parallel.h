// Runs the parts of a batch job on threads: part 0 on the calling thread, the
// others each on its own. Returns when all have ended; the first exception
// thrown by any part is rethrown.
#pragma once

#include <exception>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace vormelin {

template <typename Part>
void runParts(unsigned parts, const Part& part)
{
    if (parts <= 1) {
        part(0u);
        return;
    }
    std::vector<std::exception_ptr> errors(parts);
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    const auto guarded = [&](unsigned k) {
        try {
            part(k);
        } catch (...) {
            errors[k] = std::current_exception();
        }
    };
    try {
        for (unsigned k = 1; k < parts; ++k)
            threads.emplace_back(guarded, k);
    } catch (...) {
        errors[0] = std::current_exception();  // no thread to be had: the rest is not run
    }
    if (!errors[0])
        guarded(0);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

// How many parts to cut n items into for the given threads, so that no part
// is smaller than minimum items.
inline unsigned partsFor(std::size_t n, unsigned threads, std::size_t minimum)
{
    const std::size_t most = n / (minimum ? minimum : 1) + 1;
    const std::size_t wanted = threads ? threads : 1;
    return static_cast<unsigned>(wanted < most ? wanted : most);
}

// The threads this process may run on at once: the CPUs it is allowed
// (taskset, a container's CPU set) rather than all the machine has.
inline unsigned availableThreads() noexcept
{
#if defined(__linux__)
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
#endif
    const unsigned all = std::thread::hardware_concurrency();
    return all > 0 ? all : 1;
}

}  // namespace vormelin
