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
#include <algorithm>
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

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string contents(const char* path) {
    std::string all;
    const int fd = open(path, O_RDONLY);
    char buffer[65536];
    ssize_t got = 0;
    while (fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0) {
        all.append(buffer, static_cast<std::size_t>(got));
    }
    if (fd >= 0) {
        close(fd);
    }
    return all;
}

// Starts the command with these as its standard input and output.
pid_t launch(int in, int out, char** command) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0) {
            _exit(126);
        }
        execvp(command[0], command);
        _exit(127);
    }
    return pid;
}

// Waits for the command; false unless it exited with status 0.
bool succeeded(pid_t pid, long& peakKib, const char* name) {
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        std::perror("measure");
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "measure: %s did not exit with status 0\n", name);
        return false;
    }
    if (usage.ru_maxrss > peakKib) {
        peakKib = usage.ru_maxrss;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs(
            "usage: measure file|pipe INPUT OUTPUT COMMAND [ARGUMENT...]\n"
            "       measure startup RUNS INPUT COMMAND [ARGUMENT...] [-- COMMAND "
            "[ARGUMENT...]]...\n",
            stderr);
        return 2;
    }
    // Descriptors 0 to 2 are taken, as they are the commands' streams: run
    // without one, the first file opened here would land there and be lost in
    // a command's redirections.
    int spare = open("/dev/null", O_RDWR);
    while (spare >= 0 && spare <= STDERR_FILENO) {
        spare = open("/dev/null", O_RDWR);
    }
    if (spare >= 0) {
        close(spare);
    }
    const std::string mode = argv[1];
    char** command = argv + 4;
    long peakKib = 0;
    double seconds = 0;

    if (mode == "startup") {
        const int runs = std::atoi(argv[2]);
        const std::string input = contents(argv[3]);
        // The commands, split at "--" in place: exec takes each up to its
        // null.
        std::vector<char**> commands = {command};
        for (char** arg = command; *arg != nullptr; ++arg) {
            if (std::strcmp(*arg, "--") == 0) {
                *arg = nullptr;
                commands.push_back(arg + 1);
            }
        }
        std::vector<std::vector<double>> times(commands.size());
        std::vector<long> peaks(commands.size(), 0);
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        for (int i = 0; i < runs; ++i) {
            for (std::size_t turn = 0; turn < commands.size(); ++turn) {
                // Each run in the opposite order to the one before.
                const std::size_t c = i % 2 == 0 ? turn : commands.size() - 1 - turn;
                int fds[2];
                if (pipe2(fds, O_CLOEXEC) != 0) {
                    std::perror("measure");
                    return 1;
                }
                const double start = now();
                const pid_t pid = launch(fds[0], devNull, commands[c]);
                close(fds[0]);
                if (write(fds[1], input.data(), input.size()) !=
                    static_cast<ssize_t>(input.size())) {
                    std::perror("measure");
                }
                close(fds[1]);
                if (!succeeded(pid, peaks[c], commands[c][0])) {
                    return 1;
                }
                times[c].push_back(now() - start);
            }
        }
        for (std::size_t c = 0; c < commands.size(); ++c) {
            std::sort(times[c].begin(), times[c].end());
            std::printf("%.9f %ld\n", times[c][times[c].size() / 2], peaks[c]);
        }
        return 0;
    } else if (mode == "file" || mode == "pipe") {
        const int in = open(argv[2], O_RDONLY | O_CLOEXEC);
        const int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (in < 0 || out < 0) {
            std::perror("measure");
            return 1;
        }
        const double start = now();
        pid_t pid = -1;
        if (mode == "file") {
            pid = launch(in, out, command);
        } else {
            int fds[2];
            if (pipe2(fds, O_CLOEXEC) != 0) {
                std::perror("measure");
                return 1;
            }
            pid = launch(in, fds[1], command);
            close(fds[1]);
            // The reader copies as it goes, as the next command of a
            // pipeline would take the bytes.
            static char buffer[65536];
            ssize_t got = 0;
            while ((got = read(fds[0], buffer, sizeof buffer)) > 0) {
                if (write(out, buffer, static_cast<std::size_t>(got)) != got) {
                    std::perror("measure");
                    return 1;
                }
            }
            close(fds[0]);
        }
        if (!succeeded(pid, peakKib, command[0])) {
            return 1;
        }
        seconds = now() - start;
    } else {
        std::fprintf(stderr, "measure: no mode %s\n", mode.c_str());
        return 2;
    }
    std::printf("%.6f %ld\n", seconds, peakKib);
    return 0;
}
