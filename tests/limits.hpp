// What bounds every program that the suite starts, and every read of what
// it writes, so that a broken build fails a test instead of hanging it or
// filling the disk.
#ifndef MINUTES_TESTS_LIMITS_HPP
#define MINUTES_TESTS_LIMITS_HPP

#include <chrono>
#include <cstddef>

#include <sys/resource.h>
#include <sys/types.h>

namespace minutes_test {

// How long a test waits for a program before it takes it for hung: long
// enough for a slow, instrumented build. Set once, in tests/CMakeLists.txt.
constexpr std::chrono::seconds kDeadline{MINUTES_TEST_DEADLINE_SECONDS};

// The most CPU time, in seconds, that a program started by the suite may
// take: the longest run takes a small part of it, instrumented too, and a
// program that waits takes none. One that computes without end, as in a
// loop at the end of its input, is killed at it, long before the deadline.
constexpr rlim_t kCpuTimeLimit = 2;

// The largest file that a program started by the suite may write. No test
// writes more than a few MB, so a broken build that writes without end dies
// of SIGXFSZ instead of filling the disk.
constexpr unsigned long kFileSizeLimit = 1UL << 30;

// Where a test's file starts, past a hole that costs no disk, so that the
// program reads or writes it past 2 GiB, where a 32-bit off_t ends. A program
// that appends to such a file may write as far past the hole as
// kFileSizeLimit lets it write elsewhere.
constexpr off_t kPast2GiB = off_t{3} << 30;

// The most output that a test collects from one stream: past it, the program
// is stopped.
constexpr std::size_t kCaptureLimit = std::size_t{64} << 20;

// How long the program must wait in a read of its input, with all that was
// sent read, before a test takes it that nothing more comes until more is
// sent.
constexpr std::chrono::milliseconds kWaitingForInput{1000};

}  // namespace minutes_test

#endif
