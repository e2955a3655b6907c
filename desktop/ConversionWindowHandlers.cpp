#include "desktop/ConversionWindowHandlers.h"

#include <algorithm>
#include <new>
#include <optional>

#include "desktop/GisExport.h"
#include "desktop/Messages.h"
#include "files/SurveyExport.h"
#include "files/TextFile.h"
#include "geodesy/PlaneConversion.h"
#include "geodesy/systems/PlaneSystem.h"

namespace vormelin {

ConversionWindowHandlers::ConversionWindowHandlers(const PointTable& collectionTable, SettingsStore& settings,
                                                   WindowPort& window)
    : collectionTable_(collectionTable), settings_(settings), window_(window),
      fileDialog_(kConversionWindow.fileDialog), gisFileDialog_(kGisFileDialog), system_(loadDesktopSystem(settings))
{
    window_.setTitle(title());
}

std::string ConversionWindowHandlers::title() const
{
    return kConversionWindow.window.title + messages::systemLabel(system_);
}

void ConversionWindowHandlers::reloadSystem()
{
    system_ = loadDesktopSystem(settings_);
    window_.setTitle(title());
}

namespace {

// The zones the rows were projected in, for the note: "第38带".
std::string zonesOf(const PlaneProjection& projection, const PointTable& collection)
{
    std::optional<int> lowest, highest;
    for (int r = 0; r < collection.rowCount(); ++r) {
        const CollectionRowValues values
            = readCollectionRow(collection.cellView(r, 1), collection.cellView(r, 2), collection.cellView(r, 3));
        if (values.withoutNumber || values.outOfRange)
            continue;
        std::optional<int> zone = projection.zoneOf(values.position);
        if (!zone)
            return {};
        lowest = std::min(*zone, lowest.value_or(*zone));
        highest = std::max(*zone, highest.value_or(*zone));
    }
    return lowest ? messages::zonesText(*lowest, *highest) : std::string();
}

}  // namespace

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
    // The system as the settings keep it; one that cannot be built converts
    // nothing.
    auto target = checkSystemChoice(system_.choice, SystemUse::convert);
    if (!target) {
        window_.showFailure(messages::systemNotBuilt(target.error()));
        return;
    }
    ConversionReport report;
    std::string zones;
    std::string failure;  // shown once the window is no longer busy
    try {
        BusyScope busy(window_);
        const std::optional<double> areaLatitude = target->projectionHeight && !target->projectionLatitude
            ? std::optional<double>(collectionMeanLatitude(collectionTable_))
            : std::nullopt;
        auto built = buildPlaneSystem(*target, {areaLatitude, PlaneSystemPurpose::convert, true, {}});
        if (!built) {
            failure = messages::systemNotBuilt(built.error());
        } else {
            // Converted apart, so that a conversion that cannot finish
            // leaves the rows there were.
            PointTable converted;
            PointTable& into = replace ? converted : planeTable_;
            auto done = convertToPlaneTable(collectionTable_, into, *built->projection, system_.heightOffset, 1,
                                            system_.numbering);
            if (!done) {
                failure = messages::rowNotConverted(done.error());
            } else {
                report = *done;
                if (replace)
                    planeTable_.replaceRows(std::move(converted));
                if (!system_.isDefault())
                    zones = zonesOf(*built->projection, collectionTable_);
            }
        }
    } catch (const std::bad_alloc&) {
        failure = messages::conversionOutOfMemory();
    }
    if (!failure.empty()) {
        window_.showFailure(failure);
        return;
    }
    if (!system_.isDefault())
        window_.showNote(messages::convertedInSystem(messages::systemLabel(system_), zones,
                                                     static_cast<int>(report.rowsConverted)));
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

void ConversionWindowHandlers::exportGis()
{
    if (!gisFilesAvailable()) {
        window_.showFailure(messages::gisNotAvailable());
        return;
    }
    gisFileDialog_.setMode(FileDialogMode::Save);
    if (!gisFileDialog_.show(window_))
        return;
    const std::string fileName = gisFileDialog_.fileName();
    Result<int, std::string> written = [&] {
        BusyScope busy(window_);
        return writeGisFile(fileName, collectionTable_, system_);
    }();
    if (!written)
        window_.showFailure(written.error());
    else
        window_.showNote(messages::gisWritten(fileName, *written));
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
