// When the output leaves the program: before each read where a person types
// at a terminal, wherever the output goes; in 64 KiB blocks into a file or a
// pipe that no one types for; and as chosen before the start, as stdbuf
// chooses for another program that holds the dialogue through pipes.
#include <gtest/gtest.h>

#include <cstddef>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "cases.hpp"
#include "descriptors.hpp"
#include "expected.hpp"
#include "limits.hpp"
#include "needs.hpp"
#include "process.hpp"
#include "session.hpp"
#include "shown.hpp"
#include "temporary_file.hpp"
#include "terminal.hpp"
#include "trace.hpp"

namespace minutes_test {
namespace {

// The program with its output into a pipe, driven as another program or a
// person drives it: the next count goes in only once the answer to the last
// one is out.
struct DialogueCase {
    const char* name;
    const char* option;  // stdbuf's for standard output, or nullptr to run the program as it is
    Side input;          // counts typed at a terminal, or sent down a pipe
    const char* variable = nullptr;  // NAME=VALUE in the program's environment, or nullptr
};

class HeldDialogue : public Needs, public testing::WithParamInterface<DialogueCase> {
protected:
    std::vector<Tool> needed() const override {
        const DialogueCase& c = GetParam();
        return withStdbuf(c.option, c.input == Side::Terminal ? std::vector<Tool>{Tool::Terminal}
                                                              : std::vector<Tool>{});
    }
};

TEST_P(HeldDialogue, GivesEachAnswerAndPromptBeforeTheNextCount) {
    const DialogueCase& c = GetParam();
    Launch launch{""};
    throughStdbuf(launch, c.option);
    if (c.variable != nullptr) {
        launch.environment.emplace_back(c.variable);
    }
    Session session(launch, c.input, Side::Pipe);
    std::string expected = kPrompt;
    ASSERT_EQ(expected, session.outputOnceItHolds(expected)) << "no first prompt";
    // Two counts on a line give both answers at once; blank lines bring no
    // prompt of their own, which would stand before the 42.
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"135\n", "135 minutes are 2:15 HH:MM\n" + kPrompt},
        {"90 150\n",
         "90 minutes are 1:30 HH:MM\n" + kPrompt + "150 minutes are 2:30 HH:MM\n" + kPrompt},
        {"\n\n42\n", "42 minutes are 0:42 HH:MM\n" + kPrompt},
        {"1440\n", "1440 minutes are 24:00 HH:MM\n" + kPrompt}};
    for (const auto& [counts, output] : answers) {
        session.send(counts);
        expected += output;
        ASSERT_EQ(expected, session.outputOnceItHolds(expected))
            << "after " << testing::PrintToString(counts);
    }
    session.send("0\n");
    const Outcome outcome = session.end();
    ASSERT_TRUE(ended(outcome));
    EXPECT_EQ(expected, outcome.out);
    EXPECT_EQ("", outcome.err);
    EXPECT_TRUE(exitedWith(outcome, 0));
}

INSTANTIATE_TEST_SUITE_P(IntoAPipe, HeldDialogue,
                         testing::Values(DialogueCase{"StdbufLineBuffered", "-oL", Side::Pipe},
                                         DialogueCase{"StdbufUnbuffered", "-o0", Side::Pipe},
                                         // As in `minutes | tee log`.
                                         DialogueCase{"TypedAtATerminal", nullptr, Side::Terminal},
                                         // What stdbuf -oL leaves for a program that cannot
                                         // take its library, a static one: the variable alone.
                                         DialogueCase{"StdbufLineBufferedForAStaticProgram",
                                                      nullptr, Side::Pipe, "_STDBUF_O=L"}),
                         RowName());

enum class Into {
    AFile,
    DevNull,
    APipe,
    AFilePast2GiB,  // appended to a file that is larger already, as with >>
};

// Whether each prompt is written before its read.
enum class Prompts { Early, Late };

struct TypedCase {
    const char* name;
    Into output;
    const char* option;  // stdbuf's for standard output, or nullptr
    Prompts prompts;
};

class TypedAhead : public Needs, public testing::WithParamInterface<TypedCase> {
protected:
    std::vector<Tool> needed() const override {
        return withStdbuf(GetParam().option, {Tool::Terminal, Tool::Strace});
    }
};

// Lines typed ahead at a terminal, which gives them to the program one read
// at a time, while strace logs its reads and writes.
TEST_P(TypedAhead, WritesWhatIsDueBeforeEachRead) {
    const TypedCase& c = GetParam();
    const std::string typed = "135\n90 150\n0\n";
    SCOPED_TRACE("typed: " + shown(typed));
    TerminalPair terminal = openTerminal();
    writeAll(terminal.master, typed);
    const TemporaryFile trace;
    Launch launch = underStrace(streamCallTrace(trace.path()));
    throughStdbuf(launch, c.option);
    // Into a file, /dev/null, or a pipe that takes the few lines whole.
    const TemporaryFile file;
    Pipe pipe;
    int out = file.fd();
    if (c.output == Into::DevNull) {
        out = openOrThrow("/dev/null", O_WRONLY);
    } else if (c.output == Into::APipe) {
        pipe = makePipe();
        out = pipe.write;
    }
    const Outcome outcome = runOn(terminal.slave, out, launch);
    if (out != file.fd()) {
        closeFd(out);
    }
    closeFd(terminal.slave);
    closeFd(terminal.master);
    ASSERT_TRUE(exitedWith(outcome, 0));

    // What standard output has been given when each read begins.
    const std::string first = kPrompt;
    const std::string second = first + "135 minutes are 2:15 HH:MM\n" + kPrompt;
    const std::string third =
        second + "90 minutes are 1:30 HH:MM\n" + kPrompt + "150 minutes are 2:30 HH:MM\n" + kPrompt;
    const std::vector<long> due =
        c.prompts == Prompts::Early
            ? std::vector<long>{static_cast<long>(first.size()), static_cast<long>(second.size()),
                                static_cast<long>(third.size())}
            : std::vector<long>{0, 0, 0};
    std::vector<long> written;
    long sum = 0;
    for (const StreamCall& call : standardStreamCalls(trace.content())) {
        if (call.kind == StreamCall::Write) {
            sum += call.result;
        } else {
            written.push_back(sum);
        }
    }
    EXPECT_EQ(due, written) << "bytes written before each read from the terminal";
    EXPECT_EQ(static_cast<long>(third.size()), sum) << "bytes written in all";
    if (c.output == Into::AFile) {
        EXPECT_EQ(third, file.content());
    } else if (c.output == Into::APipe) {
        EXPECT_EQ(third, readToTheEnd(pipe.read));
        closeFd(pipe.read);
    }
}

INSTANTIATE_TEST_SUITE_P(
    AtATerminal, TypedAhead,
    testing::Values(TypedCase{"IntoAFile", Into::AFile, nullptr, Prompts::Early},
                    TypedCase{"IntoDevNull", Into::DevNull, nullptr, Prompts::Early},
                    // As in `minutes | tee log`.
                    TypedCase{"IntoAPipe", Into::APipe, nullptr, Prompts::Early},
                    // A buffering chosen before the start wins over the person.
                    TypedCase{"ChosenBlocksIntoAFile", Into::AFile, "-o4096", Prompts::Late}),
    RowName());

// The program's own output block, for counts that no one types.
constexpr std::size_t kOutputBlock = 65536;

// Whether the program runs on musl: built for it here, or where it is the C
// library of all (a Linux C library that is not glibc).
#if defined(MINUTES_STATIC_MUSL) || !defined(__GLIBC__)
constexpr bool kOnMusl = true;
#else
constexpr bool kOnMusl = false;
#endif

// The sizes of the writes of a buffer of `block` bytes. glibc writes the
// block whole once it is full. musl keeps 8 bytes of a buffer back for
// ungetc, and writes what the rest holds together with the piece of output
// that did not fit in it, a prompt at most.
struct Writes {
    long least;
    long most;
};

Writes writesOf(std::size_t block) {
    if (!kOnMusl) {
        return {static_cast<long>(block), static_cast<long>(block)};
    }
    constexpr std::size_t kKeptBack = 8;
    return {static_cast<long>(block - kKeptBack + 1),
            static_cast<long>(block - kKeptBack + kPrompt.size())};
}

struct BlockCase {
    const char* name;
    Into output;
    const char* option;  // stdbuf's, or nullptr to run the program as it is
    std::size_t block;   // the buffer's size
};

class OutputBlocks : public Needs, public testing::WithParamInterface<BlockCase> {
protected:
    std::vector<Tool> needed() const override {
        return withStdbuf(GetParam().option, {Tool::Strace});
    }
};

TEST_P(OutputBlocks, AreFullButForTheLast) {
    const BlockCase& c = GetParam();
    // Over four blocks of 64 KiB.
    std::string input;
    for (int count = 1; count <= 5000; ++count) {
        input += std::to_string(count) + "\n";
    }
    SCOPED_TRACE("input: " + shown(input));
    const TemporaryFile trace;
    Launch launch = underStrace(streamCallTrace(trace.path()));
    throughStdbuf(launch, c.option);
    Outcome outcome;
    if (c.output == Into::AFile || c.output == Into::AFilePast2GiB) {
        const TemporaryFile in(input);
        const bool past = c.output == Into::AFilePast2GiB;
        const TemporaryFile out("", past ? kPast2GiB : 0);
        if (past) {
            fcntl(out.fd(), F_SETFL, O_APPEND);
            launch.fileSizeLimit = static_cast<rlim_t>(kPast2GiB) + kFileSizeLimit;
        }
        outcome = runOn(in.fd(), out.fd(), launch);
        outcome.out = out.content();
    } else {
        launch.text = input;
        outcome = run(launch);
    }
    ASSERT_TRUE(exitedWith(outcome, 0));
    ASSERT_GT(outcome.out.size(), 4 * kOutputBlock);

    const std::vector<long> writes =
        results(standardStreamCalls(trace.content()), StreamCall::Write);
    ASSERT_FALSE(writes.empty());
    const Writes full = writesOf(c.block);
    for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
        ASSERT_GE(writes[i], full.least) << "write call " << i + 1 << " of " << writes.size();
        ASSERT_LE(writes[i], full.most) << "write call " << i + 1 << " of " << writes.size();
    }
    EXPECT_GT(writes.back(), 0);
    EXPECT_LE(writes.back(), full.most);
    EXPECT_EQ(static_cast<long>(outcome.out.size()),
              std::accumulate(writes.begin(), writes.end(), 0L))
        << "bytes written in all";
}

INSTANTIATE_TEST_SUITE_P(
    Writes, OutputBlocks,
    testing::Values(BlockCase{"IntoAFile", Into::AFile, nullptr, kOutputBlock},
                    BlockCase{"IntoAPipe", Into::APipe, nullptr, kOutputBlock},
                    BlockCase{"AppendedPast2GiB", Into::AFilePast2GiB, nullptr, kOutputBlock},
                    BlockCase{"ChosenBlocksIntoAFile", Into::AFile, "-o4096", 4096},
                    BlockCase{"ChosenBlocksIntoAPipe", Into::APipe, "-o4096", 4096}),
    RowName());

}  // namespace
}  // namespace minutes_test
