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

// Fills a pipe to the brim, so that the next write into it waits; returns the
// number of bytes it took.
std::size_t fill(int fd) {
    const std::string chunk(kOutputBlock, '#');
    fcntl(fd, F_SETFL, O_NONBLOCK);
    std::size_t filled = 0;
    ssize_t put = 0;
    while ((put = write(fd, chunk.data(), chunk.size())) > 0) {
        filled += static_cast<std::size_t>(put);
    }
    fcntl(fd, F_SETFL, 0);
    return filled;
}

// A pipe that holds `text` and whose writer the test keeps open: once the
// program has read the text, its next read fails with EAGAIN.
Pipe heldInput(const std::string& text) {
    Pipe in = makePipe();
    EXPECT_EQ(write(in.write, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    fcntl(in.read, F_SETFL, O_NONBLOCK);
    return in;
}

const std::string kTwelve = "12 minutes are 0:12 HH:MM\n";

TEST(ReadError, EndsTheRunThoughMoreInputComesLater) {
    if (!std::ifstream("/proc/self/syscall")) {
        GTEST_SKIP() << "this kernel has no /proc/PID/syscall to tell when the program waits";
    }
    // Counts, then 12, whose dialogue fills the block: the program's first
    // write, the prompt after 12's report line, comes after it has read the 12
    // and found the pipe empty, and that write waits in a full pipe.
    std::string expected;
    const std::string input = countsFillingABlock("12", kTwelve, expected);
    ASSERT_GT(expected.size() + kPrompt.size(), kOutputBlock);
    expected += kPrompt;

    Pipe in = heldInput(input);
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
    EXPECT_EQ(outcome.err, readError(EAGAIN));
    EXPECT_EQ(outcome.status, 1);
}

// Into one file, as with `> log 2>&1`, the message comes after the output
// that went before it.
TEST(ReadError, IsReportedAfterTheOutputInALogOfBothStreams) {
    const TemporaryFile log;
    Pipe in = heldInput("12");
    const pid_t pid = start(in.read, log.fd(), log.fd(), Launch{""});
    closeFd(in.read);
    Outcome outcome;
    finish(pid, outcome);
    closeFd(in.write);

    lseek(log.fd(), 0, SEEK_SET);
    EXPECT_EQ(readToTheEnd(log.fd()), kPrompt + kTwelve + kPrompt + readError(EAGAIN));
    EXPECT_EQ(outcome.status, 1);
}

// A read that fails after the 12 and a write that fails in the same pass, the
// prompt after 12's report line being the first write: each is reported with
// its own reason.
TEST(ReadError, AndAWriteErrorEachGiveTheirOwnReason) {
    std::string expected;
    Pipe in = heldInput(countsFillingABlock("12", kTwelve, expected));
    ASSERT_LE(expected.size(), kOutputBlock);
    ASSERT_GT(expected.size() + kPrompt.size(), kOutputBlock);
    Pipe out = makePipe();
    closeFd(out.read);
    const Outcome outcome =
        runOn(in.read, out.write, Launch{"", Input::Text, Output::ReaderGone, true});
    closeFd(in.read);
    closeFd(out.write);
    closeFd(in.write);

    EXPECT_EQ(outcome.err, readError(EAGAIN) + writeError(EPIPE));
    EXPECT_EQ(outcome.status, 1);
}

}  // namespace
}  // namespace minutes_test
