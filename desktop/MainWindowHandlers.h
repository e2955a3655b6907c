// What the buttons of MainWindow do, without a toolkit: "保存" and "打开"
// on CollectionTable and the window's FileDialog. The forms load the other
// windows themselves ("采集", "输出", "关于") and close the window on "退出".
#pragma once

#include <string>

#include "desktop/CollectionWindowHandlers.h"
#include "desktop/FileDialog.h"
#include "desktop/WindowPort.h"
#include "table/PointTable.h"

namespace vormelin {

class MainWindowHandlers final : public CollectionKeeper {
public:
    // window must outlive the handlers.
    explicit MainWindowHandlers(WindowPort& window);

    PointTable& collectionTable() noexcept { return collectionTable_; }
    FileDialog& fileDialog() noexcept { return fileDialog_; }

    // "保存": builds the collection text, asks for a file (proposing the last
    // confirmed one) and writes it whole, then notes the file and the number
    // of points in the title. A failed write names the file and leaves any
    // file of that name as it was. True when the file was written.
    bool saveCollection() { return saveCollectionOver(window_); }

    // "打开": asks for a file and, when the table holds rows, whether to
    // append the file's rows or replace the table's with them (offering to
    // save unsaved rows first). A file that cannot be read or loaded leaves
    // the table unchanged and says why.
    void openCollection();

    // "退出" and the close box: the window closes once unsaved rows are
    // saved or let go. True when it may close.
    bool mayClose() { return mayReplaceRows(window_); }
    void quit()
    {
        if (mayClose())
            window_.closeWindow();
    }

    // Whether the table holds rows that no file holds: a run's, or rows
    // appended to rows of their own. A save, and an opening into an empty
    // table or in place of its rows, clears it.
    bool hasUnsavedRows() const noexcept { return unsaved_ && collectionTable_.rowCount() > 0; }

    bool mayReplaceRows(WindowPort& window) override;
    void rowsReplaced() override { unsaved_ = true; }

private:
    bool saveCollectionOver(WindowPort& window);
    // Loads content, read from fileName, after or in place of the table's
    // rows; the message to show, empty when there is none.
    std::string loadRows(const std::string& fileName, const std::string& content, bool replace);

    WindowPort& window_;
    bool unsaved_ = false;
    PointTable collectionTable_;
    FileDialog fileDialog_;
};

}  // namespace vormelin
