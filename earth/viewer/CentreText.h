// The centre typed into the go-to bar, as a surveyor writes it: decimal
// degrees or degrees, minutes and seconds, latitude first, the two parted by
// a comma (the full-width "，" of a Chinese input method too) or by blanks
// alone:
//
//   31.05,114.2   49.61，6.13   49.61 6.13   -33.9, 151.2
//   49°36′36″N 6°7′48″E   49°36'36"N, 6°7'48"E   49 36 36, 6 7 48   49 36 36 N 6 7 48 E
//
// N, S, E and W (either case) after or before an angle give its hemisphere
// (then it takes no sign); given the other way round ("6°7′48″E 49°36′36″N")
// the two are swapped. Minutes and seconds are from 0 to below 60, and
// degrees with minutes are whole.
#pragma once

#include <optional>
#include <string_view>

#include "geodesy/GaussKruger.h"

namespace vormelin::earth {

// The latitude and longitude, in degrees; nullopt when the text is not one
// of the forms above (the range of the numbers is checkView's to judge).
std::optional<GeodeticPoint> parseCentre(std::string_view text);

}  // namespace vormelin::earth
