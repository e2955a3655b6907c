// One HTTP GET through GDAL's HTTP client (libcurl), bounded by the network
// limits in force (connect, stall and request timeouts, a few retries), and
// stopped early when asked.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "base/Result.h"

namespace vormelin::world {

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // included
};

struct HttpReply {
    std::string body;
    std::optional<std::uint64_t> totalSize;  // of the whole file, from Content-Range
    std::string version;                     // the ETag (or Last-Modified) the server gave
};

struct HttpFailure {
    std::string reason;  // "Could not connect to server", "HTTP 404"
    int status = 0;      // the HTTP status, 0 when no answer came
};

// GETs url, or the range of it. A range answer must be exactly that range
// (a server that ignores ranges and sends the whole file is cut to it); a
// body shorter than announced is a failure. Transient failures (no
// connection, a stall, a reset, HTTP 429 and 5xx) are tried again after
// the retry delay, at most the retries of the limits more.
Result<HttpReply, HttpFailure> httpGet(const std::string& url, std::optional<ByteRange> range,
                                       const std::atomic<bool>* stop = nullptr);

}  // namespace vormelin::world
