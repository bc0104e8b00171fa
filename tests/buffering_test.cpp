// When the output leaves the program: before each read where a person types
// at a terminal, wherever the output goes; in 64 KiB blocks into a file or a
// pipe that no one types for; and as chosen before the start, as stdbuf
// chooses for another program that holds the dialogue through pipes.
#include "process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace minutes_test {
namespace {

// Long enough for a slow, instrumented build; only a program that holds its
// output back reaches it.
constexpr auto kDeadline = std::chrono::seconds(30);

// The program with its output into a pipe, driven as another program or a
// person drives it: the next count goes in only once the answer to the last
// one is out. The counts go down a pipe, or are typed at a terminal.
class Dialogue {
public:
    Dialogue(const Launch& launch, bool typed) {
        // A program that has died fails the test, not the test's own writes.
        signal(SIGPIPE, SIG_IGN);
        int childIn = -1;
        if (typed) {
            const TerminalPair terminal = openTerminal();
            input_ = terminal.master;
            childIn = terminal.slave;
        } else {
            const Pipe in = makePipe();
            input_ = in.write;
            childIn = in.read;
        }
        Pipe err = makePipe();
        err_ = err.read;
        pid_ = start(childIn, out_.write, err.write, launch);
        closeFd(childIn);
        closeFd(out_.write);
        closeFd(err.write);
    }
    ~Dialogue() {
        closeFd(input_);
        closeFd(out_.read);
        closeFd(err_);
        if (pid_ > 0 && !reaped_) {
            stop(pid_);
            waitpid(pid_, nullptr, 0);
        }
    }
    Dialogue(const Dialogue&) = delete;
    Dialogue& operator=(const Dialogue&) = delete;

    void send(const std::string& text) {
        EXPECT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // All the output so far, once it is as long as `expected` or time is up.
    const std::string& outputOnceItHolds(const std::string& expected) {
        readUpTo(out_.read, output_, expected.size(), kDeadline);
        return output_;
    }

    // Collects the rest once the program has ended at the 0 sent last, and
    // only then closes the input: a terminal whose other side closes drops
    // what is still to be read.
    Outcome end() {
        readUpTo(out_.read, output_, std::string::npos, kDeadline);
        closeFd(input_);
        Outcome outcome;
        outcome.out = output_;
        outcome.err = readToTheEnd(err_);
        finish(pid_, outcome);
        reaped_ = true;
        return outcome;
    }

private:
    int input_ = -1;
    Pipe out_ = makePipe();
    int err_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string output_;
};

struct DialogueCase {
    const char* name;
    const char* option;  // stdbuf's for standard output, or nullptr to run the program as it is
    bool typed;          // at a terminal, or else sent down a pipe
};

void PrintTo(const DialogueCase& c, std::ostream* os) { *os << c.name; }

class HeldDialogue : public testing::TestWithParam<DialogueCase> {};

TEST_P(HeldDialogue, GivesEachAnswerAndPromptBeforeTheNextCount) {
    const DialogueCase& c = GetParam();
    if (c.typed && !terminalsAvailable()) {
        GTEST_SKIP() << "no pseudo-terminal can be opened here";
    }
    if (c.option != nullptr && !onPath("stdbuf")) {
        GTEST_SKIP() << "stdbuf is not installed";
    }
    Launch launch{""};
    throughStdbuf(launch, c.option);
    Dialogue dialogue(launch, c.typed);
    std::string expected = kPrompt;
    ASSERT_EQ(dialogue.outputOnceItHolds(expected), expected) << "no first prompt";
    // Two counts on a line give both answers at once; blank lines bring no
    // prompt of their own, which would stand before the 42.
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"135\n", "135 minutes are 2:15 HH:MM\n" + kPrompt},
        {"90 150\n",
         "90 minutes are 1:30 HH:MM\n" + kPrompt + "150 minutes are 2:30 HH:MM\n" + kPrompt},
        {"\n\n42\n", "42 minutes are 0:42 HH:MM\n" + kPrompt},
        {"1440\n", "1440 minutes are 24:00 HH:MM\n" + kPrompt}};
    for (const auto& [counts, output] : answers) {
        dialogue.send(counts);
        expected += output;
        ASSERT_EQ(dialogue.outputOnceItHolds(expected), expected)
            << "after " << testing::PrintToString(counts);
    }
    dialogue.send("0\n");
    const Outcome outcome = dialogue.end();
    EXPECT_EQ(outcome.out, expected);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
}

INSTANTIATE_TEST_SUITE_P(IntoAPipe, HeldDialogue,
                         testing::Values(DialogueCase{"StdbufLineBuffered", "-oL", false},
                                         DialogueCase{"StdbufUnbuffered", "-o0", false},
                                         // As in `minutes | tee log`.
                                         DialogueCase{"TypedAtATerminal", nullptr, true}),
                         [](const testing::TestParamInfo<DialogueCase>& info) {
                             return info.param.name;
                         });

struct TypedCase {
    const char* name;
    bool intoAFile;      // or else into /dev/null
    const char* option;  // stdbuf's for standard output, or nullptr
    bool early;          // whether each prompt is written before its read
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class TypedAhead : public testing::TestWithParam<TypedCase> {};

// Lines typed ahead at a terminal, which gives them to the program one read
// at a time, while strace logs its reads and writes.
TEST_P(TypedAhead, WritesWhatIsDueBeforeEachRead) {
    const TypedCase& c = GetParam();
    if (!terminalsAvailable()) {
        GTEST_SKIP() << "no pseudo-terminal can be opened here";
    }
    if (!straceWorks()) {
        GTEST_SKIP() << "strace is not installed or cannot trace here";
    }
    if (c.option != nullptr && !onPath("stdbuf")) {
        GTEST_SKIP() << "stdbuf is not installed";
    }
    TerminalPair terminal = openTerminal();
    const std::string typed = "135\n90 150\n0\n";
    ASSERT_EQ(write(terminal.master, typed.data(), typed.size()),
              static_cast<ssize_t>(typed.size()));
    const TemporaryFile trace;
    Launch launch = underStrace(streamCallTrace(trace.path()));
    throughStdbuf(launch, c.option);
    const TemporaryFile file;
    const int out = c.intoAFile ? file.fd() : open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(out, 0);
    const Outcome outcome = runOn(terminal.slave, out, launch);
    if (!c.intoAFile) {
        close(out);
    }
    closeFd(terminal.slave);
    closeFd(terminal.master);
    ASSERT_EQ(outcome.status, 0) << outcome.err;

    // What standard output has been given when each read begins.
    const std::string first = kPrompt;
    const std::string second = first + "135 minutes are 2:15 HH:MM\n" + kPrompt;
    const std::string third =
        second + "90 minutes are 1:30 HH:MM\n" + kPrompt + "150 minutes are 2:30 HH:MM\n" + kPrompt;
    const std::vector<long> due = c.early ? std::vector<long>{static_cast<long>(first.size()),
                                                              static_cast<long>(second.size()),
                                                              static_cast<long>(third.size())}
                                          : std::vector<long>{0, 0, 0};
    std::vector<long> written;
    long sum = 0;
    for (const StreamCall& call : standardStreamCalls(readToTheEnd(trace.fd()))) {
        if (call.write) {
            sum += call.result;
        } else {
            written.push_back(sum);
        }
    }
    EXPECT_EQ(written, due) << "bytes written before each read from the terminal";
    EXPECT_EQ(sum, static_cast<long>(third.size())) << "bytes written in all";
    if (c.intoAFile) {
        lseek(file.fd(), 0, SEEK_SET);
        EXPECT_EQ(readToTheEnd(file.fd()), third);
    }
}

INSTANTIATE_TEST_SUITE_P(
    AtATerminal, TypedAhead,
    testing::Values(TypedCase{"IntoAFile", true, nullptr, true},
                    TypedCase{"IntoDevNull", false, nullptr, true},
                    // A buffering chosen before the start wins over the person.
                    TypedCase{"ChosenBlocksIntoAFile", true, "-o4096", false}),
    [](const testing::TestParamInfo<TypedCase>& info) { return info.param.name; });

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
    Launch launch = underStrace(streamCallTrace(trace.path()));
    throughStdbuf(launch, c.option);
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
