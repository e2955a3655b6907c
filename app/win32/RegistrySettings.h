// The desktop program's settings in the registry of the user: a key
// "CoordinateSystem/Datum" is the value Datum (REG_SZ, UTF-16) of
// HKEY_CURRENT_USER\Software\Vormelin\CoordinateSystem.
#pragma once

#include "desktop/Settings.h"

namespace vormelin::win32 {

class RegistrySettings final : public SettingsStore {
public:
    std::optional<std::string> read(std::string_view key) const override;
    void write(std::string_view key, std::string_view value) override;
};

SettingsStore& registrySettings();

}  // namespace vormelin::win32
