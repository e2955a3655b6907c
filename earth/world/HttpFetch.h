// One HTTP GET through libcurl, the client GDAL's /vsicurl/ uses, bounded
// as every network wait of the program is (dem::networkLimits(): connect,
// stall, a few retries), and as a whole: all tries of one fetch and the
// waits between them end within the request timeout. The answer is checked
// as it arrives by the checks of wire/HttpAnswer.h: redirects are followed
// by hand, at most kRedirects of them and only to http and https; the head
// and the body are bounded while they come, so that a server that ignores
// a range, or sends without end, holds no more than was asked for.
//
// Many requests go at once through one curl multi handle per thread, which
// keeps its connections between calls (a TLS handshake to a distant server
// costs more than a block): at most kRequestsInFlight at a time, each on a
// connection of its own over HTTP/1.1, or as streams of one connection where
// the server offers HTTP/2 (over TLS). A far server answers a request after
// its round trip and sends each connection's bytes at that connection's
// rate, so that requests in flight together are what makes a fetch fast.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "base/Result.h"
#include "earth/world/wire/HttpAnswer.h"

namespace vormelin::world {

struct HttpReply {
    std::string body;
    std::optional<std::uint64_t> totalSize;  // of the whole file, from Content-Range or the whole answer
    std::string version;                     // the ETag (or Last-Modified) the server gave
};

// GETs url, or the range of it. A range answer is exactly that range (of a
// server that ignores ranges and sends the whole file only the range is
// kept, and reading stops after it); a whole file is at most mostBytes. A
// body shorter than announced is a failure. Transient failures (no
// connection, a stall, a reset, HTTP 408, 429 and 5xx) are tried again after
// the retry delay, at most the retries of the limits more, while the
// request timeout lasts.
Result<HttpReply, HttpFailure> httpGet(const std::string& url, std::optional<ByteRange> range,
                                       const std::atomic<bool>* stop = nullptr,
                                       std::uint64_t mostBytes = kWholeFileBytes);

// The most requests in flight at once: enough that a link of 40 ms a
// request and a few MB/s a connection is kept busy.
inline constexpr int kRequestsInFlight = 16;

struct HttpRequest {
    std::string url;
    std::optional<ByteRange> range;
    std::uint64_t mostBytes = kWholeFileBytes;
};

// Called once for each request as it ends (in the order they end, on the
// calling thread), with its index among the requests.
using HttpDone = std::function<void(std::size_t index, Result<HttpReply, HttpFailure> reply)>;

// GETs every request exactly as httpGet does (bounds, redirects, retries,
// the request timeout counted from its own start), at most inFlight at once,
// started in their order. Once stop is set, those not ended end as stopped.
void httpGetEach(std::span<const HttpRequest> requests, const HttpDone& done, const std::atomic<bool>* stop = nullptr,
                 int inFlight = kRequestsInFlight);

}  // namespace vormelin::world
