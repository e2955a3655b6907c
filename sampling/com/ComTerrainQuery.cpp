// The Windows terrain query: Vormelin Earth's or Google Earth's automation
// object through IDispatch late binding. Every member is looked up by name
// (GetIDsOfNames) and called through Invoke: the application's
// IsInitialized and GetPointOnTerrainFromScreenCoords, the point's
// Latitude, Longitude, Altitude, ProjectedOntoGlobe and
// ZeroElevationExaggeration; of Vormelin Earth also PointsOnTerrainUpToFailure
// (a grid row in one call) and ViewAndDemPath (the run checks).
//
// The calls are made on a thread of the connection's own, in an apartment
// of its own (single-threaded, as the program's own threads may be in
// another), and waited for at most callTimeoutMs: a call that has not come
// back by then leaves its thread behind, stuck in the call, with the
// references it holds, which are never touched again.
#include "sampling/com/AutomationTerrainQuery.h"

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "sampling/PlatformTerrain.h"
#include "table/CellText.h"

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

// A failed call: the service gone or hung, or anything else.
TerrainProblem callProblem(std::uint32_t hresult) noexcept
{
    if (connectionLost(hresult))
        return TerrainProblem::NotAnswering;
    if (hresult == kNoTerrainHresult)
        return TerrainProblem::NoTerrain;
    return TerrainProblem::Other;
}

// A failed creation of Google Earth's automation server: not there, unless it refused.
TerrainProblem creationProblem(std::uint32_t hresult) noexcept
{
    return hresult == 0x80070005 ? TerrainProblem::Other : TerrainProblem::NotRunning;
}

// A thread in a single-threaded apartment of its own that runs the
// connection's calls one after another. A call that is not back within its
// wait leaves the thread stuck; it is then detached, never joined.
class CallThread {
public:
    CallThread() : shared_(std::make_shared<Shared>())
    {
        shared_->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        thread_ = std::thread([shared = shared_] { loop(*shared); });
    }
    ~CallThread()
    {
        if (stuck_) {
            // Should its call ever come back, the thread ends; its shared
            // state lives on with it.
            {
                const std::lock_guard lock(shared_->mutex);
                shared_->quit = true;
            }
            SetEvent(shared_->wake);
            thread_.detach();
            return;
        }
        {
            const std::lock_guard lock(shared_->mutex);
            shared_->quit = true;
        }
        SetEvent(shared_->wake);
        thread_.join();
    }
    CallThread(const CallThread&) = delete;
    CallThread& operator=(const CallThread&) = delete;

    bool stuck() const noexcept { return stuck_; }

    // Runs job on the thread; its value, or none when it did not come back
    // within timeoutMs (the thread is stuck from then on). The job must not
    // reach for the caller's locals: it may run on after the caller gave up.
    template <class T>
    std::optional<T> run(std::function<T()> job, int timeoutMs)
    {
        if (stuck_)
            return std::nullopt;
        struct Slot {
            std::mutex mutex;
            std::condition_variable done;
            std::optional<T> value;
        };
        auto slot = std::make_shared<Slot>();
        {
            const std::lock_guard lock(shared_->mutex);
            shared_->jobs.push_back([slot, job = std::move(job)] {
                T value = job();
                {
                    const std::lock_guard held(slot->mutex);
                    slot->value = std::move(value);
                }
                slot->done.notify_all();
            });
        }
        SetEvent(shared_->wake);
        std::unique_lock lock(slot->mutex);
        if (!slot->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return slot->value.has_value(); })) {
            stuck_ = true;
            return std::nullopt;
        }
        return std::move(slot->value);
    }

private:
    struct Shared {
        std::mutex mutex;
        std::deque<std::function<void()>> jobs;
        bool quit = false;
        HANDLE wake = nullptr;
        ~Shared() { CloseHandle(wake); }
    };

    static void loop(Shared& shared)
    {
        const HRESULT entered = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        for (;;) {
            std::function<void()> job;
            bool quit = false;
            {
                const std::lock_guard lock(shared.mutex);
                quit = shared.quit;
                if (!shared.jobs.empty()) {
                    job = std::move(shared.jobs.front());
                    shared.jobs.pop_front();
                }
            }
            if (job) {
                job();
                continue;
            }
            if (quit)
                break;
            // The apartment's messages go on while it waits for work.
            if (MsgWaitForMultipleObjects(1, &shared.wake, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
                MSG message;
                while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageW(&message);
            }
        }
        if (entered >= 0)
            CoUninitialize();
    }

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool stuck_ = false;
};

// What the calls touch, on the call thread only: the application object,
// the latest point, the DISPIDs, and whether a call found the service gone.
// Shared with the jobs, so that a job that comes back after its caller gave
// up finds it still there.
struct Remote {
    AutomationService service = AutomationService::googleEarth;
    DispatchPtr application;
    DispatchPtr lastPoint;
    MemberIds applicationIds;
    MemberIds pointIds;
    bool lost = false;

    std::string name() const { return std::string(serviceName(service)); }
};

// A lookup of a member's DISPID that failed, from inside MemberIdCache::find
// to invoke, which answers it.
struct LookupFailed {
    TerrainFailure failure;
};

TerrainService terrainService(AutomationService service) noexcept
{
    return service == AutomationService::vormelinEarth ? TerrainService::vormelinEarth : TerrainService::googleEarth;
}

// An answer as the grid walk checks it (TerrainQuery::checkFinite), the
// failure naming the service that answered.
TerrainResult<void> checkedAnswer(AutomationService service, const TerrainPoint& point)
{
    TerrainResult<void> finite = TerrainQuery::checkFinite(point);
    if (finite)
        return finite;
    TerrainFailure failure = std::move(finite).error();
    const std::string unnamed = "the terrain service";
    if (failure.reason.rfind(unnamed, 0) == 0)
        failure.reason = std::string(serviceName(service)) + failure.reason.substr(unnamed.size());
    failure.service = terrainService(service);
    return fail(std::move(failure));
}

// The failure of a Vormelin Earth exception: its own message, of its kind.
std::optional<TerrainFailure> vormelinEarthFailure(std::uint32_t code, const std::string& description)
{
    switch (code) {
    case kNoTerrainHresult:
        return TerrainFailure{TerrainProblem::NoTerrain, "Vormelin Earth: " + description};
    case kReadFailedHresult:
    case kTimeoutHresult:
        return TerrainFailure{TerrainProblem::Other, "Vormelin Earth: " + description};
    case kRefusedHresult:
        return TerrainFailure{TerrainProblem::Other, "Vormelin Earth refused the query: " + description};
    case kNotAnsweringHresult:
        return TerrainFailure{TerrainProblem::NotAnswering, description};
    default:
        return std::nullopt;
    }
}

// Whether a call failed because Vormelin Earth's data is still on its way.
bool stillReading(const TerrainFailure& failure, std::uint32_t code) noexcept
{
    return code == kTimeoutHresult && failure.problem == TerrainProblem::Other;
}

struct Invoked {
    TerrainResult<VARIANT> result;
    std::uint32_t code = 0;  // the HRESULT (or the exception's) of a failed call
};

// Calls member (a method or a property read) with the arguments in their
// written order, on the call thread; the result is the caller's to clear.
Invoked invoke(Remote& remote, IDispatch& object, MemberIds& ids, const wchar_t* member, std::string_view memberName,
               std::vector<VARIANT> arguments)
{
    DISPID id = 0;
    try {
        id = ids.find(memberName, [&] {
            DISPID found = 0;
            LPOLESTR names[] = {const_cast<LPOLESTR>(member)};
            const HRESULT hresult = object.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &found);
            if (hresult < 0) {
                remote.lost = remote.lost || connectionLost(bits(hresult));
                throw LookupFailed{{callProblem(bits(hresult)),
                                    describeCallFailure(memberName, bits(hresult), {}, {}, remote.service)}};
            }
            return found;
        });
    } catch (LookupFailed& failed) {
        return {fail(std::move(failed.failure))};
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
    for (VARIANT& argument : ordered)
        VariantClear(&argument);
    if (hresult >= 0)
        return {result};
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
    remote.lost = remote.lost || connectionLost(bits(hresult));
    if (remote.service == AutomationService::vormelinEarth)
        if (std::optional<TerrainFailure> own = vormelinEarthFailure(bits(hresult), description))
            return {fail(std::move(*own)), bits(hresult)};
    return {terrainFailure(describeCallFailure(memberName, bits(hresult), source, description, remote.service),
                           callProblem(bits(hresult))),
            bits(hresult)};
}

template <class Value>
TerrainResult<Value> read(Remote& remote, IDispatch& object, MemberIds& ids, const wchar_t* member,
                          std::string_view memberName, VARTYPE type)
{
    Invoked value = invoke(remote, object, ids, member, memberName, {});
    if (!value.result)
        return fail(std::move(value.result).error());
    VARIANT& got = *value.result;
    const HRESULT hresult = VariantChangeType(&got, &got, 0, type);
    if (hresult < 0) {
        VariantClear(&got);
        return terrainFailure(describeCallFailure(memberName, bits(hresult), {}, {}, remote.service));
    }
    Value out{};
    if constexpr (std::is_same_v<Value, double>)
        out = got.dblVal;
    else if constexpr (std::is_same_v<Value, std::string>)
        out = bstrText(got.bstrVal);
    else
        out = got.lVal;
    VariantClear(&got);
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

VARIANT realsArgument(const std::vector<double>& values)
{
    VARIANT argument;
    VariantInit(&argument);
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(values.size()));
    if (!array)
        throw std::bad_alloc();
    double* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    std::copy(values.begin(), values.end(), data);
    SafeArrayUnaccessData(array);
    argument.vt = VT_ARRAY | VT_R8;
    argument.parray = array;
    return argument;
}

// The doubles of a VT_ARRAY | VT_R8; none for anything else.
std::optional<std::vector<double>> realsOf(const VARIANT& value)
{
    if (value.vt != (VT_ARRAY | VT_R8) || !value.parray || SafeArrayGetDim(value.parray) != 1)
        return std::nullopt;
    LONG low = 0, high = -1;
    SafeArrayGetLBound(value.parray, 1, &low);
    SafeArrayGetUBound(value.parray, 1, &high);
    std::vector<double> out;
    if (high < low)
        return out;
    double* data = nullptr;
    if (SafeArrayAccessData(value.parray, reinterpret_cast<void**>(&data)) < 0)
        return std::nullopt;
    out.assign(data, data + (high - low + 1));
    SafeArrayUnaccessData(value.parray);
    return out;
}

// The view and the terrain a Vormelin Earth run is taken from.
struct ShownState {
    double latitude = 0;
    double longitude = 0;
    double width = 0;
    std::string terrain;
};

// The answers of PointsOnTerrainUpToFailure: the positions' up to a failing
// one, and its failure.
struct RowAnswers {
    std::vector<TerrainPoint> points;
    std::optional<TerrainFailure> failure;
    bool stillReading = false;
};

// The application object in EarthHandles: the call thread and what its
// calls touch. Destruction releases the point, then the application, on
// the call thread, unless a call is stuck there.
class AutomationApplication final : public EarthApplication {
public:
    explicit AutomationApplication(const EarthConnectionOptions& options)
        : options_(options), remote_(std::make_shared<Remote>())
    {
    }
    ~AutomationApplication() override
    {
        if (!calls_.stuck())
            calls_.run<bool>(
                [remote = remote_] {
                    remote->lastPoint.reset();
                    remote->application.reset();
                    return true;
                },
                options_.callTimeoutMs);
    }
    AutomationApplication(const AutomationApplication&) = delete;
    AutomationApplication& operator=(const AutomationApplication&) = delete;

    AutomationService service() const noexcept { return remote_->service; }
    bool lost() const noexcept { return calls_.stuck() || remote_->lost; }
    const EarthConnectionOptions& options() const noexcept { return options_; }

    // Runs job(remote) on the call thread within the call bound (or bound);
    // a job that is not back by then fails as the service not answering.
    template <class T>
    TerrainResult<T> call(std::string_view member, std::function<TerrainResult<T>(Remote&)> job, int bound = 0)
    {
        const int wait = bound > 0 ? bound : options_.callTimeoutMs;
        std::optional<TerrainResult<T>> done
            = calls_.run<TerrainResult<T>>([remote = remote_, job = std::move(job)] { return job(*remote); }, wait);
        if (!done)
            return fail(TerrainFailure{TerrainProblem::NotAnswering, describeNoAnswer(remote_->service, member, wait),
                                       terrainService(remote_->service)});
        if (!*done) {
            TerrainFailure failure = std::move(*done).error();
            if (failure.service == TerrainService::unnamed)
                failure.service = terrainService(remote_->service);
            return fail(std::move(failure));
        }
        return std::move(*done);
    }

    // Connects to the running Vormelin Earth; none when none runs (nothing
    // in the running object table), a failure when one runs but cannot be used.
    static TerrainResult<std::unique_ptr<AutomationApplication>> connectVormelinEarth(
        const EarthConnectionOptions& options, bool& running)
    {
        running = false;
        auto made = std::make_unique<AutomationApplication>(options);
        made->remote_->service = AutomationService::vormelinEarth;
        TerrainResult<bool> found = made->call<bool>("GetActiveObject", [](Remote& remote) -> TerrainResult<bool> {
            CLSID classId{};
            CLSIDFromString(const_cast<LPOLESTR>(kVormelinEarthClassIdText), &classId);
            IUnknown* object = nullptr;
            const HRESULT hresult = GetActiveObject(classId, nullptr, &object);
            if (hresult < 0 || !object)
                return hresult == MK_E_UNAVAILABLE || !object
                    ? TerrainResult<bool>(false)
                    : terrainFailure("Vormelin Earth runs but cannot be reached (GetActiveObject: "
                                         + describeHresult(bits(hresult))
                                         + "): run Vormelin Earth and this program as the same user, neither of "
                                           "them elevated",
                                     TerrainProblem::Other);
            void* dispatch = nullptr;
            const HRESULT asked = object->QueryInterface(IID_IDispatch, &dispatch);
            object->Release();
            if (asked < 0 || !dispatch)
                return terrainFailure("the program in the running object table as Vormelin Earth is not one this "
                                      "program can use (QueryInterface(IDispatch): "
                                      + describeHresult(bits(asked)) + ")");
            remote.application.reset(static_cast<IDispatch*>(dispatch));
            return true;
        });
        if (!found)
            return fail(std::move(found).error());
        if (!*found)
            return std::unique_ptr<AutomationApplication>();
        // An entry left by a viewer that ended without taking it back
        // answers nothing: no Vormelin Earth runs.
        const TerrainResult<long> alive = made->call<long>("IsInitialized", [](Remote& remote) {
            return read<long>(remote, *remote.application, remote.applicationIds, L"IsInitialized", "IsInitialized",
                              VT_I4);
        });
        if (!alive && made->remote_->lost && !made->calls_.stuck())
            return std::unique_ptr<AutomationApplication>();
        if (!alive)
            return fail(alive.error());
        running = true;
        return made;
    }

    // Creates Google Earth's automation server (COM starts Google Earth if
    // need be) and waits for it to finish initializing.
    static TerrainResult<std::unique_ptr<AutomationApplication>> connectGoogleEarth(
        const EarthConnectionOptions& options)
    {
        auto made = std::make_unique<AutomationApplication>(options);
        made->remote_->service = AutomationService::googleEarth;
        TerrainResult<bool> created = made->call<bool>(
            "CoCreateInstance(ApplicationGE)",
            [](Remote& remote) -> TerrainResult<bool> {
                CLSID classId{};
                HRESULT hresult = CLSIDFromProgID(L"GoogleEarth.ApplicationGE", &classId);
                if (hresult < 0)
                    return fail(TerrainFailure{creationProblem(bits(hresult)),
                                               describeNeitherRunning("CLSIDFromProgID(GoogleEarth.ApplicationGE)",
                                                                      bits(hresult)),
                                               TerrainService::either});
                void* object = nullptr;
                hresult = CoCreateInstance(classId, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER,
                                           IID_IDispatch, &object);
                if (hresult < 0 || !object)
                    return fail(TerrainFailure{creationProblem(bits(hresult)),
                                               describeNeitherRunning("CoCreateInstance(ApplicationGE)", bits(hresult)),
                                               TerrainService::either});
                remote.application.reset(static_cast<IDispatch*>(object));
                return true;
            },
            options.startTimeoutMs);
        if (!created)
            return fail(std::move(created).error());
        const int interval = options.initializationIntervalMs;
        std::optional<TerrainFailure> failed;
        const bool ready = waitUntilReady(
            [&] {
                const TerrainResult<long> answered = made->call<long>("IsInitialized", [](Remote& remote) {
                    return read<long>(remote, *remote.application, remote.applicationIds, L"IsInitialized",
                                      "IsInitialized", VT_I4);
                });
                if (!answered)
                    failed = answered.error();
                return !answered || *answered != 0;
            },
            options.initializationAttempts, [interval] { Sleep(static_cast<DWORD>(interval)); });
        if (failed)
            return fail(std::move(*failed));
        if (!ready)
            return fail(TerrainFailure{TerrainProblem::NotAnswering,
                                       initializationTimeoutMessage(options.initializationAttempts * interval),
                                       TerrainService::googleEarth});
        return made;
    }

private:
    EarthConnectionOptions options_;
    CallThread calls_;
    std::shared_ptr<Remote> remote_;
};

// GetPointOnTerrainFromScreenCoords, its flags checked; the point is held
// (the previous one released) and then read. On the call thread.
TerrainResult<TerrainPoint> pointJob(Remote& remote, ViewPosition at)
{
    Invoked result = invoke(remote, *remote.application, remote.applicationIds, L"GetPointOnTerrainFromScreenCoords",
                            "GetPointOnTerrainFromScreenCoords", {realArgument(at.x), realArgument(at.y)});
    if (!result.result)
        return fail(std::move(result.result).error());
    VARIANT& value = *result.result;
    if (value.vt != VT_DISPATCH || !value.pdispVal) {
        VariantClear(&value);
        return terrainFailure(remote.name() + "'s GetPointOnTerrainFromScreenCoords gave no PointOnTerrainGE");
    }
    // The VARIANT's reference passes to the point.
    DispatchPtr answered(value.pdispVal);
    const auto flag = [&](IDispatch& point, const wchar_t* member, std::string_view name) {
        return read<long>(remote, point, remote.pointIds, member, name, VT_I4);
    };
    const TerrainResult<long> onGlobe = flag(*answered, L"ProjectedOntoGlobe", "ProjectedOntoGlobe");
    if (!onGlobe)
        return fail(onGlobe.error());
    const TerrainResult<long> zeroExaggeration =
        flag(*answered, L"ZeroElevationExaggeration", "ZeroElevationExaggeration");
    if (!zeroExaggeration)
        return fail(zeroExaggeration.error());
    if (const auto usable = checkPointFlags(*onGlobe, *zeroExaggeration); !usable)
        return terrainFailure(usable.error(), *zeroExaggeration == 0 ? TerrainProblem::NoTerrain : TerrainProblem::Other);

    remote.lastPoint.reset();
    remote.lastPoint = std::move(answered);
    IDispatch& point = *remote.lastPoint;
    TerrainPoint values;
    for (const auto& [member, name, out] :
         {std::tuple{L"Latitude", "Latitude", &values.latitude}, std::tuple{L"Longitude", "Longitude", &values.longitude},
          std::tuple{L"Altitude", "Altitude", &values.altitude}}) {
        const TerrainResult<double> got = read<double>(remote, point, remote.pointIds, member, name, VT_R8);
        if (!got)
            return fail(got.error());
        *out = *got;
    }
    return values;
}

// Vormelin Earth's PointsOnTerrainUpToFailure for positions. On the call thread.
TerrainResult<RowAnswers> rowJob(Remote& remote, const std::vector<double>& xs, const std::vector<double>& ys)
{
    Invoked result = invoke(remote, *remote.application, remote.applicationIds, L"PointsOnTerrainUpToFailure",
                            "PointsOnTerrainUpToFailure", {realsArgument(xs), realsArgument(ys)});
    if (!result.result) {
        if (stillReading(result.result.error(), result.code))
            return RowAnswers{{}, result.result.error(), true};
        return fail(std::move(result.result).error());
    }
    VARIANT& value = *result.result;
    const auto malformed = [&] {
        VariantClear(&value);
        return terrainFailure("Vormelin Earth's PointsOnTerrainUpToFailure answered something other than its six "
                              "values: restart Vormelin Earth and sample again");
    };
    if (value.vt != (VT_ARRAY | VT_VARIANT) || !value.parray || SafeArrayGetDim(value.parray) != 1)
        return malformed();
    LONG low = 0, high = -1;
    SafeArrayGetLBound(value.parray, 1, &low);
    SafeArrayGetUBound(value.parray, 1, &high);
    if (high - low + 1 != 6)
        return malformed();
    VARIANT* items = nullptr;
    SafeArrayAccessData(value.parray, reinterpret_cast<void**>(&items));
    const std::optional<std::vector<double>> columns[3] = {realsOf(items[0]), realsOf(items[1]), realsOf(items[2])};
    VARIANT failedAt;
    VariantInit(&failedAt);
    const bool indexRead = VariantChangeType(&failedAt, &items[3], 0, VT_I4) >= 0;
    const std::string errorName = items[4].vt == VT_BSTR ? bstrText(items[4].bstrVal) : std::string();
    const std::string errorMessage = items[5].vt == VT_BSTR ? bstrText(items[5].bstrVal) : std::string();
    SafeArrayUnaccessData(value.parray);
    VariantClear(&value);
    if (!columns[0] || !columns[1] || !columns[2] || !indexRead)
        return terrainFailure("Vormelin Earth's PointsOnTerrainUpToFailure answered values of the wrong types: "
                              "restart Vormelin Earth and sample again");
    const long failed = failedAt.lVal;
    const std::size_t count = xs.size();
    if (failed >= static_cast<long>(count) || failed < -1)
        return terrainFailure("Vormelin Earth answered a failure at position " + std::to_string(failed) + " of "
                              + std::to_string(count) + ": restart Vormelin Earth and sample again");
    const std::size_t answered = failed < 0 ? count : static_cast<std::size_t>(failed);
    if (columns[0]->size() != answered || columns[1]->size() != answered || columns[2]->size() != answered)
        return terrainFailure("Vormelin Earth answered " + std::to_string(columns[0]->size()) + " positions of "
                              + std::to_string(answered) + ": restart Vormelin Earth and sample again");
    RowAnswers row;
    for (std::size_t k = 0; k < answered; ++k)
        row.points.push_back({(*columns[0])[k], (*columns[1])[k], (*columns[2])[k]});
    if (failed >= 0) {
        const bool noTerrain = errorName == "org.vormelin.Earth1.Error.NoTerrain";
        row.stillReading = errorName == "org.vormelin.Earth1.Error.Timeout";
        row.failure = TerrainFailure{noTerrain ? TerrainProblem::NoTerrain : TerrainProblem::Other,
                                     "Vormelin Earth: " + (errorMessage.empty() ? errorName : errorMessage)};
    }
    return row;
}

// Vormelin Earth's view and terrain shown, in one call (ViewAndDemPath:
// View's latitude, longitude and width, and DemPath). On the call thread.
TerrainResult<ShownState> stateJob(Remote& remote)
{
    Invoked state
        = invoke(remote, *remote.application, remote.applicationIds, L"ViewAndDemPath", "ViewAndDemPath", {});
    if (!state.result)
        return fail(std::move(state.result).error());
    VARIANT& value = *state.result;
    std::optional<ShownState> shown;
    LONG low = 0, high = -1;
    if (value.vt == (VT_ARRAY | VT_VARIANT) && value.parray && SafeArrayGetDim(value.parray) == 1
        && SafeArrayGetLBound(value.parray, 1, &low) >= 0 && SafeArrayGetUBound(value.parray, 1, &high) >= 0
        && high - low + 1 == 4) {
        VARIANT* items = nullptr;
        SafeArrayAccessData(value.parray, reinterpret_cast<void**>(&items));
        if (items[0].vt == VT_R8 && items[1].vt == VT_R8 && items[2].vt == VT_R8 && items[3].vt == VT_BSTR)
            shown = ShownState{items[0].dblVal, items[1].dblVal, items[2].dblVal, bstrText(items[3].bstrVal)};
        SafeArrayUnaccessData(value.parray);
    }
    VariantClear(&value);
    if (!shown)
        return terrainFailure("Vormelin Earth's ViewAndDemPath answered something other than latitude, longitude, "
                              "width and terrain: restart Vormelin Earth and sample again");
    return *shown;
}

// The system of Vormelin Earth's heights (Heights: PROJ's name and the EPSG
// code, 0 for none). On the call thread.
TerrainResult<HeightSystem> heightsJob(Remote& remote)
{
    Invoked heights = invoke(remote, *remote.application, remote.applicationIds, L"Heights", "Heights", {});
    if (!heights.result)
        return fail(std::move(heights.result).error());
    VARIANT& value = *heights.result;
    std::optional<HeightSystem> system;
    LONG low = 0, high = -1;
    if (value.vt == (VT_ARRAY | VT_VARIANT) && value.parray && SafeArrayGetDim(value.parray) == 1
        && SafeArrayGetLBound(value.parray, 1, &low) >= 0 && SafeArrayGetUBound(value.parray, 1, &high) >= 0
        && high - low + 1 == 2) {
        VARIANT* items = nullptr;
        SafeArrayAccessData(value.parray, reinterpret_cast<void**>(&items));
        if (items[0].vt == VT_BSTR && items[1].vt == VT_I4) {
            system = HeightSystem{bstrText(items[0].bstrVal), std::nullopt};
            if (items[1].lVal > 0)
                system->epsg = static_cast<int>(items[1].lVal);
        }
        SafeArrayUnaccessData(value.parray);
    }
    VariantClear(&value);
    if (!system)
        return terrainFailure("Vormelin Earth's Heights answered something other than a name and an EPSG code");
    return *system;
}

class AutomationTerrainQuery final : public TerrainQuery {
public:
    AutomationTerrainQuery(EarthHandles& handles, const EarthConnectionOptions& options) noexcept
        : handles_(handles), options_(options)
    {
    }

    TerrainResult<TerrainPoint> pointOnTerrain(ViewPosition at) override
    {
        TerrainResult<AutomationApplication*> application = connection();
        if (!application)
            return fail(std::move(application).error());
        TerrainResult<TerrainPoint> point = (*application)->call<TerrainPoint>(
            "GetPointOnTerrainFromScreenCoords", [at](Remote& remote) { return pointJob(remote, at); });
        if (point)
            if (TerrainResult<void> finite = checkedAnswer((*application)->service(), *point); !finite)
                return fail(std::move(finite).error());
        return point;
    }

    // Vormelin Earth answers a grid row in one call, and asks again while
    // its data is on its way; Google Earth one position at a time.
    TerrainResult<void> pointsOnTerrain(std::span<const ViewPosition> positions,
                                        std::vector<TerrainPoint>& answers) override
    {
        TerrainResult<AutomationApplication*> application = connection();
        if (!application)
            return fail(std::move(application).error());
        if ((*application)->service() != AutomationService::vormelinEarth)
            return TerrainQuery::pointsOnTerrain(positions, answers);
        std::vector<double> xs, ys;
        for (const ViewPosition& at : positions) {
            xs.push_back(at.x);
            ys.push_back(at.y);
        }
        const auto started = std::chrono::steady_clock::now();
        for (int asked = 1;; ++asked) {
            TerrainResult<RowAnswers> row = (*application)->call<RowAnswers>(
                "PointsOnTerrainUpToFailure", [xs, ys](Remote& remote) { return rowJob(remote, xs, ys); });
            if (!row)
                return fail(std::move(row).error());
            const auto waited = std::chrono::steady_clock::now() - started;
            if (row->stillReading && waited < std::chrono::milliseconds(kDataWaitTotalMs)) {
                noteWaiting(asked + 1);
                continue;
            }
            for (const TerrainPoint& point : row->points) {
                if (TerrainResult<void> finite = checkedAnswer(AutomationService::vormelinEarth, point); !finite)
                    return finite;
                answers.push_back(point);
            }
            if (row->failure) {
                row->failure->service = TerrainService::vormelinEarth;
                return fail(std::move(*row->failure));
            }
            return {};
        }
    }

    // Vormelin Earth says its heights' system; Google Earth does not.
    TerrainResult<HeightSystem> heightSystem() override
    {
        TerrainResult<AutomationApplication*> application = connection();
        if (!application)
            return fail(std::move(application).error());
        if ((*application)->service() != AutomationService::vormelinEarth)
            return HeightSystem::unknown();
        return (*application)->call<HeightSystem>("Heights", heightsJob);
    }

    // A Vormelin Earth run is taken from one view of one terrain: both
    // before it, compared after each grid row (opening other terrain may
    // keep the view, so the view alone would not tell).
    TerrainResult<void> beginRun() override
    {
        // A connection from an earlier run may be dead (the service was
        // closed or restarted since), or be Google Earth's while a Vormelin
        // Earth runs by now: then the run connects afresh.
        if (AutomationApplication* application = held()) {
            bool dead = application->lost();
            if (!dead) {
                const TerrainResult<ShownState> alive = probe(*application);
                dead = !alive && application->lost();
            }
            if (dead || (application->service() == AutomationService::googleEarth && vormelinEarthRuns()))
                releaseEarthHandles(handles_);
        }
        TerrainResult<AutomationApplication*> application = connection();
        if (!application)
            return fail(std::move(application).error());
        runState_.reset();
        if ((*application)->service() != AutomationService::vormelinEarth)
            return {};
        TerrainResult<ShownState> now = (*application)->call<ShownState>("ViewAndDemPath", stateJob);
        if (!now)
            return fail(std::move(now).error());
        runState_ = *now;
        return {};
    }

    TerrainResult<void> checkRun() override
    {
        auto* application = dynamic_cast<AutomationApplication*>(handles_.application.get());
        if (!application || application->service() != AutomationService::vormelinEarth || !runState_)
            return {};
        const TerrainResult<ShownState> now = application->call<ShownState>("ViewAndDemPath", stateJob);
        if (!now)
            return fail(now.error());
        const ShownState& was = *runState_;
        if (now->latitude != was.latitude || now->longitude != was.longitude || now->width != was.width)
            return terrainFailure("the view of Vormelin Earth changed during the run (it was centred on "
                                      + realText(was.latitude) + ", " + realText(was.longitude) + " and "
                                      + realText(was.width) + " m wide): the rows would come from two views; "
                                        "leave the view as it is while sampling, and sample again",
                                  TerrainProblem::ViewChanged);
        if (now->terrain != was.terrain)
            return terrainFailure("Vormelin Earth opened other terrain during the run (" + now->terrain + " in place of "
                                      + (was.terrain.empty() ? std::string("none") : was.terrain)
                                      + "): the rows would come from two terrains; sample again",
                                  TerrainProblem::OtherTerrain);
        return {};
    }

private:
    AutomationApplication* held() const
    {
        return dynamic_cast<AutomationApplication*>(handles_.application.get());
    }

    // A call that tells whether the service still answers: View for
    // Vormelin Earth, IsInitialized for Google Earth.
    static TerrainResult<ShownState> probe(AutomationApplication& application)
    {
        if (application.service() == AutomationService::vormelinEarth)
            return application.call<ShownState>("ViewAndDemPath", stateJob);
        return application.call<ShownState>("IsInitialized", [](Remote& remote) -> TerrainResult<ShownState> {
            const TerrainResult<long> answered = read<long>(remote, *remote.application, remote.applicationIds,
                                                            L"IsInitialized", "IsInitialized", VT_I4);
            if (!answered)
                return fail(answered.error());
            return ShownState{};
        });
    }

    // The connection for the queries: the one held, or a new one to the
    // running Vormelin Earth, else to Google Earth. A connection lost during
    // a run ends the run, whose points must all come from one view.
    TerrainResult<AutomationApplication*> connection()
    {
        if (AutomationApplication* application = held(); application && application->lost())
            return fail(TerrainFailure{TerrainProblem::NotAnswering,
                                       std::string(serviceName(application->service()))
                                           + " has quit or stopped answering: start it again and repeat the run",
                                       terrainService(application->service())});
        return applicationIn<AutomationApplication>(handles_, "Vormelin Earth or Google Earth", [this] {
            bool running = false;
            TerrainResult<std::unique_ptr<AutomationApplication>> vormelin
                = AutomationApplication::connectVormelinEarth(options_, running);
            if (!vormelin || running)
                return vormelin;
            return AutomationApplication::connectGoogleEarth(options_);
        });
    }

    bool vormelinEarthRuns() const
    {
        bool running = false;
        const auto found = AutomationApplication::connectVormelinEarth(options_, running);
        return found && running;
    }

    EarthHandles& handles_;
    EarthConnectionOptions options_;
    std::optional<ShownState> runState_;
};

}  // namespace

std::unique_ptr<TerrainQuery> makeAutomationTerrainQuery(EarthHandles& handles, const EarthConnectionOptions& options)
{
    return std::make_unique<AutomationTerrainQuery>(handles, options);
}

}  // namespace com

TerrainResult<std::unique_ptr<TerrainQuery>> makePlatformTerrainQuery(EarthHandles& handles)
{
    return com::makeAutomationTerrainQuery(handles);
}

}  // namespace vormelin
