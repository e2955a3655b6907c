#include "desktop/MainWindowHandlers.h"

#include <cstring>
#include <new>
#include <stdexcept>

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
        window_.showFailure(messages::collectionNotSaved(fileName, messages::fileReason(written.error())));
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
            message = messages::collectionFileNotOpened(fileName, messages::fileReason(content.error()));
        } else if (!checkCollectionText(*content)) {
            // A program, a picture, UTF-16 text: its bytes are no rows.
            const auto nul = static_cast<const char*>(std::memchr(content->data(), '\0', content->size()));
            message = messages::notACollectionFile(fileName, static_cast<std::uint64_t>(nul - content->data()));
        } else {
            // appendCollectionText takes back every row it added if it cannot finish.
            try {
                const int before = collectionTable_.rowCount();
                appendCollectionText(collectionTable_, *content);
                // Rows whose values are not numbers are kept as the file has
                // them, and named: a conversion would take them as 0.
                RowList withoutNumber;
                noteRowsWithoutNumber(collectionTable_, before, std::int64_t{before} + 1, withoutNumber);
                if (withoutNumber.empty())
                    return;
                message = messages::loadedRowsWithoutNumber(fileName, withoutNumber);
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
