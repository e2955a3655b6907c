// Collection text read piece by piece and cut into blocks of whole lines, so
// that batch work can parse, convert and write a file of any size in a few
// megabytes. A block ends just after a CR LF (the file's last block ends
// where the file does), so every block parses on its own exactly as it
// would within the whole text: a line is never cut, and a CR LF whose CR
// ends one read and whose LF starts the next still ends its line.
//
// A line longer than a block keeps only what its row can use: nothing after
// its fourth comma (fields past the fourth are ignored), where the caller
// does not want the first field (the conversion never reads it) not that
// field either, and of each other field at most the bytes the caller
// takes of a cell. Its commas all stay, so it has the fields it had.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "files/TextFile.h"

namespace vormelin {

class CollectionBlockReader {
public:
    // Reads up to size bytes into into: how many it read, 0 at the end.
    using ReadSome = std::function<Result<std::size_t, FileError>(char* into, std::size_t size)>;

    struct Options {
        std::size_t blockBytes = std::size_t{256} << 10;
        // Whether the first field of each row is wanted. Without it, a line
        // longer than a block may come with that field emptied.
        bool keepFirstField = true;
        // How much of each of the first four fields such a line keeps: its
        // first keptCellBytes, and of the rest no more than the line's last
        // block brought, so a field cut short is still longer than that.
        std::size_t keptCellBytes = SIZE_MAX;
    };

    // name is the file as messages name it.
    CollectionBlockReader(std::string name, ReadSome readSome, Options options);

    // The next block, in buffer, whose storage is reused from block to block
    // (it may be larger than the block); empty at the end of the file. Fails
    // with the file's name for a read error, a NUL byte (checkCollectionText) and
    // a line too long for the memory there is.
    Result<std::string_view, FileError> next(std::string& buffer);

    // Bytes read from the file so far.
    std::uint64_t bytesRead() const noexcept { return bytesRead_; }

    // Whether the last block came: the next is empty.
    bool finished() const noexcept { return atEnd_ && carry_.empty(); }

private:
    std::size_t compactLongLine(std::string& buffer, std::size_t used);
    void startLine() noexcept;

    std::string name_;
    ReadSome readSome_;
    Options options_;
    std::string carry_;  // the start of the line the last block did not finish
    bool atEnd_ = false;
    std::uint64_t bytesRead_ = 0;

    // The line that fills the buffer when no CR LF is in sight.
    int lineCommas_ = 0;           // counted up to four
    std::size_t lineKept_ = 0;     // bytes of it kept so far
    std::size_t fieldKept_ = 0;    // of them, bytes of its last field
    bool heldCr_ = false;          // the last byte kept is a CR held for an LF that may come next
};

}  // namespace vormelin
