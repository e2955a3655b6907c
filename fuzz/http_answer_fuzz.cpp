// The world terrain's checks of an HTTP answer, any bytes: the first eight
// choose the request (a range or a whole file, and its bound), the rest is
// the answer as a server sends it, its head a line at a time, then its body
// in pieces. Whatever the answer, the body kept is no more than was asked
// for, and it is the very bytes asked for: the range of the file, at the
// offset the answer says. A redirect followed is to http or https only.
// Every text a message would show is escaped: no control bytes, bounded,
// and it reads back to the text it shows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "earth/world/wire/HttpAnswer.h"
#include "earth/world/wire/ShownText.h"

namespace {

using namespace vormelin::world;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "http_answer_fuzz: %s\n", what);
        std::abort();
    }
}

// The text shownText showed, read back; nullopt when shown is not one it
// could have written.
std::optional<std::string> unescaped(std::string_view shown)
{
    std::string text;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const auto byte = static_cast<unsigned char>(shown[k]);
        if (byte < 0x20 || byte == 0x7f)
            return std::nullopt;
        if (shown[k] != '\\') {
            text += shown[k];
            continue;
        }
        if (k + 1 < shown.size() && shown[k + 1] == '\\') {
            text += '\\';
            ++k;
        } else if (k + 3 < shown.size() && shown[k + 1] == 'x') {
            text += static_cast<char>(std::stoi(std::string(shown.substr(k + 2, 2)), nullptr, 16));
            k += 3;
        } else {
            return std::nullopt;
        }
    }
    return text;
}

void checkShown(std::string_view text)
{
    constexpr std::size_t kLimit = 40;
    std::string shown = shownText(text, kLimit);
    const bool cut = shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "...") == 0
        && shown.size() - 3 >= kLimit;
    check(shown.size() <= kLimit + 3 + 3, "a shown text past its bound");
    if (cut)
        shown.resize(shown.size() - 3);
    const std::optional<std::string> back = unescaped(shown);
    check(back.has_value(), "a shown text with a control byte or a stray backslash");
    check(cut ? text.substr(0, back->size()) == *back : *back == text, "a shown text that does not read back");
}

// A reason a message gives: some words, bounded, nothing a terminal acts on.
void checkPlain(const std::string& reason)
{
    check(!reason.empty() && reason.size() < 1000, "a reason empty or unbounded");
    for (const char c : reason)
        check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "a reason with a control byte");
}

bool webAddress(std::string_view url)
{
    const auto lower = [](std::string_view text) {
        std::string low(text);
        for (char& c : low)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return low;
    };
    return lower(url.substr(0, 7)) == "http://" || lower(url.substr(0, 8)) == "https://";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return 0;
    HttpAsk ask;
    if (data[0] & 1) {
        const std::uint64_t first = data[1] | (std::uint64_t{data[2]} << 8);
        ask.range = ByteRange{first, first + (data[3] | (std::uint64_t{data[4]} << 8))};
    }
    ask.mostBytes = 1 + (data[5] | (std::uint64_t{data[6]} << 8));
    const std::size_t piece = 1 + data[7] % 64;
    const bool ended = data[0] & 2;
    std::string_view answer(reinterpret_cast<const char*>(data) + 8, size - 8);
    checkShown(answer.substr(0, 200));

    AnswerHead head;
    while (!answer.empty() && !head.complete()) {
        const std::size_t end = answer.find('\n');
        const std::string_view line = answer.substr(0, end == std::string_view::npos ? answer.size() : end + 1);
        answer.remove_prefix(line.size());
        if (!head.addLine(line))
            return 0;
    }
    if (!head.complete())
        return 0;
    check(head.status() >= 200 && head.status() <= 599, "a final answer of a status out of range");
    if (const auto range = head.field("Content-Range"))
        if (const auto parsed = parseContentRange(*range))
            check(parsed->first <= parsed->last && (!parsed->total || parsed->last < *parsed->total),
                  "a Content-Range read backwards or past its total");

    const auto plan = planAnswer(head, ask);
    if (!plan) {
        checkPlain(plan.error().reason);
        return 0;
    }
    if (const auto* redirect = std::get_if<Redirect>(&*plan)) {
        const auto allowed = checkRedirectTarget(redirect->location);
        check(!allowed || webAddress(redirect->location), "a redirect followed to another scheme");
        if (!allowed)
            checkPlain(allowed.error().reason);
        return 0;
    }
    const BodyPlan body = std::get<BodyPlan>(*plan);
    const std::uint64_t asked = ask.range ? ask.range->last - ask.range->first + 1 : ask.mostBytes;
    check(body.keep <= asked, "a plan that keeps more than was asked for");
    BodyKeeper keeper(body);
    std::string fed;
    while (!answer.empty()) {
        const std::string_view next = answer.substr(0, piece);
        answer.remove_prefix(next.size());
        fed.append(next);
        if (!keeper.take(next))
            break;
    }
    const auto kept = keeper.finish(ended);
    if (!kept) {
        checkPlain(kept.error().reason);
        return 0;
    }
    check(kept->body.size() <= asked, "a body kept longer than asked for");
    // The bytes of the part: from the range's first byte of a whole file,
    // from the first byte of a part.
    const std::string expected = body.skip < fed.size() ? fed.substr(body.skip, body.keep) : std::string();
    check(kept->body == expected, "a body kept that is not the part of the answer asked for");
    if (ask.range && kept->totalSize && *kept->totalSize > ask.range->first)
        check(kept->body.size() == std::min(asked, *kept->totalSize - ask.range->first),
              "a range kept shorter or longer than the file allows");
    return 0;
}
