// The pieces of the Google Earth automation client that need no COM.
#include <gtest/gtest.h>

#include <vector>

#include "sampling/com/EarthAutomationRules.h"

namespace vormelin::com {
namespace {

TEST(EarthAutomationRules, MemberIdsAreLookedUpOncePerName)
{
    MemberIdCache<long> ids;
    int lookups = 0;
    auto lookup = [&lookups](long id) {
        return [&lookups, id] {
            ++lookups;
            return id;
        };
    };
    EXPECT_EQ(ids.find("Latitude", lookup(7)), 7);
    EXPECT_EQ(ids.find("Longitude", lookup(8)), 8);
    EXPECT_EQ(ids.find("Latitude", lookup(99)), 7);
    EXPECT_EQ(lookups, 2);
    // A failed lookup is not remembered.
    EXPECT_THROW(ids.find("Altitude", []() -> long { throw 1; }), int);
    EXPECT_EQ(ids.find("Altitude", lookup(9)), 9);
}

TEST(EarthAutomationRules, FailuresSayWhatFailedAndWhatToDo)
{
    struct Case {
        std::string message;
        std::string expected;
    };
    const Case cases[] = {
        {describeHresult(0x80020006), "0x80020006 (DISP_E_UNKNOWNNAME, unknown name)"},
        {describeHresult(0x12345678), "0x12345678"},
        {describeCreationFailure("CLSIDFromProgID(GoogleEarth.ApplicationGE)", 0x800401F3),
         "Google Earth is not installed or not registered for automation (CLSIDFromProgID(GoogleEarth.ApplicationGE): "
         "0x800401F3 (CO_E_CLASSSTRING, invalid class string)): install the Google Earth desktop program, start it "
         "once, then sample again"},
        {describeCallFailure("Latitude", 0x80020009, "Google Earth", "Access is denied."),
         "Google Earth's Latitude failed: 0x80020009 (DISP_E_EXCEPTION, the server raised an exception): Google "
         "Earth: Access is denied."},
        {describeCallFailure("Altitude", 0x80020009, "", "no view"),
         "Google Earth's Altitude failed: 0x80020009 (DISP_E_EXCEPTION, the server raised an exception): no view"},
        {describeCallFailure("GetPointOnTerrainFromScreenCoords", 0x800706BA),
         "Google Earth's GetPointOnTerrainFromScreenCoords failed: 0x800706BA (RPC_S_SERVER_UNAVAILABLE, the server "
         "is unavailable); Google Earth has quit or stopped answering: start it again and repeat the run"},
        // Vormelin Earth's failures name it, and neither running names both.
        {describeCallFailure("ViewAndDemPath", 0x80010108, {}, {}, AutomationService::vormelinEarth),
         "Vormelin Earth's ViewAndDemPath failed: 0x80010108 (RPC_E_DISCONNECTED, the server has disconnected); "
         "Vormelin Earth has quit or stopped answering: start it again and repeat the run"},
        {describeNoAnswer(AutomationService::vormelinEarth, "PointsOnTerrainUpToFailure", 5000),
         "Vormelin Earth did not answer PointsOnTerrainUpToFailure within 5 s; Vormelin Earth has stopped answering "
         "(a dialog of its own may be open, or it hangs): close the dialog or start Vormelin Earth again, and "
         "repeat the run"},
        {describeNoAnswer(AutomationService::googleEarth, "Latitude", 500).substr(0, 50),
         "Google Earth did not answer Latitude within 500 ms"},
        {describeNeitherRunning("CLSIDFromProgID(GoogleEarth.ApplicationGE)", 0x800401F3),
         "neither Vormelin Earth nor Google Earth is running (no Vormelin Earth in the running object table; Google "
         "Earth is not installed or not registered for automation: CLSIDFromProgID(GoogleEarth.ApplicationGE): "
         "0x800401F3 (CO_E_CLASSSTRING, invalid class string)): start Vormelin Earth (vormelin-earth.exe) and show "
         "the area to sample, then sample again"},
        {describeNeitherRunning("CoCreateInstance(ApplicationGE)", 0x80070005).substr(0, 66),
         "Vormelin Earth is not running, and Google Earth refused automation"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, c.expected);
    EXPECT_NE(describeCreationFailure("CoCreateInstance(ApplicationGE)", 0x80040154).find("not installed"),
              std::string::npos);
}

TEST(EarthAutomationRules, ExceptionTextsFromUtf16)
{
    EXPECT_EQ(utf8FromUtf16(u"Earth"), "Earth");
    EXPECT_EQ(utf8FromUtf16(u"高程 é"), "高程 é");
    EXPECT_EQ(utf8FromUtf16(u"\U0001F30D"), "\xF0\x9F\x8C\x8D");
    EXPECT_EQ(utf8FromUtf16(std::u16string(1, char16_t{0xD800}) + u"x"), "\xEF\xBF\xBDx");
}

TEST(EarthAutomationRules, WaitForInitializationIsBounded)
{
    int calls = 0, sleeps = 0;
    EXPECT_TRUE(waitUntilReady([&] { return ++calls == 3; }, 5, [&] { ++sleeps; }));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(sleeps, 2);
    calls = sleeps = 0;
    EXPECT_FALSE(waitUntilReady([&] { return ++calls < 0; }, 4, [&] { ++sleeps; }));
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(sleeps, 3);
    EXPECT_EQ(initializationTimeoutMessage(), "Google Earth did not finish starting within 30 seconds "
                                              "(IsInitialized stayed false): wait until it shows the globe, then "
                                              "sample again");
    EXPECT_NE(initializationTimeoutMessage(300).find("within 300 milliseconds"), std::string::npos);
}

TEST(EarthAutomationRules, PointFlags)
{
    EXPECT_TRUE(checkPointFlags(1, 0));
    EXPECT_TRUE(checkPointFlags(-1, 0));  // VARIANT_TRUE
    struct Case {
        long onGlobe;
        long zeroExaggeration;
        const char* says;
    };
    const Case cases[] = {
        {0, 0, "misses the globe"},
        {1, 1, "every altitude would read 0"},
        {0, -1, "every altitude would read 0"},  // both wrong: the setting first, it spoils every node
    };
    for (const Case& c : cases) {
        const auto usable = checkPointFlags(c.onGlobe, c.zeroExaggeration);
        ASSERT_FALSE(usable) << c.says;
        EXPECT_NE(usable.error().find(c.says), std::string::npos) << usable.error();
    }
}

}  // namespace
}  // namespace vormelin::com
