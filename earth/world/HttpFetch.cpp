#include "earth/world/HttpFetch.h"

#include <cpl_http.h>
#include <cpl_string.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "earth/dem/GdalSetup.h"

namespace vormelin::world {
namespace {

struct ResultDeleter {
    void operator()(CPLHTTPResult* result) const noexcept { CPLHTTPDestroyResult(result); }
};

// Each thread keeps its connection open between requests (a TLS handshake
// to a distant server costs more than a block), and closes it when it ends.
class ThreadConnection {
public:
    ThreadConnection() : name_("vormelin-world-" + std::to_string(reinterpret_cast<std::uintptr_t>(this))) {}
    ~ThreadConnection()
    {
        if (!used_)
            return;
        const std::string option = "CLOSE_PERSISTENT=" + name_;
        const char* options[] = {option.c_str(), nullptr};
        CPLHTTPDestroyResult(CPLHTTPFetch("http://127.0.0.1/", options));
    }
    ThreadConnection(const ThreadConnection&) = delete;
    ThreadConnection& operator=(const ThreadConnection&) = delete;

    const std::string& name()
    {
        used_ = true;
        return name_;
    }

private:
    std::string name_;
    bool used_ = false;
};

ThreadConnection& threadConnection()
{
    thread_local ThreadConnection connection;
    return connection;
}

int progressCallback(double, const char*, void* stop)
{
    return static_cast<const std::atomic<bool>*>(stop)->load() ? FALSE : TRUE;
}

std::string text(double seconds)
{
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", seconds);
    return shown;
}

// "bytes 0-99/1234" → 1234.
std::optional<std::uint64_t> totalOfContentRange(const char* header, std::uint64_t& first)
{
    if (!header)
        return std::nullopt;
    const char* at = std::strstr(header, "bytes");
    if (!at)
        return std::nullopt;
    at += 5;
    while (*at == ' ')
        ++at;
    char* end = nullptr;
    first = std::strtoull(at, &end, 10);
    const char* slash = std::strchr(at, '/');
    if (!slash || slash[1] == '*')
        return std::nullopt;
    return std::strtoull(slash + 1, nullptr, 10);
}

struct Attempt {
    Result<HttpReply, HttpFailure> result;
    bool transient = false;
};

Attempt fetchOnce(const std::string& url, std::optional<ByteRange> range, const std::atomic<bool>* stop,
                  const dem::NetworkLimits& limits)
{
    CPLStringList options;
    options.SetNameValue("CONNECTTIMEOUT", text(limits.connectSeconds).c_str());
    options.SetNameValue("LOW_SPEED_TIME", std::to_string(std::max(1, static_cast<int>(limits.stallSeconds))).c_str());
    options.SetNameValue("LOW_SPEED_LIMIT", "1");
    options.SetNameValue("TIMEOUT", text(limits.requestSeconds).c_str());
    options.SetNameValue("MAX_RETRY", "0");  // retried here, for every kind of transient failure
    options.SetNameValue("PERSISTENT", threadConnection().name().c_str());
    if (range)
        options.SetNameValue("HEADERS",
                             ("Range: bytes=" + std::to_string(range->first) + "-" + std::to_string(range->last)).c_str());
    std::unique_ptr<CPLHTTPResult, ResultDeleter> reply;
    {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        reply.reset(CPLHTTPFetchEx(url.c_str(), options.List(), stop ? progressCallback : nullptr,
                                   const_cast<std::atomic<bool>*>(stop), nullptr, nullptr));
        CPLPopErrorHandler();
    }
    if (!reply)
        return {fail(HttpFailure{"GDAL could not make the request", 0}), false};
    if (stop && stop->load())
        return {fail(HttpFailure{"stopped", 0}), false};
    if (reply->nStatus != 0 || reply->pszErrBuf) {
        std::string reason = reply->pszErrBuf ? reply->pszErrBuf : "the transfer failed";
        int status = 0;
        if (const char* code = std::strstr(reason.c_str(), "HTTP error code : ")) {
            status = std::atoi(code + 18);
            reason = "HTTP " + std::to_string(status);
        }
        const bool transient = status == 0 || status == 408 || status == 429 || status >= 500;
        return {fail(HttpFailure{reason, status}), transient};
    }
    HttpReply answer;
    answer.body.assign(reinterpret_cast<const char*>(reply->pabyData), static_cast<std::size_t>(reply->nDataLen));
    const char* etag = CSLFetchNameValue(reply->papszHeaders, "ETag");
    const char* modified = CSLFetchNameValue(reply->papszHeaders, "Last-Modified");
    answer.version = etag ? etag : modified ? modified : "";
    const char* length = CSLFetchNameValue(reply->papszHeaders, "Content-Length");
    if (length && std::strtoull(length, nullptr, 10) != answer.body.size())
        return {fail(HttpFailure{"the answer was cut short (" + std::to_string(answer.body.size()) + " of "
                                     + std::string(length) + " bytes)",
                                 0}),
                true};
    if (range) {
        std::uint64_t first = 0;
        const std::optional<std::uint64_t> total =
            totalOfContentRange(CSLFetchNameValue(reply->papszHeaders, "Content-Range"), first);
        if (total) {
            if (first != range->first)
                return {fail(HttpFailure{"the server answered bytes from " + std::to_string(first) + ", not from "
                                             + std::to_string(range->first),
                                         0}),
                        false};
            answer.totalSize = total;
        } else {
            // The whole file: keep the part that was asked for.
            answer.totalSize = answer.body.size();
            if (range->first >= answer.body.size())
                answer.body.clear();
            else
                answer.body = answer.body.substr(range->first, range->last - range->first + 1);
        }
        const std::uint64_t expected =
            std::min(range->last + 1, std::max(*answer.totalSize, range->first)) - range->first;
        if (answer.body.size() != expected)
            return {fail(HttpFailure{"the answer holds " + std::to_string(answer.body.size()) + " bytes, not the "
                                         + std::to_string(expected) + " asked for",
                                     0}),
                    true};
    }
    return {std::move(answer), false};
}

}  // namespace

Result<HttpReply, HttpFailure> httpGet(const std::string& url, std::optional<ByteRange> range,
                                       const std::atomic<bool>* stop)
{
    const dem::NetworkLimits limits = dem::networkLimits();
    int triesLeft = std::max(0, limits.retries);
    int tries = 0;
    for (;;) {
        ++tries;
        Attempt attempt = fetchOnce(url, range, stop, limits);
        if (attempt.result || !attempt.transient || triesLeft-- == 0) {
            if (!attempt.result && tries > 1)
                attempt.result.error().reason += " (tried " + std::to_string(tries) + " times)";
            return std::move(attempt.result);
        }
        const auto until = std::chrono::steady_clock::now()
            + std::chrono::milliseconds(static_cast<long long>(limits.retryDelaySeconds * 1000));
        while (std::chrono::steady_clock::now() < until) {
            if (stop && stop->load())
                return fail(HttpFailure{"stopped", 0});
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

}  // namespace vormelin::world
