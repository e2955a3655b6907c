// The Google Earth terrain query against the stand-in automation server,
// registered as an in-process and as a local server, under Wine: the grid it
// samples, the order of the releases, and each way Google Earth can fail the
// program with the table or file left as it was.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "files/CollectionFile.h"
#include "sampling/GridSampling.h"
#include "sampling/com/AutomationTerrainQuery.h"
#include "support/EarthStandIn.h"
#include "support/WindowsProcess.h"

namespace fs = std::filesystem;

namespace vormelin::com {
namespace {

using vormelin::testing::buildPath;
using vormelin::testing::fileBytes;
using vormelin::testing::registerStandIn;
using vormelin::testing::sameBytes;
using vormelin::testing::setStandInScenario;
using vormelin::testing::StandInServer;

const fs::path kStandInDll = buildPath(VORMELIN_STANDIN_DLL);
const fs::path kStandInExe = buildPath(VORMELIN_STANDIN_EXE);
const fs::path kCli = buildPath(VORMELIN_CLI);
// What the stand-in answers for "21×16 点", as a collection file.
const std::string kExpectedRows = fileBytes(buildPath(VORMELIN_STANDIN_ROWS));

constexpr GridDensity k21x16{20, 15};
// Five looks at IsInitialized, 20 ms apart, instead of the program's 30 s,
// and half a second for a call instead of 5 s.
constexpr EarthConnectionOptions kShortWait{5, 20, 500};

fs::path scratch(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / "vormelin-com-test";
    fs::create_directories(folder);
    return folder / name;
}

// The rows a table holds before a run; a failed run must leave them.
void fillWithEarlierRows(PointTable& table)
{
    table.appendRow("1", "49.61", "6.12", "301.5");
    table.appendRow("2", "49.62", "6.13", "302");
}

// One click on "开始" with 21×16: a query made for the run, the references
// kept in handles as the program keeps them.
Result<void, SamplingFailure> sampleOnce(PointTable& table, EarthHandles& handles)
{
    const std::unique_ptr<TerrainQuery> query = makeAutomationTerrainQuery(handles, kShortWait);
    return sampleGrid(table, *query, k21x16);
}

std::vector<std::string> objectEvents(const fs::path& log)
{
    std::istringstream lines(fileBytes(log));
    std::vector<std::string> events;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("made ", 0) == 0 || line.rfind("released ", 0) == 0)
            events.push_back(line);
    return events;
}

// Ends every process of the program named exe, as closing it would; how many.
int endProcesses(const std::wstring& exe)
{
    int ended = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, exe.c_str()) != 0)
            continue;
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
            if (TerminateProcess(process, 1) && WaitForSingleObject(process, 10000) == WAIT_OBJECT_0)
                ++ended;
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
    return ended;
}

class ComClient : public ::testing::TestWithParam<StandInServer> {
protected:
    void SetUp() override
    {
        setStandInScenario(L"");
        registerStandIn(GetParam(), kStandInDll, kStandInExe);
    }
    void TearDown() override
    {
        setStandInScenario(L"");
        registerStandIn(StandInServer::None, kStandInDll, kStandInExe);
    }
};

TEST_P(ComClient, SamplesTheViewAndReleasesTheLastPointBeforeTheApplication)
{
    const fs::path log = scratch("objects.log");
    fs::remove(log);
    setStandInScenario(L"", log);
    PointTable table;
    fillWithEarlierRows(table);
    EarthHandles handles;
    const auto run = sampleOnce(table, handles);
    ASSERT_TRUE(run) << run.error().message();
    EXPECT_TRUE(sameBytes(buildCollectionText(table), kExpectedRows));
    ASSERT_TRUE(handles.application);
    // The last answer is still held with the application object.
    const std::vector<std::string> held = objectEvents(log);
    EXPECT_EQ(std::count(held.begin(), held.end(), "released PointOnTerrainGE"), 335);
    EXPECT_EQ(std::count(held.begin(), held.end(), "released ApplicationGE"), 0);

    releaseEarthHandles(handles);
    const std::vector<std::string> events = objectEvents(log);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "made ApplicationGE");
    // Every answer was released, one at a time as the next came, the last
    // one at the end and before the application object.
    EXPECT_EQ(std::count(events.begin(), events.end(), "released PointOnTerrainGE"), 336);
    EXPECT_EQ(events[events.size() - 2], "released PointOnTerrainGE");
    EXPECT_EQ(events.back(), "released ApplicationGE");
}

TEST_P(ComClient, FailuresSayWhyAndLeaveTheTableAsItWas)
{
    struct Case {
        const wchar_t* scenario;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {L"never-initialized", {"did not finish starting within 100 milliseconds", "IsInitialized stayed false"}},
        {L"off-globe=30", {"grid row 2, column 9", "misses the globe", "tilt the view down"}},
        {L"zero-exaggeration", {"grid row 1, column 1", "elevation exaggeration is 0", "set it to 1"}},
        {L"exception=7",
         {"grid row 1, column 7", "GetPointOnTerrainFromScreenCoords failed: 0x80004005",
          "Google Earth: 视图中没有地形：请把视图移回地面"}},
        // A Google Earth that hangs ends the run within the call's bound.
        {L"hang=12",
         {"grid row 1, column 12", "Google Earth did not answer GetPointOnTerrainFromScreenCoords within 500 ms",
          "Google Earth has stopped answering"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.scenario).string());
        setStandInScenario(c.scenario);
        PointTable table;
        fillWithEarlierRows(table);
        const std::string before = buildCollectionText(table);
        EarthHandles handles;
        const auto run = sampleOnce(table, handles);
        ASSERT_FALSE(run);
        for (const std::string& part : c.says)
            EXPECT_NE(run.error().message().find(part), std::string::npos) << run.error().message();
        EXPECT_EQ(buildCollectionText(table), before);
        releaseEarthHandles(handles);
    }
    // The local server that hangs is ended, as a user would end it.
    if (GetParam() == StandInServer::LocalServer) {
        EXPECT_EQ(endProcesses(kStandInExe.filename().wstring()), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ComClient, ::testing::Values(StandInServer::InProcess, StandInServer::LocalServer),
                         [](const ::testing::TestParamInfo<StandInServer>& server) {
                             return server.param == StandInServer::InProcess ? "InProcess" : "LocalServer";
                         });

TEST(ComClientWithoutGoogleEarth, SaysItIsNotInstalled)
{
    registerStandIn(StandInServer::None, kStandInDll, kStandInExe);
    PointTable table;
    fillWithEarlierRows(table);
    const std::string before = buildCollectionText(table);
    EarthHandles handles;
    const auto run = sampleOnce(table, handles);
    ASSERT_FALSE(run);
    EXPECT_NE(run.error().message().find("Google Earth is not installed or not registered for automation"),
              std::string::npos)
        << run.error().message();
    EXPECT_EQ(buildCollectionText(table), before);
    EXPECT_FALSE(handles.application);
}

TEST(ComClientLocalServer, GoogleEarthQuittingMidRunEndsTheRunAndTheNextRunConnectsAfresh)
{
    registerStandIn(StandInServer::LocalServer, kStandInDll, kStandInExe);
    setStandInScenario(L"quit=40");
    PointTable table;
    fillWithEarlierRows(table);
    const std::string before = buildCollectionText(table);
    EarthHandles handles;  // the program's, across both runs
    const auto lost = sampleOnce(table, handles);
    ASSERT_FALSE(lost);
    EXPECT_NE(lost.error().message().find("grid row 2, column 19"), std::string::npos) << lost.error().message();
    EXPECT_NE(lost.error().message().find("Google Earth has quit or stopped answering: start it again"),
              std::string::npos)
        << lost.error().message();
    EXPECT_EQ(buildCollectionText(table), before);

    // Google Earth started again: the next "开始" works without restarting
    // the program.
    setStandInScenario(L"");
    const auto again = sampleOnce(table, handles);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_TRUE(sameBytes(buildCollectionText(table), kExpectedRows));

    // Google Earth closed between two runs, the program holding its last
    // point and application object: the next run connects afresh too.
    table.clearRows();
    EXPECT_EQ(endProcesses(kStandInExe.filename().wstring()), 1);
    const auto afterClose = sampleOnce(table, handles);
    ASSERT_TRUE(afterClose) << afterClose.error().message();
    EXPECT_TRUE(sameBytes(buildCollectionText(table), kExpectedRows));
    releaseEarthHandles(handles);
    registerStandIn(StandInServer::None, kStandInDll, kStandInExe);
}

TEST(ComClientCommandLine, SampleEarthWritesTheViewOrLeavesTheFileAlone)
{
    registerStandIn(StandInServer::InProcess, kStandInDll, kStandInExe);
    const fs::path folder = scratch("cli");
    fs::create_directories(folder);
    const fs::path output = folder / L"采集文本1.TXT";
    fs::remove(output);
    const std::wstring command = L"\"" + kCli.wstring() + L"\" sample --earth --density 21x16 -o 采集文本1.TXT";

    setStandInScenario(L"");
    const auto written = vormelin::testing::runProcess(command, folder);
    EXPECT_EQ(written.status, 0u) << written.err;
    EXPECT_TRUE(sameBytes(fileBytes(output), kExpectedRows));

    setStandInScenario(L"exception=300");
    const auto failed = vormelin::testing::runProcess(command, folder);
    EXPECT_EQ(failed.status, 1u);
    EXPECT_NE(failed.err.find("vormelin-cli: sampling stopped at grid row 15, column 6"), std::string::npos)
        << failed.err;
    EXPECT_NE(failed.err.find("视图中没有地形"), std::string::npos) << failed.err;
    EXPECT_EQ(failed.out, "");
    EXPECT_TRUE(sameBytes(fileBytes(output), kExpectedRows));  // the earlier file, untouched

    setStandInScenario(L"");
    registerStandIn(StandInServer::None, kStandInDll, kStandInExe);
}

}  // namespace
}  // namespace vormelin::com
