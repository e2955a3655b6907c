#include "desktop/MainWindowHandlers.h"

#include <cstdint>
#include <new>

#include "desktop/Messages.h"
#include "files/CollectionFile.h"
#include "files/TextFile.h"
#include "geodesy/CollectionRows.h"

namespace vormelin {

MainWindowHandlers::MainWindowHandlers(WindowPort& window) : window_(window), fileDialog_(kMainWindow.fileDialog) {}

void MainWindowHandlers::saveCollection()
{
    fileDialog_.setMode(FileDialogMode::Save);
    std::string text;
    try {
        text = buildCollectionText(collectionTable_);
    } catch (const std::bad_alloc&) {
        window_.showFailure(messages::collectionTooLargeToSave());
        return;
    }
    if (!fileDialog_.show(window_))
        return;
    const std::string fileName = fileDialog_.fileName();
    Result<void, FileError> written;
    {
        BusyScope busy(window_);
        written = writeTextFile(fileSystemPath(fileName), text);
    }
    if (!written)
        window_.showFailure(messages::collectionNotSaved(fileName, written.error().reason));
}

void MainWindowHandlers::openCollection()
{
    fileDialog_.setMode(FileDialogMode::Open);
    if (!fileDialog_.show(window_))
        return;
    const std::string fileName = fileDialog_.fileName();
    std::string message;
    {
        BusyScope busy(window_);
        const Result<std::string, FileError> content = readTextFile(fileSystemPath(fileName));
        if (!content) {
            message = messages::collectionFileNotOpened(fileName, content.error().reason);
        } else if (const Result<void, std::string> text = checkCollectionText(*content); !text) {
            message = messages::notACollectionFile(fileName, text.error());
        } else {
            // appendCollectionText takes back every row it added if it cannot
            // finish. Rows kept with cells that hold no number are named.
            try {
                const int before = collectionTable_.rowCount();
                appendCollectionText(collectionTable_, *content);
                RowList withoutNumber;
                noteRowsWithoutNumber(collectionTable_, before, std::int64_t{before} + 1, withoutNumber);
                if (withoutNumber.empty())
                    return;
                message = messages::loadedRowsWithoutNumber(fileName, withoutNumber);
            } catch (const std::bad_alloc&) {
                message = messages::collectionFileNotLoaded(fileName, "out of memory");
            } catch (const std::exception& error) {
                message = messages::collectionFileNotLoaded(fileName, error.what());
            }
        }
    }
    window_.showFailure(message);
}

}  // namespace vormelin
