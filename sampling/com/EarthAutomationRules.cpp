#include "sampling/com/EarthAutomationRules.h"

#include <cstdio>

namespace vormelin::com {
namespace {

struct KnownHresult {
    std::uint32_t value;
    const char* name;
    const char* meaning;
};

constexpr KnownHresult kKnown[] = {
    {0x80004001, "E_NOTIMPL", "not implemented"},
    {0x80004002, "E_NOINTERFACE", "no such interface"},
    {0x80004005, "E_FAIL", "unspecified failure"},
    {0x80070005, "E_ACCESSDENIED", "access denied"},
    {0x8007000E, "E_OUTOFMEMORY", "out of memory"},
    {0x80070057, "E_INVALIDARG", "invalid argument"},
    {0x80020003, "DISP_E_MEMBERNOTFOUND", "member not found"},
    {0x80020005, "DISP_E_TYPEMISMATCH", "type mismatch"},
    {0x80020006, "DISP_E_UNKNOWNNAME", "unknown name"},
    {0x80020009, "DISP_E_EXCEPTION", "the server raised an exception"},
    {0x8002000E, "DISP_E_BADPARAMCOUNT", "wrong number of arguments"},
    {0x80040154, "REGDB_E_CLASSNOTREG", "class not registered"},
    {0x800401F0, "CO_E_NOTINITIALIZED", "COM is not initialized"},
    {0x800401F3, "CO_E_CLASSSTRING", "invalid class string"},
    {0x80080005, "CO_E_SERVER_EXEC_FAILURE", "the server could not be started"},
    {0x800401E3, "MK_E_UNAVAILABLE", "not in the running object table"},
    {0x80040201, "E_VORMELIN_NOTERRAIN", "no terrain there"},
    {0x80040202, "E_VORMELIN_READFAILED", "the terrain could not be read"},
    {0x80040203, "E_VORMELIN_TIMEOUT", "the terrain data is still on its way"},
    {0x80040204, "E_VORMELIN_REFUSED", "the arguments were refused"},
    {0x80040205, "E_VORMELIN_NOTANSWERING", "the viewer's window does not answer"},
    {0x80010105, "RPC_E_SERVERFAULT", "the server failed"},
    {0x80010108, "RPC_E_DISCONNECTED", "the server has disconnected"},
    {0x800706BA, "RPC_S_SERVER_UNAVAILABLE", "the server is unavailable"},
    {0x800706BE, "RPC_S_CALL_FAILED", "the remote call failed"},
};

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

bool connectionLost(std::uint32_t hresult) noexcept
{
    return hresult == 0x80010108 || hresult == 0x800706BA || hresult == 0x800706BE || hresult == 0x80010105;
}

std::string describeHresult(std::uint32_t hresult)
{
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(hresult));
    for (const KnownHresult& known : kKnown)
        if (known.value == hresult)
            return std::string(number) + " (" + known.name + ", " + known.meaning + ")";
    return number;
}

std::string utf8FromUtf16(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string_view serviceName(AutomationService service) noexcept
{
    return service == AutomationService::vormelinEarth ? "Vormelin Earth" : "Google Earth";
}

std::string describeCallFailure(std::string_view member, std::uint32_t hresult, std::string_view source,
                                std::string_view description, AutomationService service)
{
    const std::string name(serviceName(service));
    std::string message = name + "'s " + std::string(member) + " failed: " + describeHresult(hresult);
    if (!source.empty() || !description.empty()) {
        message += ": ";
        if (!source.empty())
            message += std::string(source) + (description.empty() ? "" : ": ");
        message += description;
    }
    if (connectionLost(hresult))
        message += "; " + name + " has quit or stopped answering: start it again and repeat the run";
    return message;
}

std::string describeNoAnswer(AutomationService service, std::string_view member, int waitMilliseconds)
{
    const std::string name(serviceName(service));
    const std::string wait = waitMilliseconds % 1000 == 0 ? std::to_string(waitMilliseconds / 1000) + " s"
                                                          : std::to_string(waitMilliseconds) + " ms";
    return name + " did not answer " + std::string(member) + " within " + wait + "; " + name
        + " has stopped answering (a dialog of its own may be open, or it hangs): close the dialog or start " + name
        + " again, and repeat the run";
}

std::string describeNeitherRunning(std::string_view step, std::uint32_t hresult)
{
    if (hresult == 0x80040154 || hresult == 0x800401F3)
        return "neither Vormelin Earth nor Google Earth is running (no Vormelin Earth in the running object table; "
               "Google Earth is not installed or not registered for automation: "
            + std::string(step) + ": " + describeHresult(hresult)
            + "): start Vormelin Earth (vormelin-earth.exe) and show the area to sample, then sample again";
    return "Vormelin Earth is not running, and " + describeCreationFailure(step, hresult);
}

std::string describeCreationFailure(std::string_view step, std::uint32_t hresult)
{
    if (hresult == 0x80040154 || hresult == 0x800401F3)
        return "Google Earth is not installed or not registered for automation (" + std::string(step) + ": "
            + describeHresult(hresult) + "): install the Google Earth desktop program, start it once, then sample "
                                         "again";
    if (hresult == 0x80070005)
        return "Google Earth refused automation (" + std::string(step) + ": " + describeHresult(hresult)
            + "): run Google Earth and this program as the same user, neither of them elevated";
    return "cannot start Google Earth's automation server (" + std::string(step) + ": " + describeHresult(hresult)
        + "): start Google Earth first, then sample again";
}

bool waitUntilReady(const std::function<bool()>& ready, int attempts, const std::function<void()>& sleep)
{
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (ready())
            return true;
        if (attempt < attempts)
            sleep();
    }
    return false;
}

std::string initializationTimeoutMessage(int waitMilliseconds)
{
    const std::string wait = waitMilliseconds % 1000 == 0 ? std::to_string(waitMilliseconds / 1000) + " seconds"
                                                          : std::to_string(waitMilliseconds) + " milliseconds";
    return "Google Earth did not finish starting within " + wait
        + " (IsInitialized stayed false): wait until it shows the globe, then sample again";
}

Result<void, std::string> checkPointFlags(long projectedOntoGlobe, long zeroElevationExaggeration)
{
    if (zeroElevationExaggeration != 0)
        return fail(std::string("Google Earth's elevation exaggeration is 0, so every altitude would read 0: set it to 1 "
                           "(Tools, Options, 3D View, Elevation Exaggeration) and sample again"));
    if (projectedOntoGlobe == 0)
        return fail(std::string("this grid node of Google Earth's view misses the globe (it shows sky there): tilt the "
                           "view down or zoom in until the globe fills the whole view"));
    return {};
}

}  // namespace vormelin::com
