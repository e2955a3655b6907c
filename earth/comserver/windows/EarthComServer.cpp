// The COM local server of vormelin-earth.exe (EarthComServer.h): one
// automation object, the running viewer's, in the multithreaded apartment
// of a thread of the server's own, its class object registered for this
// process (REGCLS_MULTIPLEUSE) and the object in the running object table.
// Members are found by name, case-insensitively as automation does; there is
// no type library. Every call that needs the viewer asks the EarthHost and
// waits at most kHostWaitMilliseconds for its answer.
#include "earth/comserver/EarthComServer.h"

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cwchar>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sampling/com/EarthAutomationRules.h"
#include "table/CellText.h"

// COM objects are deleted through their own classes, never through the
// interfaces, which have no destructors.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

namespace vormelin::earth::comserver {
namespace {

using com::kNoTerrainHresult;
using com::kNotAnsweringHresult;
using com::kReadFailedHresult;
using com::kRefusedHresult;
using com::kTimeoutHresult;

constexpr const wchar_t* kSource = L"Vormelin Earth";

CLSID classId()
{
    CLSID id{};
    CLSIDFromString(const_cast<LPOLESTR>(com::kVormelinEarthClassIdText), &id);
    return id;
}

std::wstring wide(const std::string& text)
{
    if (text.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

std::string utf8(const wchar_t* text, std::size_t length)
{
    return com::utf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// The host's answer, handed over from whichever thread it comes on; the
// waiting side gives up after the wait, and a late answer is dropped.
template <class T>
class Answer {
public:
    void deliver(T value)
    {
        {
            const std::lock_guard lock(mutex_);
            if (value_)
                return;
            value_ = std::move(value);
        }
        arrived_.notify_all();
    }
    std::optional<T> waitUntil(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_until(lock, deadline, [this] { return value_.has_value(); });
        return value_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::optional<T> value_;
};

// Asks the host through ask(deliver) and waits for the answer, at most
// kHostWaitMilliseconds from the asking (ask itself may take part of it).
template <class T, class Ask>
std::optional<T> askAndWait(Ask&& ask)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHostWaitMilliseconds);
    auto answer = std::make_shared<Answer<T>>();
    ask([answer](T value) { answer->deliver(std::move(value)); });
    return answer->waitUntil(deadline);
}

HRESULT raise(EXCEPINFO* exception, std::uint32_t code, const std::string& message)
{
    if (exception) {
        *exception = EXCEPINFO{};
        exception->bstrSource = SysAllocString(kSource);
        exception->bstrDescription = SysAllocString(wide(message).c_str());
        exception->scode = static_cast<SCODE>(code);
    }
    return DISP_E_EXCEPTION;
}

// The answer when the host did not give one: its window hangs.
constexpr HostAnswerError kWindowHangs = static_cast<HostAnswerError>(-1);

std::uint32_t hresultOf(HostAnswerError error) noexcept
{
    if (error == kWindowHangs)
        return kNotAnsweringHresult;
    switch (error) {
    case HostAnswerError::noTerrain:
        return kNoTerrainHresult;
    case HostAnswerError::readFailed:
        return kReadFailedHresult;
    case HostAnswerError::timeout:
    case HostAnswerError::none:
        break;
    }
    return kTimeoutHresult;
}

// The bus's name of the error, as PointsOnTerrainUpToFailure answers it.
const wchar_t* errorNameOf(HostAnswerError error) noexcept
{
    switch (error) {
    case HostAnswerError::noTerrain:
        return L"org.vormelin.Earth1.Error.NoTerrain";
    case HostAnswerError::readFailed:
        return L"org.vormelin.Earth1.Error.ReadFailed";
    case HostAnswerError::timeout:
        return L"org.vormelin.Earth1.Error.Timeout";
    case HostAnswerError::none:
        break;
    }
    return L"";
}

std::string windowHangs()
{
    return "Vormelin Earth stopped answering: its window did not take the query within "
        + realText(kHostWaitMilliseconds / 1000.0)
        + " s (a dialog of its own may be open, or it hangs); close the dialog or start Vormelin Earth again, and "
          "repeat the run";
}

bool isViewPoint(double x, double y) noexcept
{
    return std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= 1 && std::fabs(y) <= 1;
}

void setReal(VARIANT* result, double value)
{
    if (!result)
        return;
    VariantInit(result);
    result->vt = VT_R8;
    result->dblVal = value;
}

void setLong(VARIANT* result, long value)
{
    if (!result)
        return;
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = value;
}

// A SAFEARRAY of doubles, owned by the VARIANT that it is put in.
SAFEARRAY* realArray(const std::vector<double>& values)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(values.size()));
    if (!array)
        return nullptr;
    double* data = nullptr;
    if (SafeArrayAccessData(array, reinterpret_cast<void**>(&data)) >= 0) {
        std::copy(values.begin(), values.end(), data);
        SafeArrayUnaccessData(array);
    }
    return array;
}

// The doubles of an argument that is an array of numbers (VT_R8, or
// VARIANTs as scripts pass them), by reference or not; none when it is not.
std::optional<std::vector<double>> realsOf(const VARIANT& argument)
{
    const VARIANT* value = &argument;
    if (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal)
        value = value->pvarVal;
    const bool byReference = (value->vt & VT_BYREF) != 0;
    const VARTYPE type = static_cast<VARTYPE>(value->vt & ~VT_BYREF);
    if ((type & VT_ARRAY) == 0)
        return std::nullopt;
    SAFEARRAY* array = byReference ? (value->pparray ? *value->pparray : nullptr) : value->parray;
    if (!array || SafeArrayGetDim(array) != 1)
        return std::nullopt;
    LONG low = 0, high = -1;
    SafeArrayGetLBound(array, 1, &low);
    SafeArrayGetUBound(array, 1, &high);
    std::vector<double> out;
    if (high < low)
        return out;
    out.reserve(static_cast<std::size_t>(high - low + 1));
    void* data = nullptr;
    if (SafeArrayAccessData(array, &data) < 0)
        return std::nullopt;
    const auto count = static_cast<std::size_t>(high - low + 1);
    bool usable = true;
    if ((type & VT_TYPEMASK) == VT_R8) {
        const auto* reals = static_cast<const double*>(data);
        out.assign(reals, reals + count);
    } else if ((type & VT_TYPEMASK) == VT_VARIANT) {
        const auto* items = static_cast<const VARIANT*>(data);
        for (std::size_t k = 0; k < count && usable; ++k) {
            VARIANT real;
            VariantInit(&real);
            usable = VariantChangeType(&real, const_cast<VARIANT*>(&items[k]), 0, VT_R8) >= 0;
            out.push_back(real.dblVal);
        }
    } else {
        usable = false;
    }
    SafeArrayUnaccessData(array);
    if (!usable)
        return std::nullopt;
    return out;
}

std::optional<double> realOf(const VARIANT& argument)
{
    VARIANT real;
    VariantInit(&real);
    if (VariantChangeType(&real, const_cast<VARIANT*>(&argument), 0, VT_R8) < 0)
        return std::nullopt;
    return real.dblVal;
}

std::optional<std::string> textOf(const VARIANT& argument)
{
    VARIANT text;
    VariantInit(&text);
    if (VariantChangeType(&text, const_cast<VARIANT*>(&argument), 0, VT_BSTR) < 0)
        return std::nullopt;
    std::string out = text.bstrVal ? utf8(text.bstrVal, SysStringLen(text.bstrVal)) : std::string();
    VariantClear(&text);
    return out;
}

struct Member {
    const wchar_t* name;
    DISPID id;
};

// IDispatch with members looked up by name and no type information.
class Dispatch : public IDispatch {
public:
    Dispatch(const Member* members, std::size_t count) : members_(members), count_(count) {}
    virtual ~Dispatch() = default;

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
        if (!names || !ids)
            return E_POINTER;
        HRESULT result = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            for (std::size_t m = 0; m < count_; ++m)
                if (names[i] && _wcsicmp(names[i], members_[m].name) == 0)
                    ids[i] = members_[m].id;
            if (ids[i] == DISPID_UNKNOWN)
                result = DISP_E_UNKNOWNNAME;
        }
        return result;
    }

private:
    std::atomic<long> references_{1};
    const Member* members_;
    std::size_t count_;
};

// An answer of several values: an array of `count` VARIANTs, which fill
// sets (as ViewAndDemPath's and Heights' are read by the client).
template <typename Fill>
HRESULT answerVariants(VARIANT* result, ULONG count, const Fill& fill)
{
    if (!result)
        return E_POINTER;
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, count);
    if (!array)
        return E_OUTOFMEMORY;
    VARIANT* items = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&items));
    fill(items);
    SafeArrayUnaccessData(array);
    result->vt = VT_ARRAY | VT_VARIANT;
    result->parray = array;
    return S_OK;
}

enum : DISPID { kLatitude = 1, kLongitude, kAltitude, kProjectedOntoGlobe, kZeroElevationExaggeration };
constexpr Member kPointMembers[] = {
    {L"Latitude", kLatitude},
    {L"Longitude", kLongitude},
    {L"Altitude", kAltitude},
    {L"ProjectedOntoGlobe", kProjectedOntoGlobe},
    {L"ZeroElevationExaggeration", kZeroElevationExaggeration},
};

// The answer of GetPointOnTerrainFromScreenCoords: a point that has terrain
// (one without raises an exception instead), on the globe, unexaggerated.
class PointObject final : public Dispatch {
public:
    explicit PointObject(TerrainPoint point) : Dispatch(kPointMembers, std::size(kPointMembers)), point_(point) {}

    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                                     EXCEPINFO*, UINT*) override
    {
        if (!(flags & DISPATCH_PROPERTYGET))
            return DISP_E_MEMBERNOTFOUND;
        if (parameters && parameters->cArgs != 0)
            return DISP_E_BADPARAMCOUNT;
        switch (member) {
        case kLatitude:
            setReal(result, point_.latitude);
            return S_OK;
        case kLongitude:
            setReal(result, point_.longitude);
            return S_OK;
        case kAltitude:
            setReal(result, point_.altitude);
            return S_OK;
        case kProjectedOntoGlobe:
            setLong(result, 1);
            return S_OK;
        case kZeroElevationExaggeration:
            setLong(result, 0);
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    TerrainPoint point_;
};

enum : DISPID {
    kIsInitialized = 1,
    kGetPointOnTerrainFromScreenCoords,
    kPointsOnTerrainUpToFailure,
    kView,
    kDemPath,
    kSetView,
    kOpenDem,
    kViewAndDemPath,
    kHeights,
};
constexpr Member kEarthMembers[] = {
    {L"IsInitialized", kIsInitialized},
    {L"GetPointOnTerrainFromScreenCoords", kGetPointOnTerrainFromScreenCoords},
    {L"PointsOnTerrainUpToFailure", kPointsOnTerrainUpToFailure},
    {L"View", kView},
    {L"DemPath", kDemPath},
    {L"SetView", kSetView},
    {L"OpenDem", kOpenDem},
    {L"ViewAndDemPath", kViewAndDemPath},
    {L"Heights", kHeights},
};

// What the object and its server share: the host, as long as the server is
// registered, and the calls under way, which revoke waits for.
struct HostLink {
    std::mutex mutex;
    std::condition_variable idle;
    EarthHost* host = nullptr;
    int callsUnderWay = 0;
};

// The running viewer's automation object.
class EarthObject final : public Dispatch {
public:
    explicit EarthObject(std::shared_ptr<HostLink> link)
        : Dispatch(kEarthMembers, std::size(kEarthMembers)), link_(std::move(link))
    {
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argumentError) override
    {
        if (result)
            VariantInit(result);
        const UINT count = parameters ? parameters->cArgs : 0;
        if (count > 0 && parameters->cNamedArgs > 0)
            return DISP_E_NONAMEDARGS;
        // The arguments in their written order (Invoke has them last first).
        const auto argument = [&](UINT k) -> const VARIANT& { return parameters->rgvarg[count - 1 - k]; };
        const auto expect = [&](UINT wanted) { return count == wanted ? S_OK : DISP_E_BADPARAMCOUNT; };

        if (member == kIsInitialized) {
            if (const HRESULT checked = expect(0); checked < 0)
                return checked;
            setLong(result, 1);
            return S_OK;
        }
        if (member < kGetPointOnTerrainFromScreenCoords || member > kHeights)
            return DISP_E_MEMBERNOTFOUND;

        Call call(*link_);
        if (!call.host())
            return RPC_E_DISCONNECTED;  // the viewer is closing
        EarthHost& host = *call.host();
        switch (member) {
        case kGetPointOnTerrainFromScreenCoords: {
            if (const HRESULT checked = expect(2); checked < 0)
                return checked;
            const std::optional<double> x = realOf(argument(0)), y = realOf(argument(1));
            if (!x || !y) {
                if (argumentError)
                    *argumentError = x ? 0 : 1;
                return DISP_E_TYPEMISMATCH;
            }
            if (!isViewPoint(*x, *y))
                return raise(exception, kRefusedHresult,
                             "x and y must be finite numbers from -1 to +1, not x = " + realText(*x) + ", y = "
                                 + realText(*y));
            const HostAnswers answers = points(host, {ViewPosition{*x, *y}});
            if (answers.failed())
                return raise(exception, hresultOf(answers.error), answers.message);
            if (!result)
                return E_POINTER;
            result->vt = VT_DISPATCH;
            result->pdispVal = new PointObject(answers.points.front());
            return S_OK;
        }
        case kPointsOnTerrainUpToFailure: {
            if (const HRESULT checked = expect(2); checked < 0)
                return checked;
            const std::optional<std::vector<double>> xs = realsOf(argument(0)), ys = realsOf(argument(1));
            if (!xs || !ys) {
                if (argumentError)
                    *argumentError = xs ? 0 : 1;
                return DISP_E_TYPEMISMATCH;
            }
            if (xs->size() != ys->size())
                return raise(exception, kRefusedHresult,
                             "x and y must hold as many numbers, not " + std::to_string(xs->size()) + " and "
                                 + std::to_string(ys->size()));
            if (xs->size() > static_cast<std::size_t>(kMostPositionsACall))
                return raise(exception, kRefusedHresult,
                             "at most " + std::to_string(kMostPositionsACall) + " positions go into one call, not "
                                 + std::to_string(xs->size()));
            std::vector<ViewPosition> positions;
            positions.reserve(xs->size());
            for (std::size_t k = 0; k < xs->size(); ++k) {
                if (!isViewPoint((*xs)[k], (*ys)[k]))
                    return raise(exception, kRefusedHresult,
                                 "index " + std::to_string(k) + ": x and y must be finite numbers from -1 to +1, not x = "
                                     + realText((*xs)[k]) + ", y = " + realText((*ys)[k]));
                positions.push_back({(*xs)[k], (*ys)[k]});
            }
            const HostAnswers answers = positions.empty() ? HostAnswers{} : points(host, std::move(positions));
            if (answers.error == kWindowHangs)
                return raise(exception, kNotAnsweringHresult, answers.message);
            return answerRow(answers, result);
        }
        case kView: {
            if (const HRESULT checked = expect(0); checked < 0)
                return checked;
            const std::optional<HostView> view = askAndWait<HostView>([&](auto deliver) { host.askView(deliver); });
            const HostView shown = view ? *view : host.viewNow();
            if (!result)
                return E_POINTER;
            result->vt = VT_ARRAY | VT_R8;
            result->parray = realArray({shown.latitude, shown.longitude, shown.width});
            return result->parray ? S_OK : E_OUTOFMEMORY;
        }
        case kViewAndDemPath: {
            // The run's check in one call: both asked at once.
            if (const HRESULT checked = expect(0); checked < 0)
                return checked;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHostWaitMilliseconds);
            auto view = std::make_shared<Answer<HostView>>();
            auto terrain = std::make_shared<Answer<HostTerrain>>();
            host.askView([view](HostView value) { view->deliver(value); });
            host.askTerrain([terrain](HostTerrain value) { terrain->deliver(std::move(value)); });
            const std::optional<HostView> viewShown = view->waitUntil(deadline);
            const std::optional<HostTerrain> terrainShown = terrain->waitUntil(deadline);
            const HostView shownView = viewShown ? *viewShown : host.viewNow();
            const HostTerrain shownTerrain = terrainShown ? *terrainShown : host.terrainNow();
            return answerVariants(result, 4, [&](VARIANT* items) {
                setReal(&items[0], shownView.latitude);
                setReal(&items[1], shownView.longitude);
                setReal(&items[2], shownView.width);
                items[3].vt = VT_BSTR;
                items[3].bstrVal = SysAllocString(wide(shownTerrain.path).c_str());
            });
        }
        case kHeights: {
            // (name, EPSG code or 0), as Heights on the bus.
            if (const HRESULT checked = expect(0); checked < 0)
                return checked;
            const std::optional<HostTerrain> terrain
                = askAndWait<HostTerrain>([&](auto deliver) { host.askTerrain(deliver); });
            const HostTerrain shown = terrain ? *terrain : host.terrainNow();
            return answerVariants(result, 2, [&](VARIANT* items) {
                items[0].vt = VT_BSTR;
                items[0].bstrVal = SysAllocString(wide(shown.heights.name).c_str());
                setLong(&items[1], shown.heights.epsg.value_or(0));
            });
        }
        case kDemPath: {
            if (const HRESULT checked = expect(0); checked < 0)
                return checked;
            const std::optional<HostTerrain> terrain
                = askAndWait<HostTerrain>([&](auto deliver) { host.askTerrain(deliver); });
            const HostTerrain shown = terrain ? *terrain : host.terrainNow();
            if (!result)
                return E_POINTER;
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocString(wide(shown.path).c_str());
            return S_OK;
        }
        case kSetView: {
            if (const HRESULT checked = expect(3); checked < 0)
                return checked;
            std::optional<double> values[3];
            for (UINT k = 0; k < 3; ++k)
                if (!(values[k] = realOf(argument(k)))) {
                    if (argumentError)
                        *argumentError = count - 1 - k;
                    return DISP_E_TYPEMISMATCH;
                }
            return refusedOrDone(exception, askAndWait<std::string>([&](auto deliver) {
                                     host.setView({*values[0], *values[1], *values[2]}, deliver);
                                 }));
        }
        case kOpenDem: {
            if (const HRESULT checked = expect(1); checked < 0)
                return checked;
            const std::optional<std::string> path = textOf(argument(0));
            if (!path) {
                if (argumentError)
                    *argumentError = 0;
                return DISP_E_TYPEMISMATCH;
            }
            return refusedOrDone(exception, askAndWait<std::string>([&](auto deliver) {
                                     host.openDem(*path, deliver);
                                 }));
        }
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    // A call under way: holds the host for its length, or finds it gone.
    class Call {
    public:
        explicit Call(HostLink& link) : link_(link)
        {
            const std::lock_guard lock(link_.mutex);
            host_ = link_.host;
            if (host_)
                ++link_.callsUnderWay;
        }
        ~Call()
        {
            if (!host_)
                return;
            const std::lock_guard lock(link_.mutex);
            if (--link_.callsUnderWay == 0)
                link_.idle.notify_all();
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        EarthHost* host() const noexcept { return host_; }

    private:
        HostLink& link_;
        EarthHost* host_ = nullptr;
    };

    static HostAnswers points(EarthHost& host, std::vector<ViewPosition> positions)
    {
        std::optional<HostAnswers> answers = askAndWait<HostAnswers>(
            [&](auto deliver) { host.askPoints(std::move(positions), deliver); });
        if (answers)
            return *answers;
        HostAnswers late;
        late.failedIndex = 0;
        late.error = kWindowHangs;
        late.message = windowHangs();
        return late;
    }

    // PointsOnTerrainUpToFailure's answer, as the bus's out arguments in one
    // array: latitudes, longitudes, altitudes (of the positions before a
    // failing one), its index (-1 when none failed), its error's name and
    // message.
    static HRESULT answerRow(const HostAnswers& answers, VARIANT* result)
    {
        std::vector<double> columns[3];
        for (const TerrainPoint& point : answers.points) {
            columns[0].push_back(point.latitude);
            columns[1].push_back(point.longitude);
            columns[2].push_back(point.altitude);
        }
        return answerVariants(result, 6, [&](VARIANT* items) {
            for (int k = 0; k < 3; ++k) {
                items[k].vt = VT_ARRAY | VT_R8;
                items[k].parray = realArray(columns[k]);
            }
            setLong(&items[3], answers.failedIndex);
            items[4].vt = VT_BSTR;
            items[4].bstrVal = SysAllocString(answers.failed() ? errorNameOf(answers.error) : L"");
            items[5].vt = VT_BSTR;
            items[5].bstrVal = SysAllocString(wide(answers.message).c_str());
        });
    }

    static HRESULT refusedOrDone(EXCEPINFO* exception, const std::optional<std::string>& error)
    {
        if (!error)
            return raise(exception, kTimeoutHresult,
                         "Vormelin Earth did not finish this within " + std::to_string(kHostWaitMilliseconds / 1000)
                             + " s; it goes on, and View and DemPath tell when it is done");
        if (!error->empty())
            return raise(exception, kRefusedHresult, *error);
        return S_OK;
    }

    std::shared_ptr<HostLink> link_;
};

// The class object: every client gets the one object of the running viewer.
class EarthFactory final : public IClassFactory {
public:
    explicit EarthFactory(IDispatch& object) : object_(object) {}
    virtual ~EarthFactory() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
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
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return object_.QueryInterface(iid, object);
    }
    // The viewer lives as long as its user keeps it open, not as long as
    // its clients hold it.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    std::atomic<long> references_{1};
    IDispatch& object_;
};

class Registration final : public RunningServer {
public:
    explicit Registration(EarthHost& host) : link_(std::make_shared<HostLink>()) { link_->host = &host; }
    ~Registration() override { revoke(); }

    // Starts the server's thread and waits until it has registered, or failed to.
    Result<void, ServerFailure> start()
    {
        std::promise<Result<void, ServerFailure>> registered;
        auto outcome = registered.get_future();
        // The thread owns the promise: it may still be in set_value when get returns.
        thread_ = std::thread([this, promise = std::move(registered)]() mutable { run(promise); });
        Result<void, ServerFailure> result = outcome.get();
        if (!result && thread_.joinable())
            thread_.join();
        return result;
    }

    void revoke() noexcept override
    {
        if (!thread_.joinable())
            return;
        SetEvent(stop_);
        thread_.join();
        CloseHandle(stop_);
        stop_ = nullptr;
    }

private:
    void run(std::promise<Result<void, ServerFailure>>& registered)
    {
        const auto failed = [&](const char* what, HRESULT code) {
            registered.set_value(fail(ServerFailure{code == E_ACCESSDENIED ? ServerFailure::Kind::accessDenied
                                                                           : ServerFailure::Kind::other,
                                                    what, static_cast<std::uint32_t>(code)}));
        };
        const HRESULT entered = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (entered < 0)
            return failed("CoInitializeEx(COINIT_MULTITHREADED)", entered);
        auto* object = new EarthObject(link_);
        auto* factory = new EarthFactory(*object);
        const CLSID id = classId();
        DWORD classCookie = 0, tableCookie = 0;
        HRESULT hresult = CoRegisterClassObject(id, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &classCookie);
        if (hresult >= 0) {
            hresult = RegisterActiveObject(object, id, ACTIVEOBJECT_STRONG, &tableCookie);
            if (hresult < 0)
                CoRevokeClassObject(classCookie);
        }
        if (hresult < 0) {
            factory->Release();
            object->Release();
            CoUninitialize();
            return failed(classCookie ? "RegisterActiveObject" : "CoRegisterClassObject", hresult);
        }
        stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        registered.set_value({});

        WaitForSingleObject(stop_, INFINITE);
        RevokeActiveObject(tableCookie, nullptr);
        CoRevokeClassObject(classCookie);
        // No call reaches the host from now on; those under way end within
        // the server's wait.
        {
            std::unique_lock lock(link_->mutex);
            link_->host = nullptr;
            link_->idle.wait(lock, [this] { return link_->callsUnderWay == 0; });
        }
        CoDisconnectObject(object, 0);
        factory->Release();
        object->Release();
        CoUninitialize();
    }

    std::shared_ptr<HostLink> link_;
    std::thread thread_;
    HANDLE stop_ = nullptr;
};

// HKEY_LOCAL_MACHINE\Software\Classes\key gets value name = text.
Result<void, ServerFailure> setValue(const std::wstring& key, const wchar_t* name, const std::wstring& text)
{
    const std::wstring path = L"Software\\Classes\\" + key;
    HKEY handle = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                                     nullptr);
    if (status == ERROR_SUCCESS) {
        const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes);
        RegCloseKey(handle);
    }
    if (status == ERROR_SUCCESS)
        return {};
    return fail(ServerFailure{status == ERROR_ACCESS_DENIED ? ServerFailure::Kind::accessDenied
                                                            : ServerFailure::Kind::other,
                              "writing HKEY_LOCAL_MACHINE\\" + utf8(path.c_str(), path.size()),
                              static_cast<std::uint32_t>(status)});
}

Result<void, ServerFailure> removeKey(const std::wstring& key)
{
    const std::wstring path = L"Software\\Classes\\" + key;
    const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
        const LSTATUS removed = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
        if (removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND)
            return {};
        return fail(ServerFailure{removed == ERROR_ACCESS_DENIED ? ServerFailure::Kind::accessDenied
                                                                 : ServerFailure::Kind::other,
                                  "removing HKEY_LOCAL_MACHINE\\" + utf8(path.c_str(), path.size()),
                                  static_cast<std::uint32_t>(removed)});
    }
    return fail(ServerFailure{status == ERROR_ACCESS_DENIED ? ServerFailure::Kind::accessDenied
                                                            : ServerFailure::Kind::other,
                              "removing HKEY_LOCAL_MACHINE\\" + utf8(path.c_str(), path.size()),
                              static_cast<std::uint32_t>(status)});
}

}  // namespace

Result<void, ServerFailure> registerServer(const std::filesystem::path& executable)
{
    if (Result<void, ServerFailure> removed = unregisterServer(); !removed)
        return removed;
    const std::wstring classKey = std::wstring(L"CLSID\\") + com::kVormelinEarthClassIdText;
    const std::wstring progId = com::kVormelinEarthProgId;
    const std::wstring versioned = kVersionedProgId;
    const std::wstring classId = com::kVormelinEarthClassIdText;
    const std::pair<std::wstring, std::pair<const wchar_t*, std::wstring>> values[] = {
        {classKey, {nullptr, L"Vormelin Earth"}},
        {classKey + L"\\LocalServer32", {nullptr, L"\"" + executable.wstring() + L"\" /Embedding"}},
        {classKey + L"\\ProgID", {nullptr, versioned}},
        {classKey + L"\\VersionIndependentProgID", {nullptr, progId}},
        {progId, {nullptr, L"Vormelin Earth"}},
        {progId + L"\\CLSID", {nullptr, classId}},
        {progId + L"\\CurVer", {nullptr, versioned}},
        {versioned, {nullptr, L"Vormelin Earth"}},
        {versioned + L"\\CLSID", {nullptr, classId}},
    };
    for (const auto& [key, value] : values)
        if (Result<void, ServerFailure> set = setValue(key, value.first, value.second); !set)
            return set;
    return {};
}

Result<void, ServerFailure> unregisterServer()
{
    for (const std::wstring& key : {std::wstring(L"CLSID\\") + com::kVormelinEarthClassIdText,
                                    std::wstring(com::kVormelinEarthProgId), std::wstring(kVersionedProgId)})
        if (Result<void, ServerFailure> removed = removeKey(key); !removed)
            return removed;
    return {};
}

Result<std::unique_ptr<RunningServer>, ServerFailure> registerRunning(EarthHost& host)
{
    auto registration = std::make_unique<Registration>(host);
    if (Result<void, ServerFailure> started = registration->start(); !started)
        return fail(std::move(started).error());
    return std::unique_ptr<RunningServer>(std::move(registration));
}

}  // namespace vormelin::earth::comserver
