// The stand-in for Google Earth's automation server (tests/sampling/com/
// EarthStandIn.cpp) as the Windows tests use it: registered for
// GoogleEarth.ApplicationGE as an in-process or a local server, or not at
// all, and told what to get wrong. Windows only.
#pragma once

#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vormelin::testing {

enum class StandInServer { None, InProcess, LocalServer };

inline const wchar_t* standInName(StandInServer server)
{
    switch (server) {
    case StandInServer::None:
        return L"none";
    case StandInServer::InProcess:
        return L"in-process";
    case StandInServer::LocalServer:
        return L"local server";
    }
    return L"?";
}

namespace detail {

inline void setValue(const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr)
        != ERROR_SUCCESS)
        throw std::runtime_error("cannot create a registry key for the stand-in");
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    const LSTATUS status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS)
        throw std::runtime_error("cannot set a registry value for the stand-in");
}

inline void removeTree(const std::wstring& key)
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
}

}  // namespace detail

// Registers the stand-in in place of Google Earth, as server, or takes every
// trace of it out: in HKEY_LOCAL_MACHINE\Software\Classes of the tests' Wine
// prefix, where Wine's COM looks (it does not read per-user classes).
inline void registerStandIn(StandInServer server, const std::filesystem::path& dll, const std::filesystem::path& exe)
{
    const std::wstring classes = L"Software\\Classes\\";
    const std::wstring classId = L"{8097D7E9-DB9E-4AEF-9B28-61D82A1DF784}";
    const std::wstring progId = L"GoogleEarth.ApplicationGE";
    detail::removeTree(classes + progId);
    detail::removeTree(classes + L"CLSID\\" + classId);
    if (server == StandInServer::None)
        return;
    detail::setValue(classes + progId + L"\\CLSID", nullptr, classId);
    detail::setValue(classes + L"CLSID\\" + classId + L"\\ProgID", nullptr, progId);
    if (server == StandInServer::InProcess) {
        const std::wstring key = classes + L"CLSID\\" + classId + L"\\InprocServer32";
        detail::setValue(key, nullptr, dll.wstring());
        detail::setValue(key, L"ThreadingModel", L"Apartment");
    } else {
        detail::setValue(classes + L"CLSID\\" + classId + L"\\LocalServer32", nullptr, L"\"" + exe.wstring() + L"\"");
    }
}

// What the stand-ins made from now on get wrong ("" for nothing), and the
// file their log goes to ("" for none). Local servers that COM starts later
// inherit it with the environment.
inline void setStandInScenario(const std::wstring& scenario, const std::filesystem::path& log = {})
{
    SetEnvironmentVariableW(L"VORMELIN_STANDIN", scenario.empty() ? nullptr : scenario.c_str());
    SetEnvironmentVariableW(L"VORMELIN_STANDIN_LOG", log.empty() ? nullptr : log.c_str());
}

}  // namespace vormelin::testing
