// The four windows of the desktop program as native Win32 windows, each
// built from its definition and driving the toolkit-free handlers.
#pragma once

#include <windows.h>

#include <array>
#include <memory>

#include "app/win32/ReportList.h"
#include "app/win32/Window.h"
#include "desktop/CollectionWindowHandlers.h"
#include "desktop/ConversionWindowHandlers.h"
#include "desktop/FitWindowHandlers.h"
#include "desktop/MainWindowHandlers.h"
#include "sampling/EarthHandles.h"

namespace vormelin::win32 {

struct Services {
    TerrainFactory terrain;
    EarthHandles& handles;
};

class MainWindow final : public Window {
public:
    explicit MainWindow(Services& services);
    void show();

private:
    void clicked(HWND button) override;
    bool notified(const NMHDR& header, LRESULT& result) override;
    bool mayClose() override { return handlers_.mayClose(); }

    struct Controls {
        HWND list, collect, save, open, output, quit, about;
    };

    Services& services_;
    MainWindowHandlers handlers_;
    Controls controls_;
    ReportList list_;
};

class CollectionWindow final : public Window, private ProgressView {
public:
    // keeper, when given, is asked before a run replaces unsaved rows.
    CollectionWindow(PointTable& collectionTable, Services& services, HWND owner, CollectionKeeper* keeper = nullptr);

private:
    void clicked(HWND button) override;
    void setProgress(int percent) override;
    void takeStopInput();

    struct Controls {
        HWND notes;
        std::array<HWND, 4> densityRadios;  // in the order of kDensityChoices
        HWND cancel, start, progress;
    };

    CollectionWindowHandlers handlers_;
    Controls controls_;
};

class ConversionWindow final : public Window {
public:
    ConversionWindow(const PointTable& collectionTable, HWND owner);

private:
    void clicked(HWND button) override;
    bool notified(const NMHDR& header, LRESULT& result) override;
    bool systemCommand(int command) override;
    // An entry of the menu (ConversionCommand), from the system menu or the
    // list's context menu; false for another command.
    bool menuChosen(int command);

    struct Controls {
        HWND list, convert, cass, mapGis, cancel;
    };

    ConversionWindowHandlers handlers_;
    Controls controls_;
    ReportList list_;
};

// 坐标系统
class SystemWindow final : public Window {
public:
    explicit SystemWindow(HWND owner);

private:
    void clicked(HWND button) override;

    SystemWindowHandlers handlers_;
};

// 公共点求解
class FitWindow final : public Window {
public:
    FitWindow(SystemWindowHandlers& system, HWND owner);

private:
    void clicked(HWND button) override;

    FitWindowHandlers handlers_;
};

class AboutWindow final : public Window {
public:
    explicit AboutWindow(HWND owner);

private:
    void clicked(HWND button) override;

    struct Controls {
        std::array<HWND, 4> labels;
        HWND close;
    };
    Controls controls_;
};

}  // namespace vormelin::win32
