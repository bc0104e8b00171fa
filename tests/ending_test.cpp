// How a run ends for whoever comes after it: what is left in a shared
// standard input, what a failed standard output still receives, and which
// reason a failure at the close gives.
#include "process.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace minutes_test {
namespace {

struct LeftCase {
    const char* name;
    const char* input;
    const char* left;  // what the next reader of the file gets
};

void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.name; }

// Standard input buffered as the C library chooses, or unbuffered as
// `stdbuf -i0` makes it.
struct InputBuffering {
    const char* name;
    const char* option;  // stdbuf's, or nullptr to run the program as it is
};

void PrintTo(const InputBuffering& b, std::ostream* os) { *os << b.name; }

class LeftInTheInput : public testing::TestWithParam<std::tuple<LeftCase, InputBuffering>> {};

// As in `{ minutes; cat; } < file`: the character that stopped the read, and
// all after it, stay for the next command that shares the file.
TEST_P(LeftInTheInput, IsWhatStoppedTheReadAndAllAfterIt) {
    const auto& [c, buffering] = GetParam();
    if (buffering.option != nullptr && !onPath("stdbuf")) {
        GTEST_SKIP() << "stdbuf is not installed";
    }
    Launch launch{""};
    throughStdbuf(launch, buffering.option);
    TemporaryFile in(c.input);
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(out, 0);
    const Outcome outcome = runOn(in.fd(), out, launch);
    close(out);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(readToTheEnd(in.fd()), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LeftInTheInput,
    testing::Combine(testing::Values(LeftCase{"ALetterAfterACount", "5 x rest\n", "x rest\n"},
                                     LeftCase{"TheSecondOfTwoSigns", "--5 rest\n", "-5 rest\n"},
                                     LeftCase{"WhatFollowsAZero", "7\n0\n12\n", "\n12\n"},
                                     LeftCase{"ALetterFirst", "abc\n", "abc\n"}),
                     testing::Values(InputBuffering{"Buffered", nullptr},
                                     InputBuffering{"Unbuffered", "-i0"})),
    [](const testing::TestParamInfo<LeftInTheInput::ParamType>& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// Unbuffered, the program reads a pipe a byte at a time: only the character
// that stopped the run is gone, as in `printf '5\n0\nrest\n' | { stdbuf -i0
// minutes; cat; }`.
TEST(LeftInAPipe, IsAllAfterTheStoppingCharacterWhenUnbuffered) {
    if (!onPath("stdbuf")) {
        GTEST_SKIP() << "stdbuf is not installed";
    }
    Pipe in = makePipe();
    const std::string input = "5\n0\nrest\n";
    ASSERT_EQ(write(in.write, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    closeFd(in.write);
    Launch launch{""};
    throughStdbuf(launch, "-i0");
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(out, 0);
    const Outcome outcome = runOn(in.read, out, launch);
    close(out);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(readToTheEnd(in.read), "rest\n");
    closeFd(in.read);
}

struct FailedWriteCase {
    const char* name;
    std::string lastOutput;  // what the count of 5 that comes last before the block's end writes
    std::size_t room;        // less than this is left in the block: the size of the next write
};

void PrintTo(const FailedWriteCase& c, std::ostream* os) { *os << c.name; }

const std::string kFiveLine = "5 minutes are 0:05 HH:MM\n";

// Counts whose output fills one block, the block's end falling inside the
// next write, and more counts after them to read.
std::string countsPastABlock(const FailedWriteCase& c) {
    std::string dialogue;
    std::string input = countsFillingABlock("5", c.lastOutput, dialogue, c.room);
    for (int i = 0; i < 100; ++i) {
        input += "\n5";
    }
    return input;
}

class FailedWrite : public testing::TestWithParam<FailedWriteCase> {};

// A non-blocking pipe that is full but for a little room in its last page:
// the program's first block fails with EAGAIN, while a short write would
// still fit. Nothing may follow the failure, though more counts are there to
// read.
TEST_P(FailedWrite, IsTheLastThingTried) {
    TemporaryFile in(countsPastABlock(GetParam()));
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
    EXPECT_EQ(outcome.err, writeError(EAGAIN));
    EXPECT_EQ(outcome.status, 1);
}

// A full disk, as strace makes every write to the file fail: the failed block
// is the only write call, and none follows it, not even at the close.
TEST_P(FailedWrite, IsTheOnlyWriteCallOnAFullDisk) {
    if (!straceWorks()) {
        GTEST_SKIP() << "strace is not installed or cannot trace here";
    }
    TemporaryFile in(countsPastABlock(GetParam()));
    const TemporaryFile out;
    const TemporaryFile trace;
    const Outcome outcome =
        runOn(in.fd(), out.fd(),
              underStrace({"-s0", "-o", trace.path(), "-P", out.path(), "-e", "trace=write,close",
                           "-e", "inject=write:error=ENOSPC"}));

    EXPECT_EQ(writesToStandardOutput(readToTheEnd(trace.fd())), std::vector<long>{-1});
    EXPECT_EQ(outcome.err, writeError(ENOSPC));
    EXPECT_EQ(outcome.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    BlockEnds, FailedWrite,
    testing::Values(FailedWriteCase{"InsideAPrompt", kFiveLine, kPrompt.size()},
                    FailedWriteCase{"InsideAReportLine", kFiveLine + kPrompt, kFiveLine.size()}),
    [](const testing::TestParamInfo<FailedWriteCase>& info) { return info.param.name; });

struct CloseCase {
    const char* name;
    bool full;  // standard output on /dev/full, or else a file of its own
    int error;  // the reason given when the close of standard output fails too
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class FailingClose : public testing::TestWithParam<CloseCase> {};

// strace makes every close of standard output fail with EIO, as a network
// file system may when it finds out late that a write was lost.
TEST_P(FailingClose, GivesTheReasonOfTheFirstFailure) {
    const CloseCase& c = GetParam();
    if (!straceWorks()) {
        GTEST_SKIP() << "strace is not installed or cannot trace here";
    }
    TemporaryFile file;
    const std::string path = c.full ? "/dev/full" : file.path();
    const int outFd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(outFd, 0);
    Pipe in = makePipe();
    const std::string input = "135\n";
    ASSERT_EQ(write(in.write, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    closeFd(in.write);
    const Outcome outcome = runOn(in.read, outFd,
                                  underStrace({"-o", "/dev/null", "-P", path, "-e", "trace=close",
                                               "-e", "inject=close:error=EIO"}));
    closeFd(in.read);
    close(outFd);

    EXPECT_EQ(outcome.err, writeError(c.error));
    EXPECT_EQ(outcome.status, 1);
    if (!c.full) {
        EXPECT_EQ(readToTheEnd(file.fd()), kPrompt + "135 minutes are 2:15 HH:MM\n" + kPrompt);
    }
}

INSTANTIATE_TEST_SUITE_P(Closes, FailingClose,
                         testing::Values(CloseCase{"AfterAFailedWriteOut", true, ENOSPC},
                                         CloseCase{"AfterAGoodWriteOut", false, EIO}),
                         [](const testing::TestParamInfo<CloseCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace minutes_test
