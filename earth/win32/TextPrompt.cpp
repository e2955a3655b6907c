#include "earth/win32/TextPrompt.h"

#include <vector>

namespace vormelin::earth::win32 {
namespace {

constexpr WORD kFieldId = 100;

// A dialog template in memory, as DialogBoxIndirectParamW reads it: the
// header, then each item on a DWORD boundary; texts are UTF-16 and end in
// NUL, classes are the predefined atoms.
class Template {
public:
    Template(const std::wstring& title, short width, short height, WORD items)
    {
        add<DWORD>(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
        add<DWORD>(0);
        add<WORD>(items);
        add<short>(0);
        add<short>(0);
        add<short>(width);
        add<short>(height);
        add<WORD>(0);  // no menu
        add<WORD>(0);  // the standard dialog class
        text(title);
        add<WORD>(9);
        text(L"MS Shell Dlg");
    }
    void item(WORD atom, WORD id, DWORD style, short x, short y, short width, short height, const std::wstring& caption)
    {
        while (bytes_.size() % 4)
            bytes_.push_back(0);
        add<DWORD>(style | WS_CHILD | WS_VISIBLE);
        add<DWORD>(0);
        add<short>(x);
        add<short>(y);
        add<short>(width);
        add<short>(height);
        add<WORD>(id);
        add<WORD>(0xFFFF);
        add<WORD>(atom);
        text(caption);
        add<WORD>(0);  // no creation data
    }
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_()); }

private:
    template <typename T>
    void add(T value)
    {
        const auto* raw = reinterpret_cast<const unsigned char*>(&value);
        bytes_.insert(bytes_.end(), raw, raw + sizeof value);
    }
    void text(const std::wstring& value)
    {
        for (const wchar_t c : value)
            add<WORD>(static_cast<WORD>(c));
        add<WORD>(0);
    }
    const void* words_() const
    {
        aligned_.assign((bytes_.size() + 3) / 4, 0);
        std::copy(bytes_.begin(), bytes_.end(), reinterpret_cast<unsigned char*>(aligned_.data()));
        return aligned_.data();
    }
    std::vector<unsigned char> bytes_;
    mutable std::vector<DWORD> aligned_;
};

INT_PTR CALLBACK procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        SetFocus(GetDlgItem(dialog, kFieldId));
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            auto* typed = reinterpret_cast<std::wstring*>(GetWindowLongPtrW(dialog, DWLP_USER));
            HWND field = GetDlgItem(dialog, kFieldId);
            typed->assign(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
            typed->resize(static_cast<std::size_t>(GetWindowTextW(field, typed->data(), static_cast<int>(typed->size()))));
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace

std::optional<std::wstring> askForText(HWND owner, const std::wstring& title, const std::wstring& prompt,
                                       const std::wstring& ok, const std::wstring& cancel)
{
    Template dialog(title, 320, 74, 4);
    dialog.item(0x0082, static_cast<WORD>(-1), SS_LEFT | SS_NOPREFIX, 8, 8, 304, 18, prompt);
    dialog.item(0x0081, kFieldId, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 8, 30, 304, 14, L"");
    dialog.item(0x0080, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 196, 52, 56, 15, ok);
    dialog.item(0x0080, IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 256, 52, 56, 15, cancel);
    std::wstring typed;
    if (DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.get(), owner, procedure,
                                reinterpret_cast<LPARAM>(&typed))
        != IDOK)
        return std::nullopt;
    return typed;
}

}  // namespace vormelin::earth::win32
