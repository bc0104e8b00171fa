#include "process.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace minutes_test {
namespace {

// Long enough for a slow, instrumented build; only a hung program reaches it.
constexpr auto kDeadline = std::chrono::seconds(60);

// Opens /dev/null on whichever of descriptors 0, 1 and 2 the test itself runs
// without, so that no descriptor made for the child lands there and is lost
// in the child's redirections.
void occupyStandardDescriptors() {
    int fd = open("/dev/null", O_RDWR);
    while (fd >= 0 && fd <= STDERR_FILENO) {
        fd = open("/dev/null", O_RDWR);
    }
    closeFd(fd);
}

int openOrThrow(const char* path, int flags) {
    occupyStandardDescriptors();
    const int fd = open(path, flags | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error(std::string("cannot open ") + path);
    }
    return fd;
}

// The argument or environment strings as exec takes them: `strings`, then
// those of `after`, so that a variable given in `strings` is the one found.
std::vector<char*> pointers(const std::vector<std::string>& strings, char* const* after) {
    std::vector<char*> result;
    for (const std::string& s : strings) {
        result.push_back(const_cast<char*>(s.c_str()));
    }
    for (; after != nullptr && *after != nullptr; ++after) {
        result.push_back(*after);
    }
    result.push_back(nullptr);
    return result;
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

Pipe makePipe() {
    occupyStandardDescriptors();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    return {fds[0], fds[1]};
}

TerminalPair openTerminal() {
    occupyStandardDescriptors();
    TerminalPair t;
    if (openpty(&t.master, &t.slave, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    fcntl(t.master, F_SETFD, FD_CLOEXEC);
    fcntl(t.slave, F_SETFD, FD_CLOEXEC);
    return t;
}

void limitFileSize() {
    const rlimit limit = {kFileSizeLimit, kFileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        _exit(126);  // no program runs without the limit
    }
}

void closeFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

pid_t start(int in, int out, int err, const Launch& launch) {
    std::vector<std::string> command = launch.wrapper;
    command.emplace_back(launch.wrapper.empty() ? "minutes" : MINUTES_PATH);
    command.insert(command.end(), launch.arguments.begin(), launch.arguments.end());
    const std::vector<char*> argv = pointers(command, nullptr);
    const std::vector<char*> envp = pointers(launch.environment, environ);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec. The descriptors
        // given are all 3 or more, so no dup2 overwrites the next one's source.
        setpgid(0, 0);
        signal(SIGPIPE, launch.ignoreSigpipe ? SIG_IGN : SIG_DFL);
        limitFileSize();
        const int streams[] = {in, out, err};
        for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target) {
            if (streams[target] < 0) {
                close(target);
            } else {
                dup2(streams[target], target);
            }
        }
        if (launch.wrapper.empty()) {
            execve(MINUTES_PATH, argv.data(), envp.data());
        } else {
            execvpe(argv[0], argv.data(), envp.data());
        }
        _exit(127);
    }
    // Here too, so that the group is there before any stop().
    setpgid(pid, pid);
    return pid;
}

void stop(pid_t pid) { kill(-pid, SIGKILL); }

void finish(pid_t pid, Outcome& outcome) {
    // The program is waited for without being reaped, so that its pid, and
    // with it the group's, cannot be taken by another process before stop().
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    siginfo_t info = {};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            outcome.stopped = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Whatever is still running in the group ends here, a program that
    // strace traced among it.
    stop(pid);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        outcome.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
}

Outcome runOn(int in, int out, const Launch& launch) {
    Pipe err = makePipe();
    const pid_t pid = start(in, out, err.write, launch);
    closeFd(err.write);
    Outcome outcome;
    // Standard error still open at the deadline, or past kCaptureLimit: the
    // program is stopped now, not after another deadline.
    if (readUpTo(err.read, outcome.err, std::string::npos, kDeadline)) {
        outcome.stopped = true;
        stop(pid);
    }
    closeFd(err.read);
    finish(pid, outcome);
    return outcome;
}

std::string readToTheEnd(int fd) {
    std::string all;
    readUpTo(fd, all, std::string::npos, kDeadline);
    return all;
}

std::string writeError(int error) {
    return std::string("minutes: write error: ") + std::strerror(error) + "\n";
}

std::string readError(int error) {
    return std::string("minutes: read error: ") + std::strerror(error) + "\n";
}

std::string countsFillingABlock(const std::string& last, const std::string& lastOutput,
                                std::string& dialogue, std::size_t room) {
    // Counts of 5, and of 50 where a line one byte longer closes the gap.
    const std::string five = "5 minutes are 0:05 HH:MM\n" + kPrompt;
    const std::string fifty = "50 minutes are 0:50 HH:MM\n" + kPrompt;
    std::size_t fives = 0;
    while (kPrompt.size() + (fives + 1) * five.size() + lastOutput.size() <= kOutputBlock) {
        ++fives;
    }
    const std::size_t gap =
        kOutputBlock - (kPrompt.size() + fives * five.size() + lastOutput.size());
    const std::size_t fifties = gap < room ? 0 : gap - room + 1;
    if (fifties > fives) {
        throw std::logic_error("too little output before the last count to close the gap");
    }
    std::string input;
    dialogue = kPrompt;
    for (std::size_t i = 0; i < fives; ++i) {
        input += i < fifties ? "50\n" : "5\n";
        dialogue += i < fifties ? fifty : five;
    }
    dialogue += lastOutput;
    return input + last;
}

bool terminalsAvailable() {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return false;
    }
    closeFd(master);
    closeFd(slave);
    return true;
}

bool onPath(const std::string& command) {
    const char* path = getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = dirs.find(':', begin);
        const std::string dir = dirs.substr(begin, end - begin);
        if (access(((dir.empty() ? "." : dir) + "/" + command).c_str(), X_OK) == 0) {
            return true;
        }
        if (end == std::string::npos) {
            return false;
        }
        begin = end + 1;
    }
}

bool straceWorks() { return onPath("strace") && std::system("strace -o /dev/null true") == 0; }

Launch underStrace(std::vector<std::string> options) {
    Launch launch{""};
    launch.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    launch.wrapper = {"strace", "-qq"};
    launch.wrapper.insert(launch.wrapper.end(), options.begin(), options.end());
    return launch;
}

void throughStdbuf(Launch& launch, const char* option) {
    if (option != nullptr) {
        launch.wrapper.insert(launch.wrapper.end(), {"stdbuf", option});
    }
}

std::vector<StreamCall> standardStreamCalls(const std::string& log) {
    // Lines such as `write(1, ""..., 65536) = 65536`, `read(0, ""..., 4096) =
    // -1 EAGAIN (...)` and `close(1) = 0`.
    const std::regex call(R"(^(read\(0|write\(1), .*\) += (-?[0-9]+))");
    const std::regex close(R"(^close\(1\))");
    std::vector<StreamCall> calls;
    std::istringstream lines(log);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line) && !std::regex_search(line, close)) {
        if (std::regex_search(line, match, call)) {
            calls.push_back({match[1] == "write(1", std::stol(match[2])});
        }
    }
    return calls;
}

std::vector<long> writesToStandardOutput(const std::string& log) {
    std::vector<long> writes;
    for (const StreamCall& c : standardStreamCalls(log)) {
        if (c.write) {
            writes.push_back(c.result);
        }
    }
    return writes;
}

std::vector<std::string> streamCallTrace(const std::string& path) {
    return {"-s0", "-o", path, "-e", "trace=read,write,close"};
}

bool readUpTo(int fd, std::string& into, std::size_t size, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (into.size() < std::min(size, kCaptureLimit) &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return false;  // the end, or EIO once a terminal's other side has closed
        }
    }
    return true;
}

TemporaryFile::TemporaryFile(const std::string& content) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/minutes-test-XXXXXX";
    occupyStandardDescriptors();
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0 ||
        write(fd_, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
        throw std::runtime_error("cannot make the file " + path_ + ": " + std::strerror(errno));
    }
    lseek(fd_, 0, SEEK_SET);
}

TemporaryFile::~TemporaryFile() {
    closeFd(fd_);
    unlink(path_.c_str());
}

Outcome run(const std::string& text) { return run(Launch{text}); }

Outcome run(const Launch& launch) {
    // The program may stop reading before its input is all written.
    signal(SIGPIPE, SIG_IGN);

    // What the child gets as its standard input and output, and the test's
    // own ends: the input it feeds, the output it collects, and the other side
    // of a terminal, held open for the whole run.
    int childIn = -1;
    int childOut = -1;
    int feedFd = -1;
    int collectFd = -1;
    int terminalMaster = -1;
    switch (launch.input) {
    case Input::Text:
    case Input::Endless: {
        const Pipe in = makePipe();
        childIn = in.read;
        feedFd = in.write;
        break;
    }
    case Input::Directory:
        childIn = openOrThrow("/", O_RDONLY | O_DIRECTORY);
        break;
    case Input::Closed:
        break;
    case Input::Terminal:
    case Input::NonBlockingTerminal: {
        const TerminalPair t = openTerminal();
        childIn = t.slave;
        terminalMaster = t.master;
        if (launch.input == Input::NonBlockingTerminal) {
            fcntl(childIn, F_SETFL, O_NONBLOCK);
        }
        break;
    }
    }
    switch (launch.output) {
    case Output::Captured:
    case Output::ReaderGone: {
        const Pipe out = makePipe();
        childOut = out.write;
        collectFd = out.read;
        if (launch.output == Output::ReaderGone) {
            closeFd(collectFd);
        }
        break;
    }
    case Output::Full:
        childOut = openOrThrow("/dev/full", O_WRONLY);
        break;
    case Output::Closed:
        break;
    case Output::HungUpTerminal: {
        TerminalPair t = openTerminal();
        closeFd(t.master);
        childOut = t.slave;
        break;
    }
    }
    Pipe err = makePipe();

    const pid_t pid =
        start(childIn, childOut, launch.errorsToOutput ? childOut : err.write, launch);
    closeFd(childIn);
    closeFd(childOut);
    closeFd(err.write);
    for (int fd : {feedFd, collectFd, err.read}) {
        if (fd >= 0) {
            fcntl(fd, F_SETFL, O_NONBLOCK);
        }
    }

    Outcome outcome;
    std::size_t offset = 0;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (collectFd >= 0 || err.read >= 0) {
        if (std::chrono::steady_clock::now() > deadline ||
            outcome.out.size() + outcome.err.size() > kCaptureLimit) {
            outcome.stopped = true;
            stop(pid);
            break;
        }
        pollfd fds[] = {{feedFd, POLLOUT, 0}, {collectFd, POLLIN, 0}, {err.read, POLLIN, 0}};
        if (poll(fds, 3, 100) < 0 && errno != EINTR) {
            throw std::runtime_error("poll failed");
        }
        if (fds[0].revents != 0) {
            feed(feedFd, launch, offset);
        }
        if (fds[1].revents != 0) {
            drain(collectFd, outcome.out);
        }
        if (fds[2].revents != 0) {
            drain(err.read, outcome.err);
        }
    }
    closeFd(feedFd);
    closeFd(collectFd);
    closeFd(err.read);
    closeFd(terminalMaster);
    finish(pid, outcome);
    return outcome;
}

}  // namespace minutes_test
