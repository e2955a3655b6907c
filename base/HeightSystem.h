// The system a height is given in: the vertical datum of the terrain it was
// read from (EGM2008 for the Copernicus DEM, EGM96 for SRTM), or one the user
// names (EPSG:N). Kept with every set of heights so that each output can say
// which heights it holds; a height whose system nobody knows says "unknown".
#pragma once

#include <optional>
#include <string>

namespace vormelin {

struct HeightSystem {
    std::string name;         // PROJ's name, such as "EGM2008 height"; empty: unknown
    std::optional<int> epsg;  // its EPSG code, when it has one

    static HeightSystem unknown() { return {}; }
    // The Copernicus DEM's heights: orthometric on the EGM2008 geoid.
    static HeightSystem egm2008() { return {"EGM2008 height", 3855}; }
    // SRTM's heights: orthometric on the EGM96 geoid.
    static HeightSystem egm96() { return {"EGM96 height", 5773}; }

    bool known() const noexcept { return !name.empty() || epsg.has_value(); }

    // "EGM2008 height (EPSG:3855)", "EPSG:5737", "unknown".
    std::string text() const
    {
        const std::string code = epsg ? "EPSG:" + std::to_string(*epsg) : std::string();
        if (name.empty())
            return code.empty() ? std::string("unknown") : code;
        return code.empty() ? name : name + " (" + code + ")";
    }

    friend bool operator==(const HeightSystem&, const HeightSystem&) = default;
};

}  // namespace vormelin
