#include "sampling/EarthHandles.h"

namespace vormelin {

EarthHandles& processEarthHandles() noexcept
{
    static EarthHandles handles;
    return handles;
}

}  // namespace vormelin
