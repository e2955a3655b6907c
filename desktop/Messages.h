// Every message the desktop program shows, in one place, for both forms.
// Each names what failed, the file or place, the reason and what to do.
//
// The messages speak Chinese, like the windows' captions, in every locale but
// an English one, where they speak English. Each text is written here once
// in both languages; the form chooses the language once, at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/CoordinateSystem.h"
#include "desktop/WindowPort.h"
#include "files/TextFile.h"
#include "geodesy/CommonPoints.h"
#include "geodesy/PlaneConversion.h"
#include "geodesy/systems/PlaneSystem.h"
#include "sampling/GridSampling.h"
#include "table/RowList.h"

namespace vormelin::messages {

enum class Language { Chinese, English };

// English for a locale whose language is English ("en_US.UTF-8", "en-GB",
// "en"), Chinese for every other one, the "C" locale and an empty name too.
Language languageOfLocale(std::string_view localeName) noexcept;

// The language of every message from now on; Chinese until a form sets it.
void useLanguage(Language language) noexcept;
Language currentLanguage() noexcept;

// Why a file operation failed, in the message language. The system's own
// reasons come in the user's language where the system has them
// ("没有那个文件或目录" in a Chinese locale with the C library's translations).
std::string fileReason(const FileError& error);

// Reasons of the desktop program's own.
std::string outOfMemoryReason();
std::string tableFullReason();

// The program could not build its windows.
std::string cannotStart(std::string_view reason);

// "保存"
std::string collectionTooLargeToSave();
std::string collectionNotSaved(std::string_view fileName, std::string_view reason);

// "打开": the file could not be read, is no collection text file (a NUL
// byte at nulOffset), or its rows could not be added; or it was loaded with
// rows whose values are not numbers.
std::string collectionFileNotOpened(std::string_view fileName, std::string_view reason);
std::string notACollectionFile(std::string_view fileName, std::uint64_t nulOffset);
std::string collectionFileNotLoaded(std::string_view fileName, std::string_view reason);
std::string loadedRowsWithoutNumber(std::string_view fileName, const RowList& rows);

// "开始". The English reason of a TerrainFailure when no terrain query could be
// made at all.
std::string terrainServiceUnreachable();
std::string samplingFailed(const SamplingFailure& failure);
// Notes in the collection window's title during a run, and after it was
// stopped.
// asked: how often the row has been asked for, when more than once.
std::string waitingForRow(int row, int rows, int asked = 1);
std::string samplingStopped();

// "转  换": the rows whose values were taken as 0, by kind.
std::string conversionOutOfMemory();
std::string convertedRowsNotPoints(const ConversionReport& report);

// "CASS格式", "MapGIS格式"; format is "CASS" or "MapGIS".
std::string pointFileNotWritten(std::string_view format, std::string_view fileName, std::string_view reason);

// Questions before a step that would put rows out of reach. Each question's
// buttons are listed in the order of the enum beside it.
enum class UnsavedAnswer { Save = 0, DoNotSave = 1, Cancel = 2 };
// "退出", the close box, or "开始" over rows no file holds.
Question unsavedRowsQuestion(int rows);
enum class OpenAnswer { Append = 0, Replace = 1, Cancel = 2 };
// "打开" with rows in the table.
Question openIntoRowsQuestion(std::string_view fileName, int rows);
enum class ConvertAnswer { Replace = 0, Append = 1, Cancel = 2 };
// "转  换" with rows in the plane table.
Question convertAgainQuestion(int rows);

// What a save or an export wrote, as a note in the window's title.
std::string collectionSaved(std::string_view fileName, int points);
std::string pointFileWritten(std::string_view format, std::string_view fileName, int points);

// What a form says when something it did not foresee stopped a step;
// reason may be empty.
std::string stepNotFinished(std::string_view reason);

// The target system as the conversion window's title and notes name it:
// "CGCS2000 3°带 第38带 无带号"; "" for the default.
std::string systemLabel(const DesktopSystem& system);

// The 坐标系统 window: a field that does not read, or a system that fails a
// check, in the window's words.
std::string systemFormProblem(const SystemFormError& error);
// What the window says under its fields: what this build offers, and, where
// it has no PROJ, why the rest is missing.
std::string systemWindowNote(bool beyondSeries);

// "转  换" and GIS files: the system cannot be built (no parameters for the
// datum, a definition PROJ refuses, a build without PROJ), or a row cannot
// be mapped.
std::string systemNotBuilt(const CrsError& error);
std::string rowNotConverted(const ConversionFailure& failure);
// The note of "转  换" in a system other than the default: which system and
// which zones.
std::string convertedInSystem(std::string_view label, std::string_view zones, int rows);
// "第38带", "第38、39带"; "" for a system without zones.
std::string zonesText(int lowest, int highest);

// GIS files from the conversion window's menu.
std::string gisNotAvailable();
std::string gisFormatReason();
std::string gisNotWritten(std::string_view fileName, std::string_view reason);
std::string gisZonesDiffer(int first, int second);
std::string gisWritten(std::string_view fileName, int points);

// 公共点求解.
std::string commonPointsNotRead(std::string_view fileName, std::string_view reason);
std::string commonPointsNotParsed(std::string_view fileName, const CommonPointsError& error);
std::string fitFailed(std::string_view reason);
// The parameters, each point's residuals, the RMS, σ₀, the standard errors
// and the warnings, as the result text shows them.
std::string fitReport(const ParameterFit& fit, const std::vector<CommonPoint>& points);
std::string sevenFitNeedsProj();
std::string nothingToAdopt();
// "采用" of seven parameters that the points do not determine (what
// vormelin-cli fit-transform refuses without --force).
enum class AdoptAnswer { Adopt = 0, Cancel = 1 };
Question adoptUndeterminedSevenQuestion();

}  // namespace vormelin::messages
