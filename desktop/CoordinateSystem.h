// The target system of the desktop program's conversion, as the 坐标系统
// window holds it: the SYSTEM choice of vormelin-cli (geodesy/TargetSystem.h),
// the height offset and whether the collection's point numbers are kept. The
// window's fields (SystemForm) are what the settings keep, as typed; each
// reading of them is checked as the command line checks its options.
#pragma once

#include <optional>
#include <string>

#include "base/Result.h"
#include "desktop/Settings.h"
#include "geodesy/PlaneConversion.h"
#include "geodesy/TargetSystem.h"

namespace vormelin {

struct DesktopSystem {
    SystemChoice choice;
    std::optional<double> heightOffset;  // metres
    PointNumbering numbering = PointNumbering::renumber;

    // The classical series on WGS 84 in each point's own 3-degree zone, the
    // prefix in front, numbered 1 … N: the program as it always was.
    bool isDefault() const noexcept;
    friend bool operator==(const DesktopSystem&, const DesktopSystem&) = default;
};

// The 坐标系统 window's fields as the user left them.
struct SystemForm {
    int datum = 0;       // the order of Datum; 0, WGS 84, is the series' own
    bool sixDegree = false;
    enum class ZoneMode { perPoint = 0, fixedZone = 1, centralMeridian = 2 };
    ZoneMode zoneMode = ZoneMode::perPoint;
    std::string zone, centralMeridian;
    bool zonePrefix = true;
    std::string projectionHeight, projectionLatitude;
    std::string four, seven;
    int convention = 0;  // position vector, coordinate frame
    std::string definition;
    std::string heightOffset;
    bool keepNumbers = false;

    friend bool operator==(const SystemForm&, const SystemForm&) = default;
};

// Why the fields make no system: the field's text is no number (or not the
// count of numbers it takes), or the system they make fails a check.
struct SystemFormError {
    enum class Field {
        none, zone, centralMeridian, projectionHeight, projectionLatitude, four, seven, heightOffset
    };
    Field field = Field::none;  // a field that does not read
    std::string text;           // its text
    std::optional<CrsError> check;
};

// Reads the fields; the system is checked for convert (checkSystemChoice).
// An empty field is a part not given. Numbers may be written with a decimal
// point, an exponent and a sign; lists are separated by commas (the input
// method's "，" too) or blanks.
Result<DesktopSystem, SystemFormError> readSystemForm(const SystemForm& form);

// The fields, as settings keep them, and back; fields never kept read as
// the default's.
SystemForm loadSystemForm(const SettingsStore& settings);
void saveSystemForm(SettingsStore& settings, const SystemForm& form);

// The system kept in the settings, or the default when the kept fields no
// longer make one.
DesktopSystem loadDesktopSystem(const SettingsStore& settings);

// The points' mean latitude: of the rows whose latitude is a number within
// -90 … 90, as vormelin-cli convert takes it for a projection surface; 0
// without one.
double collectionMeanLatitude(const PointTable& collection);

}  // namespace vormelin
