#include "app/win32/Windows.h"

#include <commctrl.h>

#include "app/win32/RegistrySettings.h"
#include "app/win32/Text.h"

namespace vormelin::win32 {

MainWindow::MainWindow(Services& services)
    : Window((enableVisualTheme(1), kMainWindow.window), nullptr), services_(services), handlers_(port()),
      controls_{control(kMainWindow.list),   control(kMainWindow.collect), control(kMainWindow.save),
                control(kMainWindow.open),   control(kMainWindow.output),  control(kMainWindow.quit),
                control(kMainWindow.about)},
      list_(controls_.list, handlers_.collectionTable(), kMainWindow.columns)
{
}

void MainWindow::show()
{
    ShowWindow(handle(), SW_SHOW);
    UpdateWindow(handle());
}

void MainWindow::clicked(HWND button)
{
    if (button == controls_.collect) {
        CollectionWindow window(handlers_.collectionTable(), services_, handle(), &handlers_);
        window.runModal();
    } else if (button == controls_.save) {
        handlers_.saveCollection();
    } else if (button == controls_.open) {
        handlers_.openCollection();
    } else if (button == controls_.output) {
        ConversionWindow window(handlers_.collectionTable(), handle());
        window.runModal();
    } else if (button == controls_.quit) {
        handlers_.quit();
    } else if (button == controls_.about) {
        AboutWindow window(handle());
        window.runModal();
    }
}

bool MainWindow::notified(const NMHDR& header, LRESULT& result)
{
    result = 0;
    return list_.notified(header);
}

CollectionWindow::CollectionWindow(PointTable& collectionTable, Services& services, HWND owner,
                                   CollectionKeeper* keeper)
    : Window((enableVisualTheme(1), kCollectionWindow.window), owner),
      handlers_(collectionTable, services.terrain, services.handles, port(), *this, keeper),
      controls_{control(kCollectionWindow.notes),
                {control(*kCollectionWindow.densityRadios[0]), control(*kCollectionWindow.densityRadios[1]),
                 control(*kCollectionWindow.densityRadios[2]), control(*kCollectionWindow.densityRadios[3])},
                control(kCollectionWindow.cancel),
                control(kCollectionWindow.start),
                control(kCollectionWindow.progress)}
{
    SendMessageW(controls_.densityRadios[0], BM_SETCHECK, BST_CHECKED, 0);
}

void CollectionWindow::clicked(HWND button)
{
    if (button == controls_.cancel) {
        handlers_.cancel();
    } else if (button == controls_.start) {
        std::array<bool, 4> selected{};
        for (std::size_t i = 0; i < selected.size(); ++i)
            selected[i] = SendMessageW(controls_.densityRadios[i], BM_GETCHECK, 0, 0) == BST_CHECKED;
        handlers_.startSampling(selected);
    }
}

void CollectionWindow::setProgress(int percent)
{
    // A themed bar glides to a higher position on a timer, which does not
    // run while the sampling holds the thread; going back is drawn at once,
    // so the bar is set one past and then back.
    HWND bar = controls_.progress;
    if (percent < kProgressMaximum) {
        SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(percent + 1), 0);
        SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    } else {
        SendMessageW(bar, PBM_SETRANGE32, kProgressMinimum, kProgressMaximum + 1);
        SendMessageW(bar, PBM_SETPOS, kProgressMaximum + 1, 0);
        SendMessageW(bar, PBM_SETPOS, kProgressMaximum, 0);
        SendMessageW(bar, PBM_SETRANGE32, kProgressMinimum, kProgressMaximum);
    }
    UpdateWindow(bar);
    // The run holds the thread, so nothing repaints by itself: what the
    // window system asked to redraw meanwhile, of this window and of the main
    // window under it, is painted now. Paint only: no input is taken in.
    RedrawWindow(handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (HWND owner = GetWindow(handle(), GW_OWNER))
        RedrawWindow(owner, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    takeStopInput();
}

void CollectionWindow::takeStopInput()
{
    // Of the input queued during the run only what stops it is taken in: a
    // click on "取消" (its own messages, so that the button sees press and
    // release as always) and Esc. The rest waits, and is dropped when the
    // run ends.
    MSG message;
    while (PeekMessageW(&message, controls_.cancel, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    while (PeekMessageW(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) {
        if (message.wParam != VK_ESCAPE)
            break;
        PeekMessageW(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
        clicked(controls_.cancel);
    }
}

ConversionWindow::ConversionWindow(const PointTable& collectionTable, HWND owner)
    : Window((enableVisualTheme(1), kConversionWindow.window), owner),
      handlers_(collectionTable, registrySettings(), port()),
      controls_{control(kConversionWindow.list), control(kConversionWindow.convert), control(kConversionWindow.cass),
                control(kConversionWindow.mapGis), control(kConversionWindow.cancel)},
      list_(controls_.list, handlers_.planeTable(), kConversionWindow.columns)
{
    // The menu beyond the original window, where it moves no control: the
    // window's system menu (and the list's context menu).
    HMENU menu = GetSystemMenu(handle(), FALSE);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (const MenuEntry& entry : kConversionMenu)
        AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(entry.id), widen(entry.caption).c_str());
}

bool ConversionWindow::systemCommand(int command)
{
    return menuChosen(command);
}

bool ConversionWindow::menuChosen(int command)
{
    switch (static_cast<ConversionCommand>(command)) {
    case ConversionCommand::coordinateSystem: {
        {
            SystemWindow window(handle());
            window.runModal();
        }
        handlers_.reloadSystem();
        return true;
    }
    case ConversionCommand::gisFile:
        handlers_.exportGis();
        return true;
    }
    return false;
}

void ConversionWindow::clicked(HWND button)
{
    if (button == controls_.convert)
        handlers_.convert();
    else if (button == controls_.cass)
        handlers_.exportCass();
    else if (button == controls_.mapGis)
        handlers_.exportMapGis();
    else if (button == controls_.cancel)
        handlers_.cancel();
}

bool ConversionWindow::notified(const NMHDR& header, LRESULT& result)
{
    result = 0;
    if (header.hwndFrom == controls_.list && header.code == NM_RCLICK) {
        HMENU menu = CreatePopupMenu();
        for (const MenuEntry& entry : kConversionMenu)
            AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(entry.id), widen(entry.caption).c_str());
        POINT at{};
        GetCursorPos(&at);
        const int command = static_cast<int>(
            TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, handle(), nullptr));
        DestroyMenu(menu);
        if (command != 0)
            menuChosen(command);
        return true;
    }
    return list_.notified(header);
}

SystemWindow::SystemWindow(HWND owner)
    : Window(kSystemWindow.window, owner), handlers_(registrySettings(), port(), controls())
{
}

void SystemWindow::clicked(HWND button)
{
    if (button == control(kSystemWindow.fit)) {
        FitWindow window(handlers_, handle());
        window.runModal();
    } else if (button == control(kSystemWindow.defaults)) {
        handlers_.defaults();
    } else if (button == control(kSystemWindow.ok)) {
        handlers_.ok();
    } else if (button == control(kSystemWindow.cancel)) {
        handlers_.cancel();
    }
}

FitWindow::FitWindow(SystemWindowHandlers& system, HWND owner)
    : Window(kFitWindow.window, owner), handlers_(system, port(), controls())
{
}

void FitWindow::clicked(HWND button)
{
    if (button == control(kFitWindow.read))
        handlers_.read();
    else if (button == control(*kFitWindow.kind[0]) || button == control(*kFitWindow.kind[1]))
        handlers_.kindChanged();
    else if (button == control(kFitWindow.adopt))
        handlers_.adopt();
    else if (button == control(kFitWindow.cancel))
        handlers_.cancel();
}

AboutWindow::AboutWindow(HWND owner)
    : Window(kAboutWindow.window, owner),  // no creation handler: the theme is not switched on here
      controls_{{control(*kAboutWindow.labels[0]), control(*kAboutWindow.labels[1]), control(*kAboutWindow.labels[2]),
                 control(*kAboutWindow.labels[3])},
                control(kAboutWindow.close)}
{
}

void AboutWindow::clicked(HWND button)
{
    if (button == controls_.close)
        port().closeWindow();
}

}  // namespace vormelin::win32
