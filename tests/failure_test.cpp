// Failing streams: a standard output that cannot be written, a standard input
// that cannot be read, a close that fails. Each is reported with its own
// reason and status 1, and nothing is tried on a stream after it has failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "cases.hpp"
#include "descriptors.hpp"
#include "expected.hpp"
#include "needs.hpp"
#include "process.hpp"
#include "shown.hpp"
#include "temporary_file.hpp"
#include "terminal.hpp"
#include "trace.hpp"

namespace minutes_test {
namespace {

// The same count, a line each, as often as asked.
std::string repeated(const std::string& line, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += line;
    }
    return all;
}

struct StreamCase {
    const char* name;
    const char* input;
    Input inputKind;
    Output output;
    Sigpipe sigpipe;
    const char* out;  // what reaches a captured standard output
    Failed failed;    // the stream that the message is about
    int error;        // the reason it gives
};

class FailingStream : public Needs, public testing::WithParamInterface<StreamCase> {
protected:
    std::vector<Tool> needed() const override {
        const StreamCase& c = GetParam();
        if (c.inputKind == Input::Terminal || c.inputKind == Input::NonBlockingTerminal ||
            c.output == Output::HungUpTerminal) {
            return {Tool::Terminal};
        }
        return {};
    }
};

TEST_P(FailingStream, IsReportedWithStatusOne) {
    const StreamCase& c = GetParam();
    const Outcome outcome = run(Launch{c.input, c.inputKind, c.output, c.sigpipe});
    ASSERT_TRUE(ended(outcome));
    EXPECT_EQ(c.out, outcome.out);
    EXPECT_EQ(message(c.failed, c.error), outcome.err);
    EXPECT_TRUE(exitedWith(outcome, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FailingStream,
    testing::Values(StreamCase{"OutputOnAFullDevice", "135\n", Input::Text, Output::Full,
                               Sigpipe::Default, "", Failed::Write, ENOSPC},
                    StreamCase{"EndlessInputIntoAFullDevice", "5\n", Input::Endless, Output::Full,
                               Sigpipe::Default, "", Failed::Write, ENOSPC},
                    StreamCase{"OutputClosed", "135\n", Input::Text, Output::Closed,
                               Sigpipe::Default, "", Failed::Write, EBADF},
                    StreamCase{"EndlessInputWithOutputClosed", "5\n", Input::Endless,
                               Output::Closed, Sigpipe::Default, "", Failed::Write, EBADF},
                    StreamCase{"ReaderGoneWithSigpipeIgnored", "135\n", Input::Text,
                               Output::ReaderGone, Sigpipe::Ignored, "", Failed::Write, EPIPE},
                    StreamCase{"EndlessInputReaderGoneWithSigpipeIgnored", "5\n", Input::Endless,
                               Output::ReaderGone, Sigpipe::Ignored, "", Failed::Write, EPIPE},
                    StreamCase{"InputIsADirectory", "", Input::Directory, Output::Captured,
                               Sigpipe::Default, kPrompt.c_str(), Failed::Read, EISDIR},
                    StreamCase{"InputClosed", "", Input::Closed, Output::Captured, Sigpipe::Default,
                               kPrompt.c_str(), Failed::Read, EBADF},
                    // The prompt fails before the read, which would wait for a person to
                    // type, or, when not blocking, fail as well and give its own reason.
                    StreamCase{"HungUpTerminalWhileATerminalWaits", "", Input::Terminal,
                               Output::HungUpTerminal, Sigpipe::Default, "", Failed::Write, EIO},
                    StreamCase{"HungUpTerminalWithNothingTyped", "", Input::NonBlockingTerminal,
                               Output::HungUpTerminal, Sigpipe::Default, "", Failed::Write, EIO}),
    RowName());

// With both streams in one log, the message follows the prompt it came after.
TEST(MessageOrder, FollowsTheOutputWhenBothStreamsShareAPipe) {
    SCOPED_TRACE("input: a directory");
    Launch launch{"", Input::Directory};
    launch.errorsToOutput = true;
    const Outcome outcome = run(launch);
    ASSERT_TRUE(ended(outcome));
    EXPECT_EQ(kPrompt + message(Failed::Read, EISDIR), outcome.out);
    EXPECT_TRUE(exitedWith(outcome, 1));
}

TEST(Signals, AGoneReaderKillsTheProgramWhenSigpipeIsAtItsDefault) {
    SCOPED_TRACE("input: \"5\\n\" over and over");
    const Outcome outcome = run(Launch{"5\n", Input::Endless, Output::ReaderGone});
    EXPECT_EQ("", outcome.err);
    EXPECT_TRUE(killedBy(outcome, SIGPIPE));
}

// Output into a file that reaches the file-size limit: the block that
// crosses it is written up to the limit, cut within a line, and the write of
// its rest fails. SIGXFSZ at its default ends the program there; ignored,
// the write fails with EFBIG, which is reported.
struct LimitCase {
    const char* name;
    bool sigxfszIgnored;
};

class FileSizeLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(FileSizeLimit, KeepsWhatWasWrittenUpToIt) {
    const LimitCase& c = GetParam();
    constexpr std::size_t kLimit = std::size_t{80} * 1024;
    const std::string input = repeated("5\n", 5000);
    SCOPED_TRACE("input: " + shown(input));
    const std::string all = dialogue(std::vector<std::string>(5000, kFiveLine));
    ASSERT_GT(all.size(), kLimit);
    TemporaryFile in(input);
    const TemporaryFile out;
    Launch launch{""};
    launch.fileSizeLimit = kLimit;
    launch.sigxfszIgnored = c.sigxfszIgnored;
    const Outcome outcome = runOn(in.fd(), out.fd(), launch);

    const std::string kept = out.content();
    EXPECT_EQ(kLimit, kept.size()) << "bytes in the file";
    EXPECT_TRUE(all.compare(0, kept.size(), kept) == 0) << "the file is not the dialogue's start";
    if (c.sigxfszIgnored) {
        EXPECT_EQ(message(Failed::Write, EFBIG), outcome.err);
        EXPECT_TRUE(exitedWith(outcome, 1));
    } else {
        EXPECT_EQ("", outcome.err);
        EXPECT_TRUE(killedBy(outcome, SIGXFSZ));
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimit,
                         testing::Values(LimitCase{"SigxfszAtItsDefault", false},
                                         LimitCase{"SigxfszIgnored", true}),
                         RowName());

// Where a write fails. Standard output is line buffered, as a program that
// holds the dialogue chooses with `stdbuf -oL`, or unbuffered (`-o0`), so
// that each prompt and each report line is a write call of its own.
struct WriteCase {
    const char* name;
    std::string input;
    std::vector<std::string> before;  // the writes that succeed, in order
};

const WriteCase kWriteCases[] = {
    {"OfAPrompt", repeated("5\n", 100), {kPrompt, kFiveLine}},
    {"OfAReportLine", "4294967295\n" + repeated("5\n", 100), {kPrompt}}};

// The buffering that makes each prompt and report line a write of its own.
struct WriteBuffering {
    const char* name;
    const char* option;  // stdbuf's
};

const WriteBuffering kWriteBufferings[] = {{"LineBuffered", "-oL"}, {"Unbuffered", "-o0"}};

using WriteRow = std::tuple<WriteCase, WriteBuffering>;

class FailedWrite : public Needing<Tool::Strace, Tool::Stdbuf>,
                    public testing::WithParamInterface<WriteRow> {};

// strace makes the write after the row's `before` fail, as a full pipe that
// does not block makes it fail: the failed write is the last write call, not
// even the close tries another, nor the same write again, and the file holds
// what the writes before it wrote.
TEST_P(FailedWrite, IsTheLastThingTried) {
    const auto& [c, buffering] = GetParam();
    TemporaryFile in(c.input);
    const TemporaryFile out;
    const TemporaryFile trace;
    Launch launch = underStrace(streamCallTrace(
        trace.path(),
        {"-P", out.path(), "-e",
         "inject=" + kWriteCalls + ":error=EAGAIN:when=" + std::to_string(c.before.size() + 1)}));
    throughStdbuf(launch, buffering.option);
    const Outcome outcome = runOn(in.fd(), out.fd(), launch);

    EXPECT_EQ(shown(std::accumulate(c.before.begin(), c.before.end(), std::string())),
              shown(out.content()))
        << "what reached the file";
    // The size of each write before, then the failed one.
    std::vector<long> expected;
    std::transform(c.before.begin(), c.before.end(), std::back_inserter(expected),
                   [](const std::string& write) { return static_cast<long>(write.size()); });
    expected.push_back(-1);
    EXPECT_EQ(expected, results(standardStreamCalls(trace.content()), StreamCall::Write))
        << kWriteResults;
    EXPECT_EQ(message(Failed::Write, EAGAIN), outcome.err);
    EXPECT_TRUE(exitedWith(outcome, 1));
}

INSTANTIATE_TEST_SUITE_P(Writes, FailedWrite,
                         testing::Combine(testing::ValuesIn(kWriteCases),
                                          testing::ValuesIn(kWriteBufferings)),
                         RowName());

// At a terminal that the program both reads and writes, with lines typed
// ahead, the first write fails: the program tries nothing after it, however
// its output was buffered. glibc writes out a line-buffered output by itself
// before it reads a terminal, and checks nothing.
struct TerminalWriteCase {
    const char* name;
    const char* option;    // stdbuf's for standard output, or nullptr
    const char* variable;  // NAME=VALUE in the program's environment, or nullptr
};

class FailedWriteAtATerminal : public Needs, public testing::WithParamInterface<TerminalWriteCase> {
protected:
    std::vector<Tool> needed() const override {
        return withStdbuf(GetParam().option, {Tool::Terminal, Tool::Strace});
    }
};

TEST_P(FailedWriteAtATerminal, IsTheLastCallOnIt) {
    const TerminalWriteCase& c = GetParam();
    const std::string typed = "135\n90 150\n0\n";
    SCOPED_TRACE("typed: " + shown(typed));
    TerminalPair terminal = openTerminal();
    writeAll(terminal.master, typed);
    const TemporaryFile trace;
    Launch launch = underStrace(
        streamCallTrace(trace.path(), {"-e", "inject=" + kWriteCalls + ":error=EIO:when=1"}));
    throughStdbuf(launch, c.option);
    if (c.variable != nullptr) {
        launch.environment.emplace_back(c.variable);
    }
    const Outcome outcome = runOn(terminal.slave, terminal.slave, launch);
    closeFd(terminal.slave);
    closeFd(terminal.master);

    EXPECT_EQ("", callsAfterTheFailedWrite(standardStreamCalls(trace.content())))
        << "the calls on standard input and output after the failed write, with what each "
           "returned";
    EXPECT_EQ(message(Failed::Write, EIO), outcome.err);
    EXPECT_TRUE(exitedWith(outcome, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, FailedWriteAtATerminal,
    testing::Values(TerminalWriteCase{"AsItIs", nullptr, nullptr},
                    TerminalWriteCase{"StdbufLineBuffered", "-oL", nullptr},
                    TerminalWriteCase{"StdbufUnbuffered", "-o0", nullptr},
                    TerminalWriteCase{"StdbufBlocks", "-o4096", nullptr},
                    TerminalWriteCase{"StdbufUnbufferedInput", "-i0", nullptr},
                    TerminalWriteCase{"HandSetUnbuffered", nullptr, "_STDBUF_O=0"},
                    TerminalWriteCase{"HandSetBlocks", nullptr, "_STDBUF_O=4096"},
                    TerminalWriteCase{"HandSetWord", nullptr, "_STDBUF_O=zz"}),
    RowName());

using FullDisk = Needing<Tool::Strace>;

// A full disk under the program's own buffering, as strace makes every write
// to the file fail: the first write call fails, and none follows it.
TEST_F(FullDisk, TakesOneFailedWriteCallAndNoMore) {
    TemporaryFile in(repeated("5\n", 10000));
    SCOPED_TRACE("input: " + shown(in.content()));
    const TemporaryFile out;
    const TemporaryFile trace;
    const Outcome outcome = runOn(
        in.fd(), out.fd(),
        underStrace(streamCallTrace(
            trace.path(), {"-P", out.path(), "-e", "inject=" + kWriteCalls + ":error=ENOSPC"})));

    EXPECT_EQ(std::vector<long>{-1},
              results(standardStreamCalls(trace.content()), StreamCall::Write))
        << kWriteResults;
    EXPECT_EQ(message(Failed::Write, ENOSPC), outcome.err);
    EXPECT_TRUE(exitedWith(outcome, 1));
}

struct CloseCase {
    const char* name;
    const char* input;
    const char* device;              // standard output: this device, or nullptr for a file
    int error;                       // the reason given
    std::vector<std::string> lines;  // the report lines that the file then holds
};

class FailingClose : public Needing<Tool::Strace>, public testing::WithParamInterface<CloseCase> {};

// strace makes every close of standard output fail with EIO, as a network
// file system may when it finds out late that a write was lost.
TEST_P(FailingClose, GivesTheReasonOfTheFirstFailure) {
    const CloseCase& c = GetParam();
    const TemporaryFile file;
    const std::string path = c.device != nullptr ? c.device : file.path();
    int out = openOrThrow(path.c_str(), O_WRONLY);
    TemporaryFile in(c.input);
    const Outcome outcome = runOn(in.fd(), out,
                                  underStrace({"-o", "/dev/null", "-P", path, "-e", "trace=close",
                                               "-e", "inject=close:error=EIO"}));
    closeFd(out);

    EXPECT_EQ(message(Failed::Write, c.error), outcome.err);
    EXPECT_TRUE(exitedWith(outcome, 1));
    if (c.device == nullptr) {
        EXPECT_EQ(dialogue(c.lines), file.content());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Closes, FailingClose,
    testing::Values(
        CloseCase{"AfterAFailedWriteOut", "135\n", "/dev/full", ENOSPC, {}},
        CloseCase{"AfterAGoodWriteOut", "135\n", nullptr, EIO, {"135 minutes are 2:15 HH:MM\n"}}),
    RowName());

// strace makes a read fail. Standard input is a pipe that holds the row's
// input and has no writer, so the first read takes all of the input, and the
// second, which strace makes fail, comes right after its last character, on
// every C library and every kind of program, a static one included: a count
// whose digits came before the failure is still reported, then the run ends
// as at the end of input, nothing more is read, and the message gives that
// read's reason.
class ReadError : public Needing<Tool::Strace> {
protected:
    const TemporaryFile out;
    const TemporaryFile trace;

    // strace's option that fails the read after the first.
    static std::string failSecondRead() { return "inject=" + kReadCalls + ":error=EIO:when=2"; }
};

struct ReadCase {
    const char* name;
    const char* input;               // all that the first read takes
    std::vector<std::string> lines;  // the report lines before the end
};

class FailedRead : public ReadError, public testing::WithParamInterface<ReadCase> {};

TEST_P(FailedRead, EndsTheRunAtTheFailedRead) {
    const ReadCase& c = GetParam();
    const TemporaryPipe in(c.input);
    const Outcome outcome = runOn(
        in.fd(), out.fd(),
        underStrace(streamCallTrace(trace.path(), {"-P", in.path(), "-e", failSecondRead()})));

    EXPECT_EQ(dialogue(c.lines), out.content());
    const std::vector<long> reads = {static_cast<long>(std::string(c.input).size()), -1};
    EXPECT_EQ(reads, results(standardStreamCalls(trace.content()), StreamCall::Read))
        << "what each read of standard input returned: the bytes it read, or -1 where it failed";
    EXPECT_EQ(message(Failed::Read, EIO), outcome.err);
    EXPECT_TRUE(exitedWith(outcome, 1));
}

// A failure right after the first count's digits, and failures once a count
// was reported, whose reason must be their own and not an earlier errno.
INSTANTIATE_TEST_SUITE_P(Reads, FailedRead,
                         testing::Values(ReadCase{"RightAfterTheFirstCount", "12", {kTwelveLine}},
                                         ReadCase{"BeforeTheSecondCount", "12 ", {kTwelveLine}},
                                         ReadCase{"RightAfterTheSecondCount",
                                                  "12 3",
                                                  {kTwelveLine, "3 minutes are 0:03 HH:MM\n"}}),
                         RowName());

// The read fails after the 12, and the one write of the output, at the end,
// fails too: each is reported with its own reason, in the order they failed.
TEST_F(ReadError, AndAWriteErrorEachGiveTheirOwnReason) {
    const TemporaryPipe in("12");
    SCOPED_TRACE("input: \"12\", then a failed read");
    const Outcome outcome =
        runOn(in.fd(), out.fd(),
              underStrace({"-o", "/dev/null", "-P", in.path(), "-P", out.path(), "-e",
                           "trace=" + kReadCalls + "," + kWriteCalls, "-e", failSecondRead(), "-e",
                           "inject=" + kWriteCalls + ":error=ENOSPC"}));

    EXPECT_EQ("", out.content());
    EXPECT_EQ(message(Failed::Read, EIO) + message(Failed::Write, ENOSPC), outcome.err);
    EXPECT_TRUE(exitedWith(outcome, 1));
}

// A pipe whose writer stays open and whose reading end does not block: once
// the program has read the 12, its next read fails with EAGAIN. Into one
// file, as with `> log 2>&1`, the message comes after the output that went
// before it.
TEST(ReadErrorInALog, IsReportedAfterTheOutput) {
    SCOPED_TRACE("input: \"12\", then nothing yet");
    const TemporaryFile log;
    Pipe in = makePipe();
    writeAll(in.write, "12");
    fcntl(in.read, F_SETFL, O_NONBLOCK);
    Launch launch{""};
    launch.errorsToOutput = true;
    const Outcome outcome = runOn(in.read, log.fd(), launch);
    closeFd(in.read);
    closeFd(in.write);

    EXPECT_EQ(dialogue({kTwelveLine}) + message(Failed::Read, EAGAIN), log.content());
    EXPECT_TRUE(exitedWith(outcome, 1));
}

// Calls that succeed may still set errno, as POSIX leaves it unspecified
// after them; a preloaded library (errno_setting.cpp) has each call that the
// program makes once a stream has failed set it to EDOM. Each message still
// gives the reason of the call that failed, taken at that call: a row for
// each call whose failure the program reports.

// How a row's call comes to fail.
enum class Fault {
    None,        // by the streams as they are
    SecondRead,  // strace fails the read after the first, of a pipe (see ReadError)
    Close,       // strace fails the close of the output, a file
};

struct AmidCase {
    const char* name;
    std::string input;
    Input inputKind;       // under strace, the input is in a pipe (SecondRead) or a file
    Output output;         // under strace, a file
    std::string variable;  // NAME=VALUE in the program's environment, or ""
    Fault fault;
    std::string out;  // what reaches a captured output or the file
    Failed failed;
    int error;
};

// Blocks of output that end within the fourth report line, so that its
// printf is the first call that fails. They are over 128 bytes, below which
// glibc writes a piece that does not fit at once, and fails in the prompt.
const std::string kBlocksEndingInALine =
    "_STDBUF_O=" +
    std::to_string(dialogue({kFiveLine, kFiveLine, kFiveLine}).size() + kFiveLine.size() / 2);

const AmidCase kAmidCases[] = {
    {"FirstRead", "", Input::Directory, Output::Captured, "", Fault::None, kPrompt, Failed::Read,
     EISDIR},
    {"ReadAfterACount", "12", Input::Text, Output::Captured, "", Fault::SecondRead,
     dialogue({kTwelveLine}), Failed::Read, EIO},
    // The prompt is written out before the read from a terminal.
    {"PromptWrittenOut", "", Input::Terminal, Output::HungUpTerminal, "", Fault::None, "",
     Failed::Write, EIO},
    {"PromptUnbuffered", "5\n", Input::Text, Output::Full, "_STDBUF_O=0", Fault::None, "",
     Failed::Write, ENOSPC},
    {"ReportLine", repeated("5\n", 10), Input::Text, Output::Full, kBlocksEndingInALine,
     Fault::None, "", Failed::Write, ENOSPC},
    {"FinalWriteOut", "5\n", Input::Text, Output::Full, "", Fault::None, "", Failed::Write, ENOSPC},
    {"Close", "135\n", Input::Text, Output::Captured, "", Fault::Close,
     dialogue({"135 minutes are 2:15 HH:MM\n"}), Failed::Write, EIO}};

class AmidCallsThatSetErrno : public Needs, public testing::WithParamInterface<AmidCase> {
protected:
    std::vector<Tool> needed() const override {
        const AmidCase& c = GetParam();
        std::vector<Tool> tools = {Tool::Preload};
        if (c.fault != Fault::None) {
            tools.push_back(Tool::Strace);
        }
        if (c.inputKind == Input::Terminal || c.output == Output::HungUpTerminal) {
            tools.push_back(Tool::Terminal);
        }
        return tools;
    }

    // The library must be seen to load, or the test would pass on any program.
    void SetUp() override {
        Needs::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(loads()) << "the library " << MINUTES_ERRNO_SETTING_PATH
                             << " did not load into the program";
    }

    // LD_PRELOAD with the library, and any that the suite's own environment
    // preloads.
    static std::string preload() {
        const char* preloaded = std::getenv("LD_PRELOAD");
        return std::string("LD_PRELOAD=") + MINUTES_ERRNO_SETTING_PATH +
               (preloaded != nullptr && *preloaded != '\0' ? std::string(" ") + preloaded : "");
    }

    // The launch with the library preloaded into the program.
    static Launch amid(Launch launch) {
        launch.environment.push_back(preload());
        return launch;
    }

    // Under strace, with these options, the library preloaded into the
    // program alone (-E), as it would not load into strace in an
    // instrumented build.
    static Launch amidUnderStrace(std::vector<std::string> options) {
        options.insert(options.begin(), {"-o", "/dev/null", "-E", preload()});
        return underStrace(std::move(options));
    }

private:
    // Whether the library loads: where it does, it has the program exit at
    // once with the status that it is given.
    static bool loads() {
        constexpr int kLoaded = 42;
        static const bool loaded = [] {
            Launch launch = amid(Launch{""});
            launch.environment.push_back("MINUTES_TEST_PRELOADED=" + std::to_string(kLoaded));
            return run(launch).status == kLoaded;
        }();
        return loaded;
    }
};

TEST_P(AmidCallsThatSetErrno, GivesTheReasonOfTheCallThatFailed) {
    const AmidCase& c = GetParam();
    Outcome outcome;
    std::string out;
    switch (c.fault) {
    case Fault::None: {
        Launch launch = amid(Launch{c.input, c.inputKind, c.output});
        if (!c.variable.empty()) {
            launch.environment.push_back(c.variable);
        }
        outcome = run(launch);
        out = outcome.out;
        break;
    }
    case Fault::SecondRead: {
        const TemporaryPipe in(c.input);
        const TemporaryFile file;
        outcome = runOn(in.fd(), file.fd(),
                        amidUnderStrace({"-P", in.path(), "-e", "trace=" + kReadCalls, "-e",
                                         "inject=" + kReadCalls + ":error=EIO:when=2"}));
        out = file.content();
        break;
    }
    case Fault::Close: {
        TemporaryFile in(c.input);
        const TemporaryFile file;
        outcome = runOn(in.fd(), file.fd(),
                        amidUnderStrace({"-P", file.path(), "-e", "trace=close", "-e",
                                         "inject=close:error=EIO"}));
        out = file.content();
        break;
    }
    }
    ASSERT_TRUE(ended(outcome));
    EXPECT_EQ(shown(c.out), shown(out)) << "what reached the output";
    EXPECT_EQ(message(c.failed, c.error), outcome.err);
    EXPECT_TRUE(exitedWith(outcome, 1));
}

INSTANTIATE_TEST_SUITE_P(Calls, AmidCallsThatSetErrno, testing::ValuesIn(kAmidCases), RowName());

}  // namespace
}  // namespace minutes_test
