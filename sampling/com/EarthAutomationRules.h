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

// Vormelin Earth's automation object (vormelin-earth.exe), as client and
// server share it: its class, found in the running object table (a client
// never starts a viewer), and what it answers beyond the members it shares
// with Google Earth's ApplicationGE.
inline constexpr const wchar_t* kVormelinEarthProgId = L"Vormelin.Earth";
inline constexpr const wchar_t* kVormelinEarthClassIdText = L"{DC79B1F3-66C3-496A-922E-6D4DFD5E63CA}";
// The HRESULTs of its exceptions (FACILITY_ITF), each with the bus's error
// of the same meaning as the exception's source.
inline constexpr std::uint32_t kNoTerrainHresult = 0x80040201;   // org.vormelin.Earth1.Error.NoTerrain
inline constexpr std::uint32_t kReadFailedHresult = 0x80040202;  // …Error.ReadFailed
inline constexpr std::uint32_t kTimeoutHresult = 0x80040203;     // …Error.Timeout: the data is on its way, ask again
inline constexpr std::uint32_t kRefusedHresult = 0x80040204;     // the arguments cannot be used (…InvalidArgs)
inline constexpr std::uint32_t kNotAnsweringHresult = 0x80040205;  // the viewer's window hangs

// The two services one client speaks to, for its messages.
enum class AutomationService { vormelinEarth, googleEarth };
std::string_view serviceName(AutomationService service) noexcept;  // "Vormelin Earth", "Google Earth"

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
                                std::string_view description = {},
                                AutomationService service = AutomationService::googleEarth);

// The message when a call found no answer within waitMilliseconds: the
// service hangs (a modal window, a stuck process); the run ends.
std::string describeNoAnswer(AutomationService service, std::string_view member, int waitMilliseconds);

// The message when no Vormelin Earth runs (none in the running object table)
// and Google Earth's automation server could not be created at step.
std::string describeNeitherRunning(std::string_view step, std::uint32_t hresult);

// The message when Google Earth's automation server cannot be created.
std::string describeCreationFailure(std::string_view step, std::uint32_t hresult);

// Calls ready() up to attempts times, sleeping between the calls; true as
// soon as it answers true.
bool waitUntilReady(const std::function<bool()>& ready, int attempts, const std::function<void()>& sleep);

// The wait for IsInitialized: attempts × interval.
inline constexpr int kInitializationAttempts = 120;
inline constexpr int kInitializationIntervalMs = 250;
// The bounds of the client's calls: one call, and creating Google Earth's server.
inline constexpr int kCallTimeoutMs = 5000;
inline constexpr int kStartTimeoutMs = 30000;
// How long in all a query asks again while Vormelin Earth's data is on its
// way (as the bus's query does).
inline constexpr int kDataWaitTotalMs = 120000;
// "... did not finish starting within 30 seconds ..."
std::string initializationTimeoutMessage(int waitMilliseconds = kInitializationAttempts * kInitializationIntervalMs);

// Whether a failed call means Google Earth's process has gone (quit, crashed
// or stopped answering), so that its references are dead.
bool connectionLost(std::uint32_t hresult) noexcept;

// Whether a PointOnTerrainGE can be used, from its ProjectedOntoGlobe and
// ZeroElevationExaggeration properties; the error says why not and what to do.
Result<void, std::string> checkPointFlags(long projectedOntoGlobe, long zeroElevationExaggeration);

}  // namespace vormelin::com
