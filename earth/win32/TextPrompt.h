// A modal prompt for one line of text (Win32 has no stock one, as Qt has
// QInputDialog): a caption, a prompt, a field, OK and Cancel.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace vormelin::earth::win32 {

// The text typed, or nothing when the prompt was cancelled.
std::optional<std::wstring> askForText(HWND owner, const std::wstring& title, const std::wstring& prompt,
                                       const std::wstring& ok, const std::wstring& cancel);

}  // namespace vormelin::earth::win32
