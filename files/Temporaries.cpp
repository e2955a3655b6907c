#include "files/detail/Temporaries.h"

#include <atomic>
#include <cstring>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace vormelin {

namespace files {

namespace {

using NativeChar = fs::path::value_type;

constexpr int kTemporarySlots = 64;
constexpr std::size_t kSlotChars = 4096;

struct TemporarySlot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 a live temporary
    NativeChar path[kSlotChars];
};

TemporarySlot gTemporaries[kTemporarySlots];

std::atomic<bool> gUnnamedAllowed{true};

void removeLiveTemporaries() noexcept
{
    for (TemporarySlot& slot : gTemporaries) {
        if (slot.state.load(std::memory_order_acquire) == 2)
            sys::removeFile(slot.path);
    }
}

}  // namespace

fs::path temporaryIn(const fs::path& folder, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    const std::string name = ".vormelin-" + std::to_string(sys::processId()) + "-" + std::to_string(counter++) + "-"
        + std::to_string(attempt) + ".tmp";
    return folder.empty() ? fs::path(name) : folder / name;
}

int registerTemporary(const fs::path& path) noexcept
{
    sys::removeOnInterruption(removeLiveTemporaries);
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    const auto& text = (ec ? path : absolute).native();
    if (text.size() >= kSlotChars)
        return -1;
    for (int k = 0; k < kTemporarySlots; ++k) {
        int expected = 0;
        if (!gTemporaries[k].state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            continue;
        std::memcpy(gTemporaries[k].path, text.c_str(), (text.size() + 1) * sizeof(NativeChar));
        gTemporaries[k].state.store(2, std::memory_order_release);
        return k;
    }
    return -1;
}

void unregisterTemporary(int& slot) noexcept
{
    if (slot >= 0)
        gTemporaries[slot].state.store(0, std::memory_order_release);
    slot = -1;
}

bool unnamedTemporariesAllowed() noexcept
{
    return gUnnamedAllowed.load(std::memory_order_relaxed);
}

sys::File openScratchFile(const fs::path& folder, Cause& reason)
{
    sys::File file = sys::kNoFile;
    if (unnamedTemporariesAllowed()) {
        Cause why;
        if (!sys::openUnnamed(folder, sys::NewFile::scratch, file, why)) {
            reason = why;
            return sys::kNoFile;
        }
        if (file != sys::kNoFile)
            return file;
    }
    fs::path name;
    int unlisted = -1;
    const sys::Created made = claimTemporary(folder, false, name, unlisted, reason,
                                             [&file](const fs::path& candidate, Cause& why) {
                                                 return sys::createNew(candidate, sys::NewFile::scratch, file, why);
                                             });
    if (made == sys::Created::taken)
        reason = kNoTemporary;
    return made == sys::Created::made ? file : sys::kNoFile;
}

}  // namespace files

void allowUnnamedTemporaries(bool allowed) noexcept
{
    files::gUnnamedAllowed.store(allowed, std::memory_order_relaxed);
}

}  // namespace vormelin
