// When the output leaves the program: in 64 KiB blocks into a file or a pipe,
// unless a buffering was chosen before it started, as stdbuf chooses one for
// another program that holds the dialogue through pipes.
#include "process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace minutes_test {
namespace {

// Long enough for a slow, instrumented build; only a program that holds its
// output back reaches it.
constexpr auto kDeadline = std::chrono::seconds(30);

// The program between two pipes, driven as another program would drive it:
// it sends a count only once it has the answer to the last one.
class PipedDialogue {
public:
    explicit PipedDialogue(const Launch& launch) {
        // A program that has died fails the test, not the test's own writes.
        signal(SIGPIPE, SIG_IGN);
        Pipe err = makePipe();
        err_ = err.read;
        pid_ = start(in_.read, out_.write, err.write, launch);
        closeFd(in_.read);
        closeFd(out_.write);
        closeFd(err.write);
    }
    ~PipedDialogue() {
        closeFd(in_.write);
        closeFd(out_.read);
        closeFd(err_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    PipedDialogue(const PipedDialogue&) = delete;
    PipedDialogue& operator=(const PipedDialogue&) = delete;

    void send(const std::string& text) {
        EXPECT_EQ(write(in_.write, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // All the output so far, once it is as long as `expected` or time is up.
    const std::string& outputOnceItHolds(const std::string& expected) {
        readUpTo(out_.read, output_, expected.size(), kDeadline);
        return output_;
    }

    // Ends the input, collects the rest and waits for the program to end.
    Outcome end() {
        closeFd(in_.write);
        readUpTo(out_.read, output_, std::string::npos, kDeadline);
        Outcome outcome;
        outcome.out = output_;
        outcome.err = readToTheEnd(err_);
        finish(pid_, outcome);
        reaped_ = true;
        return outcome;
    }

private:
    Pipe in_ = makePipe();
    Pipe out_ = makePipe();
    int err_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string output_;
};

struct ChosenCase {
    const char* name;
    const char* option;  // stdbuf's, for standard output
};

void PrintTo(const ChosenCase& c, std::ostream* os) { *os << c.name; }

class ChosenBuffering : public testing::TestWithParam<ChosenCase> {};

TEST_P(ChosenBuffering, LetsAnotherProgramHoldTheDialogueThroughPipes) {
    if (!onPath("stdbuf")) {
        GTEST_SKIP() << "stdbuf is not installed";
    }
    Launch launch{""};
    launch.wrapper = {"stdbuf", GetParam().option};
    PipedDialogue dialogue(launch);
    std::string expected = kPrompt;
    ASSERT_EQ(dialogue.outputOnceItHolds(expected), expected) << "no first prompt";
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"135\n", "135 minutes are 2:15 HH:MM\n"},
        {"90\n", "90 minutes are 1:30 HH:MM\n"},
        {"1440\n", "1440 minutes are 24:00 HH:MM\n"}};
    for (const auto& [count, line] : answers) {
        dialogue.send(count);
        expected += line + kPrompt;
        ASSERT_EQ(dialogue.outputOnceItHolds(expected), expected) << "after " << count;
    }
    dialogue.send("0\n");
    const Outcome outcome = dialogue.end();
    EXPECT_EQ(outcome.out, expected);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Stdbuf, ChosenBuffering,
                         testing::Values(ChosenCase{"LineBuffered", "-oL"},
                                         ChosenCase{"Unbuffered", "-o0"}),
                         [](const testing::TestParamInfo<ChosenCase>& info) {
                             return info.param.name;
                         });

struct BlockCase {
    const char* name;
    bool intoAFile;      // or else into a pipe
    const char* option;  // stdbuf's, or nullptr to run the program as it is
    std::size_t block;   // the size of every write but the last
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class OutputBlocks : public testing::TestWithParam<BlockCase> {};

TEST_P(OutputBlocks, AreFullButForTheLast) {
    const BlockCase& c = GetParam();
    if (!straceWorks()) {
        GTEST_SKIP() << "strace is not installed or cannot trace here";
    }
    if (c.option != nullptr && !onPath("stdbuf")) {
        GTEST_SKIP() << "stdbuf is not installed";
    }
    // Over four blocks of 64 KiB.
    std::string input;
    for (int count = 1; count <= 5000; ++count) {
        input += std::to_string(count) + "\n";
    }
    const TemporaryFile trace;
    Launch launch = underStrace({"-s0", "-o", trace.path(), "-e", "trace=write"});
    if (c.option != nullptr) {
        launch.wrapper.insert(launch.wrapper.end(), {"stdbuf", c.option});
    }
    Outcome outcome;
    if (c.intoAFile) {
        const TemporaryFile in(input);
        const TemporaryFile out;
        outcome = runOn(in.fd(), out.fd(), launch);
        lseek(out.fd(), 0, SEEK_SET);
        outcome.out = readToTheEnd(out.fd());
    } else {
        launch.text = input;
        outcome = run(launch);
    }
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    ASSERT_GT(outcome.out.size(), 4 * kOutputBlock);

    const std::vector<long> writes = writesToStandardOutput(readToTheEnd(trace.fd()));
    ASSERT_FALSE(writes.empty());
    const auto block = static_cast<long>(c.block);
    for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
        ASSERT_EQ(writes[i], block) << "write call " << i + 1 << " of " << writes.size();
    }
    EXPECT_GT(writes.back(), 0);
    EXPECT_LE(writes.back(), block);
    EXPECT_EQ(std::accumulate(writes.begin(), writes.end(), 0L),
              static_cast<long>(outcome.out.size()));
}

INSTANTIATE_TEST_SUITE_P(Writes, OutputBlocks,
                         testing::Values(BlockCase{"IntoAFile", true, nullptr, kOutputBlock},
                                         BlockCase{"IntoAPipe", false, nullptr, kOutputBlock},
                                         BlockCase{"ChosenBlocksIntoAFile", true, "-o4096", 4096},
                                         BlockCase{"ChosenBlocksIntoAPipe", false, "-o4096", 4096}),
                         [](const testing::TestParamInfo<BlockCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace minutes_test
