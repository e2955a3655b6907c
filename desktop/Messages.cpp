#include "desktop/Messages.h"

#include "geodesy/CollectionRows.h"

namespace vormelin::messages {

namespace {

std::string fileFailure(std::string_view what, std::string_view fileName, std::string_view reason,
                        std::string_view advice)
{
    std::string text(what);
    text += "\n\nFile: ";
    text += fileName;
    text += "\nReason: ";
    text += reason;
    text += "\n\n";
    text += advice;
    return text;
}

constexpr std::string_view kWriteAdvice = "Any file of that name was left as it was. Choose a folder you can write "
                                          "to, or another name, and ";
constexpr std::string_view kOpenAdvice = "The table is unchanged. Check the file's name and permissions and open it "
                                         "again.";

}  // namespace

std::string collectionTooLargeToSave()
{
    return "There is not enough memory to build the collection text. Nothing was saved.";
}

std::string collectionNotSaved(std::string_view fileName, std::string_view reason)
{
    return fileFailure("The collection could not be saved.", fileName, reason,
                       std::string(kWriteAdvice) + "save again.");
}

std::string collectionFileNotOpened(std::string_view fileName, std::string_view reason)
{
    return fileFailure("The collection file could not be opened.", fileName, reason, kOpenAdvice);
}

std::string notACollectionFile(std::string_view fileName, std::string_view reason)
{
    return fileFailure("The file is not a collection text file.", fileName, reason,
                       "The table is unchanged. Open a collection text file, such as one saved with \"保存\".");
}

std::string collectionFileNotLoaded(std::string_view fileName, std::string_view reason)
{
    return fileFailure("The collection file could not be loaded.", fileName, reason, kOpenAdvice);
}

std::string loadedRowsWithoutNumber(std::string_view fileName, const RowList& rows)
{
    return std::string(fileName) + ": " + describeLoadedRowsWithoutNumber(rows);
}

std::string terrainServiceUnreachable()
{
    return "the terrain service could not be reached";
}

std::string samplingFailed(const SamplingFailure& failure)
{
#ifdef _WIN32
    constexpr std::string_view start = "Start Google Earth";
#else
    constexpr std::string_view start = "Start the terrain viewer (vormelin-earth) or Google Earth";
#endif
    return "Sampling failed: " + failure.message() + "\n\nThe collection table was left as it was. "
        + std::string(start) + ", show the area to sample, and click \u201c开始\u201d again.";
}

std::string conversionOutOfMemory()
{
    return "There is not enough memory to convert the collection table; the plane table holds the rows converted "
           "so far.";
}

std::string conversionWarning(const ConversionReport& report)
{
    std::string warning;
    for (const std::string& line : conversionWarnings(report))
        warning += (warning.empty() ? "" : "\n\n") + line;
    return warning;
}

std::string pointFileNotWritten(std::string_view format, std::string_view fileName, std::string_view reason)
{
    return fileFailure("The " + std::string(format) + " point file could not be written.", fileName, reason,
                       std::string(kWriteAdvice) + "export again.");
}

std::string stepNotFinished(std::string_view reason)
{
    return reason.empty() ? "Vormelin could not finish this step."
                          : "Vormelin could not finish this step: " + std::string(reason);
}

std::string cannotStart(std::string_view reason)
{
    return "Vormelin cannot start: " + std::string(reason);
}

}  // namespace vormelin::messages
