// What the buttons of ConversionWindow do, without a toolkit: "转  换"
// projects CollectionTable into the window's own PlaneTable in the target
// system the settings keep (the 坐标系统 window's), "CASS格式" and
// "MapGIS格式" write PlaneTable through the window's FileDialog, "取  消"
// closes the window; its menu writes GIS files. Rows and file name live as
// long as the window. A system other than the default is named after the
// window's caption, and in the note of each "转  换".
#pragma once

#include <string>
#include <string_view>

#include "desktop/CoordinateSystem.h"
#include "desktop/FileDialog.h"
#include "desktop/Settings.h"
#include "desktop/WindowPort.h"
#include "table/PointTable.h"

namespace vormelin {

class ConversionWindowHandlers {
public:
    // collectionTable, settings and window must outlive the handlers.
    ConversionWindowHandlers(const PointTable& collectionTable, SettingsStore& settings, WindowPort& window);

    PointTable& planeTable() noexcept { return planeTable_; }
    FileDialog& fileDialog() noexcept { return fileDialog_; }
    FileDialog& gisFileDialog() noexcept { return gisFileDialog_; }
    const DesktopSystem& system() const noexcept { return system_; }

    // The caption, and the system after it when that is not the default:
    // "将大地坐标转化为平面坐标：CGCS2000 3°带 第38带 无带号".
    std::string title() const;

    // After the 坐标系统 window: the system the settings keep now, named in
    // the title.
    void reloadSystem();

    // "转  换": one plane row per collection row; rows whose latitude or
    // longitude hold no number are converted as 0 and named in a message.
    // When the plane table holds rows already, asks whether the new ones
    // replace them (numbered from 1) or follow them (numbered on). In a
    // system other than the default a note says which, and the zones.
    void convert();

    // "CASS格式": proposes the file name as it stands. A file written is
    // noted in the title with its number of points, as with "MapGIS格式".
    void exportCass();

    // "MapGIS格式": always proposes "采集数据(MapGIS)1.DAT"; a cancelled dialog
    // gives the earlier name back, so the next CASS export proposes what it
    // did before.
    void exportMapGis();

    // The menu's "写 GIS 文件…": the collection converted in the system into a
    // GIS file chosen by its extension.
    void exportGis();

    // "取  消"
    void cancel() { window_.closeWindow(); }

private:
    void writeChosenFile(const std::string& text, std::string_view format);

    const PointTable& collectionTable_;
    SettingsStore& settings_;
    WindowPort& window_;
    PointTable planeTable_;
    FileDialog fileDialog_;
    FileDialog gisFileDialog_;
    DesktopSystem system_;
};

}  // namespace vormelin
