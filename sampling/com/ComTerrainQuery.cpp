// The Windows terrain query: Google Earth's automation server through
// IDispatch late binding. Every member is looked up by name
// (GetIDsOfNames) and called through Invoke: ApplicationGE's IsInitialized
// and GetPointOnTerrainFromScreenCoords, and PointOnTerrainGE's Latitude,
// Longitude, Altitude, ProjectedOntoGlobe and ZeroElevationExaggeration.
#include "sampling/com/GoogleEarthTerrainQuery.h"

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "sampling/PlatformTerrain.h"

namespace vormelin {
namespace com {
namespace {

std::uint32_t bits(HRESULT hresult) noexcept
{
    return static_cast<std::uint32_t>(hresult);
}

std::string bstrText(BSTR text)
{
    if (!text)
        return {};
    return utf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text), SysStringLen(text)));
}

// An IDispatch reference; destruction is the release.
struct DispatchRelease {
    void operator()(IDispatch* object) const noexcept { object->Release(); }
};
using DispatchPtr = std::unique_ptr<IDispatch, DispatchRelease>;

using MemberIds = MemberIdCache<DISPID>;

// A failed call: Google Earth gone or hung, or anything else.
TerrainProblem callProblem(std::uint32_t hresult) noexcept
{
    return connectionLost(hresult) ? TerrainProblem::NotAnswering : TerrainProblem::Other;
}

// A failed creation of the automation server: not there, unless it refused.
TerrainProblem creationProblem(std::uint32_t hresult) noexcept
{
    return hresult == 0x80070005 ? TerrainProblem::Other : TerrainProblem::NotRunning;
}

// What the application object and its points share: the DISPIDs of
// PointOnTerrainGE's members, and whether a call found Google Earth gone.
struct Connection {
    MemberIds pointIds;
    bool lost = false;
};

// A lookup of a member's DISPID that failed, from inside MemberIdCache::find
// to invoke, which answers it.
struct LookupFailed {
    TerrainFailure failure;
};

// Calls member (a method or a property read) with the arguments in their
// written order; the result is the caller's to clear.
TerrainResult<VARIANT> invoke(IDispatch& object, MemberIds& ids, Connection& connection, const wchar_t* member,
                              std::string_view memberName, std::vector<VARIANT> arguments)
{
    DISPID id = 0;
    try {
        id = ids.find(memberName, [&] {
            DISPID found = 0;
            LPOLESTR names[] = {const_cast<LPOLESTR>(member)};
            const HRESULT hresult = object.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &found);
            if (hresult < 0) {
                connection.lost = connection.lost || connectionLost(bits(hresult));
                throw LookupFailed{{callProblem(bits(hresult)), describeCallFailure(memberName, bits(hresult))}};
            }
            return found;
        });
    } catch (LookupFailed& failed) {
        return fail(std::move(failed.failure));
    }

    std::vector<VARIANT> ordered = dispatchOrder(std::move(arguments));
    DISPPARAMS parameters{};
    parameters.rgvarg = ordered.empty() ? nullptr : ordered.data();
    parameters.cArgs = static_cast<UINT>(ordered.size());
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    UINT argumentError = 0;
    HRESULT hresult = object.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                    &parameters, &result, &exception, &argumentError);
    if (hresult < 0) {
        VariantClear(&result);
        std::string source, description;
        if (hresult == DISP_E_EXCEPTION) {
            if (exception.pfnDeferredFillIn)
                exception.pfnDeferredFillIn(&exception);
            source = bstrText(exception.bstrSource);
            description = bstrText(exception.bstrDescription);
            if (exception.scode < 0)
                hresult = exception.scode;
        }
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        connection.lost = connection.lost || connectionLost(bits(hresult));
        return terrainFailure(describeCallFailure(memberName, bits(hresult), source, description),
                              callProblem(bits(hresult)));
    }
    return result;
}

template <class Value>
TerrainResult<Value> read(IDispatch& object, MemberIds& ids, Connection& connection, const wchar_t* member,
                          std::string_view memberName, VARTYPE type)
{
    TerrainResult<VARIANT> value = invoke(object, ids, connection, member, memberName, {});
    if (!value)
        return fail(std::move(value).error());
    const HRESULT hresult = VariantChangeType(&*value, &*value, 0, type);
    if (hresult < 0) {
        VariantClear(&*value);
        return terrainFailure(describeCallFailure(memberName, bits(hresult)));
    }
    Value out{};
    if constexpr (std::is_same_v<Value, double>)
        out = value->dblVal;
    else
        out = value->lVal;
    VariantClear(&*value);
    return out;
}

VARIANT realArgument(double value) noexcept
{
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_R8;
    argument.dblVal = value;
    return argument;
}

// ApplicationGE, with COM initialized on this thread for as long as it is
// held, and the latest PointOnTerrainGE it answered. Destruction releases
// the point, then the application, then leaves COM.
class GoogleEarthApplication final : public EarthApplication {
public:
    static TerrainResult<std::unique_ptr<GoogleEarthApplication>> connect(const EarthConnectionOptions& options)
    {
        auto made = std::unique_ptr<GoogleEarthApplication>(new GoogleEarthApplication());
        const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        made->comEntered_ = initialized >= 0;
        if (initialized < 0 && initialized != RPC_E_CHANGED_MODE)
            return terrainFailure(describeCreationFailure("CoInitializeEx", bits(initialized)));
        CLSID classId{};
        HRESULT hresult = CLSIDFromProgID(L"GoogleEarth.ApplicationGE", &classId);
        if (hresult < 0)
            return terrainFailure(describeCreationFailure("CLSIDFromProgID(GoogleEarth.ApplicationGE)", bits(hresult)),
                                  creationProblem(bits(hresult)));
        void* object = nullptr;
        hresult = CoCreateInstance(classId, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER, IID_IDispatch, &object);
        if (hresult < 0 || !object)
            return terrainFailure(describeCreationFailure("CoCreateInstance(ApplicationGE)", bits(hresult)),
                                  creationProblem(bits(hresult)));
        made->application_.reset(static_cast<IDispatch*>(object));
        const int interval = options.initializationIntervalMs;
        std::optional<TerrainFailure> failed;
        const bool ready = waitUntilReady(
            [&] {
                const TerrainResult<long> answered = read<long>(*made->application_, made->applicationIds_,
                                                                *made->connection_, L"IsInitialized", "IsInitialized",
                                                                VT_I4);
                if (!answered)
                    failed = answered.error();
                return !answered || *answered != 0;
            },
            options.initializationAttempts, [interval] { Sleep(static_cast<DWORD>(interval)); });
        if (failed)
            return fail(std::move(*failed));
        if (!ready)
            return terrainFailure(initializationTimeoutMessage(options.initializationAttempts * interval),
                                  TerrainProblem::NotAnswering);
        return made;
    }

    ~GoogleEarthApplication() override
    {
        lastPoint_.reset();
        application_.reset();
        if (comEntered_)
            CoUninitialize();
    }

    GoogleEarthApplication(const GoogleEarthApplication&) = delete;
    GoogleEarthApplication& operator=(const GoogleEarthApplication&) = delete;

    IDispatch& dispatch() noexcept { return *application_; }
    MemberIds& applicationIds() noexcept { return applicationIds_; }
    Connection& connection() noexcept { return *connection_; }
    bool lost() const noexcept { return connection_->lost; }

    // Holds point as the latest answer, the previous one released first.
    IDispatch& hold(DispatchPtr point) noexcept
    {
        lastPoint_.reset();
        lastPoint_ = std::move(point);
        return *lastPoint_;
    }

private:
    GoogleEarthApplication() = default;

    bool comEntered_ = false;
    DispatchPtr application_;
    MemberIds applicationIds_;
    std::shared_ptr<Connection> connection_ = std::make_shared<Connection>();
    DispatchPtr lastPoint_;
};

class GoogleEarthTerrainQuery final : public TerrainQuery {
public:
    GoogleEarthTerrainQuery(EarthHandles& handles, const EarthConnectionOptions& options) noexcept
        : handles_(handles), options_(options)
    {
    }

    TerrainResult<TerrainPoint> pointOnTerrain(ViewPosition at) override
    {
        // A Google Earth that went away took its objects with it: let go of
        // them (the last point first) and connect afresh.
        if (heldConnectionLost())
            releaseEarthHandles(handles_);
        const bool first = first_;
        first_ = false;
        const bool reused = handles_.application != nullptr;
        TerrainResult<TerrainPoint> point = query(at);
        // Google Earth was closed or restarted since the previous run: the
        // first query of a run connects once more. Later in a run a lost
        // Google Earth ends the run, whose points must all come from one
        // view.
        if (point || !first || !reused || !heldConnectionLost())
            return point;
        releaseEarthHandles(handles_);
        return query(at);
    }

private:
    bool heldConnectionLost() const
    {
        const auto* held = dynamic_cast<GoogleEarthApplication*>(handles_.application.get());
        return held && held->lost();
    }

    // GetPointOnTerrainFromScreenCoords, its flags checked; the point is held
    // (the previous one released) and then read.
    TerrainResult<TerrainPoint> query(ViewPosition at)
    {
        TerrainResult<GoogleEarthApplication*> made = applicationIn<GoogleEarthApplication>(
            handles_, "Google Earth", [this] { return GoogleEarthApplication::connect(options_); });
        if (!made)
            return fail(std::move(made).error());
        GoogleEarthApplication& application = **made;
        Connection& connection = application.connection();
        TerrainResult<VARIANT> result =
            invoke(application.dispatch(), application.applicationIds(), connection,
                   L"GetPointOnTerrainFromScreenCoords", "GetPointOnTerrainFromScreenCoords",
                   {realArgument(at.x), realArgument(at.y)});
        if (!result)
            return fail(std::move(result).error());
        if (result->vt != VT_DISPATCH || !result->pdispVal) {
            VariantClear(&*result);
            return terrainFailure("Google Earth's GetPointOnTerrainFromScreenCoords gave no PointOnTerrainGE");
        }
        // The VARIANT's reference passes to the point.
        DispatchPtr answered(result->pdispVal);
        const auto flag = [&](IDispatch& point, const wchar_t* member, std::string_view name) {
            return read<long>(point, connection.pointIds, connection, member, name, VT_I4);
        };
        const TerrainResult<long> onGlobe = flag(*answered, L"ProjectedOntoGlobe", "ProjectedOntoGlobe");
        if (!onGlobe)
            return fail(onGlobe.error());
        const TerrainResult<long> zeroExaggeration =
            flag(*answered, L"ZeroElevationExaggeration", "ZeroElevationExaggeration");
        if (!zeroExaggeration)
            return fail(zeroExaggeration.error());
        if (const auto usable = checkPointFlags(*onGlobe, *zeroExaggeration); !usable)
            return terrainFailure(usable.error(),
                                  *zeroExaggeration == 0 ? TerrainProblem::NoTerrain : TerrainProblem::Other);

        IDispatch& point = application.hold(std::move(answered));
        TerrainPoint values;
        for (const auto& [member, name, value] :
             {std::tuple{L"Latitude", "Latitude", &values.latitude}, std::tuple{L"Longitude", "Longitude", &values.longitude},
              std::tuple{L"Altitude", "Altitude", &values.altitude}}) {
            const TerrainResult<double> got = read<double>(point, connection.pointIds, connection, member, name, VT_R8);
            if (!got)
                return fail(got.error());
            *value = *got;
        }
        return values;
    }

    EarthHandles& handles_;
    EarthConnectionOptions options_;
    bool first_ = true;
};

}  // namespace

std::unique_ptr<TerrainQuery> makeGoogleEarthTerrainQuery(EarthHandles& handles, const EarthConnectionOptions& options)
{
    return std::make_unique<GoogleEarthTerrainQuery>(handles, options);
}

}  // namespace com

TerrainResult<std::unique_ptr<TerrainQuery>> makePlatformTerrainQuery(EarthHandles& handles)
{
    return com::makeGoogleEarthTerrainQuery(handles);
}

}  // namespace vormelin
