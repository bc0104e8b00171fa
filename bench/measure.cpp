// Runs a command and prints its wall time in seconds and its peak resident
// memory in KiB: "SECONDS KIB".
//
// Usage:
//   measure file INPUT OUTPUT COMMAND [ARGUMENT...]
//       standard input from INPUT, standard output into the file OUTPUT
//   measure pipe INPUT OUTPUT COMMAND [ARGUMENT...]
//       standard output into a pipe, which this program reads into OUTPUT
//   measure startup RUNS INPUT COMMAND [ARGUMENT...]
//       RUNS processes one after another, as a shell loop starts them, each
//       with the bytes of INPUT down a pipe and standard output on /dev/null;
//       the time is that of one run, the memory the largest of any
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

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
            "       measure startup RUNS INPUT COMMAND [ARGUMENT...]\n",
            stderr);
        return 2;
    }
    const std::string mode = argv[1];
    char** command = argv + 4;
    long peakKib = 0;
    double seconds = 0;

    if (mode == "startup") {
        const int runs = std::atoi(argv[2]);
        const std::string input = contents(argv[3]);
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        const double start = now();
        for (int i = 0; i < runs; ++i) {
            int fds[2];
            if (pipe2(fds, O_CLOEXEC) != 0) {
                std::perror("measure");
                return 1;
            }
            const pid_t pid = launch(fds[0], devNull, command);
            close(fds[0]);
            if (write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
                std::perror("measure");
            }
            close(fds[1]);
            if (!succeeded(pid, peakKib, command[0])) {
                return 1;
            }
        }
        seconds = (now() - start) / runs;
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
