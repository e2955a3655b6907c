// Every message the desktop program shows, in one place, for both forms.
// Each names what failed, the file or place, the reason and what to do.
#pragma once

#include <string>
#include <string_view>

#include "geodesy/PlaneConversion.h"
#include "sampling/GridSampling.h"
#include "table/RowList.h"

namespace vormelin::messages {

// "保存"
std::string collectionTooLargeToSave();
std::string collectionNotSaved(std::string_view fileName, std::string_view reason);

// "打开": the file could not be read, is no collection text file, or its
// rows could not be added; or they were, and some hold no number.
std::string collectionFileNotOpened(std::string_view fileName, std::string_view reason);
std::string notACollectionFile(std::string_view fileName, std::string_view reason);
std::string collectionFileNotLoaded(std::string_view fileName, std::string_view reason);
std::string loadedRowsWithoutNumber(std::string_view fileName, const RowList& rows);

// "开始"
std::string terrainServiceUnreachable();
std::string samplingFailed(const SamplingFailure& failure);

// "转  换"; the warning is empty when every row was a real point.
std::string conversionOutOfMemory();
std::string conversionWarning(const ConversionReport& report);

// "CASS格式", "MapGIS格式"; format is "CASS" or "MapGIS".
std::string pointFileNotWritten(std::string_view format, std::string_view fileName, std::string_view reason);

// What a form says when something it did not foresee stopped a step, or
// kept the program from starting; reason may be empty.
std::string stepNotFinished(std::string_view reason);
std::string cannotStart(std::string_view reason);

}  // namespace vormelin::messages
