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
    lineScanned_ = 0;
    firstComma_ = 0;
    fourthComma_ = 0;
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

// buffer [0, used) is the start of one line, with no CR LF in it. Keeps what
// the line's row can use and returns its length: the line up to its fourth
// comma, without its first field where that is not wanted, and a CR that
// ends it (its LF may be the next byte read).
std::size_t CollectionBlockReader::compactLongLine(std::string& buffer, std::size_t used)
{
    char* const bytes = buffer.data();
    for (std::size_t i = lineScanned_; i < used && lineCommas_ < 4; ++i) {
        if (bytes[i] != ',')
            continue;
        if (++lineCommas_ == 1)
            firstComma_ = i;
        if (lineCommas_ == 4)
            fourthComma_ = i;
    }
    lineScanned_ = used;
    const bool endsInCr = used > 0 && bytes[used - 1] == '\r';
    if (lineCommas_ == 4) {
        std::size_t kept = fourthComma_ + 1;
        if (endsInCr && used > kept)
            bytes[kept++] = '\r';
        lineScanned_ = kept;
        return kept;
    }
    if (options_.keepFirstField)
        return used;  // every byte may still be part of the row
    if (lineCommas_ == 0) {
        // All of it is the first field, and a CR at its end stays for its LF.
        lineScanned_ = endsInCr ? 1 : 0;
        if (endsInCr)
            bytes[0] = '\r';
        return lineScanned_;
    }
    if (firstComma_ > 0) {
        std::memmove(bytes, bytes + firstComma_, used - firstComma_);
        used -= firstComma_;
        fourthComma_ = 0;
        firstComma_ = 0;
        lineScanned_ = used;
    }
    return used;
}

}  // namespace vormelin
