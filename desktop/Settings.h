// What the desktop program remembers between runs: texts under keys, in the
// platform's place for a user's settings (QSettings on Linux, the registry
// under HKCU\Software\Vormelin on Windows). The forms implement it; the
// handlers read and write through it only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vormelin {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The text under key ("CoordinateSystem/Datum"), nullopt when none is kept.
    virtual std::optional<std::string> read(std::string_view key) const = 0;
    // Keeps value under key; it is there at the next start.
    virtual void write(std::string_view key, std::string_view value) = 0;
};

}  // namespace vormelin
