// The COM server of vormelin-earth.exe under Wine, with its clients:
// vormelin-earth.exe on the bundled DEM answers vormelin-cli.exe sample
// --earth with the bytes the Linux vormelin-cli samples from the DEM
// in-process, and on the world terrain from the loopback tile server those
// of the Linux sample --world; a viewer that ends, freezes, pans, opens other terrain or
// answers NaN mid-run (earth_com_host: the viewer's state and host without
// windows, told to fail) ends the run with the file as it was; /RegServer
// and /UnregServer write and remove the registration, and a start by COM is
// refused.
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sampling/com/EarthAutomationRules.h"
#include "support/EarthStandIn.h"
#include "support/WindowsProcess.h"

namespace fs = std::filesystem;

namespace vormelin {
namespace {

using testing::buildPath;
using testing::fileBytes;
using testing::runProcess;
using testing::sameBytes;
using testing::writeFile;

const fs::path kHost = buildPath(VORMELIN_EARTH_HOST);
const fs::path kEarth = buildPath(VORMELIN_EARTH);
const fs::path kCli = buildPath(VORMELIN_CLI);
const fs::path kDem = buildPath(VORMELIN_SAMPLE_DEM);
// What the Linux vormelin-cli sample --dem gives for the host's view, 81×61.
const fs::path kLinuxSample = buildPath(VORMELIN_LINUX_SAMPLE);
const std::wstring kView = L"49.75,6.1,24000";

fs::path scratch(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / "vormelin-com-server-test" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

CLSID vormelinEarthClass()
{
    CLSID id{};
    CLSIDFromString(const_cast<LPOLESTR>(com::kVormelinEarthClassIdText), &id);
    return id;
}

// Whether a Vormelin Earth is in the running object table.
bool earthRuns()
{
    IUnknown* object = nullptr;
    if (GetActiveObject(vormelinEarthClass(), nullptr, &object) < 0 || !object)
        return false;
    object->Release();
    return true;
}

// A running viewer on the DEM (vormelin-earth.exe, or earth_com_host told
// to fail), ended (WM_QUIT to its thread) when it goes.
class Host {
public:
    struct CommandLine {
        std::wstring text;
    };
    explicit Host(const std::wstring& fault = L"", const fs::path& program = kHost)
        : Host(CommandLine{L"\"" + program.wstring() + L"\" \"" + kDem.wstring() + L"\" --view " + kView
                   + (fault.empty() ? L"" : L" " + fault)},
               fault.find(L"--freeze") == 0)
    {
    }
    // A viewer started with the whole command line.
    explicit Host(CommandLine line, bool terminate = false) : terminate_(terminate)
    {
        std::wstring command = std::move(line.text);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
            return;
        for (int k = 0; k < 300 && !earthRuns(); ++k) {
            if (WaitForSingleObject(process_.hProcess, 50) == WAIT_OBJECT_0)
                break;
        }
        registered_ = earthRuns();
    }
    ~Host()
    {
        if (!process_.hProcess)
            return;
        // A frozen one cannot take the message, and is ended.
        PostThreadMessageW(process_.dwThreadId, WM_QUIT, 0, 0);
        if (terminate_ || WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
            TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, 5000);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool registered() const noexcept { return registered_; }

private:
    PROCESS_INFORMATION process_{};
    bool terminate_ = false;
    bool registered_ = false;
};

class EarthComServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void SetUp() override
    {
        // No Google Earth to fall back on: a failure is Vormelin Earth's.
        testing::registerStandIn(testing::StandInServer::None, {}, {});
    }
};

std::wstring widen(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

std::wstring sampleCommand(const std::string& density = "81x61")
{
    return L"\"" + kCli.wstring() + L"\" sample --earth --density " + std::wstring(density.begin(), density.end())
        + L" -o site.txt";
}

TEST_F(EarthComServer, SampleEarthGivesTheBytesOfTheLinuxDemSample)
{
    const std::string expected = fileBytes(kLinuxSample);
    ASSERT_GT(expected.size(), 100000u);
    Host viewer(L"", kEarth);
    ASSERT_TRUE(viewer.registered());
    const fs::path folder = scratch("bytes");
    const auto run = runProcess(sampleCommand(), folder);
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_TRUE(sameBytes(fileBytes(folder / "site.txt"), expected));
    // The client asked Vormelin Earth, a grid row a call, and said nothing
    // of Google Earth; only the heights of the DEM the viewer shows, as
    // sample --dem names them.
    EXPECT_EQ(run.err, "vormelin-cli: note: heights: EGM96 height (EPSG:5773)\r\n");
}

// The world terrain, whose tiles are still on their way when the first rows
// are asked for (the viewer answers that, and the client asks again).
TEST_F(EarthComServer, WorldTerrainThroughComGivesTheBytesOfTheLinuxWorldSample)
{
    const char* prefix = std::getenv("VORMELIN_TEST_WORLD");
    const char* expected = std::getenv("VORMELIN_WORLD_SAMPLE");
    if (!prefix || !*prefix || !expected || !*expected)
        GTEST_SKIP() << "VORMELIN_TEST_WORLD names no tile server (com-world.sh starts one)";
    const fs::path folder = scratch("world");
    const std::wstring command = L"\"" + kEarth.wstring() + L"\" --world " + widen(prefix) + L" --cache \""
        + (folder / "cache").wstring() + L"\" --view 49.5,6,20000";
    Host viewer(Host::CommandLine{command});
    ASSERT_TRUE(viewer.registered());
    const auto run = runProcess(sampleCommand("41x31"), folder);
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_TRUE(sameBytes(fileBytes(folder / "site.txt"), fileBytes(fs::path(widen(expected)))));
}

TEST_F(EarthComServer, AViewerThatFailsMidRunEndsTheRunAndTheFileStaysAsItWas)
{
    // The same DEM by another name: other terrain to the run checks.
    const std::wstring otherPath = L"\"" + (kDem.parent_path() / L"." / kDem.filename()).wstring() + L"\"";
    struct Case {
        std::wstring fault;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {L"--exit-after 3", {"grid row 3, column 1", "Vormelin Earth", "has quit or stopped answering"}},
        {L"--freeze-after 3", {"grid row 3, column 1", "Vormelin Earth stopped answering"}},
        {L"--pan-after 3", {"after grid row 3", "the view of Vormelin Earth changed during the run"}},
        {L"--open-after 2 " + otherPath, {"after grid row 2", "Vormelin Earth opened other terrain during the run"}},
        {L"--nan-at 4", {"grid row 4, column 1", "Vormelin Earth answered a value that is not a number"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.fault).string());
        const fs::path folder = scratch("fault");
        writeFile(folder / "site.txt", "1,49.61,6.12,301.5\r\n");
        Host host(c.fault);
        ASSERT_TRUE(host.registered());
        const auto run = runProcess(sampleCommand(), folder);
        EXPECT_EQ(run.status, 1u);
        for (const std::string& part : c.says)
            EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
        EXPECT_EQ(fileBytes(folder / "site.txt"), "1,49.61,6.12,301.5\r\n");
    }
}

TEST_F(EarthComServer, WithoutAViewerTheClientSaysNeitherRunsAndStartsNone)
{
    ASSERT_FALSE(earthRuns());
    const fs::path folder = scratch("none");
    const auto run = runProcess(sampleCommand("21x16"), folder);
    EXPECT_EQ(run.status, 1u);
    EXPECT_NE(run.err.find("neither Vormelin Earth nor Google Earth is running"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(folder / "site.txt"));
    EXPECT_FALSE(earthRuns());
}

std::wstring classesValue(const std::wstring& key)
{
    wchar_t value[1024] = {};
    DWORD bytes = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + key).c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value,
                     &bytes)
        != ERROR_SUCCESS)
        return L"<none>";
    return value;
}

TEST_F(EarthComServer, RegServerWritesTheRegistrationAndUnregServerTakesItAway)
{
    const fs::path folder = scratch("registry");
    const std::wstring classKey = std::wstring(L"CLSID\\") + com::kVormelinEarthClassIdText;
    const auto registered = runProcess(L"\"" + kEarth.wstring() + L"\" /RegServer", folder);
    ASSERT_EQ(registered.status, 0u) << registered.err;
    EXPECT_EQ(classesValue(classKey + L"\\LocalServer32"), L"\"" + kEarth.wstring() + L"\" /Embedding");
    EXPECT_EQ(classesValue(L"Vormelin.Earth\\CLSID"), com::kVormelinEarthClassIdText);
    EXPECT_EQ(classesValue(L"Vormelin.Earth\\CurVer"), L"Vormelin.Earth.1");
    EXPECT_EQ(classesValue(classKey + L"\\ProgID"), L"Vormelin.Earth.1");
    CLSID fromProgId{};
    EXPECT_GE(CLSIDFromProgID(L"Vormelin.Earth", &fromProgId), 0);
    EXPECT_TRUE(IsEqualCLSID(fromProgId, vormelinEarthClass()));

    // Started as COM starts a local server, the viewer refuses: a client
    // reaches a viewer that runs, and COM starts no hidden one.
    const auto started = runProcess(L"\"" + kEarth.wstring() + L"\" /Embedding", folder, 10000);
    EXPECT_EQ(started.status, 1u);
    EXPECT_FALSE(earthRuns());

    const auto removed = runProcess(L"\"" + kEarth.wstring() + L"\" /UnregServer", folder);
    ASSERT_EQ(removed.status, 0u) << removed.err;
    for (const std::wstring& key : {classKey + L"\\LocalServer32", std::wstring(L"Vormelin.Earth\\CLSID"),
                                    std::wstring(L"Vormelin.Earth.1\\CLSID")})
        EXPECT_EQ(classesValue(key), L"<none>");
    EXPECT_LT(CLSIDFromProgID(L"Vormelin.Earth", &fromProgId), 0);
    // Removing what is not there is no failure.
    EXPECT_EQ(runProcess(L"\"" + kEarth.wstring() + L"\" /UnregServer", folder).status, 0u);
}

}  // namespace
}  // namespace vormelin
