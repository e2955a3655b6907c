#include "app/win32/Text.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace vormelin::win32 {

namespace {

constexpr UINT kCellCodePage = 936;

int length(std::size_t size)
{
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

std::wstring decode(UINT codePage, std::string_view bytes)
{
    std::wstring text;
    if (bytes.empty())
        return text;
    const int size = MultiByteToWideChar(codePage, 0, bytes.data(), length(bytes.size()), nullptr, 0);
    if (size <= 0)
        return text;
    text.resize(static_cast<std::size_t>(size));
    MultiByteToWideChar(codePage, 0, bytes.data(), length(bytes.size()), text.data(), size);
    return text;
}

}  // namespace

std::wstring widen(std::string_view utf8)
{
    return decode(CP_UTF8, utf8);
}

std::string narrow(std::wstring_view utf16)
{
    std::string text;
    if (utf16.empty())
        return text;
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length(utf16.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return text;
    text.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length(utf16.size()), text.data(), size, nullptr, nullptr);
    return text;
}

void decodeCell(std::string_view bytes, std::wstring& into)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        into.assign(bytes.begin(), bytes.end());
        return;
    }
    into = decode(kCellCodePage, bytes);
}

}  // namespace vormelin::win32
