// Texts between the program's UTF-8 and the UTF-16 of the Windows API, and
// the cells' code page 936 for display.
#pragma once

#include <string>
#include <string_view>

namespace vormelin::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// A cell's bytes as the list shows them: code page 936 (simplified Chinese)
// decoded, the bytes themselves never changed. ASCII is taken as it is.
void decodeCell(std::string_view bytes, std::wstring& into);

}  // namespace vormelin::win32
