/*
 * Gives a child the write end of a pipe as its standard output and gathers what arrives at the
 * read end into a string. Early failures also run the callback, once, before returning nothing.
 */
#include "memos/child.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/fd.h"
#include "base/spawn.h"

extern char** environ;

namespace quovan {

std::optional<std::string> captureOutput(const std::string& program,
                                         const std::vector<std::string>& args,
                                         const std::function<void()>& meanwhile) {
    auto runMeanwhile = [&] {
        if (meanwhile) meanwhile();
    };
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        runMeanwhile();
        return std::nullopt;
    }
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);

    SpawnFileActions actions;
    // dup2 clears close-on-exec on the copies, so the child keeps exactly fds 0, 1 and 2.
    if (::posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDOUT_FILENO) != 0 ||
        ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY,
                                           0) != 0) {
        runMeanwhile();
        return std::nullopt;
    }
    // These pointers borrow the strings' own storage, which outlives the spawn call; the list must
    // end in a null.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ) != 0) {
        runMeanwhile();
        return std::nullopt;
    }
    writeEnd.reset();  // so that the read sees the end when the child closes its copy
    // Nothing drains the pipe yet, so a child that fills it blocks until the callback returns.
    runMeanwhile();

    std::string output;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // A read error other than EINTR ends the loop like end of file, keeping the text
            // gathered so far.
            break;
        }
    }
    // Closed before the wait, or after a read error a child still writing could block on a full
    // pipe and never exit.
    readEnd.reset();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return output;
}

}  // namespace quovan
