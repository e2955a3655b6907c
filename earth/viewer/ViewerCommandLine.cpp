#include "earth/viewer/ViewerCommandLine.h"

#include <vector>

#include "table/CellText.h"

namespace vormelin::earth {

Result<dem::ViewFrame, std::string> parseViewOption(std::string_view text)
{
    const std::string usage = "--view takes LAT,LON,WIDTH, such as 49.61,6.13,20000";
    double values[3] = {};
    std::size_t start = 0;
    for (int k = 0; k < 3; ++k) {
        const std::size_t comma = k < 2 ? text.find(',', start) : text.size();
        if (comma == std::string_view::npos)
            return fail(usage);
        const std::string_view part = text.substr(start, comma - start);
        const ParsedNumber number = parseNumber(part);
        if (part.empty() || !number.hadNumber || number.end != part.size())
            return fail(usage);
        values[k] = number.value;
        start = comma + 1;
    }
    const dem::ViewFrame view{values[0], values[1], values[2]};
    if (const auto usable = dem::checkView(view); !usable)
        return fail("--view: " + usable.error().message);
    return view;
}

Result<ViewerCommandLine, std::string> parseViewerCommandLine(std::span<const std::string> arguments)
{
    ViewerCommandLine line;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.size() < 2 || argument.compare(0, 2, "--") != 0 || argument == "--") {
            positional.push_back(argument);
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        std::optional<std::string> attached;
        if (equals != std::string::npos)
            attached = argument.substr(equals + 1);
        const auto value = [&]() -> Result<std::string, std::string> {
            if (attached)
                return *attached;
            if (i + 1 >= arguments.size())
                return fail("--" + name + " needs a value");
            return arguments[++i];
        };
        if (name == "help" && !attached) {
            line.help = true;
        } else if (name == "version" && !attached) {
            line.version = true;
        } else if (name == kWorldOption.name && !attached) {
            line.world = true;
        } else if (name == kCacheOption.name || name == kCacheSizeOption.name || name == "view") {
            Result<std::string, std::string> given = value();
            if (!given)
                return fail(given.error());
            if (name == kCacheOption.name) {
                line.worldArguments.cache = *given;
            } else if (name == kCacheSizeOption.name) {
                line.worldArguments.cacheSize = *given;
            } else {
                Result<dem::ViewFrame, std::string> view = parseViewOption(*given);
                if (!view)
                    return fail(view.error());
                line.view = *view;
            }
        } else {
            return fail("unknown option " + argument + " (vormelin-earth --help lists them)");
        }
    }
    if (positional.size() > 1)
        return fail("give at most one DEM (or, with --world, one prefix)");
    if (!positional.empty()) {
        if (line.world)
            line.worldArguments.prefix = positional.front();
        else
            line.dem = positional.front();
    }
    return line;
}

std::string viewerUsage()
{
    const auto help = [](const OptionDeclaration& option) {
        std::string text = option.help;
        for (char& c : text)
            if (c == '\n')
                c = ' ';
        return text;
    };
    return std::string("usage: vormelin-earth [DEM] [--view LAT,LON,WIDTH]\n"
                       "       vormelin-earth --world [PREFIX] [--cache DIR] [--cache-size SIZE] "
                       "[--view LAT,LON,WIDTH]\n\n"
                       "Shows terrain as shaded relief and answers terrain queries for the view. Without a DEM it "
                       "shows the world terrain.\n\n")
        + "  DEM                 any raster GDAL reads\n"
        + "  --world [PREFIX]    " + help(kWorldOption) + "\n"
        + "  --cache DIR         " + help(kCacheOption) + "\n"
        + "  --cache-size SIZE   " + help(kCacheSizeOption) + "\n"
        + "  --view LAT,LON,WIDTH  start on this view: centre latitude and longitude in degrees, width in "
          "metres\n";
}

}  // namespace vormelin::earth
