// GridDensity: the numbers of grid intervals across and down the view.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vormelin {

struct GridDensity {
    int columnSteps = 0;
    int rowSteps = 0;

    int nodesPerRow() const noexcept { return columnSteps + 1; }
    int gridRows() const noexcept { return rowSteps + 1; }
    int nodeCount() const noexcept { return nodesPerRow() * gridRows(); }
    bool usable() const noexcept { return columnSteps > 0 && rowSteps > 0; }
    friend bool operator==(const GridDensity&, const GridDensity&) = default;
};

struct DensityChoice {
    std::string_view caption;  // the radio button's caption, UTF-8
    std::string_view name;     // for the command line: "41x31"
    GridDensity density;
};

// The four choices in the order a run tests the radio buttons.
inline constexpr std::array<DensityChoice, 4> kDensityChoices{{
    {"21×16 点", "21x16", {20, 15}},
    {"41×31 点", "41x31", {40, 30}},
    {"81×61 点", "81x61", {80, 60}},
    {"61×46 点", "61x46", {60, 45}},
}};

// The process-wide pair: (0, 0) at start, set by each run from its choice.
GridDensity& processGridDensity() noexcept;

// "41x31", "41×31" or "41×31 点" to its density; nullopt for anything else.
std::optional<GridDensity> parseGridDensity(std::string_view text) noexcept;

}  // namespace vormelin
