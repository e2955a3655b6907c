// What an HTTP answer must be for the world terrain to take it, apart from
// the client that fetches it (no GDAL, no network), so that a fuzzer can
// reach every check: the status line (RFC 9112 §4), the header fields
// (RFC 9110 §5), Content-Length (RFC 9110 §8.6), Content-Range for a range
// request (RFC 9110 §14.4), redirects (RFC 9110 §15.4) and the length of
// the body. A server's answer is never trusted to be small: the head and
// the body are bounded as they arrive, and an answer beyond a bound is
// refused while it comes, not once it is in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/Result.h"

namespace vormelin::world {

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // included
};

// The status line and header fields of one answer: far more than any real
// server sends (S3 sends under 1 KiB).
inline constexpr std::size_t kHeadBytes = 64 * 1024;
// Redirects followed for one request: a mirror and a move to https fit.
inline constexpr int kRedirects = 5;
// A whole file asked for without a range (the tile list) is at most this
// long, unless the request says otherwise.
inline constexpr std::uint64_t kWholeFileBytes = std::uint64_t{64} << 20;

enum class HttpFailureKind {
    network,     // no answer, or one cut short: worth another try
    status,      // the server answered with an error status
    answer,      // an answer that is not what was asked for
    tooLong,     // a whole file beyond its bound
    redirect,    // a redirect that is not followed
    stopped,     // the fetch was stopped
};

struct HttpFailure {
    std::string reason;  // "HTTP 404", "the answer was cut short (10 of 99 bytes)"
    int status = 0;      // the HTTP status, 0 when no answer came
    HttpFailureKind kind = HttpFailureKind::network;
    bool transient = false;  // another try may get the answer
    bool timedOut = false;   // no answer, or no whole one, in the time allowed
};

// "HTTP/1.1 206 Partial Content" → 206; nullopt when the line is not a
// status line.
std::optional<int> statusOfLine(std::string_view line);
// Content-Length: digits only, no sign, no overflow.
std::optional<std::uint64_t> parseContentLength(std::string_view value);

struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::optional<std::uint64_t> total;  // nullopt for "/*"
};
// "bytes 0-99/1234"; nullopt when the value is not a satisfied range, or
// one whose last byte lies before its first or past the total.
std::optional<ContentRange> parseContentRange(std::string_view value);

// The head of one answer as the client hands it over, a line at a time. A
// status line starts it afresh (an interim 1xx answer, or a proxy's, goes
// before the real one).
class AnswerHead {
public:
    // One line as it came, with or without its line end. False when the
    // head is now longer than kHeadBytes, or a line is not HTTP: stop reading.
    bool addLine(std::string_view line);
    // The empty line that ends the head of a final answer came.
    bool complete() const noexcept { return complete_; }
    int status() const noexcept { return status_; }
    // The value of the first field of that name (names without case),
    // without the spaces around it.
    std::optional<std::string_view> field(std::string_view name) const;

private:
    int status_ = 0;
    bool complete_ = false;
    std::size_t bytes_ = 0;
    std::vector<std::pair<std::string, std::string>> fields_;
};

// What a request asks for: a range of a file, or the whole file of at most
// mostBytes.
struct HttpAsk {
    std::optional<ByteRange> range;
    std::uint64_t mostBytes = kWholeFileBytes;
};

// How to read the body of an answer that is taken.
struct BodyPlan {
    std::uint64_t skip = 0;  // bytes before the part asked for (a whole file sent for a range)
    std::uint64_t keep = 0;  // the part kept after them: at most this much
    std::optional<std::uint64_t> length;     // the body's length as the head announces it
    std::optional<std::uint64_t> totalSize;  // the whole file's
    bool forRange = false;                   // asked for a range
    bool wholeFile = false;                  // the body is the whole file, from its first byte
    bool readsPastPart = false;              // the answer holds more than the part: reading stops once it is in
};

struct Redirect {
    std::string location;  // as the server wrote it
};

// What a complete head says to do: read its body, go where it points, or
// fail. The failure's kind and transience decide whether to try again.
Result<std::variant<BodyPlan, Redirect>, HttpFailure> planAnswer(const AnswerHead& head, const HttpAsk& ask);

// Whether a redirect may be followed to url (resolved against the request
// it answers): http and https only, never file:, ftp: or any other scheme.
// The failure says where it pointed.
Result<void, HttpFailure> checkRedirectTarget(std::string_view url);

// The body of a taken answer, kept as it arrives: never more than the plan
// keeps, and reading stops once the part asked for is in, or the body is
// beyond its bound.
class BodyKeeper {
public:
    explicit BodyKeeper(BodyPlan plan) : plan_(plan) {}
    // The next bytes of the body. False: stop reading (finish() says
    // whether that is the end asked for, or a failure).
    bool take(std::string_view bytes);
    // True when reading stopped because the part asked for was in.
    bool done() const noexcept { return done_; }

    struct Kept {
        std::string body;
        std::optional<std::uint64_t> totalSize;
    };
    // Once the transfer ended: ended says it ended as the protocol ends an
    // answer (not broken off, not stopped here). The body kept, or why it
    // is not the answer asked for.
    Result<Kept, HttpFailure> finish(bool ended);

private:
    BodyPlan plan_;
    std::string body_;
    std::uint64_t received_ = 0;
    bool done_ = false;
    bool overflowed_ = false;
    bool pastLength_ = false;
};

}  // namespace vormelin::world
