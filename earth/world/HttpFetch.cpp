#include "earth/world/HttpFetch.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "earth/dem/GdalSetup.h"
#include "earth/world/wire/ShownText.h"

namespace vormelin::world {
namespace {

using Clock = std::chrono::steady_clock;

// Curl handles kept between requests, and with them their open connections
// (a TLS handshake to a distant server costs more than a block): a request
// borrows the handle given back last and gives it back when it ends. Not
// one a thread as thread_local objects: mingw-w64's runtime destroys a
// thread_local after its thread's storage is freed, which made every
// reading thread's end a crash on Windows. The pool lives as long as the
// process (a thread left to a stalled read may still give a handle back at
// its end), and so do its handles.
class HandlePool {
public:
    static HandlePool& instance()
    {
        static HandlePool* pool = new HandlePool;
        return *pool;
    }
    CURL* take()
    {
        {
            const std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                CURL* handle = idle_.back();
                idle_.pop_back();
                return handle;
            }
        }
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        return curl_easy_init();
    }
    void giveBack(CURL* handle)
    {
        if (!handle)
            return;
        const std::lock_guard lock(mutex_);
        idle_.push_back(handle);
    }

private:
    std::mutex mutex_;
    std::vector<CURL*> idle_;
};

class BorrowedHandle {
public:
    BorrowedHandle() : handle_(HandlePool::instance().take()) {}
    ~BorrowedHandle() { HandlePool::instance().giveBack(handle_); }
    BorrowedHandle(const BorrowedHandle&) = delete;
    BorrowedHandle& operator=(const BorrowedHandle&) = delete;

    CURL* get() const noexcept { return handle_; }

private:
    CURL* handle_ = nullptr;
};

// One request to one address: its head as it comes, then its body.
struct Exchange {
    const HttpAsk* ask = nullptr;
    const std::atomic<bool>* stop = nullptr;
    Clock::time_point deadline;
    AnswerHead head;
    std::optional<BodyKeeper> body;
    std::optional<Redirect> redirect;
    std::optional<HttpFailure> refused;  // the head's, or the body's bound
    bool timedOut = false;
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context)
{
    auto* exchange = static_cast<Exchange*>(context);
    const std::size_t bytes = size * count;
    if (!exchange->head.addLine(std::string_view(data, bytes))) {
        exchange->refused = HttpFailure{"the server's answer is not HTTP, or its head is longer than "
                                            + std::to_string(kHeadBytes / 1024) + " KiB",
                                        0, HttpFailureKind::answer, false};
        return 0;
    }
    if (!exchange->head.complete() || exchange->body || exchange->redirect)
        return bytes;
    Result<std::variant<BodyPlan, Redirect>, HttpFailure> plan = planAnswer(exchange->head, *exchange->ask);
    if (!plan) {
        exchange->refused = std::move(plan).error();
        return 0;  // its body is not wanted
    }
    if (auto* redirect = std::get_if<Redirect>(&*plan)) {
        exchange->redirect = std::move(*redirect);
        return 0;
    }
    exchange->body.emplace(std::get<BodyPlan>(*plan));
    return bytes;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context)
{
    auto* exchange = static_cast<Exchange*>(context);
    const std::size_t bytes = size * count;
    if (!exchange->body)
        return 0;
    return exchange->body->take(std::string_view(data, bytes)) ? bytes : 0;
}

int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* exchange = static_cast<Exchange*>(context);
    if (exchange->stop && exchange->stop->load())
        return 1;
    if (Clock::now() >= exchange->deadline) {
        exchange->timedOut = true;
        return 1;
    }
    return 0;
}

long milliseconds(double seconds)
{
    return static_cast<long>(std::clamp(seconds * 1000, 1.0, 1e9));
}

std::string secondsText(double seconds)
{
    return std::to_string(static_cast<long long>(std::llround(seconds)));
}

// GDAL's options for its own HTTP client that say how to reach a server at
// all (a proxy, the certificates to trust), so that the world terrain gets
// through wherever a /vsicurl/ DEM does.
void setReachOptions(CURL* handle)
{
    const auto option = [](const char* name) -> const char* {
        const char* value = CPLGetConfigOption(name, nullptr);
        return value && *value ? value : nullptr;
    };
    if (const char* proxy = option("GDAL_HTTP_PROXY"))
        curl_easy_setopt(handle, CURLOPT_PROXY, proxy);
    if (const char* login = option("GDAL_HTTP_PROXYUSERPWD"))
        curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, login);
    const char* bundle = option("GDAL_CURL_CA_BUNDLE");
    if (!bundle)
        bundle = option("CURL_CA_BUNDLE");
    if (bundle)
        curl_easy_setopt(handle, CURLOPT_CAINFO, bundle);
    if (const char* unsafe = option("GDAL_HTTP_UNSAFESSL"); unsafe && CPLTestBool(unsafe)) {
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    }
}

// A redirect's Location resolved against the address it answers (RFC 3986
// §5), by curl's own URL parser; any scheme is read, so that a refused one
// can be named.
std::optional<std::string> resolved(const std::string& base, const std::string& location)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text)
        return std::nullopt;
    std::string whole(text);
    curl_free(text);
    return whole;
}

struct Try {
    Result<HttpReply, HttpFailure> result;
    std::optional<std::string> redirectTo;  // the address to go on to
};

// One GET of one address, no redirect followed.
Try exchangeOnce(const std::string& url, const HttpAsk& ask, const std::atomic<bool>* stop,
                 const dem::NetworkLimits& limits, Clock::time_point deadline)
{
    const BorrowedHandle borrowed;
    CURL* handle = borrowed.get();
    if (!handle)
        return {fail(HttpFailure{"libcurl could not make a request", 0, HttpFailureKind::network, false}), {}};
    curl_easy_reset(handle);
    Exchange exchange;
    exchange.ask = &ask;
    exchange.stop = stop;
    exchange.deadline = deadline;
    char errorText[CURL_ERROR_SIZE] = {};
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "vormelin");
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(limits.connectSeconds));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(limits.stallSeconds)));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, milliseconds(left));
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    const std::string range =
        ask.range ? std::to_string(ask.range->first) + "-" + std::to_string(ask.range->last) : std::string();
    if (ask.range)
        curl_easy_setopt(handle, CURLOPT_RANGE, range.c_str());
    setReachOptions(handle);

    const CURLcode code = curl_easy_perform(handle);
    // The handle outlives this call: it must not keep pointers into it.
    const std::string curlReason = *errorText ? errorText : curl_easy_strerror(code);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    if (stop && stop->load())
        return {fail(HttpFailure{"stopped", 0, HttpFailureKind::stopped, false}), {}};
    if (exchange.redirect) {
        std::optional<std::string> next = resolved(url, exchange.redirect->location);
        if (!next)
            return {fail(HttpFailure{"the server sent the request on to \"" + shownText(exchange.redirect->location)
                                         + "\", which is not an address",
                                     exchange.head.status(), HttpFailureKind::redirect, false}),
                    {}};
        return {fail(HttpFailure{}), std::move(next)};
    }
    if (exchange.refused)
        return {fail(std::move(*exchange.refused)), {}};
    // A stall ends a try as a timeout too, before the deadline: that is
    // worth another try, the deadline is not.
    const bool pastDeadline = Clock::now() + std::chrono::milliseconds(50) >= deadline;
    if (exchange.timedOut || (code == CURLE_OPERATION_TIMEDOUT && pastDeadline))
        return {fail(HttpFailure{"no whole answer within " + secondsText(limits.requestSeconds)
                                     + " s, the most one fetch may take (GDAL_HTTP_TIMEOUT)",
                                 0, HttpFailureKind::network, false, true}),
                {}};
    const bool ended = code == CURLE_OK;
    if (!ended && !(exchange.body && exchange.body->done())) {
        if (exchange.body && code == CURLE_WRITE_ERROR)
            return {fail(exchange.body->finish(false).error()), {}};
        const bool transient = code != CURLE_UNSUPPORTED_PROTOCOL && code != CURLE_URL_MALFORMAT;
        return {fail(HttpFailure{shownText(curlReason), 0, HttpFailureKind::network, transient,
                                 code == CURLE_OPERATION_TIMEDOUT}),
                {}};
    }
    if (!exchange.body)
        return {fail(HttpFailure{"the server gave no answer", 0, HttpFailureKind::network, true}), {}};
    Result<BodyKeeper::Kept, HttpFailure> kept = exchange.body->finish(true);
    if (!kept)
        return {fail(std::move(kept).error()), {}};
    HttpReply reply;
    reply.body = std::move(kept->body);
    reply.totalSize = kept->totalSize;
    const std::optional<std::string_view> etag = exchange.head.field("ETag");
    const std::optional<std::string_view> modified = exchange.head.field("Last-Modified");
    reply.version = std::string(etag ? *etag : modified ? *modified : std::string_view());
    return {std::move(reply), {}};
}

// One try: the request, and the redirects it is sent on by.
Result<HttpReply, HttpFailure> fetchOnce(const std::string& url, const HttpAsk& ask, const std::atomic<bool>* stop,
                                         const dem::NetworkLimits& limits, Clock::time_point deadline)
{
    std::string at = url;
    for (int hops = 0;; ++hops) {
        Try exchange = exchangeOnce(at, ask, stop, limits, deadline);
        if (!exchange.redirectTo)
            return std::move(exchange.result);
        if (Result<void, HttpFailure> allowed = checkRedirectTarget(*exchange.redirectTo); !allowed)
            return fail(std::move(allowed).error());
        if (hops == kRedirects)
            return fail(HttpFailure{"the server sent the request on more than " + std::to_string(kRedirects)
                                        + " times, the last time to " + shownText(*exchange.redirectTo),
                                    0, HttpFailureKind::redirect, false});
        at = std::move(*exchange.redirectTo);
    }
}

}  // namespace

Result<HttpReply, HttpFailure> httpGet(const std::string& url, std::optional<ByteRange> range,
                                       const std::atomic<bool>* stop, std::uint64_t mostBytes)
{
    const dem::NetworkLimits limits = dem::networkLimits();
    const HttpAsk ask{range, mostBytes};
    // GDAL_HTTP_TIMEOUT=0 is GDAL's "no timeout": then only the stall
    // limit ends a try.
    const double bound = limits.requestSeconds > 0 ? std::min(limits.requestSeconds, 1e8) : 1e8;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(bound * 1000));
    int triesLeft = std::max(0, limits.retries);
    int tries = 0;
    for (;;) {
        ++tries;
        Result<HttpReply, HttpFailure> attempt = fetchOnce(url, ask, stop, limits, deadline);
        const bool again = !attempt && attempt.error().transient && triesLeft-- > 0;
        const auto retryAt = Clock::now()
            + std::chrono::milliseconds(static_cast<long long>(std::min(limits.retryDelaySeconds, 1e6) * 1000));
        if (!again || retryAt >= deadline) {
            if (!attempt && tries > 1)
                attempt.error().reason += " (tried " + std::to_string(tries) + " times)";
            return attempt;
        }
        while (Clock::now() < retryAt) {
            if (stop && stop->load())
                return fail(HttpFailure{"stopped", 0, HttpFailureKind::stopped, false});
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

}  // namespace vormelin::world
