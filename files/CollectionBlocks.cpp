#include "files/CollectionBlocks.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "files/CollectionFile.h"

namespace vormelin {

namespace {

// The smallest read worth a system call.
constexpr std::size_t kLeastRead = std::size_t{64} << 10;

// Where the text after the last CR LF in bytes [from, used) starts, or 0 if
// there is none. A CR LF that starts at from - 1 is not looked for: from is
// where the bytes not yet searched begin, less the one byte a CR LF can
// reach back.
std::size_t afterLastLineEnd(const std::string& buffer, std::size_t from, std::size_t used) noexcept
{
    const char* const bytes = buffer.data();
    for (std::size_t i = used; i > from + 1; --i)
        if (bytes[i - 1] == '\n' && bytes[i - 2] == '\r')
            return i;
    return 0;
}

// Makes buffer at least size bytes long, keeping its first used bytes;
// grows by half at least and never shrinks, so a reused buffer is written
// over, not filled with zeros again.
void makeRoom(std::string& buffer, std::size_t size)
{
    if (buffer.size() >= size)
        return;
    buffer.resize(std::max(size, buffer.size() + buffer.size() / 2));
}

}  // namespace

CollectionBlockReader::CollectionBlockReader(std::string name, ReadSome readSome, Options options)
    : name_(std::move(name)), readSome_(std::move(readSome)), options_(options)
{
    if (options_.blockBytes < 2)
        options_.blockBytes = 2;
}

void CollectionBlockReader::startLine() noexcept
{
    lineCommas_ = 0;
    lineKept_ = 0;
    fieldKept_ = 0;
    heldCr_ = false;
}

Result<std::string_view, FileError> CollectionBlockReader::next(std::string& buffer)
{
    try {
        std::size_t used = carry_.size();
        makeRoom(buffer, std::max(options_.blockBytes, used + kLeastRead));
        if (used > 0)
            std::memcpy(buffer.data(), carry_.data(), used);
        carry_.clear();
        std::size_t searched = used > 0 ? used - 1 : 0;  // a CR at the carry's end may meet its LF now
        for (;;) {
            if (!atEnd_) {
                // Fill the block; a line longer than it reads on in pieces
                // of half its length, so that it is read in few steps.
                std::size_t want = used < options_.blockBytes ? options_.blockBytes - used : std::max(kLeastRead, used / 2);
                makeRoom(buffer, used + want);
                want = std::min(want, buffer.size() - used);
                Result<std::size_t, FileError> got = readSome_(buffer.data() + used, want);
                if (!got)
                    return fail(std::move(got.error()));
                if (*got == 0) {
                    atEnd_ = true;
                } else {
                    if (auto text = checkCollectionText(std::string_view(buffer.data() + used, *got), bytesRead_);
                        !text)
                        return fail(FileError{name_, std::move(text.error()), false});
                    bytesRead_ += *got;
                    used += *got;
                    if (used < options_.blockBytes)
                        continue;
                }
            }
            if (atEnd_) {
                startLine();
                return std::string_view(buffer.data(), used);  // empty: nothing more
            }
            if (const std::size_t cut = afterLastLineEnd(buffer, searched, used); cut > 0) {
                carry_.assign(buffer.data() + cut, used - cut);
                startLine();
                return std::string_view(buffer.data(), cut);
            }
            used = compactLongLine(buffer, used);
            searched = used > 0 ? used - 1 : 0;
        }
    } catch (const std::bad_alloc&) {
        return fail(FileError{name_,
                              "out of memory for a line of more than "
                                  + std::to_string(std::max(buffer.size(), carry_.size()) >> 20)
                                  + " MiB with fewer than four commas; collection lines are short, so this is "
                                    "not a collection text file",
                              false});
    }
}

// buffer [0, used) is the start of one line, with no CR LF in it: the bytes
// kept of it so far, [0, lineKept_), then those just read. Keeps what the
// line's row can use and returns its length: its first four fields, each
// of at most keptCellBytes (the first none where it is not wanted), their
// commas, and a CR that ends the bytes read (its LF may be the next byte
// read); nothing after the fourth comma. A field cut short may end in a
// byte of no meaning, so that a CR kept before the cut never meets an LF
// from after it.
std::size_t CollectionBlockReader::compactLongLine(std::string& buffer, std::size_t used)
{
    char* const bytes = buffer.data();
    std::size_t from = lineKept_;
    std::size_t kept = lineKept_;
    if (heldCr_) {
        --kept;  // no LF came after it: it was not part of what the line keeps
        heldCr_ = false;
    }
    bool lastKept = false;
    while (from < used && lineCommas_ < 4) {
        const void* comma = std::memchr(bytes + from, ',', used - from);
        const std::size_t end = comma ? static_cast<std::size_t>(static_cast<const char*>(comma) - bytes) : used;
        const std::size_t room = lineCommas_ == 0 && !options_.keepFirstField ? 0 : options_.keptCellBytes;
        const std::size_t take = std::min(room - std::min(room, fieldKept_), end - from);
        if (take > 0 && kept != from)
            std::memmove(bytes + kept, bytes + from, take);
        kept += take;
        fieldKept_ += take;
        lastKept = take == end - from;
        from = end;
        if (comma) {
            bytes[kept++] = ',';
            ++lineCommas_;
            fieldKept_ = 0;
            lastKept = true;
            ++from;
        }
    }
    if (from < used)
        lastKept = false;  // after the fourth comma
    if (!lastKept) {
        // Bytes were left out after what was kept: a CR kept last must not
        // meet an LF read later, which in the line does not follow it. A
        // byte after it keeps them apart (the field is longer than what it
        // keeps, so its first keptCellBytes stay as they are).
        const bool endsInCr = bytes[used - 1] == '\r';
        makeRoom(buffer, kept + 2);
        char* const room = buffer.data();
        if (kept > 0 && room[kept - 1] == '\r')
            room[kept++] = '~';
        if (endsInCr) {
            room[kept++] = '\r';
            heldCr_ = true;
        }
    }
    lineKept_ = kept;
    return kept;
}

}  // namespace vormelin
