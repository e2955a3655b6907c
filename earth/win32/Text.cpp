#include "earth/win32/Text.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace vormelin::earth::win32 {
namespace {

int length(std::size_t size)
{
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

}  // namespace

std::wstring widen(std::string_view utf8)
{
    std::wstring text;
    if (utf8.empty())
        return text;
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length(utf8.size()), nullptr, 0);
    if (size <= 0)
        return text;
    text.resize(static_cast<std::size_t>(size));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length(utf8.size()), text.data(), size);
    return text;
}

std::string narrow(std::wstring_view utf16)
{
    std::string text;
    if (utf16.empty())
        return text;
    const int size = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length(utf16.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return text;
    text.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length(utf16.size()), text.data(), size, nullptr, nullptr);
    return text;
}

}  // namespace vormelin::earth::win32
