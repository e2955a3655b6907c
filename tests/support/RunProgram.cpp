#include "support/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace vormelin::testing {
namespace {

[[noreturn]] void fault(const std::string& what)
{
    throw std::runtime_error("runProgram: " + what + ": " + std::strerror(errno));
}

// A pipe whose ends are closed with it; the parent's end does not leak into
// the child (close-on-exec).
class Pipe {
public:
    Pipe()
    {
        if (::pipe2(ends_.data(), O_CLOEXEC) != 0)
            fault("pipe");
    }
    ~Pipe()
    {
        closeEnd(0);
        closeEnd(1);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int end(int which) const { return ends_[static_cast<std::size_t>(which)]; }
    void closeEnd(int which)
    {
        int& fd = ends_[static_cast<std::size_t>(which)];
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

private:
    std::array<int, 2> ends_{-1, -1};
};

std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& additions)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const auto& [name, value] : additions)
            replaced = replaced || text.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            entries.push_back(text);
    }
    for (const auto& [name, value] : additions)
        entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const ProgramInput& input)
{
    // The test process writes the input to a program that may never read
    // it: a closed pipe is a failed write here, not a signal.
    ::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = environmentWith(input.environment);
    std::vector<char*> argvPointers = pointers(argv);
    std::vector<char*> envpPointers = pointers(envp);

    Pipe in, out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.end(0), 0);
    posix_spawn_file_actions_adddup2(&actions, out.end(1), 1);
    posix_spawn_file_actions_adddup2(&actions, err.end(1), 2);
    if (!input.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, input.workingDirectory.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argvPointers.data(),
                                    envpPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        errno = spawned;
        fault("cannot start " + program);
    }
    in.closeEnd(0);
    out.closeEnd(1);
    err.closeEnd(1);

    ProgramRun run;
    std::size_t written = 0;
    if (input.standardInput.empty())
        in.closeEnd(1);
    const auto deadline = std::chrono::steady_clock::now() + input.timeout;
    while (out.end(0) >= 0 || err.end(0) >= 0 || in.end(1) >= 0) {
        std::array<pollfd, 3> watched{{{out.end(0), POLLIN, 0}, {err.end(0), POLLIN, 0}, {in.end(1), POLLOUT, 0}}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(watched.data(), watched.size(), static_cast<int>(left.count())) < 0) {
            if (errno == EINTR)
                continue;
            fault("poll");
        }
        char buffer[65536];
        for (int which = 0; which < 2; ++which) {
            if (watched[static_cast<std::size_t>(which)].revents == 0)
                continue;
            Pipe& pipe = which == 0 ? out : err;
            const ssize_t got = ::read(pipe.end(0), buffer, sizeof buffer);
            if (got > 0)
                (which == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                pipe.closeEnd(0);
        }
        if (watched[2].revents != 0) {
            const ssize_t put = ::write(in.end(1), input.standardInput.data() + written,
                                        input.standardInput.size() - written);
            if (put > 0)
                written += static_cast<std::size_t>(put);
            if ((put < 0 && errno != EINTR) || written == input.standardInput.size())
                in.closeEnd(1);  // done, or the program closed its input
        }
    }

    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0)
        if (errno != EINTR)
            fault("waitpid");
    if (WIFEXITED(raw))
        run.status = WEXITSTATUS(raw);
    else if (WIFSIGNALED(raw))
        run.signal = WTERMSIG(raw);
    return run;
}

}  // namespace vormelin::testing
