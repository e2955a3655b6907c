// Outputs written all or nothing (TextFile.h): PendingFile, commitAll and
// the whole-file writes built on them. What the system does for each step
// is behind detail/SystemCalls.h; the temporaries are detail/Temporaries.h.
#include "files/TextFile.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "files/detail/FileCause.h"
#include "files/detail/SystemCalls.h"
#include "files/detail/Temporaries.h"
#include "files/FileTarget.h"

namespace fs = std::filesystem;

namespace vormelin {

using files::Cause;
using files::InterruptionsHeld;
using files::kNoTemporary;
using files::kOutOfMemory;
using files::writeError;
namespace sys = files::sys;

namespace {

// Starts the written ranges of a file on their way to the disk on a thread
// of its own: the system queues the pages there, not on the thread that
// writes the file, which goes on writing. Ranges posted while one is being
// started are started together. Without a thread (none could be made) the
// range is started on the caller's.
class Writeback {
public:
    Writeback() = default;
    Writeback(const Writeback&) = delete;
    Writeback& operator=(const Writeback&) = delete;
    ~Writeback() { stop(); }

    void post(sys::File file, std::uint64_t from, std::uint64_t length)
    {
        {
            const std::lock_guard lock(mutex_);
            file_ = file;
            from_ = pending_ ? std::min(from_, from) : from;
            end_ = pending_ ? std::max(end_, from + length) : from + length;
            pending_ = true;
        }
        if (!thread_.joinable() && !withoutThread_) {
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                withoutThread_ = true;
            }
        }
        if (withoutThread_)
            startPending();
        else
            posted_.notify_one();
    }

    // Waits until every range posted is started, and ends the thread.
    void stop() noexcept
    {
        if (!thread_.joinable())
            return;
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        posted_.notify_one();
        thread_.join();
        stopping_ = false;
    }

private:
    void startPending()
    {
        std::unique_lock lock(mutex_);
        if (!pending_)
            return;
        const sys::File file = file_;
        const std::uint64_t from = from_, end = end_;
        pending_ = false;
        lock.unlock();
        sys::startWriteback(file, from, end - from);
    }

    void run()
    {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                posted_.wait(lock, [&] { return pending_ || stopping_; });
                if (!pending_ && stopping_)
                    return;
            }
            startPending();
        }
    }

    std::mutex mutex_;
    std::condition_variable posted_;
    std::thread thread_;
    bool withoutThread_ = false;
    bool pending_ = false;
    bool stopping_ = false;
    sys::File file_ = sys::kNoFile;
    std::uint64_t from_ = 0, end_ = 0;
};

constexpr std::size_t kChunk = std::size_t{1} << 20;
// A stream's bytes wait in memory up to this much, then in a temporary file.
constexpr std::size_t kSpoolMemory = std::size_t{8} << 20;

fs::path folderOf(const fs::path& file)
{
    return file.parent_path().empty() ? fs::path(".") : file.parent_path();
}

fs::path temporaryFolder()
{
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    if (ec)
        folder = ".";
    return folder;
}

bool writeAll(sys::File file, std::string_view bytes, Cause& reason)
{
    while (!bytes.empty()) {
        const std::size_t part = bytes.size() < kChunk ? bytes.size() : kChunk;
        const long long written = sys::writeSome(file, bytes.data(), part, reason);
        if (written < 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Bytes held for a target that may only see them at commit: in memory up to
// kSpoolMemory, then in an unnamed scratch file.
class Spool {
public:
    Spool() = default;
    ~Spool() { sys::closeFile(file_); }
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    void addFolder(fs::path folder) { folders_.push_back(std::move(folder)); }
    std::uint64_t size() const noexcept { return size_; }

    bool append(std::string_view bytes, Cause& reason)
    {
        if (file_ == sys::kNoFile && memory_.size() + bytes.size() <= kSpoolMemory) {
            try {
                memory_.append(bytes);
            } catch (const std::bad_alloc&) {
                reason = kOutOfMemory;
                return false;
            }
            size_ += bytes.size();
            return true;
        }
        if (file_ == sys::kNoFile) {
            for (const fs::path& folder : folders_) {
                file_ = files::openScratchFile(folder, reason);
                if (file_ != sys::kNoFile)
                    break;
            }
            if (file_ == sys::kNoFile)
                return false;
            if (!writeAll(file_, memory_, reason))
                return false;
            memory_ = std::string();
        }
        if (!writeAll(file_, bytes, reason))
            return false;
        size_ += bytes.size();
        return true;
    }

    // Takes bytes over as the whole content, where nothing is held yet.
    bool adopt(std::string&& bytes, Cause& reason)
    {
        if (size_ != 0 || file_ != sys::kNoFile)
            return append(bytes, reason);
        memory_ = std::move(bytes);
        size_ = memory_.size();
        return true;
    }

    // Writes everything held to out, at out's current position.
    bool copyTo(sys::File out, Cause& reason)
    {
        if (file_ == sys::kNoFile)
            return writeAll(out, memory_, reason);
        std::string buffer;
        try {
            buffer.resize(kChunk);
        } catch (const std::bad_alloc&) {
            reason = kOutOfMemory;
            return false;
        }
        for (std::uint64_t at = 0; at < size_;) {
            const long long got = sys::readAt(file_, buffer.data(), buffer.size(), at, reason);
            if (got < 0)
                return false;
            if (got == 0) {
                reason = "the temporary file ended early";
                return false;
            }
            if (!writeAll(out, std::string_view(buffer.data(), static_cast<std::size_t>(got)), reason))
                return false;
            at += static_cast<std::uint64_t>(got);
        }
        return true;
    }

private:
    std::string memory_;
    sys::File file_ = sys::kNoFile;
    std::uint64_t size_ = 0;
    std::vector<fs::path> folders_;
};

}  // namespace

Result<void, FileError> writeStandardOutput(std::string_view bytes)
{
    Cause reason;
    if (!writeAll(sys::standardOutput(), bytes, reason))
        return fail(writeError("standard output", reason));
    return {};
}

struct PendingFile::State {
    Kind kind = Kind::replaced;
    std::string name;
    fs::path target;            // replaced and inPlace: the file the links end in
    sys::File out = sys::kNoFile;  // replaced: the temporary; inPlace: the target; stream: the stream
    bool ownsOut = true;
    fs::path temporary;         // replaced: the temporary's name; empty while it has none
    int slot = -1;              // the temporary's place on the list removed on a signal
    Spool spool;                // inPlace and stream: the bytes until commit
    std::uint64_t size = 0;
    std::uint64_t writebackFrom = 0;  // replaced: bytes before this are on their way to the disk
    Writeback writeback;              // replaced: what starts them on their way
    bool finished = false;
    bool committed = false;
    bool failed = false;
    Cause failure;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { discard(); }

    FileError error() const { return writeError(name, failure); }

    // Why an output takes nothing more: there is none, or it failed before.
    static std::optional<FileError> refusal(const State* state)
    {
        if (!state)
            return writeError("", "nothing to write to");
        if (state->failed)
            return state->error();
        return std::nullopt;
    }

    Failure<FileError> failWith(Cause reason)
    {
        failed = true;
        failure = std::move(reason);
        if (kind == Kind::replaced)
            discard();  // give the disk space back now
        return fail(error());
    }

    void discard() noexcept
    {
        writeback.stop();
        if (ownsOut)
            sys::closeFile(out);
        out = sys::kNoFile;
        if (!temporary.empty()) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            temporary.clear();
        }
        files::unregisterTemporary(slot);
    }

    bool openTemporaryBeside(Cause& reason);
    bool commitReplaced(Cause& reason);
    bool commitInPlace(Cause& reason);
};

// The temporary that will replace target: unnamed where the system can link
// it in later, else a named one on the list removed on a signal.
bool PendingFile::State::openTemporaryBeside(Cause& reason)
{
    const fs::path folder = folderOf(target);
    if (sys::canNameUnnamedFiles() && files::unnamedTemporariesAllowed()
        && !sys::openUnnamed(folder, sys::NewFile::temporary, out, reason))
        return false;
    if (out == sys::kNoFile) {
        const sys::Created made = files::claimTemporary(folder, true, temporary, slot, reason,
                                                        [this](const fs::path& candidate, Cause& why) {
                                                            return sys::createNew(candidate, sys::NewFile::temporary,
                                                                                  out, why);
                                                        });
        if (made == sys::Created::taken)
            reason = kNoTemporary;
        if (made != sys::Created::made)
            return false;
    }
    sys::keepOwnerAndMode(out, target);
    return true;
}

bool PendingFile::State::commitReplaced(Cause& reason)
{
    if (temporary.empty()) {
        // Give the unnamed file a name beside the target, to rename it over
        // the target.
        const sys::Created made = files::claimTemporary(folderOf(target), true, temporary, slot, reason,
                                                        [this](const fs::path& candidate, Cause& why) {
                                                            return sys::nameUnnamed(out, candidate, why);
                                                        });
        if (made == sys::Created::taken)
            reason = Cause(FileProblem::NoTemporary, "cannot name the temporary file");
        if (made != sys::Created::made)
            return false;
    }
    if (!sys::moveOver(out, temporary, target, reason))
        return false;
    temporary.clear();
    files::unregisterTemporary(slot);
    sys::closeFile(out);
    // Make the rename itself durable.
    sys::syncFolder(folderOf(target));
    return true;
}

bool PendingFile::State::commitInPlace(Cause& reason)
{
    const std::uint64_t bytes = spool.size();
    if (!sys::reserveRoom(out, bytes, reason) || !sys::rewind(out, reason))
        return false;
    if (!spool.copyTo(out, reason) || !sys::endAndSync(out, bytes, reason)) {
        reason.partlyRewritten = true;
        return false;
    }
    sys::closeFile(out);
    return true;
}

PendingFile::PendingFile() noexcept = default;
PendingFile::~PendingFile() = default;
PendingFile::PendingFile(PendingFile&& other) noexcept = default;
PendingFile& PendingFile::operator=(PendingFile&& other) noexcept = default;

PendingFile::Kind PendingFile::kind() const noexcept
{
    return state_ ? state_->kind : Kind::replaced;
}

const std::string& PendingFile::displayName() const noexcept
{
    static const std::string none;
    return state_ ? state_->name : none;
}

std::uint64_t PendingFile::size() const noexcept
{
    return state_ ? state_->size : 0;
}

Result<PendingFile, FileError> PendingFile::create(const fs::path& path)
{
    PendingFile pending;
    pending.state_ = std::make_unique<State>();
    State& state = *pending.state_;
    state.name = fileDisplayName(path);
    if (path.empty())
        return fail(writeError(state.name, Cause(FileProblem::NoFileName, "no file name given")));
    const Result<FileTarget, Cause> target = files::resolveTarget(path);
    if (!target)
        return fail(writeError(state.name, target.error()));

    Cause reason;
    switch (target->kind) {
    case FileTarget::Kind::directory:
        return fail(writeError(state.name, sys::isDirectoryReason()));

    case FileTarget::Kind::descriptor:
        state.kind = Kind::stream;
        state.spool.addFolder(temporaryFolder());
        if (!sys::duplicateForWriting(target->descriptor, state.out, reason))
            return fail(writeError(state.name, reason));
        return pending;

    case FileTarget::Kind::stream:
        state.kind = Kind::stream;
        state.spool.addFolder(temporaryFolder());
        state.out = sys::openForWriting(target->path, reason);
        if (state.out == sys::kNoFile)
            return fail(writeError(state.name, reason));
        return pending;

    case FileTarget::Kind::regular:
        if (target->links > 1) {
            state.kind = Kind::inPlace;
            state.target = target->path;
            state.spool.addFolder(folderOf(target->path));
            state.spool.addFolder(temporaryFolder());
            state.out = sys::openForWriting(target->path, reason);
            if (state.out == sys::kNoFile)
                return fail(writeError(state.name, reason));
            return pending;
        }
        [[fallthrough]];
    case FileTarget::Kind::absent:
        state.kind = Kind::replaced;
        state.target = target->path;
        if (!state.openTemporaryBeside(reason))
            return fail(writeError(state.name, reason.empty() ? kNoTemporary : reason));
        return pending;
    }
    return fail(writeError(state.name, "cannot tell what kind of file this is"));
}

Result<PendingFile, FileError> PendingFile::standardOutput()
{
    PendingFile pending;
    pending.state_ = std::make_unique<State>();
    State& state = *pending.state_;
    state.name = "standard output";
    state.kind = Kind::stream;
    state.spool.addFolder(temporaryFolder());
    Cause reason;
    if (!sys::openStandardOutput(state.out, state.ownsOut, reason))
        return fail(writeError(state.name, reason));
    return pending;
}

Result<PendingFile, FileError> PendingFile::prepare(const fs::path& path, std::string_view bytes)
{
    Result<PendingFile, FileError> pending = create(path);
    if (!pending)
        return pending;
    if (const auto appended = pending->append(bytes); !appended)
        return fail(appended.error());
    if (const auto finished = pending->finish(); !finished)
        return fail(finished.error());
    return pending;
}

Result<void, FileError> PendingFile::append(std::string_view bytes)
{
    if (const auto refused = State::refusal(state_.get()))
        return fail(*refused);
    State& state = *state_;
    if (state.finished)
        return state.failWith("written after it was finished");
    Cause reason;
    const bool ok = state.kind == Kind::replaced ? writeAll(state.out, bytes, reason)
                                                 : state.spool.append(bytes, reason);
    if (!ok)
        return state.failWith(reason);
    state.size += bytes.size();
    // A file written block by block starts on its way to the disk every few
    // megabytes, so that the flush before it is put in place waits for the
    // last few only, not for all of it.
    constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;
    if (state.kind == Kind::replaced && state.size - state.writebackFrom >= kWritebackStep) {
        state.writeback.post(state.out, state.writebackFrom, state.size - state.writebackFrom);
        state.writebackFrom = state.size;
    }
    return {};
}

Result<void, FileError> PendingFile::appendOwned(std::string&& bytes)
{
    if (!state_ || state_->kind == Kind::replaced || state_->failed || state_->finished)
        return append(bytes);
    State& state = *state_;
    Cause reason;
    const std::size_t size = bytes.size();
    if (!state.spool.adopt(std::move(bytes), reason))
        return state.failWith(reason);
    state.size += size;
    return {};
}

Result<void, FileError> PendingFile::finish()
{
    if (const auto refused = State::refusal(state_.get()))
        return fail(*refused);
    State& state = *state_;
    if (state.finished)
        return {};
    Cause reason;
    state.writeback.stop();
    if (state.kind == Kind::replaced && !sys::syncFile(state.out, reason))
        return state.failWith(reason);
    state.finished = true;
    return {};
}

Result<void, FileError> PendingFile::commit()
{
    if (const auto finished = finish(); !finished)
        return finished;
    State& state = *state_;
    if (state.committed)
        return {};
    Cause reason;
    bool ok = true;
    switch (state.kind) {
    case Kind::replaced: {
        const InterruptionsHeld held;
        ok = state.commitReplaced(reason);
        break;
    }
    case Kind::inPlace: {
        const InterruptionsHeld held;
        ok = state.commitInPlace(reason);
        break;
    }
    case Kind::stream:
        ok = state.spool.copyTo(state.out, reason);
        break;
    }
    if (!ok)
        return state.failWith(reason);
    state.committed = true;
    state.discard();
    return {};
}

Result<void, FileError> commitAll(std::span<PendingFile> files)
{
    for (PendingFile& file : files)
        if (const auto finished = file.finish(); !finished)
            return finished;
    for (PendingFile& file : files)
        if (file.kind() == PendingFile::Kind::stream)
            if (const auto committed = file.commit(); !committed)
                return committed;
    // The files go in place together: a signal now waits until all are.
    const InterruptionsHeld held;
    for (const PendingFile::Kind kind : {PendingFile::Kind::inPlace, PendingFile::Kind::replaced})
        for (PendingFile& file : files)
            if (file.kind() == kind)
                if (const auto committed = file.commit(); !committed)
                    return committed;
    return {};
}

Result<void, FileError> writeTextFile(const fs::path& path, std::string_view bytes)
{
    Result<PendingFile, FileError> pending = PendingFile::prepare(path, bytes);
    if (!pending)
        return fail(std::move(pending).error());
    return pending->commit();
}

}  // namespace vormelin
