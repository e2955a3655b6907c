#include "desktop/ConversionWindowHandlers.h"

#include <new>

#include "desktop/Messages.h"
#include "files/SurveyExport.h"
#include "files/TextFile.h"
#include "geodesy/PlaneConversion.h"

namespace vormelin {

ConversionWindowHandlers::ConversionWindowHandlers(const PointTable& collectionTable, WindowPort& window)
    : collectionTable_(collectionTable), window_(window), fileDialog_(kConversionWindow.fileDialog)
{
}

void ConversionWindowHandlers::convert()
{
    bool replace = false;
    if (planeTable_.rowCount() > 0) {
        switch (static_cast<messages::ConvertAnswer>(
            window_.ask(messages::convertAgainQuestion(planeTable_.rowCount())))) {
        case messages::ConvertAnswer::Replace:
            replace = true;
            break;
        case messages::ConvertAnswer::Append:
            break;
        case messages::ConvertAnswer::Cancel:
            return;
        }
    }
    ConversionReport report;
    try {
        BusyScope busy(window_);
        if (replace) {
            // Converted apart, so that a conversion that cannot finish leaves
            // the rows there were.
            PointTable converted;
            report = convertToPlaneTable(collectionTable_, converted);
            planeTable_.replaceRows(std::move(converted));
        } else {
            report = convertToPlaneTable(collectionTable_, planeTable_);
        }
    } catch (const std::bad_alloc&) {
        window_.showFailure(messages::conversionOutOfMemory());
        return;
    }
    if (!conversionWarnings(report).empty())
        window_.showFailure(messages::convertedRowsNotPoints(report));
}

void ConversionWindowHandlers::exportCass()
{
    fileDialog_.setMode(FileDialogMode::Save);
    const std::string text = buildCassText(planeTable_);
    if (!fileDialog_.show(window_))
        return;
    writeChosenFile(text, "CASS");
}

void ConversionWindowHandlers::exportMapGis()
{
    fileDialog_.setMode(FileDialogMode::Save);
    std::string earlier = fileDialog_.fileName();
    fileDialog_.setFileName(kConversionWindow.mapGisFileName);
    const std::string text = buildMapGisText(planeTable_);
    if (!fileDialog_.show(window_)) {
        fileDialog_.setFileName(std::move(earlier));
        return;
    }
    writeChosenFile(text, "MapGIS");
}

void ConversionWindowHandlers::writeChosenFile(const std::string& text, std::string_view format)
{
    const std::string fileName = fileDialog_.fileName();
    Result<void, FileError> written;
    {
        BusyScope busy(window_);
        written = writeTextFile(fileSystemPath(fileName), text);
    }
    if (!written)
        window_.showFailure(messages::pointFileNotWritten(format, fileName, messages::fileReason(written.error())));
    else
        window_.showNote(messages::pointFileWritten(format, fileName, planeTable_.rowCount()));
}

}  // namespace vormelin
