// Runs a command and prints its wall time in seconds and its peak resident
// memory in KiB: "SECONDS KIB".
//
// Usage:
//   measure file INPUT OUTPUT COMMAND [ARGUMENT...]
//       standard input from INPUT, standard output into the file OUTPUT
//   measure pipe INPUT OUTPUT COMMAND [ARGUMENT...]
//       standard output into a pipe, which this program reads into OUTPUT
//   measure startup RUNS INPUT COMMAND [ARGUMENT...] [-- COMMAND [ARGUMENT...]]...
//       RUNS processes of each command one after another, as a shell loop
//       starts them, each with the bytes of INPUT down a pipe and standard
//       output on /dev/null. The commands take turns start by start, so
//       that a slow spell falls on all of them alike. One line a command:
//       the median time of one of its starts, which a few slow starts do not
//       move, and the largest memory of any
//
// Exits 1 with "measure: WHAT: REASON" when a command fails or a call of its
// own does, its own output included; 2 on a usage error.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

// How long one run of a command may take before SIGALRM ends it: a broken
// build that hangs fails the benchmark instead of holding it up.
constexpr unsigned kDeadlineSeconds = 300;

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Says what failed, with the reason of the call that has just failed;
// returns kFailed for the caller to pass on.
int fail(const std::string& what, int error = errno) {
    std::fprintf(stderr, "measure: %s: %s\n", what.c_str(), std::strerror(error));
    return kFailed;
}

// The whole of a file, or false when it cannot be read.
bool contents(const char* path, std::string& all) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        all.append(buffer, static_cast<std::size_t>(got));
    }
    const int error = errno;
    close(fd);
    errno = error;
    return got == 0;
}

// Starts the command with these as its standard input and output, and
// SIGPIPE at its default action, as a shell starts it: the disposition that
// this program chose for itself would otherwise pass through exec.
pid_t launch(int in, int out, char** command) {
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        // The alarm outlives exec; its signal, at its default, ends the command.
        signal(SIGALRM, SIG_DFL);
        alarm(kDeadlineSeconds);
        if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0) {
            _exit(126);
        }
        execvp(command[0], command);
        _exit(127);
    }
    return pid;
}

// Waits for the command; false, with a message, unless it exited with status
// 0. Keeps the largest resident memory seen in `peakKib`.
bool succeeded(pid_t pid, long& peakKib, const char* name) {
    if (pid < 0) {
        fail(std::string("cannot start ") + name);
        return false;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            fail(std::string("cannot wait for ") + name);
            return false;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "measure: %s did not exit with status 0\n", name);
        return false;
    }
    peakKib = std::max(peakKib, usage.ru_maxrss);
    return true;
}

// Writes all of `bytes` to `fd`; false when a write fails.
bool writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, bytes, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Runs `commands` in turns, start by start, and prints one line for each.
int measureStartup(int runs, const char* inputPath, const std::vector<char**>& commands) {
    std::string input;
    if (!contents(inputPath, input)) {
        return fail(std::string("cannot read ") + inputPath);
    }
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0) {
        return fail("cannot open /dev/null");
    }
    std::vector<std::vector<double>> times(commands.size());
    std::vector<long> peaks(commands.size(), 0);
    for (int i = 0; i < runs; ++i) {
        for (std::size_t turn = 0; turn < commands.size(); ++turn) {
            // Each run in the opposite order to the one before.
            const std::size_t c = i % 2 == 0 ? turn : commands.size() - 1 - turn;
            int fds[2];
            if (pipe2(fds, O_CLOEXEC) != 0) {
                return fail("cannot make a pipe");
            }
            const double start = now();
            const pid_t pid = launch(fds[0], devNull, commands[c]);
            close(fds[0]);
            // A command may end without reading all of its input, as `true`
            // does: the rest is its to leave, and EPIPE no failure.
            const bool fed = writeAll(fds[1], input.data(), input.size()) || errno == EPIPE;
            const int error = errno;
            close(fds[1]);
            if (!succeeded(pid, peaks[c], commands[c][0])) {
                return kFailed;
            }
            if (!fed) {
                return fail(std::string("cannot write the input of ") + commands[c][0], error);
            }
            times[c].push_back(now() - start);
        }
    }
    close(devNull);
    for (std::size_t c = 0; c < commands.size(); ++c) {
        std::sort(times[c].begin(), times[c].end());
        std::printf("%.9f %ld\n", times[c][times[c].size() / 2], peaks[c]);
    }
    return EXIT_SUCCESS;
}

// Runs `command` once from `inputPath` into `outputPath`, through a pipe that
// this program drains unless `intoAFile`, and prints its line.
int measureOnce(bool intoAFile, const char* inputPath, const char* outputPath, char** command) {
    const int in = open(inputPath, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return fail(std::string("cannot open ") + inputPath);
    }
    const int out = open(outputPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        return fail(std::string("cannot open ") + outputPath);
    }
    const double start = now();
    pid_t pid = -1;
    if (intoAFile) {
        pid = launch(in, out, command);
    } else {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return fail("cannot make a pipe");
        }
        pid = launch(in, fds[1], command);
        close(fds[1]);
        // The reader copies as it goes, as the next command of a pipeline
        // would take the bytes.
        static char buffer[65536];
        ssize_t got = 0;
        while ((got = read(fds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            if (got > 0 && !writeAll(out, buffer, static_cast<std::size_t>(got))) {
                return fail(std::string("cannot write ") + outputPath);
            }
        }
        if (got < 0) {
            return fail(std::string("cannot read the output of ") + command[0]);
        }
        close(fds[0]);
    }
    long peakKib = 0;
    if (!succeeded(pid, peakKib, command[0])) {
        return kFailed;
    }
    const double seconds = now() - start;
    close(in);
    if (close(out) != 0) {
        return fail(std::string("cannot write ") + outputPath);
    }
    std::printf("%.6f %ld\n", seconds, peakKib);
    return EXIT_SUCCESS;
}

// Opens /dev/null on whichever of descriptors 0 to 2 this program runs
// without: they are the commands' streams, and the first file opened here
// would otherwise land there and be lost in a command's redirections.
void occupyStandardDescriptors() {
    int spare = open("/dev/null", O_RDWR);
    while (spare >= 0 && spare <= STDERR_FILENO) {
        spare = open("/dev/null", O_RDWR);
    }
    if (spare >= 0) {
        close(spare);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs(
            "usage: measure file|pipe INPUT OUTPUT COMMAND [ARGUMENT...]\n"
            "       measure startup RUNS INPUT COMMAND [ARGUMENT...] [-- COMMAND "
            "[ARGUMENT...]]...\n",
            stderr);
        return kUsage;
    }
    occupyStandardDescriptors();
    // A command that leaves its input unread must not end this program; each
    // command gets the default action back (launch).
    signal(SIGPIPE, SIG_IGN);

    const std::string mode = argv[1];
    int status = kUsage;
    if (mode == "startup") {
        char* end = nullptr;
        errno = 0;
        const long runs = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || errno != 0 || runs < 1 || runs > INT_MAX) {
            std::fprintf(stderr, "measure: RUNS must be 1 or more, not %s\n", argv[2]);
            return kUsage;
        }
        // The commands, split at "--" in place: exec takes each up to its
        // null.
        std::vector<char**> commands = {argv + 4};
        for (char** arg = argv + 4; *arg != nullptr; ++arg) {
            if (std::strcmp(*arg, "--") == 0) {
                *arg = nullptr;
                commands.push_back(arg + 1);
            }
        }
        if (std::any_of(commands.begin(), commands.end(),
                        [](char** command) { return *command == nullptr; })) {
            std::fputs("measure: an empty command\n", stderr);
            return kUsage;
        }
        status = measureStartup(static_cast<int>(runs), argv[3], commands);
    } else if (mode == "file" || mode == "pipe") {
        status = measureOnce(mode == "file", argv[2], argv[3], argv + 4);
    } else {
        std::fprintf(stderr, "measure: no mode %s\n", mode.c_str());
        return kUsage;
    }
    // What this program printed is its result: lost, it is a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return fail("write error");
    }
    if (std::fclose(stdout) != 0) {
        return fail("write error");
    }
    return status;
}
