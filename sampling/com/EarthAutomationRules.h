// The parts of the Google Earth automation client that need no COM: the
// order of Invoke's arguments, the texts of HRESULTs and exceptions, the
// bounded wait for Google Earth to initialize and the checks of a point's
// flags. Built on every platform so that they are tested everywhere.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Result.h"

namespace vormelin::com {

// IDispatch::Invoke takes its arguments last first: the DISPPARAMS array for
// f(a, b) is {b, a}.
template <class T>
std::vector<T> dispatchOrder(std::vector<T> arguments)
{
    std::reverse(arguments.begin(), arguments.end());
    return arguments;
}

// The DISPIDs of one interface's members, looked up once each: every
// GetIDsOfNames is a round trip to Google Earth's process.
template <class Id>
class MemberIdCache {
public:
    // The id of name, from lookup() the first time it is asked for.
    template <class Lookup>
    Id find(std::string_view name, Lookup&& lookup)
    {
        for (const auto& [known, id] : ids_)
            if (known == name)
                return id;
        const Id id = lookup();
        ids_.emplace_back(std::string(name), id);
        return id;
    }

private:
    std::vector<std::pair<std::string, Id>> ids_;
};

// "0x80040154 (REGDB_E_CLASSNOTREG, class not registered)"; just the number
// for an HRESULT this program has no name for.
std::string describeHresult(std::uint32_t hresult);

// UTF-16 (a BSTR's content) to UTF-8; unpaired surrogates become U+FFFD.
std::string utf8FromUtf16(std::u16string_view text);

// The message of a failed call of a member of Google Earth's objects:
// "Google Earth's GetPointOnTerrainFromScreenCoords failed: 0x80020009 (...):
// source: description". A lost connection says to start Google Earth again.
std::string describeCallFailure(std::string_view member, std::uint32_t hresult, std::string_view source = {},
                                std::string_view description = {});

// The message when Google Earth's automation server cannot be created.
std::string describeCreationFailure(std::string_view step, std::uint32_t hresult);

// Calls ready() up to attempts times, sleeping between the calls; true as
// soon as it answers true.
bool waitUntilReady(const std::function<bool()>& ready, int attempts, const std::function<void()>& sleep);

// The wait for IsInitialized: attempts × interval.
inline constexpr int kInitializationAttempts = 120;
inline constexpr int kInitializationIntervalMs = 250;
// "... did not finish starting within 30 seconds ..."
std::string initializationTimeoutMessage(int waitMilliseconds = kInitializationAttempts * kInitializationIntervalMs);

// Whether a failed call means Google Earth's process has gone (quit, crashed
// or stopped answering), so that its references are dead.
bool connectionLost(std::uint32_t hresult) noexcept;

// Whether a PointOnTerrainGE can be used, from its ProjectedOntoGlobe and
// ZeroElevationExaggeration properties; the error says why not and what to do.
Result<void, std::string> checkPointFlags(long projectedOntoGlobe, long zeroElevationExaggeration);

}  // namespace vormelin::com
