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

bool MainWindowHandlers::saveCollectionOver(WindowPort& window)
{
    fileDialog_.setMode(FileDialogMode::Save);
    std::string text;
    try {
        text = buildCollectionText(collectionTable_);
    } catch (const std::bad_alloc&) {
        window.showFailure(messages::collectionTooLargeToSave());
        return false;
    }
    if (!fileDialog_.show(window))
        return false;
    const std::string fileName = fileDialog_.fileName();
    Result<void, FileError> written;
    {
        BusyScope busy(window);
        written = writeTextFile(fileSystemPath(fileName), text);
    }
    if (!written) {
        window.showFailure(messages::collectionNotSaved(fileName, messages::fileReason(written.error())));
        return false;
    }
    unsaved_ = false;
    window_.showNote(messages::collectionSaved(fileName, collectionTable_.rowCount()));
    return true;
}

bool MainWindowHandlers::mayReplaceRows(WindowPort& window)
{
    if (!hasUnsavedRows())
        return true;
    switch (static_cast<messages::UnsavedAnswer>(window.ask(messages::unsavedRowsQuestion(collectionTable_.rowCount())))) {
    case messages::UnsavedAnswer::Save:
        return saveCollectionOver(window);
    case messages::UnsavedAnswer::DoNotSave:
        return true;
    case messages::UnsavedAnswer::Cancel:
        break;
    }
    return false;
}

void MainWindowHandlers::openCollection()
{
    fileDialog_.setMode(FileDialogMode::Open);
    if (!fileDialog_.show(window_))
        return;
    const std::string fileName = fileDialog_.fileName();
    const Result<std::string, FileError> content = [&] {
        BusyScope busy(window_);
        return readTextFile(fileSystemPath(fileName));
    }();
    if (!content) {
        window_.showFailure(messages::collectionFileNotOpened(fileName, messages::fileReason(content.error())));
        return;
    }
    if (!checkCollectionText(*content)) {
        // A program, a picture, UTF-16 text: its bytes are no rows.
        const auto nul = static_cast<const char*>(std::memchr(content->data(), '\0', content->size()));
        window_.showFailure(messages::notACollectionFile(fileName, static_cast<std::uint64_t>(nul - content->data())));
        return;
    }
    // Only a file that can be loaded raises the question.
    bool replace = false;
    if (collectionTable_.rowCount() > 0) {
        switch (static_cast<messages::OpenAnswer>(
            window_.ask(messages::openIntoRowsQuestion(fileName, collectionTable_.rowCount())))) {
        case messages::OpenAnswer::Append:
            break;
        case messages::OpenAnswer::Replace:
            if (!mayReplaceRows(window_))
                return;
            replace = true;
            break;
        case messages::OpenAnswer::Cancel:
            return;
        }
    }
    const std::string message = loadRows(fileName, *content, replace);
    if (!message.empty())
        window_.showFailure(message);
}

std::string MainWindowHandlers::loadRows(const std::string& fileName, const std::string& content, bool replace)
{
    BusyScope busy(window_);
    // appendCollectionText takes back every row it added if it cannot
    // finish; rows that replace the table's are loaded apart first.
    try {
        const int before = replace ? 0 : collectionTable_.rowCount();
        if (replace) {
            PointTable loaded;
            appendCollectionText(loaded, content);
            collectionTable_.replaceRows(std::move(loaded));
        } else {
            appendCollectionText(collectionTable_, content);
        }
        // The table is what the file holds unless rows of its own were
        // there before.
        unsaved_ = before > 0 && (unsaved_ || collectionTable_.rowCount() > before);
        // Rows whose values are not numbers are kept as the file has them,
        // and named: a conversion would take them as 0.
        RowList withoutNumber;
        noteRowsWithoutNumber(collectionTable_, before, std::int64_t{before} + 1, withoutNumber);
        if (withoutNumber.empty())
            return {};
        return messages::loadedRowsWithoutNumber(fileName, withoutNumber);
    } catch (const std::bad_alloc&) {
        return messages::collectionFileNotLoaded(fileName, messages::outOfMemoryReason());
    } catch (const std::length_error&) {
        return messages::collectionFileNotLoaded(fileName, messages::tableFullReason());
    } catch (const std::exception& error) {
        return messages::collectionFileNotLoaded(fileName, error.what());
    }
}

}  // namespace vormelin
