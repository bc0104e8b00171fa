// A read that fails right after a count's digits, while more input is still
// to come: the count is reported, then the run ends as at the end of input,
// and nothing sent later is read.
#include "process.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace minutes_test {
namespace {

// The program's output buffer into a pipe: one page.
constexpr std::size_t kBlock = 4096;

constexpr auto kDeadline = std::chrono::seconds(60);

// Whether the process is inside a write to its standard output. The kernel's
// /proc/PID/syscall holds the number of the call under way, then its
// arguments in hex; it holds "running" when there is none.
bool writingToStandardOutput(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    std::string fd;
    file >> number >> fd;
    return number == SYS_write && fd == "0x1";
}

std::string readToTheEnd(int fd) {
    std::string all;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        all.append(buffer, static_cast<std::size_t>(got > 0 ? got : 0));
    }
    return all;
}

// Fills a pipe to the brim, so that the next write into it waits; returns the
// number of bytes it took.
std::size_t fill(int fd) {
    const std::string chunk(kBlock, '#');
    fcntl(fd, F_SETFL, O_NONBLOCK);
    std::size_t filled = 0;
    ssize_t put = 0;
    while ((put = write(fd, chunk.data(), chunk.size())) > 0) {
        filled += static_cast<std::size_t>(put);
    }
    fcntl(fd, F_SETFL, 0);
    return filled;
}

TEST(ReadError, EndsTheRunThoughMoreInputComesLater) {
    if (!std::ifstream("/proc/self/syscall")) {
        GTEST_SKIP() << "this kernel has no /proc/PID/syscall to tell when the program waits";
    }
    // Counts of 5, then 12, whose report line is the first to cross the block:
    // the program's first write comes after it has read the 12 and found the
    // pipe empty, and that write waits in a full pipe.
    const std::string five = "5 minutes are 0:05 HH:MM\n" + kPrompt;
    const std::string twelve = "12 minutes are 0:12 HH:MM\n";
    std::string input;
    std::string expected = kPrompt;
    while (expected.size() + five.size() < kBlock) {
        input += "5\n";
        expected += five;
    }
    ASSERT_GT(expected.size() + twelve.size(), kBlock);
    input += "12";
    expected += twelve + kPrompt;

    Pipe in = makePipe();
    ASSERT_EQ(write(in.write, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    fcntl(in.read, F_SETFL, O_NONBLOCK);  // an empty pipe now fails the read with EAGAIN
    Pipe out = makePipe();
    const std::size_t filled = fill(out.write);
    Pipe err = makePipe();

    const pid_t pid = start(in.read, out.write, err.write, Launch{""});
    closeFd(in.read);
    closeFd(out.write);
    closeFd(err.write);

    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!writingToStandardOutput(pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool waited = writingToStandardOutput(pid);
    const std::string later = "3\n0\n";
    EXPECT_EQ(write(in.write, later.data(), later.size()), static_cast<ssize_t>(later.size()));
    closeFd(in.write);

    Outcome outcome;
    outcome.out = readToTheEnd(out.read);
    outcome.err = readToTheEnd(err.read);
    closeFd(out.read);
    closeFd(err.read);
    finish(pid, outcome);

    ASSERT_TRUE(waited) << "the program never waited in a write to its standard output";
    ASSERT_GE(outcome.out.size(), filled);
    EXPECT_EQ(outcome.out.substr(0, filled), std::string(filled, '#'));
    EXPECT_EQ(outcome.out.substr(filled), expected);
    EXPECT_EQ(outcome.err, "minutes: read error: Resource temporarily unavailable\n");
    EXPECT_EQ(outcome.status, 1);
}

}  // namespace
}  // namespace minutes_test
