// A stand-in for Google Earth's automation server, written for the tests
// from what the program's COM client calls: the ApplicationGE object
// (ProgID GoogleEarth.ApplicationGE) with IsInitialized and
// GetPointOnTerrainFromScreenCoords(x, y), whose answer is a PointOnTerrainGE
// with Latitude, Longitude, Altitude, ProjectedOntoGlobe and
// ZeroElevationExaggeration. Late-bound IDispatch only: there is no type
// library, members are found by name.
//
// The terrain under view position (x, y), both in −1 … +1:
//     latitude  = 49.6 + 0.1 × y
//     longitude = 6.1 + 0.15 × x
//     altitude  = 300 + 50 × x − 20 × y
//
// Built twice from this file: EarthStandIn.dll, an in-process server, and
// EarthStandInServer.exe, a local server that COM starts and that ends when
// its last object is released. What goes wrong is read from the environment
// when an ApplicationGE is created (see tests/support/EarthStandIn.h):
//     VORMELIN_STANDIN      comma-separated: never-initialized,
//                           zero-exaggeration, off-globe=N, exception=N,
//                           quit=N, hang=N (N counts the terrain queries,
//                           from 1; hang: the query takes 5 s, as a Google
//                           Earth that hangs)
//     VORMELIN_STANDIN_LOG  a file that gets one line per object made and
//                           released (the file of the time it was made)
#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <string>

// COM objects are deleted through their own classes, never through the
// interfaces, which have no destructors.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

namespace {

// ApplicationGE's class ID; the ProgID GoogleEarth.ApplicationGE names it.
constexpr CLSID kApplicationClass = {0x8097D7E9, 0xDB9E, 0x4AEF, {0x9B, 0x28, 0x61, 0xD8, 0x2A, 0x1D, 0xF7, 0x84}};

std::atomic<long> liveObjects{0};
std::atomic<long> serverLocks{0};
std::atomic<bool> anyObjectMade{false};

#ifndef EARTH_STANDIN_IN_PROCESS
DWORD serverThread = 0;

void quitIfUnused()
{
    if (liveObjects == 0 && serverLocks == 0)
        PostThreadMessageW(serverThread, WM_QUIT, 0, 0);
}
#endif

std::wstring environment(const wchar_t* name)
{
    wchar_t value[1024];
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

void log(const char* line, std::wstring path = environment(L"VORMELIN_STANDIN_LOG"))
{
    if (path.empty())
        return;
    if (FILE* file = _wfopen(path.c_str(), L"ab")) {
        std::fprintf(file, "%s\n", line);
        std::fclose(file);
    }
}

struct Scenario {
    bool neverInitialized = false;
    bool zeroExaggeration = false;
    long offGlobeAt = 0;
    long exceptionAt = 0;
    long quitAt = 0;
    long hangAt = 0;

    static Scenario fromEnvironment()
    {
        Scenario scenario;
        const std::wstring text = environment(L"VORMELIN_STANDIN");
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find(L',', start), text.size());
            const std::wstring item = text.substr(start, end - start);
            const std::size_t equals = item.find(L'=');
            const std::wstring key = item.substr(0, equals);
            const long value = equals == std::wstring::npos ? 0 : std::wcstol(item.c_str() + equals + 1, nullptr, 10);
            if (key == L"never-initialized")
                scenario.neverInitialized = true;
            else if (key == L"zero-exaggeration")
                scenario.zeroExaggeration = true;
            else if (key == L"off-globe")
                scenario.offGlobeAt = value;
            else if (key == L"exception")
                scenario.exceptionAt = value;
            else if (key == L"quit")
                scenario.quitAt = value;
            else if (key == L"hang")
                scenario.hangAt = value;
            start = end + 1;
        }
        return scenario;
    }
};

// One named member of a late-bound object.
struct Member {
    const wchar_t* name;
    DISPID id;
};

// IDispatch with members looked up by name, case-insensitively as
// automation does, and no type information.
class Dispatch : public IDispatch {
public:
    Dispatch(const Member* members, std::size_t count, const char* kind) : members_(members), count_(count), kind_(kind)
    {
        ++liveObjects;
        anyObjectMade = true;
    }
    virtual ~Dispatch()
    {
        log((std::string("released ") + kind_).c_str(), log_);
        --liveObjects;
#ifndef EARTH_STANDIN_IN_PROCESS
        quitIfUnused();
#endif
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const long left = --references_;
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        HRESULT result = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            for (std::size_t m = 0; m < count_; ++m)
                if (_wcsicmp(names[i], members_[m].name) == 0)
                    ids[i] = members_[m].id;
            if (ids[i] == DISPID_UNKNOWN)
                result = DISP_E_UNKNOWNNAME;
        }
        return result;
    }

protected:
    static void setReal(VARIANT* result, double value)
    {
        if (!result)
            return;
        VariantInit(result);
        result->vt = VT_R8;
        result->dblVal = value;
    }
    static void setLong(VARIANT* result, long value)
    {
        if (!result)
            return;
        VariantInit(result);
        result->vt = VT_I4;
        result->lVal = value;
    }

private:
    std::atomic<long> references_{1};
    std::wstring log_ = environment(L"VORMELIN_STANDIN_LOG");
    const Member* members_;
    std::size_t count_;
    const char* kind_;
};

enum : DISPID { kLatitude = 1, kLongitude, kAltitude, kProjectedOntoGlobe, kZeroElevationExaggeration };
constexpr Member kPointMembers[] = {
    {L"Latitude", kLatitude},
    {L"Longitude", kLongitude},
    {L"Altitude", kAltitude},
    {L"ProjectedOntoGlobe", kProjectedOntoGlobe},
    {L"ZeroElevationExaggeration", kZeroElevationExaggeration},
};

class PointOnTerrain final : public Dispatch {
public:
    PointOnTerrain(double x, double y, bool onGlobe, bool zeroExaggeration)
        : Dispatch(kPointMembers, std::size(kPointMembers), "PointOnTerrainGE"), x_(x), y_(y), onGlobe_(onGlobe),
          zeroExaggeration_(zeroExaggeration)
    {
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* parameters,
                                     VARIANT* result, EXCEPINFO*, UINT*) override
    {
        if (!(flags & DISPATCH_PROPERTYGET))
            return DISP_E_MEMBERNOTFOUND;
        if (parameters && parameters->cArgs != 0)
            return DISP_E_BADPARAMCOUNT;
        switch (member) {
        case kLatitude:
            setReal(result, 49.6 + 0.1 * y_);
            return S_OK;
        case kLongitude:
            setReal(result, 6.1 + 0.15 * x_);
            return S_OK;
        case kAltitude:
            setReal(result, zeroExaggeration_ ? 0.0 : 300 + 50 * x_ - 20 * y_);
            return S_OK;
        case kProjectedOntoGlobe:
            setLong(result, onGlobe_ ? 1 : 0);
            return S_OK;
        case kZeroElevationExaggeration:
            setLong(result, zeroExaggeration_ ? 1 : 0);
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    double x_;
    double y_;
    bool onGlobe_;
    bool zeroExaggeration_;
};

enum : DISPID { kIsInitialized = 1, kGetPointOnTerrainFromScreenCoords };
constexpr Member kApplicationMembers[] = {
    {L"IsInitialized", kIsInitialized},
    {L"GetPointOnTerrainFromScreenCoords", kGetPointOnTerrainFromScreenCoords},
};

class Application final : public Dispatch {
public:
    Application()
        : Dispatch(kApplicationMembers, std::size(kApplicationMembers), "ApplicationGE"),
          scenario_(Scenario::fromEnvironment())
    {
        log("made ApplicationGE");
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argumentError) override
    {
        const UINT arguments = parameters ? parameters->cArgs : 0;
        if (member == kIsInitialized) {
            if (arguments != 0)
                return DISP_E_BADPARAMCOUNT;
            setLong(result, scenario_.neverInitialized ? 0 : 1);
            return S_OK;
        }
        if (member != kGetPointOnTerrainFromScreenCoords)
            return DISP_E_MEMBERNOTFOUND;
        if (arguments != 2)
            return DISP_E_BADPARAMCOUNT;
        // Invoke's arguments come last first: rgvarg[1] is x, rgvarg[0] is y.
        double coordinates[2];
        for (UINT i = 0; i < 2; ++i) {
            VARIANT value;
            VariantInit(&value);
            if (VariantChangeType(&value, &parameters->rgvarg[1 - i], 0, VT_R8) < 0) {
                if (argumentError)
                    *argumentError = 1 - i;
                return DISP_E_TYPEMISMATCH;
            }
            coordinates[i] = value.dblVal;
        }
        const long query = ++queries_;
        if (query == scenario_.quitAt) {
            log("quit");
            ExitProcess(3);  // as if Google Earth were closed mid-run
        }
        if (query == scenario_.hangAt) {
            log("hang");
            Sleep(5000);
        }
        if (query == scenario_.exceptionAt) {
            if (exception) {
                *exception = EXCEPINFO{};
                exception->bstrSource = SysAllocString(L"Google Earth");
                exception->bstrDescription = SysAllocString(L"视图中没有地形：请把视图移回地面");
                exception->scode = E_FAIL;
            }
            return DISP_E_EXCEPTION;
        }
        if (!result)
            return E_POINTER;
        VariantInit(result);
        result->vt = VT_DISPATCH;
        result->pdispVal = new PointOnTerrain(coordinates[0], coordinates[1], query != scenario_.offGlobeAt,
                                              scenario_.zeroExaggeration);
        return S_OK;
    }

private:
    Scenario scenario_;
    long queries_ = 0;
};

class ApplicationFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives as long as the module
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* application = new Application;
        const HRESULT result = application->QueryInterface(iid, object);
        application->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock) {
            ++serverLocks;
        } else {
            --serverLocks;
#ifndef EARTH_STANDIN_IN_PROCESS
            quitIfUnused();
#endif
        }
        return S_OK;
    }
};

ApplicationFactory factory;

}  // namespace

#ifdef EARTH_STANDIN_IN_PROCESS

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(classId, kApplicationClass))
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(iid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return liveObjects == 0 && serverLocks == 0 ? S_OK : S_FALSE;
}

#else

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    serverThread = GetCurrentThreadId();
    if (CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) < 0)
        return 1;
    // One client per process, as each start of Google Earth serves the
    // program that started it; the process ends with its last object.
    DWORD cookie = 0;
    if (CoRegisterClassObject(kApplicationClass, &factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie) < 0) {
        CoUninitialize();
        return 1;
    }
    log("server started");
    // A server nobody connects to does not linger.
    const UINT_PTR timer = SetTimer(nullptr, 0, 30000, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.wParam == timer && !anyObjectMade)
            break;
        DispatchMessageW(&message);
    }
    KillTimer(nullptr, timer);
    CoRevokeClassObject(cookie);
    CoUninitialize();
    log("server ended");
    return 0;
}

#endif
