/*
 * Wraps the descriptor calls that the tests share, with failed opens and writes thrown as
 * exceptions. What is opened here is close-on-exec, and reads are bounded in time and size.
 */
#include "descriptors.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "limits.hpp"
#include "shown.hpp"

namespace minutes_test {

Pipe makePipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    return {fds[0], fds[1]};
}

int openOrThrow(const char* path, int flags) {
    const int fd = open(path, flags | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error(std::string("cannot open ") + path);
    }
    return fd;
}

// Sets the caller's variable to -1, so that a second call does nothing rather than close a reused
// number.
void closeFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

void writeAll(int fd, const std::string& text) {
    // A short write throws too; nothing retries the rest.
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("cannot write " + shown(text) + ": " + std::strerror(errno));
    }
}

// Bytes already in `into` count towards `size`, and the last read may overshoot it. True also
// covers a timeout, so callers must check `into`.
bool readUpTo(int fd, std::string& into, std::size_t size, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (into.size() < std::min(size, kCaptureLimit) &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd ready = {fd, POLLIN, 0};
        // Waits in 100 ms slices, to recheck the deadline.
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

std::string readToTheEnd(int fd) {
    std::string all;
    // With npos, only kCaptureLimit bounds the size.
    readUpTo(fd, all, std::string::npos, kDeadline);
    return all;
}

}  // namespace minutes_test
