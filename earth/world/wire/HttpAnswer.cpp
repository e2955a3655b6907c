/*
 * Decides from an HTTP answer's head whether to take it, then keeps the wanted bytes of its body
 * as they arrive. AnswerHead gathers the status and fields line by line; once it is complete,
 * planAnswer weighs them against the HttpAsk and gives a BodyPlan, a Redirect or a failure. A
 * BodyKeeper made from that plan takes the body in chunks until take() returns false or the
 * transfer ends, and finish() then turns its flags into the kept bytes or a reason.
 * checkRedirectTarget judges a redirect's address separately, once it is resolved.
 */
#include "earth/world/wire/HttpAnswer.h"

#include <algorithm>
#include <limits>

#include "earth/world/wire/ShownText.h"
#include "table/CellText.h"

namespace vormelin::world {
namespace {

// wholeNumberText is given a signed number, so a value above the int64 maximum goes through
// std::to_string; the cast would turn it negative.
std::string numberText(std::uint64_t value)
{
    return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
        ? std::to_string(value)
        : wholeNumberText(static_cast<std::int64_t>(value));
}

// A bound in a message: in MiB when it is whole ones.
std::string sizeText(std::uint64_t bytes)
{
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    // The first test keeps 0 out of the MiB form, since 0 % kMiB is 0 too. 67108864 gives "64
    // MiB", 1572864 gives "1572864 bytes".
    return bytes >= kMiB && bytes % kMiB == 0 ? numberText(bytes / kMiB) + " MiB" : numberText(bytes) + " bytes";
}

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// RFC 9110 §5.6.2: the characters of a token (a field name).
bool isTokenCharacter(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c)
        || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trimmed(std::string_view text) noexcept
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Folds ASCII letters by hand, so the result does not depend on the locale; other bytes must match
// exactly.
bool sameWithoutCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        char x = a[k], y = b[k];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Digits at the start of text as a number; nullopt when there are none or
// they overflow. Moves text past them.
std::optional<std::uint64_t> leadingNumber(std::string_view& text)
{
    std::size_t count = 0;
    std::uint64_t value = 0;
    while (count < text.size() && isDigit(text[count])) {
        const auto digit = static_cast<std::uint64_t>(text[count] - '0');
        // Tested before multiplying, because unsigned arithmetic would wrap silently. With value
        // 1844674407370955161 a digit 5 still fits (it gives the uint64 maximum), and a digit 6 is
        // refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
        ++count;
    }
    if (count == 0)
        return std::nullopt;
    text.remove_prefix(count);
    return value;
}

// A failure of this kind is not transient: the server did answer, but not with what was asked for.
HttpFailure wrongAnswer(std::string reason, int status)
{
    return {std::move(reason), status, HttpFailureKind::answer, false};
}

}  // namespace

std::optional<int> statusOfLine(std::string_view line)
{
    // HTTP-version SP status-code [SP reason-phrase]; curl writes HTTP/2 and
    // HTTP/3 versions without a minor number.
    if (line.substr(0, 5) != "HTTP/")
        return std::nullopt;
    line.remove_prefix(5);
    if (line.empty() || !isDigit(line.front()))
        return std::nullopt;
    // Skips the rest of the version, so that both "HTTP/1.1 206" and "HTTP/2 206" leave " 206"
    // here.
    while (!line.empty() && (isDigit(line.front()) || line.front() == '.'))
        line.remove_prefix(1);
    // The size test comes first because the others index up to line[3]. Codes 100 to 599 pass.
    if (line.size() < 4 || line[0] != ' ' || line[1] < '1' || line[1] > '5' || !isDigit(line[2]) || !isDigit(line[3]))
        return std::nullopt;
    // A fourth digit is refused, as in "HTTP/1.1 2000", while a line that ends right after the
    // code is taken.
    if (line.size() > 4 && line[4] != ' ')
        return std::nullopt;
    return (line[1] - '0') * 100 + (line[2] - '0') * 10 + (line[3] - '0');
}

std::optional<std::uint64_t> parseContentLength(std::string_view value)
{
    const std::optional<std::uint64_t> length = leadingNumber(value);
    // leadingNumber has moved value past the digits, so anything left over, as in "12, 12" or "12
    // ", makes the whole value invalid.
    return length && value.empty() ? length : std::nullopt;
}

std::optional<ContentRange> parseContentRange(std::string_view value)
{
    // bytes SP first "-" last "/" (complete-length / "*")
    if (value.substr(0, 6) != "bytes ")
        return std::nullopt;
    value.remove_prefix(6);
    ContentRange range;
    const std::optional<std::uint64_t> first = leadingNumber(value);
    if (!first || value.empty() || value.front() != '-')
        return std::nullopt;
    value.remove_prefix(1);
    const std::optional<std::uint64_t> last = leadingNumber(value);
    if (!last || value.empty() || value.front() != '/' || *last < *first)
        return std::nullopt;
    value.remove_prefix(1);
    range.first = *first;
    range.last = *last;
    if (value == "*")
        return range;
    range.total = leadingNumber(value);
    // Positions count from 0, so the last byte must lie below the total: "0-99/100" is taken,
    // "0-99/99" is not.
    if (!range.total || !value.empty() || *range.total <= range.last)
        return std::nullopt;
    return range;
}

bool AnswerHead::addLine(std::string_view line)
{
    // The count is not reset by a new status line, so kHeadBytes bounds all the heads given to one
    // AnswerHead together, with interim answers and trailer fields included.
    bytes_ += line.size();
    if (bytes_ > kHeadBytes)
        return false;
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // Tried before anything else, so a new head can start even after a complete one. The old
    // fields are dropped, or field() would find values of the earlier answer.
    if (const std::optional<int> status = statusOfLine(line)) {
        status_ = *status;
        complete_ = false;
        fields_.clear();
        return true;
    }
    if (status_ == 0)
        return false;  // not an HTTP answer
    if (complete_)
        return true;  // trailer fields after a chunked body: not needed
    if (line.empty()) {
        // Back to 0, so that the next line must be a status line again; anything else is refused
        // by the test above. The interim fields stay until that line clears them.
        if (status_ < 200)
            status_ = 0;  // an interim answer: the final one follows
        else
            complete_ = true;
        return true;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        // A field folded onto this line (RFC 9112 §5.2): a space instead.
        if (fields_.empty())
            return false;
        fields_.back().second += ' ';
        fields_.back().second += trimmed(line);
        return true;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    // A space before the colon, as in "Name : x", is refused here too, since a space is not a
    // token character.
    for (const char c : line.substr(0, colon))
        if (!isTokenCharacter(c))
            return false;
    fields_.emplace_back(std::string(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1))));
    return true;
}

// The view points into fields_, so it holds only while the head lives and addLine() is not called
// again.
std::optional<std::string_view> AnswerHead::field(std::string_view name) const
{
    for (const auto& [fieldName, value] : fields_)
        if (sameWithoutCase(fieldName, name))
            return std::string_view(value);
    return std::nullopt;
}

Result<std::variant<BodyPlan, Redirect>, HttpFailure> planAnswer(const AnswerHead& head, const HttpAsk& ask)
{
    const int status = head.status();
    const std::string code = "HTTP " + std::to_string(status);
    if (status >= 300 && status < 400) {
        const std::optional<std::string_view> location = head.field("Location");
        // Other 3xx codes, such as 304, fail even when they carry a Location.
        const bool redirects = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (!redirects || !location || location->empty())
            return fail(wrongAnswer(code + " without an address to go on to", status));
        return std::variant<BodyPlan, Redirect>(Redirect{std::string(*location)});
    }
    // Too many requests, a request timeout and server errors may pass, so these are marked
    // transient; a 404 is not.
    if (status >= 400)
        return fail(HttpFailure{code, status, HttpFailureKind::status,
                                status == 408 || status == 429 || status >= 500});
    if (status != 200 && status != 206)
        return fail(wrongAnswer(code + ", not the file asked for", status));

    BodyPlan plan;
    // A missing Content-Length is allowed and leaves plan.length empty; one that cannot be read is
    // a failure, not treated as missing.
    if (const std::optional<std::string_view> length = head.field("Content-Length")) {
        plan.length = parseContentLength(*length);
        if (!plan.length)
            return fail(wrongAnswer("the answer's Content-Length is \"" + shownText(*length) + "\", not a length",
                                    status));
    }
    if (status == 200) {
        plan.wholeFile = true;
        // The server ignored the range. For bytes 100 to 199, skip is 100 and keep is 100, as last
        // is included; the body is read from its start and left once the part is in.
        if (ask.range) {
            // The whole file for a range: only the part asked for is kept.
            plan.forRange = true;
            plan.readsPastPart = true;
            plan.skip = ask.range->first;
            plan.keep = ask.range->last - ask.range->first + 1;
            plan.totalSize = plan.length;
        } else {
            // Refuses a file that is too long before any of its body is read. Without a
            // Content-Length, keep carries the same bound to BodyKeeper::take.
            if (plan.length && *plan.length > ask.mostBytes)
                return fail(HttpFailure{"the answer is " + numberText(*plan.length) + " bytes long, more than the "
                                            + sizeText(ask.mostBytes) + " taken for this file",
                                        status, HttpFailureKind::tooLong, false});
            plan.keep = ask.mostBytes;
            plan.totalSize = plan.length;
        }
        return std::variant<BodyPlan, Redirect>(plan);
    }
    if (!ask.range)
        return fail(
            wrongAnswer("the server answered a part of the file (HTTP 206) to a request for all of it", status));
    const std::optional<std::string_view> rangeField = head.field("Content-Range");
    const std::optional<ContentRange> range = rangeField ? parseContentRange(*rangeField) : std::nullopt;
    if (!range)
        return fail(wrongAnswer(rangeField ? "the answer's Content-Range is \"" + shownText(*rangeField)
                                                 + "\", not a range of bytes"
                                           : std::string("the answer of HTTP 206 has no Content-Range"),
                                status));
    // plan.skip stays 0 for a 206, so its first byte must be the first byte asked for.
    if (range->first != ask.range->first)
        return fail(wrongAnswer("the server answered bytes from " + numberText(range->first) + ", not from "
                                    + numberText(ask.range->first),
                                status));
    const std::uint64_t sent = range->last - range->first + 1;
    if (plan.length && *plan.length != sent)
        return fail(wrongAnswer("the answer's Content-Length " + numberText(*plan.length)
                                    + " is not the length of its Content-Range (" + numberText(sent) + " bytes)",
                                status));
    if (range->last < ask.range->last && (!range->total || range->last + 1 < *range->total))
        return fail(wrongAnswer("the server answered bytes " + numberText(range->first) + " to "
                                    + numberText(range->last) + ", not to " + numberText(ask.range->last),
                                status));
    plan.forRange = true;
    plan.length = sent;
    // The server may send more than was asked: for 0-99 answered with 0-199, length is 200, keep
    // is 100 and readsPastPart is true.
    plan.keep = std::min(range->last, ask.range->last) - range->first + 1;
    plan.readsPastPart = range->last > ask.range->last;
    plan.totalSize = range->total;
    return std::variant<BodyPlan, Redirect>(plan);
}

Result<void, HttpFailure> checkRedirectTarget(std::string_view url)
{
    std::size_t scheme = 0;
    // Stops at '/' as well, so a relative address such as "/a:b" has an empty scheme name and is
    // refused.
    while (scheme < url.size() && url[scheme] != ':' && url[scheme] != '/')
        ++scheme;
    const std::string_view name = url.substr(0, scheme);
    const bool web = (sameWithoutCase(name, "http") || sameWithoutCase(name, "https"))
        && url.substr(scheme, 3) == "://";
    bool plain = true;
    // Refuses spaces and control characters. The cast matters where char is signed: bytes from
    // 0x80 up would otherwise be negative and fail the test.
    for (const char c : url)
        plain = plain && static_cast<unsigned char>(c) > 0x20 && c != 0x7f;
    if (web && plain)
        return {};
    return fail(HttpFailure{"the server sent the request on to " + shownText(url)
                                + ", and only http and https addresses are followed",
                            0, HttpFailureKind::redirect, false});
}

bool BodyKeeper::take(std::string_view bytes)
{
    // Once stopped, further calls change nothing, so finish() sees the first reason for stopping.
    if (done_ || overflowed_ || pastLength_)
        return false;
    const std::uint64_t at = received_;
    const std::uint64_t end = at + bytes.size();
    // Counts the skipped bytes too: positions here are those in the body, not in body_.
    received_ = end;
    const std::uint64_t partEnd = plan_.skip + plan_.keep;
    const std::uint64_t from = std::max(at, plan_.skip);
    const std::uint64_t to = std::min(end, partEnd);
    // Keeps the overlap of this chunk with the part. With skip 100 and keep 100, a chunk for 64 to
    // 128 appends 28 bytes from its offset 36. The test also keeps to - from from wrapping when a
    // chunk lies wholly outside.
    if (from < to)
        body_.append(bytes.substr(static_cast<std::size_t>(from - at), static_cast<std::size_t>(to - from)));
    // Reading stops at the end of the part asked for, where the answer holds
    // more; at anything beyond the length the head announced (a client
    // stops there, but a server may not).
    if (end > partEnd && plan_.readsPastPart && (!plan_.length || partEnd <= *plan_.length)) {
        done_ = true;
        return false;
    }
    if (plan_.length && end > *plan_.length) {
        pastLength_ = true;
        return false;
    }
    if (end > partEnd) {
        overflowed_ = true;
        return false;
    }
    return true;
}

Result<BodyKeeper::Kept, HttpFailure> BodyKeeper::finish(bool ended)
{
    if (overflowed_) {
        if (!plan_.forRange)
            return fail(HttpFailure{"the answer is longer than the " + sizeText(plan_.keep) + " taken for this file",
                                    0, HttpFailureKind::tooLong, false});
        return fail(wrongAnswer("the answer holds more than the " + numberText(plan_.keep) + " bytes asked for", 0));
    }
    if (pastLength_)
        return fail(wrongAnswer("the answer is longer than its Content-Length of " + numberText(*plan_.length)
                                    + " bytes",
                                0));
    // Moves the body out, so finish() is to be called once.
    Kept kept{std::move(body_), plan_.totalSize};
    // Before the test of ended, since a transfer stopped here on purpose did not end as the
    // protocol ends it.
    if (done_)
        return kept;
    if (!ended || (plan_.length && received_ != *plan_.length))
        return fail(HttpFailure{"the answer was cut short (" + numberText(received_)
                                    + (plan_.length ? " of " + numberText(*plan_.length) : std::string()) + " bytes)",
                                0, HttpFailureKind::network, true});
    // Read to its end: a whole file is as long as it came. (A part's
    // length was checked against its Content-Range by planAnswer.)
    if (plan_.wholeFile && !kept.totalSize)
        kept.totalSize = received_;
    return kept;
}

}  // namespace vormelin::world
