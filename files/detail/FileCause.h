// Why a file operation failed, until a FileError says it: the kind of
// failure, the system's code where the system refused, and the English words
// of the failures that are this program's own. Shared by the files layer's
// sources and its system calls (detail/SystemCalls.h); not staged for other
// layers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/Result.h"
#include "files/FileTarget.h"
#include "files/SystemReason.h"
#include "files/TextFile.h"

namespace vormelin::files {

struct Cause {
    FileProblem problem = FileProblem::Other;
    std::uint32_t code = 0;  // for FileProblem::System
    std::string words;       // for every other kind
    bool partlyRewritten = false;

    Cause() = default;
    Cause(const char* english) : words(english) {}
    Cause(std::string english) : words(std::move(english)) {}
    Cause(FileProblem kind, const char* english) : problem(kind), words(english) {}

    static Cause system(unsigned long systemCode)
    {
        Cause cause;
        cause.problem = FileProblem::System;
        cause.code = static_cast<std::uint32_t>(systemCode);
        return cause;
    }
    bool empty() const noexcept { return problem == FileProblem::Other && words.empty(); }

    // A FileError's reason is its English.
    std::string english() const
    {
        std::string text = problem == FileProblem::System ? systemReason(code, ReasonLanguage::English) : words;
        if (partlyRewritten)
            text += "; the file may be partly rewritten";
        return text;
    }
};

inline Cause partlyRewritten(Cause cause)
{
    cause.partlyRewritten = true;
    return cause;
}

inline const Cause kNoTemporary{FileProblem::NoTemporary, "cannot create a temporary file"};
inline const Cause kOutOfMemory{FileProblem::OutOfMemory, "out of memory"};

inline FileError fileError(std::string name, const Cause& cause, bool writing)
{
    return FileError{std::move(name), cause.english(), writing, cause.problem, cause.code, cause.partlyRewritten};
}

inline FileError writeError(const std::string& name, const Cause& cause)
{
    return fileError(name, cause, true);
}

// resolveFileTarget, failing with the system's code kept where the system
// refused.
Result<FileTarget, Cause> resolveTarget(const std::filesystem::path& path);

}  // namespace vormelin::files
