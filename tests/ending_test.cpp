// How a run ends for whoever comes after it: what is left in a shared
// standard input, what a failed standard output still receives, and which
// reason a failure at the close gives.
#include "process.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace minutes_test {
namespace {

// A file of its own that is removed at the end of the test.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& content) {
        fd_ = mkstemp(path_);
        if (fd_ >= 0) {
            EXPECT_EQ(write(fd_, content.data(), content.size()),
                      static_cast<ssize_t>(content.size()));
            lseek(fd_, 0, SEEK_SET);
        }
    }
    ~TemporaryFile() {
        closeFd(fd_);
        unlink(path_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    const char* path() const { return path_; }

private:
    char path_[32] = "/tmp/minutes-test-XXXXXX";
    int fd_ = -1;
};

struct LeftCase {
    const char* name;
    const char* input;
    const char* left;  // what the next reader of the file gets
};

void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.name; }

class LeftInTheInput : public testing::TestWithParam<LeftCase> {};

// As in `{ minutes; cat; } < file`: the character that stopped the read, and
// all after it, stay for the next command that shares the file.
TEST_P(LeftInTheInput, IsWhatStoppedTheReadAndAllAfterIt) {
    const LeftCase& c = GetParam();
    TemporaryFile in(c.input);
    ASSERT_GE(in.fd(), 0);
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(out, 0);
    const Outcome outcome = runOn(in.fd(), out, Launch{""});
    close(out);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(readToTheEnd(in.fd()), c.left);
}

INSTANTIATE_TEST_SUITE_P(Files, LeftInTheInput,
                         testing::Values(LeftCase{"ALetterAfterACount", "5 x rest\n", "x rest\n"},
                                         LeftCase{"TheSecondOfTwoSigns", "--5 rest\n", "-5 rest\n"},
                                         LeftCase{"WhatFollowsAZero", "7\n0\n12\n", "\n12\n"}),
                         [](const testing::TestParamInfo<LeftCase>& info) {
                             return info.param.name;
                         });

// A non-blocking pipe that is full but for a little room in its last page:
// the program's first block, written for a prompt, fails with EAGAIN, while a
// short write would still fit. Nothing may follow the failure, though more
// counts are there to read.
TEST(FailedWrite, IsTheLastThingTried) {
    std::string dialogue;
    std::string input = countsFillingABlock("5", "5 minutes are 0:05 HH:MM\n", dialogue);
    for (int i = 0; i < 100; ++i) {
        input += "\n5";
    }
    TemporaryFile in(input);
    ASSERT_GE(in.fd(), 0);
    Pipe out = makePipe();
    const int capacity = fcntl(out.write, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 100);
    const std::string filler(static_cast<std::size_t>(capacity) - 100, '#');
    ASSERT_EQ(write(out.write, filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
    fcntl(out.write, F_SETFL, O_NONBLOCK);
    Outcome outcome = runOn(in.fd(), out.write, Launch{""});
    closeFd(out.write);
    outcome.out = readToTheEnd(out.read);
    closeFd(out.read);

    ASSERT_GE(outcome.out.size(), filler.size());
    EXPECT_EQ(outcome.out.compare(0, filler.size(), filler), 0);
    EXPECT_EQ(outcome.out.substr(filler.size()), "") << "written after the failed write";
    EXPECT_EQ(outcome.err, "minutes: write error: Resource temporarily unavailable\n");
    EXPECT_EQ(outcome.status, 1);
}

struct CloseCase {
    const char* name;
    bool full;        // standard output on /dev/full, or else a file of its own
    const char* err;  // the message when the close of standard output fails too
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class FailingClose : public testing::TestWithParam<CloseCase> {};

// strace makes every close of standard output fail with EIO, as a network
// file system may when it finds out late that a write was lost.
TEST_P(FailingClose, GivesTheReasonOfTheFirstFailure) {
    const CloseCase& c = GetParam();
    if (!onPath("strace") || std::system("strace -o /dev/null true") != 0) {
        GTEST_SKIP() << "strace is not installed or cannot trace here";
    }
    TemporaryFile file("");
    ASSERT_GE(file.fd(), 0);
    const std::string path = c.full ? "/dev/full" : file.path();
    const int outFd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(outFd, 0);
    Pipe in = makePipe();
    const std::string input = "135\n";
    ASSERT_EQ(write(in.write, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    closeFd(in.write);
    Launch launch{""};
    // LeakSanitizer, in an instrumented build, cannot work under ptrace.
    launch.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    launch.wrapper = {"strace", "-qq", "-o",          "/dev/null", "-P",
                      path,     "-e",  "trace=close", "-e",        "inject=close:error=EIO"};
    const Outcome outcome = runOn(in.read, outFd, launch);
    closeFd(in.read);
    close(outFd);

    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.status, 1);
    if (!c.full) {
        EXPECT_EQ(readToTheEnd(file.fd()), kPrompt + "135 minutes are 2:15 HH:MM\n" + kPrompt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Closes, FailingClose,
    testing::Values(
        CloseCase{"AfterAFailedWriteOut", true, "minutes: write error: No space left on device\n"},
        CloseCase{"AfterAGoodWriteOut", false, "minutes: write error: Input/output error\n"}),
    [](const testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

}  // namespace
}  // namespace minutes_test
