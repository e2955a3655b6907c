// vormelin-earth's command line, read the same way by its Qt form (Linux)
// and its Win32 form:
//
//   vormelin-earth [DEM] [--view LAT,LON,WIDTH]
//   vormelin-earth --world [PREFIX] [--cache DIR] [--cache-size SIZE] [--view LAT,LON,WIDTH]
//
// An option's value follows it as the next argument or after "=". The
// messages are the command line's, in English, as vormelin-cli's.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "earth/dem/ViewGeometry.h"
#include "sampling/TerrainBackend.h"

namespace vormelin::earth {

// --view LAT,LON,WIDTH: the centre in degrees and the width in metres, a
// usable view (dem::checkView); the error says what it takes.
Result<dem::ViewFrame, std::string> parseViewOption(std::string_view text);

struct ViewerCommandLine {
    std::string dem;          // the DEM to open; empty with --world or without one
    bool world = false;       // --world given
    WorldArguments worldArguments;
    std::optional<dem::ViewFrame> view;
    bool help = false;
    bool version = false;
};

// The arguments after the program's name. The error is a usage error's
// message (status 2).
Result<ViewerCommandLine, std::string> parseViewerCommandLine(std::span<const std::string> arguments);

// The usage, for --help.
std::string viewerUsage();

}  // namespace vormelin::earth
