// One HTTP GET through libcurl, the client GDAL's /vsicurl/ uses, bounded
// as every network wait of the program is (dem::networkLimits(): connect,
// stall, a few retries), and as a whole: all tries of one fetch and the
// waits between them end within the request timeout. The answer is checked
// as it arrives by the checks of wire/HttpAnswer.h: redirects are followed
// by hand, at most kRedirects of them and only to http and https; the head
// and the body are bounded while they come, so that a server that ignores
// a range, or sends without end, holds no more than was asked for.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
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

}  // namespace vormelin::world
