// The inputs and outputs of a stream: files (and standard input and
// output) opened only when their turn comes, and outputs that reach their
// targets only when the whole run commits them, every one or none.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "files/CollectionBlocks.h"
#include "files/TextFile.h"

namespace vormelin {

// Where one output's bytes go, block after block in order. Nothing reaches
// its target before the run commits it (the caller's part).
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual Result<void, FileError> append(std::string_view bytes) = 0;
};

// One input of a run, opened only when its turn comes (merge may name
// thousands of files).
struct StreamInput {
    std::string name;  // as messages name it
    std::function<Result<CollectionBlockReader::ReadSome, FileError>()> open;
};

// A named file, or standard input for "-".
StreamInput fileInput(std::string_view name);

// Text already in memory, which must outlive the input, named as messages
// name it.
StreamInput textInput(std::string name, std::string_view text);

// An output of a run: a file, or standard output for "-", as PendingFile
// writes them (nothing reaches the target before commitOutputs). Created
// when first written to, so that a run whose input cannot be read fails on
// the input before it touches any output.
class PendingOutput final : public OutputSink {
public:
    explicit PendingOutput(std::string name) : name_(std::move(name)) {}
    Result<void, FileError> append(std::string_view bytes) override;
    Result<void, FileError> create();  // if not yet created

private:
    friend Result<void, FileError> commitOutputs(std::vector<PendingOutput>& outputs);
    std::string name_;
    std::optional<PendingFile> file_;
};

// Whether the disk of the file name holds about `bytes` more (the output
// is written beside it first, then put in its place): fails, saying how
// much it needs, how much is free and what to do, when it does not. A name
// of standard output ("-"), of a device or a FIFO, or of a place whose
// free space the system does not tell, passes.
Result<void, FileError> checkOutputRoom(const std::string& name, std::int64_t bytes);

// Puts every output in place or none (commitAll), creating those that were
// never written to.
Result<void, FileError> commitOutputs(std::vector<PendingOutput>& outputs);

}  // namespace vormelin
