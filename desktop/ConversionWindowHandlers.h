// What the buttons of ConversionWindow do, without a toolkit: "转  换"
// projects CollectionTable into the window's own PlaneTable, "CASS格式" and
// "MapGIS格式" write PlaneTable through the window's FileDialog, "取  消"
// closes the window. Rows and file name live as long as the window.
#pragma once

#include <string>
#include <string_view>

#include "desktop/FileDialog.h"
#include "desktop/WindowPort.h"
#include "table/PointTable.h"

namespace vormelin {

class ConversionWindowHandlers {
public:
    // collectionTable and window must outlive the handlers.
    ConversionWindowHandlers(const PointTable& collectionTable, WindowPort& window);

    PointTable& planeTable() noexcept { return planeTable_; }
    FileDialog& fileDialog() noexcept { return fileDialog_; }

    // "转  换": one plane row per collection row; rows whose latitude or
    // longitude hold no number are converted as 0 and named in a message.
    // When the plane table holds rows already, asks whether the new ones
    // replace them (numbered from 1) or follow them (numbered on).
    void convert();

    // "CASS格式": proposes the file name as it stands. A file written is
    // noted in the title with its number of points, as with "MapGIS格式".
    void exportCass();

    // "MapGIS格式": always proposes "采集数据(MapGIS)1.DAT"; a cancelled dialog
    // gives the earlier name back, so the next CASS export proposes what it
    // did before.
    void exportMapGis();

    // "取  消"
    void cancel() { window_.closeWindow(); }

private:
    void writeChosenFile(const std::string& text, std::string_view format);

    const PointTable& collectionTable_;
    WindowPort& window_;
    PointTable planeTable_;
    FileDialog fileDialog_;
};

}  // namespace vormelin
