#include "desktop/MainWindowHandlers.h"

#include <new>
#include <optional>
#include <stdexcept>

#include "desktop/Messages.h"
#include "files/CollectionFile.h"
#include "files/TextFile.h"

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
    std::optional<FileError> error;
    {
        BusyScope busy(window_);
        error = writeTextFile(fileSystemPath(fileName), text);
    }
    if (error)
        window_.showFailure(messages::collectionNotSaved(fileName, messages::fileReason(*error)));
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
        ReadResult content = readTextFile(fileSystemPath(fileName));
        if (!content) {
            message = messages::collectionFileNotOpened(fileName, messages::fileReason(*content.error));
        } else {
            // appendCollectionText takes back every row it added if it cannot finish.
            try {
                appendCollectionText(collectionTable_, content.bytes);
                return;
            } catch (const std::bad_alloc&) {
                message = messages::collectionFileNotLoaded(fileName, messages::outOfMemoryReason());
            } catch (const std::length_error&) {
                message = messages::collectionFileNotLoaded(fileName, messages::tableFullReason());
            } catch (const std::exception& error) {
                message = messages::collectionFileNotLoaded(fileName, error.what());
            }
        }
    }
    window_.showFailure(message);
}

}  // namespace vormelin
