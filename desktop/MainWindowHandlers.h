// What the buttons of MainWindow do, without a toolkit: "保存" and "打开"
// on CollectionTable and the window's FileDialog. The forms load the other
// windows themselves ("采集", "输出", "关于") and close the window on "退出".
#pragma once

#include "desktop/FileDialog.h"
#include "desktop/WindowPort.h"
#include "table/PointTable.h"

namespace vormelin {

class MainWindowHandlers {
public:
    // window must outlive the handlers.
    explicit MainWindowHandlers(WindowPort& window);

    PointTable& collectionTable() noexcept { return collectionTable_; }
    FileDialog& fileDialog() noexcept { return fileDialog_; }

    // "保存": builds the collection text, asks for a file (proposing the last
    // confirmed one) and writes it whole. A failed write names the file and
    // leaves any file of that name as it was.
    void saveCollection();

    // "打开": asks for a file and appends its rows; a file that cannot be
    // read or loaded leaves the table unchanged and says why.
    void openCollection();

    // "退出"
    void quit() { window_.closeWindow(); }

private:
    WindowPort& window_;
    PointTable collectionTable_;
    FileDialog fileDialog_;
};

}  // namespace vormelin
