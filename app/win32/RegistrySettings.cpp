#include "app/win32/RegistrySettings.h"

#include <windows.h>

#include <vector>

#include "app/win32/Text.h"

namespace vormelin::win32 {

namespace {

// "CoordinateSystem/Datum": the subkey under Software\Vormelin and the
// value's name.
std::pair<std::wstring, std::wstring> place(std::string_view key)
{
    std::wstring path = L"Software\\Vormelin";
    const std::size_t slash = key.rfind('/');
    if (slash != std::string_view::npos) {
        std::wstring folder = widen(key.substr(0, slash));
        for (wchar_t& c : folder)
            if (c == L'/')
                c = L'\\';
        path += L"\\" + folder;
        key.remove_prefix(slash + 1);
    }
    return {path, widen(key)};
}

}  // namespace

std::optional<std::string> RegistrySettings::read(std::string_view key) const
{
    const auto [path, name] = place(key);
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes)
        != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &bytes)
        != ERROR_SUCCESS)
        return std::nullopt;
    return narrow(text.data());
}

void RegistrySettings::write(std::string_view key, std::string_view value)
{
    const auto [path, name] = place(key);
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr)
        != ERROR_SUCCESS)
        return;
    const std::wstring text = widen(value);
    RegSetValueExW(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

SettingsStore& registrySettings()
{
    static RegistrySettings settings;
    return settings;
}

}  // namespace vormelin::win32
