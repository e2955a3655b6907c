// The temporaries of the files layer: where they are named, the list of the
// named ones that an interruption removes, and the scratch files that hold a
// stream's bytes until commit.
//
// The list is read by a signal handler (or, on Windows, the console's control
// handler thread), so it is a fixed array of slots that are claimed, filled
// and published with atomics, and the handler only removes files.
#pragma once

#include <filesystem>

#include "files/detail/FileCause.h"
#include "files/detail/SystemCalls.h"

namespace vormelin::files {

// A name for a temporary in folder, unique within this process; creating it
// exclusively makes it unique across processes too.
std::filesystem::path temporaryIn(const std::filesystem::path& folder, unsigned attempt);

// Puts path on the list; returns its slot, or -1 if the list is full or the
// path too long (the temporary then works, but is not removed on a signal).
int registerTemporary(const std::filesystem::path& path) noexcept;
void unregisterTemporary(int& slot) noexcept;

// Whether temporaries may be unnamed files (allowUnnamedTemporaries).
bool unnamedTemporariesAllowed() noexcept;

// Makes one temporary in folder under the first name that make(name, reason)
// finds free (sys::Created::made), trying the next name where one is taken.
// A listed temporary is on the list removed on a signal from before it is
// made, so that no moment leaves it behind; slot is its place there. Returns
// what the last try came to: made (with the name in name), failed (with the
// reason), or taken where every name was.
template <typename Make>
sys::Created claimTemporary(const std::filesystem::path& folder, bool listed, std::filesystem::path& name, int& slot,
                            Cause& reason, Make make)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = temporaryIn(folder, attempt);
        if (listed)
            slot = registerTemporary(candidate);
        const sys::Created made = make(candidate, reason);
        if (made == sys::Created::made) {
            name = candidate;
            return made;
        }
        if (listed)
            unregisterTemporary(slot);
        if (made == sys::Created::failed)
            return made;
    }
    return sys::Created::taken;
}

// A file for bytes on their way, gone when it is closed: unnamed where the
// system allows, else named and removed at once (Windows: when closed).
sys::File openScratchFile(const std::filesystem::path& folder, Cause& reason);

// While one lives, an interruption waits (TextFile.h: files are put in place
// all or none).
class InterruptionsHeld {
public:
    InterruptionsHeld() noexcept { sys::holdInterruptions(); }
    ~InterruptionsHeld() { sys::releaseInterruptions(); }
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;
};

}  // namespace vormelin::files
