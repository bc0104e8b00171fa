// When the output leaves the program: before each read where a person types
// at a terminal, wherever the output goes; in 64 KiB blocks into a file or a
// pipe that no one types for; and as chosen before the start, as stdbuf
// chooses for another program that holds the dialogue through pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <numeric>
#include <stdexcept>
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

INSTANTIATE_TEST_SUITE_P(
    IntoAPipe, HeldDialogue,
    testing::Values(DialogueCase{"StdbufLineBuffered", "-oL", Side::Pipe},
                    DialogueCase{"StdbufUnbuffered", "-o0", Side::Pipe},
                    // As in `minutes | tee log`.
                    DialogueCase{"TypedAtATerminal", nullptr, Side::Terminal},
                    // stdbuf's variable set by hand, with no library
                    // of stdbuf's behind it.
                    DialogueCase{"HandSetLineBuffered", nullptr, Side::Pipe, "_STDBUF_O=L"},
                    DialogueCase{"HandSetUnbuffered", nullptr, Side::Pipe, "_STDBUF_O=0"}),
    RowName());

enum class Into {
    AFile,
    DevNull,
    APipe,
    ASocket,
    AFilePast2GiB,  // appended to a file that is larger already, as with >>
};

// Whether each prompt is written before its read.
enum class Prompts { Early, Late };

struct TypedCase {
    const char* name;
    Into output;
    const char* option;  // stdbuf's for standard output, or nullptr
    Prompts prompts;
    const char* variable = nullptr;  // NAME=VALUE in the program's environment, or nullptr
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
    if (c.variable != nullptr) {
        launch.environment.emplace_back(c.variable);
    }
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

    // What standard output is given: early, each prompt before its read and
    // each report line at its newline, a write each; late, all in one block.
    const std::vector<std::string> pieces = {
        kPrompt, "135 minutes are 2:15 HH:MM\n", kPrompt, "90 minutes are 1:30 HH:MM\n",
        kPrompt, "150 minutes are 2:30 HH:MM\n", kPrompt};
    const std::string all = std::accumulate(pieces.begin(), pieces.end(), std::string());
    // The bytes written when each read begins: after the first, third and last
    // prompts.
    std::vector<long> due = {0, 0, 0};
    std::vector<long> writes = {static_cast<long>(all.size())};
    if (c.prompts == Prompts::Early) {
        writes.clear();
        std::transform(pieces.begin(), pieces.end(), std::back_inserter(writes),
                       [](const std::string& piece) { return static_cast<long>(piece.size()); });
        due = {writes[0], std::accumulate(writes.begin(), writes.begin() + 3, 0L),
               static_cast<long>(all.size())};
    }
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
    EXPECT_EQ(writes, results(standardStreamCalls(trace.content()), StreamCall::Write))
        << kWriteResults;
    if (c.output == Into::AFile) {
        EXPECT_EQ(all, file.content());
    } else if (c.output == Into::APipe) {
        EXPECT_EQ(all, readToTheEnd(pipe.read));
        closeFd(pipe.read);
    }
}

INSTANTIATE_TEST_SUITE_P(
    AtATerminal, TypedAhead,
    testing::Values(
        TypedCase{"IntoAFile", Into::AFile, nullptr, Prompts::Early},
        TypedCase{"IntoDevNull", Into::DevNull, nullptr, Prompts::Early},
        // As in `minutes | tee log`.
        TypedCase{"IntoAPipe", Into::APipe, nullptr, Prompts::Early},
        TypedCase{"UnbufferedIntoAFile", Into::AFile, "-o0", Prompts::Early},
        // A value that stdbuf never writes chooses nothing.
        TypedCase{"GarbageChoosesNothing", Into::AFile, nullptr, Prompts::Early, "_STDBUF_O=4096x"},
        // A buffering chosen before the start wins over the person,
        // set by hand too.
        TypedCase{"ChosenBlocksIntoAFile", Into::AFile, "-o4096", Prompts::Late},
        TypedCase{"HandSetBlocksIntoAFile", Into::AFile, nullptr, Prompts::Late, "_STDBUF_O=4096"}),
    RowName());

// The program's own output block, for counts that no one types, and the
// largest block that a choice gets, for either stream.
constexpr std::size_t kOutputBlock = 65536;

// Whether the program runs on musl: built for it here, or where it is the C
// library of all (a Linux C library that is not glibc).
#if defined(MINUTES_STATIC_MUSL) || !defined(__GLIBC__)
constexpr bool kOnMusl = true;
#else
constexpr bool kOnMusl = false;
#endif

// The sizes of a buffer's writes once it is full, from the bytes that it
// holds. glibc writes the buffer alone once it is full. musl writes what the
// buffer holds together with the piece of output that did not fit in it, a
// prompt at most.
struct Writes {
    long least;
    long most;
};

Writes writesHolding(long held) {
    if (!kOnMusl) {
        return {held, held};
    }
    return {held + 1, held + static_cast<long>(kPrompt.size())};
}

// The bytes of a buffer that musl keeps back for ungetc.
constexpr std::size_t kKeptBack = 8;

// The writes of a block of the program's, or of one chosen for it.
Writes writesOf(std::size_t block) {
    return writesHolding(static_cast<long>(kOnMusl ? block - kKeptBack : block));
}

// Runs `launch` with `input` as its standard input, from a file, with its
// standard output into `kind`; what it wrote is in the outcome, but for
// /dev/null. A file past 2 GiB must be one that the limit lets the test make.
Outcome runInto(Into kind, const std::string& input, Launch launch) {
    if (kind == Into::APipe || kind == Into::ASocket) {
        launch.text = input;
        launch.output = kind == Into::ASocket ? Output::Socket : Output::Captured;
        return run(launch);
    }
    const TemporaryFile in(input);
    const bool past = kind == Into::AFilePast2GiB;
    const TemporaryFile file("", past ? kPast2GiB : 0);
    if (past) {
        fcntl(file.fd(), F_SETFL, O_APPEND);
        launch.fileSizeLimit = static_cast<rlim_t>(kPast2GiB) + kFileSizeLimit;
    }
    int out = kind == Into::DevNull ? openOrThrow("/dev/null", O_WRONLY) : file.fd();
    Outcome outcome = runOn(in.fd(), out, launch);
    if (kind == Into::DevNull) {
        closeFd(out);
    } else {
        outcome.out = file.content();
    }
    return outcome;
}

// The writes of the C library's own buffer into `kind`, from those of the
// helper built as the program is, which writes a byte at a time: the byte
// that did not fit is the only piece that musl writes with the buffer.
Writes libraryWrites(Into kind) {
    const TemporaryFile trace;
    Launch launch = underStrace(streamCallTrace(trace.path()));
    launch.program = MINUTES_DEFAULT_BUFFERING_PATH;
    const std::size_t bytes = 4 * kOutputBlock;
    launch.arguments = {std::to_string(bytes)};
    const Outcome outcome = runInto(kind, "", launch);
    const std::vector<long> writes =
        results(standardStreamCalls(trace.content()), StreamCall::Write);
    if (!exitedWith(outcome, 0) || writes.size() < 2) {
        throw std::runtime_error(launch.program + " wrote " + std::to_string(bytes) + " bytes in " +
                                 std::to_string(writes.size()) +
                                 " writes, not in blocks of the C library's");
    }
    return writesHolding(kOnMusl ? writes.front() - 1 : writes.front());
}

struct BlockCase {
    const char* name;
    Into output;
    const char* option;              // stdbuf's, or nullptr to run the program as it is
    std::size_t block;               // the buffer's size, or 0 for the C library's own
    const char* variable = nullptr;  // NAME=VALUE in the program's environment, or nullptr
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
    const unsigned counts = 5000;
    std::string input;
    std::string expected = kPrompt;
    for (unsigned count = 1; count <= counts; ++count) {
        input += std::to_string(count) + "\n";
        char line[64];
        std::snprintf(line, sizeof line, "%u minutes are %u:%02u HH:MM\n", count, count / 60,
                      count % 60);
        expected += line + kPrompt;
    }
    SCOPED_TRACE("input: the counts from 1 to " + std::to_string(counts) + ", a line each");
    if (c.output == Into::AFilePast2GiB) {
        const std::string tooLarge =
            whyNoFileReaches(kPast2GiB + static_cast<off_t>(expected.size()));
        if (!tooLarge.empty()) {
            GTEST_SKIP() << tooLarge;
        }
    }
    const TemporaryFile trace;
    Launch launch = underStrace(streamCallTrace(trace.path()));
    throughStdbuf(launch, c.option);
    if (c.variable != nullptr) {
        launch.environment.emplace_back(c.variable);
    }
    const Outcome outcome = runInto(c.output, input, launch);
    ASSERT_TRUE(exitedWith(outcome, 0));
    // All but /dev/null keep what they are given.
    if (c.output != Into::DevNull) {
        ASSERT_EQ(expected.size(), outcome.out.size()) << "bytes of output";
        ASSERT_TRUE(expected == outcome.out) << "the output is not the dialogue of the input";
    }

    const std::vector<long> writes =
        results(standardStreamCalls(trace.content()), StreamCall::Write);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(static_cast<long>(expected.size()), std::accumulate(writes.begin(), writes.end(), 0L))
        << "bytes written in all";
    const Writes full = c.block != 0 ? writesOf(c.block) : libraryWrites(c.output);
    const char* const whose = c.block != 0 ? "" : ", which should be the C library's own";
    for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
        ASSERT_GE(writes[i], full.least)
            << "write call " << i + 1 << " of " << writes.size() << whose;
        ASSERT_LE(writes[i], full.most)
            << "write call " << i + 1 << " of " << writes.size() << whose;
    }
    EXPECT_GT(writes.back(), 0);
    EXPECT_LE(writes.back(), full.most);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, OutputBlocks,
    testing::Values(
        BlockCase{"IntoAFile", Into::AFile, nullptr, kOutputBlock},
        BlockCase{"IntoAPipe", Into::APipe, nullptr, kOutputBlock},
        BlockCase{"AppendedPast2GiB", Into::AFilePast2GiB, nullptr, kOutputBlock},
        // Other kinds keep the C library's buffering.
        BlockCase{"IntoASocket", Into::ASocket, nullptr, 0},
        BlockCase{"IntoDevNull", Into::DevNull, nullptr, 0},
        BlockCase{"ChosenBlocksIntoAFile", Into::AFile, "-o4096", 4096},
        BlockCase{"ChosenBlocksIntoAPipe", Into::APipe, "-o4096", 4096},
        BlockCase{"ChosenBlocksIntoASocket", Into::ASocket, "-o4096", 4096},
        // A larger choice gets the program's block.
        BlockCase{"LargerChosenBlocksIntoAFile", Into::AFile, "-o1M", kOutputBlock},
        // stdbuf's variable set by hand, with no library of stdbuf's
        // behind it: the program's own reading decides. 3000 bytes are no
        // C library's own block, which a program that left the choice alone
        // would keep.
        BlockCase{"HandSetBlocksIntoAFile", Into::AFile, nullptr, 3000, "_STDBUF_O=3000"},
        // 2^64 - 1, the largest size that stdbuf takes.
        BlockCase{"HandSetLargestSizeIntoASocket", Into::ASocket, nullptr, kOutputBlock,
                  "_STDBUF_O=18446744073709551615"},
        // Values that stdbuf never writes choose nothing, neither line
        // buffering, nor none, nor blocks: a file keeps the program's
        // blocks, and a socket the C library's.
        BlockCase{"HandSetEmptyIntoAFile", Into::AFile, nullptr, kOutputBlock, "_STDBUF_O="},
        BlockCase{"HandSetWordIntoAFile", Into::AFile, nullptr, kOutputBlock, "_STDBUF_O=zz"},
        BlockCase{"HandSetWordIntoASocket", Into::ASocket, nullptr, 0, "_STDBUF_O=zz"},
        BlockCase{"HandSetNegativeIntoAFile", Into::AFile, nullptr, kOutputBlock, "_STDBUF_O=-1"},
        BlockCase{"HandSetLeadingZeroIntoAFile", Into::AFile, nullptr, kOutputBlock,
                  "_STDBUF_O=04096"},
        BlockCase{"HandSetTrailingLetterIntoAFile", Into::AFile, nullptr, kOutputBlock,
                  "_STDBUF_O=4096x"},
        BlockCase{"HandSetTrailingLetterIntoASocket", Into::ASocket, nullptr, 0, "_STDBUF_O=4096x"},
        // 2^64, one past the largest size.
        BlockCase{"HandSetPastTheLargestSizeIntoAFile", Into::AFile, nullptr, kOutputBlock,
                  "_STDBUF_O=18446744073709551616"},
        BlockCase{"HandSetPastTheLargestSizeIntoASocket", Into::ASocket, nullptr, 0,
                  "_STDBUF_O=18446744073709551616"}),
    RowName());

// Output that fails by what it is, with counts from a file that no one
// types: a device that is full, or a terminal that has hung up. Such kinds
// keep the C library's buffering, whose block of a few KiB is a small part of
// the program's, so fewer counts are read before the first write than would
// fill a quarter of the program's block; that write fails, and nothing is
// tried after it, with standard input unbuffered (`stdbuf -i0`) as well.
struct KindCase {
    const char* name;
    Output output;
    const char* option;  // stdbuf's for standard input, or nullptr
};

class FailingKind : public Needs, public testing::WithParamInterface<KindCase> {
protected:
    std::vector<Tool> needed() const override {
        const KindCase& c = GetParam();
        return withStdbuf(c.option, c.output == Output::HungUpTerminal
                                        ? std::vector<Tool>{Tool::Strace, Tool::Terminal}
                                        : std::vector<Tool>{Tool::Strace});
    }
};

TEST_P(FailingKind, FailsBeforeAProgramBlockIsRead) {
    const KindCase& c = GetParam();
    const int lines = 5000;
    std::string input;
    for (int i = 0; i < lines; ++i) {
        input += "5\n";
    }
    TemporaryFile in(input);
    SCOPED_TRACE("input: " + std::to_string(lines) + " lines of 5");
    int out = -1;
    if (c.output == Output::Full) {
        out = openOrThrow("/dev/full", O_WRONLY);
    } else {
        TerminalPair terminal = openTerminal();
        closeFd(terminal.master);
        out = terminal.slave;
    }
    const TemporaryFile trace;
    Launch launch = underStrace(streamCallTrace(trace.path()));
    throughStdbuf(launch, c.option);
    const Outcome outcome = runOn(in.fd(), out, launch);
    closeFd(out);

    const std::vector<StreamCall> calls = standardStreamCalls(trace.content());
    EXPECT_EQ("", callsAfterTheFailedWrite(calls))
        << "the calls on standard input and output after the failed write, with what each "
           "returned";
    // The program leaves the file at the character that stopped it.
    const auto read = static_cast<std::size_t>(lseek(in.fd(), 0, SEEK_CUR));
    EXPECT_LT(read / 2 * (kPrompt.size() + kFiveLine.size()), kOutputBlock / 4)
        << "bytes of output for the " << read / 2 << " counts read before the write failed";
    EXPECT_EQ(message(Failed::Write, c.output == Output::Full ? ENOSPC : EIO), outcome.err);
    EXPECT_TRUE(exitedWith(outcome, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FailingKind,
    testing::Values(KindCase{"AFullDevice", Output::Full, nullptr},
                    KindCase{"AFullDeviceWithUnbufferedInput", Output::Full, "-i0"},
                    KindCase{"AHungUpTerminal", Output::HungUpTerminal, nullptr},
                    KindCase{"AHungUpTerminalWithUnbufferedInput", Output::HungUpTerminal, "-i0"}),
    RowName());

// A block chosen for standard input (`stdbuf -i100`) is what the program
// takes from a pipe at a time, and so what is gone from it for the next
// reader: all of it but the bytes that musl keeps back for ungetc. With
// nothing chosen, it takes what the C library takes.
struct InputCase {
    const char* name;
    const char* option;    // stdbuf's for standard input, or nullptr
    const char* variable;  // NAME=VALUE in the program's environment, or nullptr
    std::size_t block;     // the block chosen, or 0 for the C library's own
};

class InputBlocks : public Needs, public testing::WithParamInterface<InputCase> {
protected:
    std::vector<Tool> needed() const override { return withStdbuf(GetParam().option, {}); }
};

// Runs `launch` on a pipe that holds `input` and has no writer; the
// outcome's output is what is left in the pipe.
Outcome runOnAPipe(const std::string& input, const Launch& launch) {
    Pipe in = makePipe();
    // A pipe holds 64 KiB by default, no more than the program's largest
    // block, which could then not be seen to stop where it should.
    if (fcntl(in.write, F_SETPIPE_SZ, static_cast<int>(input.size())) < 0) {
        throw std::runtime_error("a pipe cannot hold " + std::to_string(input.size()) +
                                 " bytes here: " + std::strerror(errno));
    }
    writeAll(in.write, input);
    closeFd(in.write);
    int out = openOrThrow("/dev/null", O_WRONLY);
    Outcome outcome = runOn(in.read, out, launch);
    closeFd(out);
    outcome.out = readToTheEnd(in.read);
    closeFd(in.read);
    return outcome;
}

TEST_P(InputBlocks, TakeFromAPipeWhatTheBlockHolds) {
    const InputCase& c = GetParam();
    const std::string input = "5 -x " + std::string(2 * kOutputBlock, 'y') + "\n";
    SCOPED_TRACE("input: \"5 -x \", " + std::to_string(2 * kOutputBlock) + " y and a newline");
    std::size_t taken = kOnMusl ? c.block - kKeptBack : c.block;
    if (c.block == 0) {
        Launch library{""};
        library.program = MINUTES_DEFAULT_BUFFERING_PATH;
        library.arguments = {"0"};
        const Outcome outcome = runOnAPipe(input, library);
        ASSERT_TRUE(exitedWith(outcome, 0)) << library.program;
        taken = input.size() - outcome.out.size();
    }
    Launch launch{""};
    throughStdbuf(launch, c.option);
    if (c.variable != nullptr) {
        launch.environment.emplace_back(c.variable);
    }
    const Outcome outcome = runOnAPipe(input, launch);
    ASSERT_TRUE(exitedWith(outcome, 0));
    const std::string& left = outcome.out;
    EXPECT_EQ(input.size() - taken, left.size())
        << "bytes left in the pipe of " << input.size()
        << (c.block == 0 ? ", as many as the C library leaves" : "");
    EXPECT_TRUE(input.compare(input.size() - left.size(), left.size(), left) == 0)
        << "what is left is not the end of the input";
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, InputBlocks,
    testing::Values(InputCase{"ChosenBlock", "-i100", nullptr, 100},
                    // stdbuf's variable set by hand, with no library of
                    // stdbuf's behind it: the program's own reading decides.
                    InputCase{"HandSetBlock", nullptr, "_STDBUF_I=100", 100},
                    // A larger choice gets the program's block.
                    InputCase{"HandSetLargerBlock", nullptr, "_STDBUF_I=1048576", kOutputBlock},
                    // Line buffering is no choice for input, nor is a value
                    // that stdbuf never writes.
                    InputCase{"HandSetLineBuffering", nullptr, "_STDBUF_I=L", 0},
                    InputCase{"HandSetWord", nullptr, "_STDBUF_I=zz", 0},
                    InputCase{"HandSetEmpty", nullptr, "_STDBUF_I=", 0}),
    RowName());

}  // namespace
}  // namespace minutes_test
