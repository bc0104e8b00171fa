// Descriptors for tests that arrange the program's streams themselves:
// pipes and files opened, written whole, read until enough is there.
// Descriptors made here are close-on-exec and never 0, 1 or 2, which the
// suite's process-wide setup holds.
#ifndef MINUTES_TESTS_DESCRIPTORS_HPP
#define MINUTES_TESTS_DESCRIPTORS_HPP

#include <chrono>
#include <cstddef>
#include <string>

namespace minutes_test {

struct Pipe {
    int read = -1;
    int write = -1;
};
Pipe makePipe();
int openOrThrow(const char* path, int flags);
void closeFd(int& fd);

// Writes all of `text`, or throws, which ends the test that called it.
void writeAll(int fd, const std::string& text);

// Reads what `fd` gives into `into` until it holds at least `size` bytes (at
// most kCaptureLimit), or the descriptor ends or fails, or `limit` has
// passed; false once it has ended or failed.
bool readUpTo(int fd, std::string& into, std::size_t size, std::chrono::milliseconds limit);

// Everything a descriptor gives until its end of file, as far as
// kCaptureLimit and the deadline allow.
std::string readToTheEnd(int fd);

}  // namespace minutes_test

#endif
