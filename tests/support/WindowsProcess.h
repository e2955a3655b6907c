// For the Windows tests, run under Wine: the build's paths as Windows sees
// them, and running a program of the build as a user would. Windows only.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vormelin::testing {

// A path the build wrote into the test (a Unix path when cross-built), as a
// Windows program under Wine reaches it: the Unix root is drive Z:.
inline std::filesystem::path buildPath(std::string path)
{
    if (!path.empty() && path.front() == '/') {
        std::replace(path.begin(), path.end(), '/', '\\');
        path = "Z:" + path;
    }
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// The program under test: the one the installed shortcut starts, with
// VORMELIN_SHORTCUT set to the .lnk (the installer's test), else the
// build's program. Empty, and said, for a shortcut that names none.
inline std::filesystem::path programUnderTest(const std::string& buildProgram)
{
    const wchar_t* shortcut = _wgetenv(L"VORMELIN_SHORTCUT");
    if (!shortcut || !*shortcut)
        return buildPath(buildProgram);
    std::wstring target(MAX_PATH, L'\0');
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))
        && SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))
        && SUCCEEDED(file->Load(shortcut, STGM_READ))
        && SUCCEEDED(link->GetPath(target.data(), static_cast<int>(target.size()), nullptr, SLGP_RAWPATH)))
        target.resize(wcslen(target.c_str()));
    else
        target.clear();
    if (file)
        file->Release();
    if (link)
        link->Release();
    CoUninitialize();
    if (target.empty())
        std::fprintf(stderr, "the shortcut %ls names no program\n", shortcut);
    return target;
}

inline std::string fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

// Equal bytes; otherwise the sizes and the first line that differs, not
// the whole of two files.
inline ::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    const auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const auto at = static_cast<std::size_t>(differ.first - actual.begin());
    const std::size_t line = actual.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = line == std::string::npos || at == 0 ? 0 : line + 1;
    return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                         << " were expected; first difference at byte " << at << ", in the line \""
                                         << actual.substr(from, 80) << "\" where \"" << expected.substr(from, 80)
                                         << "\" was expected";
}

struct ProcessRun {
    DWORD status = 0xFFFFFFFF;
    std::string out;
    std::string err;
};

// Runs commandLine in folder with standard output and error going to files,
// and waits (at most timeoutMs) for it to end.
inline ProcessRun runProcess(const std::wstring& commandLine, const std::filesystem::path& folder,
                             DWORD timeoutMs = 60000)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::filesystem::path outPath = folder / ".stdout", errPath = folder / ".stderr";
    HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    std::wstring command = commandLine;
    ProcessRun run;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                       &process)) {
        if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 0xDEAD);
        GetExitCodeProcess(process.hProcess, &run.status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    CloseHandle(err);
    run.out = fileBytes(outPath);
    run.err = fileBytes(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return run;
}

}  // namespace vormelin::testing
