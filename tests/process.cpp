#include "process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace minutes_test {
namespace {

// Long enough for a slow, instrumented build; only a hung program reaches it.
constexpr auto kDeadline = std::chrono::seconds(60);

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe makePipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    return {fds[0], fds[1]};
}

void closeFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Opens /dev/null on whichever of descriptors 0, 1 and 2 the test itself runs
// without, so that no pipe lands there and is lost in the child's redirections.
void occupyStandardDescriptors() {
    int fd = open("/dev/null", O_RDWR);
    while (fd >= 0 && fd <= STDERR_FILENO) {
        fd = open("/dev/null", O_RDWR);
    }
    closeFd(fd);
}

// The argument or environment strings as exec takes them.
std::vector<char*> pointers(const std::vector<std::string>& strings, char* const* before) {
    std::vector<char*> result;
    for (; before != nullptr && *before != nullptr; ++before) {
        result.push_back(*before);
    }
    for (const std::string& s : strings) {
        result.push_back(const_cast<char*>(s.c_str()));
    }
    result.push_back(nullptr);
    return result;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void startChild(const Launch& launch, const Pipe& in, const Pipe& out, const Pipe& err,
                             char* const* argv, char* const* envp) {
    signal(SIGPIPE, launch.ignoreSigpipe ? SIG_IGN : SIG_DFL);
    switch (launch.input) {
    case Input::Text:
    case Input::Endless:
        dup2(in.read, STDIN_FILENO);
        break;
    case Input::Directory:
        dup2(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC), STDIN_FILENO);
        break;
    case Input::Closed:
        close(STDIN_FILENO);
        break;
    }
    switch (launch.output) {
    case Output::Captured:
    case Output::ReaderGone:
        dup2(out.write, STDOUT_FILENO);
        break;
    case Output::Full:
        dup2(open("/dev/full", O_WRONLY | O_CLOEXEC), STDOUT_FILENO);
        break;
    case Output::Closed:
        close(STDOUT_FILENO);
        break;
    }
    dup2(err.write, STDERR_FILENO);
    execve(MINUTES_PATH, argv, envp);
    _exit(127);
}

// Reads what is there into `into`; closes the descriptor at the end of file.
void drain(int& fd, std::string& into) {
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EAGAIN) {
        closeFd(fd);
    }
}

// Writes the next part of the input; closes the descriptor when the input is
// done or the program no longer reads it.
void feed(int& fd, const Launch& launch, std::size_t& offset) {
    if (launch.input == Input::Endless && offset == launch.text.size()) {
        offset = 0;
    }
    if (offset == launch.text.size()) {
        closeFd(fd);
        return;
    }
    const ssize_t put = write(fd, launch.text.data() + offset, launch.text.size() - offset);
    if (put > 0) {
        offset += static_cast<std::size_t>(put);
    } else if (errno != EAGAIN) {
        closeFd(fd);
    }
}

}  // namespace

Outcome run(const std::string& text) { return run(Launch{text}); }

Outcome run(const Launch& launch) {
    // The program may stop reading before its input is all written.
    signal(SIGPIPE, SIG_IGN);
    occupyStandardDescriptors();
    Pipe in = makePipe();
    Pipe out = makePipe();
    Pipe err = makePipe();
    if (launch.output == Output::ReaderGone) {
        closeFd(out.read);
    }

    char name[] = "minutes";
    char* const programName[] = {name, nullptr};
    const std::vector<char*> argv = pointers(launch.arguments, programName);
    const std::vector<char*> envp = pointers(launch.environment, environ);

    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        startChild(launch, in, out, err, argv.data(), envp.data());
    }
    closeFd(in.read);
    closeFd(out.write);
    closeFd(err.write);
    if (launch.input != Input::Text && launch.input != Input::Endless) {
        closeFd(in.write);
    }
    for (int fd : {in.write, out.read, err.read}) {
        if (fd >= 0) {
            fcntl(fd, F_SETFL, O_NONBLOCK);
        }
    }

    Outcome outcome;
    std::size_t offset = 0;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (out.read >= 0 || err.read >= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            outcome.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[] = {{in.write, POLLOUT, 0}, {out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
        if (poll(fds, 3, 100) < 0 && errno != EINTR) {
            throw std::runtime_error("poll failed");
        }
        if (fds[0].revents != 0) {
            feed(in.write, launch, offset);
        }
        if (fds[1].revents != 0) {
            drain(out.read, outcome.out);
        }
        if (fds[2].revents != 0) {
            drain(err.read, outcome.err);
        }
    }
    closeFd(in.write);
    closeFd(out.read);
    closeFd(err.read);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        outcome.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

}  // namespace minutes_test
