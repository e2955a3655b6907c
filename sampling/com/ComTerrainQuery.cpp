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
#include <string>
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
// The points may outlive the application object.
struct Connection {
    MemberIds pointIds;
    bool lost = false;
};

// Calls member (a method or a property read) with the arguments in their
// written order; the result is the caller's to clear.
VARIANT invoke(IDispatch& object, MemberIds& ids, Connection& connection, const wchar_t* member,
               std::string_view memberName, std::vector<VARIANT> arguments)
{
    const DISPID id = ids.find(memberName, [&] {
        DISPID found = 0;
        LPOLESTR names[] = {const_cast<LPOLESTR>(member)};
        const HRESULT hresult = object.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &found);
        if (hresult < 0) {
            connection.lost = connection.lost || connectionLost(bits(hresult));
            throw TerrainError(describeCallFailure(memberName, bits(hresult)), callProblem(bits(hresult)));
        }
        return found;
    });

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
        throw TerrainError(describeCallFailure(memberName, bits(hresult), source, description),
                           callProblem(bits(hresult)));
    }
    return result;
}

template <class Value>
Value read(IDispatch& object, MemberIds& ids, Connection& connection, const wchar_t* member,
           std::string_view memberName, VARTYPE type)
{
    VARIANT value = invoke(object, ids, connection, member, memberName, {});
    const HRESULT hresult = VariantChangeType(&value, &value, 0, type);
    if (hresult < 0) {
        VariantClear(&value);
        throw TerrainError(describeCallFailure(memberName, bits(hresult)));
    }
    Value out{};
    if constexpr (std::is_same_v<Value, double>)
        out = value.dblVal;
    else
        out = value.lVal;
    VariantClear(&value);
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
// held. Destruction releases it, then leaves COM.
class GoogleEarthApplication final : public EarthApplication {
public:
    explicit GoogleEarthApplication(const EarthConnectionOptions& options)
    {
        const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        comEntered_ = initialized >= 0;
        if (initialized < 0 && initialized != RPC_E_CHANGED_MODE)
            throw TerrainError(describeCreationFailure("CoInitializeEx", bits(initialized)));
        try {
            CLSID classId{};
            HRESULT hresult = CLSIDFromProgID(L"GoogleEarth.ApplicationGE", &classId);
            if (hresult < 0)
                throw TerrainError(describeCreationFailure("CLSIDFromProgID(GoogleEarth.ApplicationGE)", bits(hresult)),
                                   creationProblem(bits(hresult)));
            void* object = nullptr;
            hresult = CoCreateInstance(classId, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER, IID_IDispatch,
                                       &object);
            if (hresult < 0 || !object)
                throw TerrainError(describeCreationFailure("CoCreateInstance(ApplicationGE)", bits(hresult)),
                                   creationProblem(bits(hresult)));
            application_.reset(static_cast<IDispatch*>(object));
            const int interval = options.initializationIntervalMs;
            const bool ready = waitUntilReady(
                [this] {
                    return read<long>(*application_, applicationIds_, *connection_, L"IsInitialized",
                                      "IsInitialized", VT_I4)
                        != 0;
                },
                options.initializationAttempts, [interval] { Sleep(static_cast<DWORD>(interval)); });
            if (!ready)
                throw TerrainError(initializationTimeoutMessage(options.initializationAttempts * interval),
                                   TerrainProblem::NotAnswering);
        } catch (...) {
            application_.reset();
            if (comEntered_)
                CoUninitialize();
            throw;
        }
    }

    ~GoogleEarthApplication() override
    {
        application_.reset();
        if (comEntered_)
            CoUninitialize();
    }

    GoogleEarthApplication(const GoogleEarthApplication&) = delete;
    GoogleEarthApplication& operator=(const GoogleEarthApplication&) = delete;

    IDispatch& dispatch() noexcept { return *application_; }
    MemberIds& applicationIds() noexcept { return applicationIds_; }
    const std::shared_ptr<Connection>& connection() const noexcept { return connection_; }

private:
    bool comEntered_ = false;
    DispatchPtr application_;
    MemberIds applicationIds_;
    std::shared_ptr<Connection> connection_ = std::make_shared<Connection>();
};

// A PointOnTerrainGE; destruction releases it.
class GoogleEarthPoint final : public TerrainPoint {
public:
    GoogleEarthPoint(DispatchPtr point, std::shared_ptr<Connection> connection) noexcept
        : point_(std::move(point)), connection_(std::move(connection))
    {
    }
    double latitude() override { return value(L"Latitude", "Latitude"); }
    double longitude() override { return value(L"Longitude", "Longitude"); }
    double altitude() override { return value(L"Altitude", "Altitude"); }

    long flag(const wchar_t* member, std::string_view memberName)
    {
        return read<long>(*point_, connection_->pointIds, *connection_, member, memberName, VT_I4);
    }

private:
    double value(const wchar_t* member, std::string_view memberName)
    {
        return read<double>(*point_, connection_->pointIds, *connection_, member, memberName, VT_R8);
    }

    DispatchPtr point_;
    std::shared_ptr<Connection> connection_;
};

class GoogleEarthTerrainQuery final : public TerrainQuery {
public:
    GoogleEarthTerrainQuery(EarthHandles& handles, const EarthConnectionOptions& options) noexcept
        : handles_(handles), options_(options)
    {
    }

    std::unique_ptr<TerrainPoint> pointOnTerrain(double x, double y) override
    {
        // A Google Earth that went away took its objects with it: let go of
        // them (the last point first) and connect afresh.
        if (heldConnectionLost())
            releaseEarthHandles(handles_);
        const bool first = first_;
        first_ = false;
        const bool reused = handles_.application != nullptr;
        try {
            return query(x, y);
        } catch (const TerrainError&) {
            // Google Earth was closed or restarted since the previous run:
            // the first query of a run connects once more. Later in a run a
            // lost Google Earth ends the run, whose points must all come from
            // one view.
            if (!first || !reused || !heldConnectionLost())
                throw;
        }
        releaseEarthHandles(handles_);
        return query(x, y);
    }

private:
    bool heldConnectionLost() const
    {
        const auto* held = dynamic_cast<GoogleEarthApplication*>(handles_.application.get());
        return held && held->connection()->lost;
    }

    std::unique_ptr<TerrainPoint> query(double x, double y)
    {
        GoogleEarthApplication* const application =
            &applicationIn<GoogleEarthApplication>(handles_, "Google Earth", options_);
        Connection& connection = *application->connection();
        VARIANT result = invoke(application->dispatch(), application->applicationIds(), connection,
                                L"GetPointOnTerrainFromScreenCoords", "GetPointOnTerrainFromScreenCoords",
                                {realArgument(x), realArgument(y)});
        if (result.vt != VT_DISPATCH || !result.pdispVal) {
            VariantClear(&result);
            throw TerrainError("Google Earth's GetPointOnTerrainFromScreenCoords gave no PointOnTerrainGE");
        }
        // The VARIANT's reference passes to the point.
        auto point = std::make_unique<GoogleEarthPoint>(DispatchPtr(result.pdispVal), application->connection());
        const long onGlobe = point->flag(L"ProjectedOntoGlobe", "ProjectedOntoGlobe");
        const long zeroExaggeration = point->flag(L"ZeroElevationExaggeration", "ZeroElevationExaggeration");
        if (const auto usable = checkPointFlags(onGlobe, zeroExaggeration); !usable)
            throw TerrainError(usable.error(), zeroExaggeration == 0 ? TerrainProblem::NoTerrain : TerrainProblem::Other);
        return point;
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

std::unique_ptr<TerrainQuery> makePlatformTerrainQuery(EarthHandles& handles)
{
    return com::makeGoogleEarthTerrainQuery(handles);
}

}  // namespace vormelin
