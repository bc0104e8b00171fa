// What a run leaves of its standard input for whoever reads it next.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "cases.hpp"
#include "descriptors.hpp"
#include "limits.hpp"
#include "needs.hpp"
#include "process.hpp"
#include "temporary_file.hpp"

namespace minutes_test {
namespace {

struct LeftCase {
    const char* name;
    const char* input;
    const char* left;  // what the next reader of the file gets
    off_t at = 0;      // where the input starts in the file, which is read from there
};

// Standard input buffered as the C library chooses, or unbuffered as
// `stdbuf -i0` makes it, or as its variable set by hand does, with no library
// of stdbuf's behind it.
struct InputBuffering {
    const char* name;
    const char* option;              // stdbuf's, or nullptr
    const char* variable = nullptr;  // NAME=VALUE in the program's environment, or nullptr
};

// Has the launch run with that buffering.
void buffered(Launch& launch, const InputBuffering& buffering) {
    throughStdbuf(launch, buffering.option);
    if (buffering.variable != nullptr) {
        launch.environment.emplace_back(buffering.variable);
    }
}

class LeftInTheInput : public Needs,
                       public testing::WithParamInterface<std::tuple<LeftCase, InputBuffering>> {
protected:
    std::vector<Tool> needed() const override {
        return withStdbuf(std::get<1>(GetParam()).option, {});
    }
};

// As in `{ minutes; cat; } < file`: the character that stopped the read, and
// all after it, stay for the next command that shares the file, however far
// into the file they are.
TEST_P(LeftInTheInput, IsWhatStoppedTheReadAndAllAfterIt) {
    const auto& [c, buffering] = GetParam();
    Launch launch{""};
    buffered(launch, buffering);
    const std::string tooLarge = whyNoFileReaches(c.at + static_cast<off_t>(std::strlen(c.input)));
    if (!tooLarge.empty()) {
        GTEST_SKIP() << tooLarge;
    }
    TemporaryFile in(c.input, c.at);
    int out = openOrThrow("/dev/null", O_WRONLY);
    const Outcome outcome = runOn(in.fd(), out, launch);
    closeFd(out);
    EXPECT_EQ("", outcome.err);
    EXPECT_TRUE(exitedWith(outcome, 0));
    EXPECT_EQ(c.left, readToTheEnd(in.fd()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, LeftInTheInput,
    testing::Combine(
        testing::Values(LeftCase{"ALetterAfterACount", "5 x rest\n", "x rest\n"},
                        LeftCase{"TheSecondOfTwoSigns", "--5 rest\n", "-5 rest\n"},
                        LeftCase{"ALetterAfterASign", "5 -x rest\n", "x rest\n"},
                        LeftCase{"WhatFollowsAZero", "7\n0\n12\n", "\n12\n"},
                        LeftCase{"ALetterFirst", "abc\n", "abc\n"},
                        LeftCase{"ALetterPast2GiB", "5 6 7 x rest\n", "x rest\n", kPast2GiB}),
        testing::Values(InputBuffering{"Buffered", nullptr}, InputBuffering{"Unbuffered", "-i0"})),
    RowName());

// Unbuffered, the program reads a pipe a byte at a time: only the character
// that stopped the run is gone, with a sign that no digit followed, as in
// `printf '5\n0\nrest\n' | { stdbuf -i0 minutes; cat; }`.
class LeftInAPipe : public Needs,
                    public testing::WithParamInterface<std::tuple<LeftCase, InputBuffering>> {
protected:
    std::vector<Tool> needed() const override {
        return withStdbuf(std::get<1>(GetParam()).option, {});
    }
};

TEST_P(LeftInAPipe, IsAllAfterTheStoppingCharacterWhenUnbuffered) {
    const auto& [c, buffering] = GetParam();
    Pipe in = makePipe();
    writeAll(in.write, c.input);
    closeFd(in.write);
    Launch launch{""};
    buffered(launch, buffering);
    int out = openOrThrow("/dev/null", O_WRONLY);
    const Outcome outcome = runOn(in.read, out, launch);
    closeFd(out);
    EXPECT_EQ("", outcome.err);
    EXPECT_TRUE(exitedWith(outcome, 0));
    EXPECT_EQ(c.left, readToTheEnd(in.read));
    closeFd(in.read);
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, LeftInAPipe,
    testing::Combine(testing::Values(LeftCase{"WhatFollowsAZero", "5\n0\nrest\n", "rest\n"},
                                     LeftCase{"ALetterAfterASign", "5 -x rest\n", " rest\n"}),
                     testing::Values(InputBuffering{"Unbuffered", "-i0"},
                                     InputBuffering{"HandSetUnbuffered", nullptr, "_STDBUF_I=0"})),
    RowName());

}  // namespace
}  // namespace minutes_test
