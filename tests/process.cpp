#include "process.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "descriptors.hpp"
#include "terminal.hpp"

namespace minutes_test {
namespace {

// Whether `strings` gives the variable of the NAME=VALUE `entry`.
bool setIn(const std::vector<std::string>& strings, const char* entry) {
    const char* equals = std::strchr(entry, '=');
    const std::size_t length = equals != nullptr ? static_cast<std::size_t>(equals - entry) + 1 : 0;
    return length != 0 && std::any_of(strings.begin(), strings.end(), [&](const std::string& s) {
               return s.compare(0, length, entry, length) == 0;
           });
}

// The argument or environment strings as exec takes them: `strings`, then
// those of `after` that give no variable of `strings`, so that a variable
// given in `strings` is the only one, which the dynamic loader, which takes
// the last LD_PRELOAD, and getenv, which takes the first, both find.
std::vector<char*> pointers(const std::vector<std::string>& strings, char* const* after) {
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    std::transform(strings.begin(), strings.end(), std::back_inserter(result),
                   [](const std::string& s) { return const_cast<char*>(s.c_str()); });
    for (; after != nullptr && *after != nullptr; ++after) {
        if (!setIn(strings, *after)) {
            result.push_back(*after);
        }
    }
    result.push_back(nullptr);
    return result;
}

// The numbers of the calls that read, as /proc/PID/syscall shows them: those
// of the program's own system call table, which for a 32-bit program on a
// 64-bit x86 system is i386's (asm/unistd_32.h, which cannot be included
// beside the system's own numbers).
#if defined(__x86_64__) && MINUTES_PROGRAM_WORD_BITS == 32
constexpr long kReadCall = 3;
constexpr long kReadvCall = 145;
#else
constexpr long kReadCall = SYS_read;
constexpr long kReadvCall = SYS_readv;
#endif

// Reads what is there into `into`; closes the descriptor at the end of file.
void drain(int& fd, std::string& into) {
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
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
    } else if (errno != EAGAIN && errno != EINTR) {
        closeFd(fd);
    }
}

// The program's standard input and output as the launch asks for them, and
// the test's own ends: the input it feeds, the output it collects, and the
// other side of a terminal, held open for the whole run.
struct Streams {
    int childIn = -1;
    int childOut = -1;
    int feed = -1;
    int collect = -1;
    int terminalMaster = -1;
};

void arrangeInput(const Launch& launch, Streams& s) {
    switch (launch.input) {
    case Input::Text:
    case Input::Endless: {
        const Pipe in = makePipe();
        s.childIn = in.read;
        s.feed = in.write;
        break;
    }
    case Input::Directory:
        s.childIn = openOrThrow("/", O_RDONLY | O_DIRECTORY);
        break;
    case Input::Closed:
        break;
    case Input::Terminal:
    case Input::NonBlockingTerminal: {
        const TerminalPair t = openTerminal();
        s.childIn = t.slave;
        s.terminalMaster = t.master;
        if (launch.input == Input::NonBlockingTerminal) {
            fcntl(s.childIn, F_SETFL, O_NONBLOCK);
        }
        break;
    }
    }
}

void arrangeOutput(const Launch& launch, Streams& s) {
    switch (launch.output) {
    case Output::Captured:
    case Output::ReaderGone: {
        const Pipe out = makePipe();
        s.childOut = out.write;
        s.collect = out.read;
        if (launch.output == Output::ReaderGone) {
            closeFd(s.collect);
        }
        break;
    }
    case Output::Full:
        s.childOut = openOrThrow("/dev/full", O_WRONLY);
        break;
    case Output::Closed:
        break;
    case Output::HungUpTerminal: {
        TerminalPair t = openTerminal();
        closeFd(t.master);
        s.childOut = t.slave;
        break;
    }
    case Output::Socket: {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            throw std::runtime_error("socketpair failed");
        }
        s.childOut = pair[0];
        s.collect = pair[1];
        break;
    }
    }
}

// The file that exec runs for a command's name: the name itself where it
// holds a slash, else the first executable file of that name on PATH, else
// the name, for exec to fail on. Found before the fork, so that the child
// searches nothing.
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (name.find('/') != std::string::npos || path == nullptr) {
        return name;
    }
    std::istringstream directories(path);
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        std::string file = (directory.empty() ? "." : directory) + "/" + name;
        if (access(file.c_str(), X_OK) == 0) {
            return file;
        }
    }
    return name;
}

// The limit on `resource`, soft and hard, lowered to `value`, or to the hard
// limit that the suite runs under where that is lower: only a privileged
// process may raise it.
template <int resource>
void lower(rlim_t value) {
    rlimit limit = {};
    if (getrlimit(resource, &limit) != 0) {
        _exit(126);  // no program runs without its limits
    }
    limit.rlim_cur = limit.rlim_max = std::min(value, limit.rlim_max);
    if (setrlimit(resource, &limit) != 0) {
        _exit(126);
    }
}

}  // namespace

void throughStdbuf(Launch& launch, const char* option) {
    if (option == nullptr) {
        return;
    }
    launch.wrapper.insert(launch.wrapper.end(), {"stdbuf", option});
    // For a size (-o4096), stdbuf's library allocates a buffer, which the
    // program replaces with one of its own: LeakSanitizer, in an
    // instrumented build, would take the library's for the program's leak.
    const std::string value = std::string(option).substr(2);
    if (value != "0" && value != "L") {
        launch.environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    }
}

Outcome run(const std::string& text) { return run(Launch{text}); }

Outcome run(const Launch& launch) {
    Streams s;
    arrangeInput(launch, s);
    arrangeOutput(launch, s);
    Pipe err = makePipe();
    const pid_t pid =
        start(s.childIn, s.childOut, launch.errorsToOutput ? s.childOut : err.write, launch);
    closeFd(s.childIn);
    closeFd(s.childOut);
    closeFd(err.write);
    for (int fd : {s.feed, s.collect, err.read}) {
        if (fd >= 0) {
            fcntl(fd, F_SETFL, O_NONBLOCK);
        }
    }

    Outcome outcome;
    std::size_t offset = 0;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    InputWait inputWait(pid);
    while (s.collect >= 0 || err.read >= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            outcome.stopped = Stop::AtTheDeadline;
        } else if (outcome.out.size() + outcome.err.size() > kCaptureLimit) {
            outcome.stopped = Stop::PastTheCaptureLimit;
        } else if (launch.input == Input::Terminal && inputWait.tooLong()) {
            outcome.stopped = Stop::WaitingAtATerminal;
        }
        if (outcome.stopped != Stop::No) {
            stop(pid);
            break;
        }
        pollfd fds[] = {{s.feed, POLLOUT, 0}, {s.collect, POLLIN, 0}, {err.read, POLLIN, 0}};
        if (poll(fds, 3, 100) < 0 && errno != EINTR) {
            throw std::runtime_error("poll failed");
        }
        if (fds[0].revents != 0) {
            feed(s.feed, launch, offset);
        }
        if (fds[1].revents != 0) {
            drain(s.collect, outcome.out);
        }
        if (fds[2].revents != 0) {
            drain(err.read, outcome.err);
        }
    }
    closeFd(s.feed);
    closeFd(s.collect);
    closeFd(err.read);
    closeFd(s.terminalMaster);
    finish(pid, outcome);
    return outcome;
}

Outcome runOn(int in, int out, const Launch& launch) {
    Outcome outcome;
    if (launch.errorsToOutput) {
        finish(start(in, out, out, launch), outcome);
        return outcome;
    }
    Pipe err = makePipe();
    const pid_t pid = start(in, out, err.write, launch);
    closeFd(err.write);
    // Standard error still open at the deadline, or past kCaptureLimit: the
    // program is stopped now, not after another deadline.
    if (readUpTo(err.read, outcome.err, std::string::npos, kDeadline)) {
        outcome.stopped =
            outcome.err.size() < kCaptureLimit ? Stop::AtTheDeadline : Stop::PastTheCaptureLimit;
        stop(pid);
    }
    closeFd(err.read);
    finish(pid, outcome);
    return outcome;
}

pid_t start(int in, int out, int err, const Launch& launch) {
    std::vector<std::string> command = launch.wrapper;
    // Run as it is, the program's name is the one that a user types.
    command.emplace_back(launch.wrapper.empty() ? "minutes" : launch.program);
    command.insert(command.end(), launch.arguments.begin(), launch.arguments.end());
    const std::string file = launch.wrapper.empty() ? launch.program : onPath(command.front());
    const std::vector<char*> argv = pointers(command, nullptr);
    const std::vector<char*> envp = pointers(launch.environment, environ);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // Only system calls between fork and exec: all but getrlimit and
        // setrlimit are on POSIX's list of async-signal-safe functions, and
        // those are system calls of their own, which take no lock. The descriptors given
        // are all 3 or more, so no dup2 overwrites the next one's source.
        setpgid(0, 0);
        signal(SIGPIPE, launch.sigpipe == Sigpipe::Ignored ? SIG_IGN : SIG_DFL);
        signal(SIGXFSZ, launch.sigxfszIgnored ? SIG_IGN : SIG_DFL);
        lower<RLIMIT_FSIZE>(launch.fileSizeLimit);
        // Soft and hard alike: at the hard limit the kernel sends SIGKILL,
        // which no program ignores and which dumps no core.
        lower<RLIMIT_CPU>(kCpuTimeLimit);
        const int streams[] = {in, out, err};
        for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target) {
            if (streams[target] < 0) {
                close(target);
            } else {
                dup2(streams[target], target);
            }
        }
        execve(file.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // Here too, so that the group is there before any stop().
    setpgid(pid, pid);
    return pid;
}

void stop(pid_t pid) { kill(-pid, SIGKILL); }

bool InputWait::tooLong() {
    std::ifstream call("/proc/" + std::to_string(pid_) + "/syscall");
    long number = -1;
    std::string fd;
    const auto now = std::chrono::steady_clock::now();
    if (!(call >> number >> fd && (number == kReadCall || number == kReadvCall) && fd == "0x0")) {
        since_ = std::chrono::steady_clock::time_point::max();
        return false;
    }
    since_ = std::min(since_, now);
    return now - since_ >= kWaitingForInput;
}

void finish(pid_t pid, Outcome& outcome) {
    // The program is waited for without being reaped, so that its pid, and
    // with it the group's, cannot be taken by another process before stop().
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    siginfo_t info = {};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            outcome.stopped = Stop::AtTheDeadline;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Whatever is still running in the group ends here, a program that
    // strace traced among it.
    stop(pid);
    int status = 0;
    rusage usage = {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        outcome.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    // Killed, not by the test, once it had taken all its CPU time: by the
    // kernel, at its limit. strace dies of the signal that killed the
    // program it ran, whose time counts in strace's.
    const rlim_t cpuSeconds = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec);
    if (outcome.stopped == Stop::No && outcome.signal == SIGKILL && cpuSeconds >= kCpuTimeLimit) {
        outcome.stopped = Stop::PastTheCpuTimeLimit;
    }
}

}  // namespace minutes_test
