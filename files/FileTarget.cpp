#include "files/FileTarget.h"

#include <system_error>

#include "files/detail/FileCause.h"
#include "files/detail/SystemCalls.h"

namespace fs = std::filesystem;

namespace vormelin {

namespace {

// As the system does: past this many links in a row the path is a loop.
constexpr int kMaxLinks = 40;

fs::path canonicalOfAbsent(const fs::path& path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        absolute = path;
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    if (ec)
        canonical = absolute.lexically_normal();
    return files::sys::comparableName(std::move(canonical));
}

}  // namespace

FileTarget standardStreamTarget(int descriptor)
{
    FileTarget target;
    target.kind = FileTarget::Kind::descriptor;
    target.descriptor = descriptor;
    target.identity = files::sys::standardStreamIdentity(descriptor);
    return target;
}

Result<FileTarget, files::Cause> files::resolveTarget(const fs::path& given)
{
    fs::path path = given;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        Result<sys::PathStep, Cause> step = sys::lookAt(path);
        if (!step)
            return fail(std::move(step).error());
        if (step->link) {
            const fs::path& link = *step->link;
            path = link.is_absolute() ? link : path.parent_path() / link;
            continue;
        }
        FileTarget& target = step->target;
        if (target.kind == FileTarget::Kind::absent)
            target.identity = FileIdentity{0, 0, canonicalOfAbsent(path)};
        return std::move(target);
    }
    return fail(sys::tooManyLinks());
}

Result<FileTarget, std::string> resolveFileTarget(const fs::path& path)
{
    Result<FileTarget, files::Cause> target = files::resolveTarget(path);
    if (!target)
        return fail(target.error().english());
    return std::move(target).value();
}

namespace {

std::string nameOf(const RunFile& file, bool output)
{
    if (!file.path)
        return output ? "standard output" : "standard input";
    return fileDisplayName(*file.path);
}

// "the input points.txt", "standard input"
std::string described(const RunFile& file, bool output)
{
    if (!file.path)
        return nameOf(file, output);
    return (output ? "the output " : "the input ") + nameOf(file, output);
}

std::optional<FileIdentity> identityOf(const RunFile& file, bool output)
{
    if (!file.path)
        return standardStreamTarget(output ? 1 : 0).identity;
    const Result<FileTarget, std::string> target = resolveFileTarget(*file.path);
    if (!target)
        return std::nullopt;
    return target->identity;
}

}  // namespace

Result<void, FileError> checkOutputsApart(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs)
{
    std::vector<std::optional<FileIdentity>> inputIdentities;
    for (const RunFile& input : inputs)
        inputIdentities.push_back(identityOf(input, false));
    std::vector<std::optional<FileIdentity>> outputIdentities;
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const std::optional<FileIdentity> identity = identityOf(outputs[k], true);
        outputIdentities.push_back(identity);
        if (!identity)
            continue;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (inputIdentities[i] == identity)
                return fail(FileError{nameOf(outputs[k], true),
                                      (nameOf(inputs[i], false) == nameOf(outputs[k], true)
                                           ? std::string("it is the input")
                                           : "it is the same file as " + described(inputs[i], false))
                                          + "; write the output to another file",
                                      true});
        }
        for (std::size_t j = 0; j < k; ++j) {
            if (outputIdentities[j] == identity)
                return fail(FileError{nameOf(outputs[k], true),
                                      (nameOf(outputs[j], true) == nameOf(outputs[k], true)
                                           ? std::string("it is named twice as an output")
                                           : "it is the same file as " + described(outputs[j], true))
                                          + "; give each output a file of its own",
                                      true});
        }
    }
    return {};
}

}  // namespace vormelin
