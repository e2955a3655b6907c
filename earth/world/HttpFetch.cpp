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
#include <deque>
#include <vector>
#include <variant>

#include "earth/dem/GdalSetup.h"
#include "earth/world/wire/ShownText.h"

namespace vormelin::world {
namespace {

using Clock = std::chrono::steady_clock;

// Each thread keeps one curl multi handle, and with it its open connections
// between requests; they close when the thread ends. Easy handles are kept
// too, each reset before it is used again.
class ThreadMulti {
public:
    ThreadMulti()
    {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi_ = curl_multi_init();
        if (multi_) {
            curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
            curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kRequestsInFlight));
            curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, static_cast<long>(kRequestsInFlight + 4));
        }
    }
    ~ThreadMulti()
    {
        for (CURL* handle : idle_)
            curl_easy_cleanup(handle);
        if (multi_)
            curl_multi_cleanup(multi_);
    }
    ThreadMulti(const ThreadMulti&) = delete;
    ThreadMulti& operator=(const ThreadMulti&) = delete;

    CURLM* get() const noexcept { return multi_; }
    CURL* take()
    {
        if (idle_.empty())
            return curl_easy_init();
        CURL* handle = idle_.back();
        idle_.pop_back();
        return handle;
    }
    void give(CURL* handle) { idle_.push_back(handle); }

private:
    CURLM* multi_ = nullptr;
    std::vector<CURL*> idle_;
};

ThreadMulti& threadMulti()
{
    thread_local ThreadMulti multi;
    return multi;
}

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

// One request of httpGetEach, through its tries and redirects.
struct Transfer {
    const HttpRequest* request = nullptr;
    HttpAsk ask;
    std::string at;  // the address this try is at
    int hops = 0;    // redirects followed in this try
    int tries = 0;
    int triesLeft = 0;
    bool started = false;
    Clock::time_point deadline;
    Clock::time_point retryAt;
    CURL* handle = nullptr;
    Exchange exchange;
    char errorText[CURL_ERROR_SIZE] = {};
    std::string rangeText;
};

// Sets up handle for one GET of the transfer's address, no redirect followed.
void prepare(CURL* handle, Transfer& transfer, const std::atomic<bool>* stop, const dem::NetworkLimits& limits)
{
    curl_easy_reset(handle);
    transfer.exchange = Exchange{};
    transfer.exchange.ask = &transfer.ask;
    transfer.exchange.stop = stop;
    transfer.exchange.deadline = transfer.deadline;
    transfer.errorText[0] = '\0';
    const double left = std::chrono::duration<double>(transfer.deadline - Clock::now()).count();
    curl_easy_setopt(handle, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(handle, CURLOPT_URL, transfer.at.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "vormelin");
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer.errorText);
    // HTTP/2 where the server offers it over TLS, its streams then sharing
    // one connection; a request waits for that to be known rather than
    // opening a connection of its own.
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(handle, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(limits.connectSeconds));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(limits.stallSeconds)));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, milliseconds(left));
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer.exchange);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer.exchange);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer.exchange);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    const std::optional<ByteRange>& range = transfer.ask.range;
    transfer.rangeText = range ? std::to_string(range->first) + "-" + std::to_string(range->last) : std::string();
    if (range)
        curl_easy_setopt(handle, CURLOPT_RANGE, transfer.rangeText.c_str());
    setReachOptions(handle);
}

// What one GET ended with, curl having said code.
Try judge(Transfer& transfer, CURLcode code, const std::atomic<bool>* stop, const dem::NetworkLimits& limits)
{
    Exchange& exchange = transfer.exchange;
    const std::string curlReason = *transfer.errorText ? transfer.errorText : curl_easy_strerror(code);
    if (stop && stop->load())
        return {fail(HttpFailure{"stopped", 0, HttpFailureKind::stopped, false}), {}};
    if (exchange.redirect) {
        std::optional<std::string> next = resolved(transfer.at, exchange.redirect->location);
        if (!next)
            return {fail(HttpFailure{"the server sent the request on to \"" + shownText(exchange.redirect->location)
                                         + "\", which is not an address",
                                     exchange.head.status(), HttpFailureKind::redirect, false}),
                    {}};
        return {fail(HttpFailure{}), std::move(next)};
    }
    if (exchange.refused)
        return {fail(*exchange.refused), {}};
    // A stall ends a try as a timeout too, before the deadline: that is
    // worth another try, the deadline is not.
    const bool pastDeadline = Clock::now() + std::chrono::milliseconds(50) >= transfer.deadline;
    if (exchange.timedOut || (code == CURLE_OPERATION_TIMEDOUT && pastDeadline))
        return {fail(HttpFailure{"no whole answer within " + secondsText(limits.requestSeconds)
                                     + " s, the most one fetch may take (GDAL_HTTP_TIMEOUT)",
                                 0, HttpFailureKind::network, false, true}),
                {}};
    Exchange& kept = exchange;
    const bool ended = code == CURLE_OK;
    if (!ended && !(kept.body && kept.body->done())) {
        if (kept.body && code == CURLE_WRITE_ERROR)
            return {fail(kept.body->finish(false).error()), {}};
        const bool transient = code != CURLE_UNSUPPORTED_PROTOCOL && code != CURLE_URL_MALFORMAT;
        return {fail(HttpFailure{shownText(curlReason), 0, HttpFailureKind::network, transient,
                                 code == CURLE_OPERATION_TIMEDOUT}),
                {}};
    }
    if (!kept.body)
        return {fail(HttpFailure{"the server gave no answer", 0, HttpFailureKind::network, true}), {}};
    Result<BodyKeeper::Kept, HttpFailure> body = kept.body->finish(true);
    if (!body)
        return {fail(std::move(body).error()), {}};
    HttpReply reply;
    reply.body = std::move(body->body);
    reply.totalSize = body->totalSize;
    const std::optional<std::string_view> etag = exchange.head.field("ETag");
    const std::optional<std::string_view> modified = exchange.head.field("Last-Modified");
    reply.version = std::string(etag ? *etag : modified ? *modified : std::string_view());
    return {std::move(reply), {}};
}

Failure<HttpFailure> stoppedFailure()
{
    return fail(HttpFailure{"stopped", 0, HttpFailureKind::stopped, false});
}

}  // namespace

Result<HttpReply, HttpFailure> httpGet(const std::string& url, std::optional<ByteRange> range,
                                       const std::atomic<bool>* stop, std::uint64_t mostBytes)
{
    const HttpRequest request{url, range, mostBytes};
    std::optional<Result<HttpReply, HttpFailure>> answer;
    httpGetEach(
        std::span(&request, 1),
        [&](std::size_t, Result<HttpReply, HttpFailure> reply) { answer.emplace(std::move(reply)); }, stop, 1);
    return std::move(*answer);
}

void httpGetEach(std::span<const HttpRequest> requests, const HttpDone& done, const std::atomic<bool>* stop,
                 int inFlight)
{
    if (requests.empty())
        return;
    const dem::NetworkLimits limits = dem::networkLimits();
    // GDAL_HTTP_TIMEOUT=0 is GDAL's "no timeout": then only the stall
    // limit ends a try.
    const double bound = limits.requestSeconds > 0 ? std::min(limits.requestSeconds, 1e8) : 1e8;
    const auto boundTime = std::chrono::milliseconds(static_cast<long long>(bound * 1000));
    const auto retryDelay =
        std::chrono::milliseconds(static_cast<long long>(std::min(limits.retryDelaySeconds, 1e6) * 1000));
    ThreadMulti& pool = threadMulti();
    CURLM* multi = pool.get();
    std::vector<Transfer> transfers(requests.size());
    std::deque<std::size_t> ready;  // to start now, in order
    std::vector<std::size_t> waiting;  // to try again at their retryAt
    for (std::size_t k = 0; k < requests.size(); ++k) {
        transfers[k].request = &requests[k];
        transfers[k].ask = HttpAsk{requests[k].range, requests[k].mostBytes};
        transfers[k].at = requests[k].url;
        transfers[k].triesLeft = std::max(0, limits.retries);
        ready.push_back(k);
    }
    std::size_t left = requests.size();
    int running = 0;
    std::vector<char> over(requests.size(), 0);
    const auto finish = [&](std::size_t k, Result<HttpReply, HttpFailure> result) {
        over[k] = 1;
        --left;
        done(k, std::move(result));
    };
    const auto release = [&](Transfer& transfer) {
        curl_multi_remove_handle(multi, transfer.handle);
        curl_easy_setopt(transfer.handle, CURLOPT_ERRORBUFFER, nullptr);
        pool.give(transfer.handle);
        transfer.handle = nullptr;
        --running;
    };
    if (!multi) {
        for (std::size_t k = 0; k < requests.size(); ++k)
            finish(k, fail(HttpFailure{"libcurl could not make a request", 0, HttpFailureKind::network, false}));
        return;
    }

    while (left > 0) {
        if (stop && stop->load()) {
            // Every request not ended yet ends as stopped.
            for (std::size_t k = 0; k < transfers.size(); ++k) {
                if (transfers[k].handle)
                    release(transfers[k]);
                if (!over[k])
                    finish(k, stoppedFailure());
            }
            break;
        }
        const Clock::time_point now = Clock::now();
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (transfers[*it].retryAt <= now) {
                ready.push_back(*it);
                it = waiting.erase(it);
            } else {
                ++it;
            }
        }
        while (running < std::max(1, inFlight) && !ready.empty()) {
            const std::size_t k = ready.front();
            ready.pop_front();
            Transfer& transfer = transfers[k];
            if (!transfer.started) {
                transfer.started = true;
                transfer.deadline = Clock::now() + boundTime;
            }
            if (transfer.hops == 0)
                ++transfer.tries;
            transfer.handle = pool.take();
            if (!transfer.handle) {
                finish(k, fail(HttpFailure{"libcurl could not make a request", 0, HttpFailureKind::network, false}));
                continue;
            }
            prepare(transfer.handle, transfer, stop, limits);
            curl_multi_add_handle(multi, transfer.handle);
            ++running;
        }
        int active = 0;
        curl_multi_perform(multi, &active);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
            const CURLcode code = message->data.result;
            const std::size_t k = static_cast<std::size_t>(transfer - transfers.data());
            release(*transfer);
            Try outcome = judge(*transfer, code, stop, limits);
            if (outcome.redirectTo) {
                if (Result<void, HttpFailure> allowed = checkRedirectTarget(*outcome.redirectTo); !allowed) {
                    finish(k, fail(std::move(allowed).error()));
                } else if (transfer->hops == kRedirects) {
                    finish(k, fail(HttpFailure{"the server sent the request on more than " + std::to_string(kRedirects)
                                                   + " times, the last time to " + shownText(*outcome.redirectTo),
                                               0, HttpFailureKind::redirect, false}));
                } else {
                    transfer->at = std::move(*outcome.redirectTo);
                    ++transfer->hops;
                    ready.push_front(k);
                }
                continue;
            }
            Result<HttpReply, HttpFailure>& attempt = outcome.result;
            const bool again = !attempt && attempt.error().transient && transfer->triesLeft-- > 0;
            const Clock::time_point retryAt = Clock::now() + retryDelay;
            if (!again || retryAt >= transfer->deadline) {
                if (!attempt && transfer->tries > 1)
                    attempt.error().reason += " (tried " + std::to_string(transfer->tries) + " times)";
                finish(k, std::move(attempt));
                continue;
            }
            // Each try starts again from the address asked for.
            transfer->at = transfer->request->url;
            transfer->hops = 0;
            transfer->retryAt = retryAt;
            waiting.push_back(k);
        }
        if (left == 0)
            break;
        if (running > 0)
            curl_multi_poll(multi, nullptr, 0, 20, nullptr);
        else if (!waiting.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace vormelin::world
