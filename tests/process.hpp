// Runs the minutes program as a whole process on chosen streams, and collects
// what it wrote and how it ended.
#ifndef MINUTES_TESTS_PROCESS_HPP
#define MINUTES_TESTS_PROCESS_HPP

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/types.h>

namespace minutes_test {

// How long a test waits for a program before it takes it for hung: long
// enough for a slow, instrumented build. Set once, in tests/CMakeLists.txt.
constexpr std::chrono::seconds kDeadline{MINUTES_TEST_DEADLINE_SECONDS};

// The largest file that a program started by the suite may write. No test
// writes more than a few MB, so a broken build that writes without end dies
// of SIGXFSZ instead of filling the disk.
constexpr unsigned long kFileSizeLimit = 1UL << 30;

// The most output that a test collects from one stream: past it, the program
// is stopped.
constexpr std::size_t kCaptureLimit = std::size_t{64} << 20;

enum class Input {
    Text,                 // the given text, then the end of input
    Endless,              // the given text over and over, for as long as it is read
    Directory,            // a directory, which cannot be read
    Closed,               // no standard input at all
    Terminal,             // a terminal at which nobody types, so a read waits
    NonBlockingTerminal,  // the same, non-blocking, so a read fails at once
};

enum class Output {
    Captured,        // a pipe whose bytes are collected
    Full,            // /dev/full, where every write fails
    Closed,          // no standard output at all
    ReaderGone,      // a pipe whose reading end is already closed
    HungUpTerminal,  // a terminal whose other side has closed: every write fails
};

// The disposition of SIGPIPE that the program starts with.
enum class Sigpipe { Default, Ignored };

struct Launch {
    explicit Launch(std::string inputText, Input inputKind = Input::Text,
                    Output outputKind = Output::Captured, Sigpipe sigpipeAtStart = Sigpipe::Default)
        : text(std::move(inputText)),
          input(inputKind),
          output(outputKind),
          sigpipe(sigpipeAtStart) {}

    std::string text;
    Input input;
    Output output;
    Sigpipe sigpipe;
    std::vector<std::string> arguments;    // after the program's name
    std::vector<std::string> environment;  // NAME=VALUE, ahead of the test's own
    std::vector<std::string> wrapper;      // a command that runs the program, as strace does
    bool errorsToOutput = false;           // standard error on standard output, as with 2>&1
};

// Has the launch run the program through `stdbuf OPTION`, after any wrapper
// that it has already; nullptr leaves it as it is.
void throughStdbuf(Launch& launch, const char* option);

// Why the test stopped the program, if it did.
enum class Stop { No, AtTheDeadline, PastTheCaptureLimit, WaitingAtATerminal };

// Whether the program is blocked in a read of its standard input, as
// /proc/PID/syscall shows the call it waits in; false where that cannot be
// seen (no /proc).
bool waitsForInput(pid_t pid);

// How long the program must wait for input, with all that was sent read,
// before a test takes it that nothing more comes until more is sent.
constexpr std::chrono::milliseconds kWaitingForInput{1000};

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when it did not exit
    int signal = 0;   // the signal that ended it, if one did
    Stop stopped = Stop::No;
};

// Whether the program ended by itself; where the test stopped it, says so in
// words, with what it had written by then, cut short.
testing::AssertionResult ended(const Outcome& outcome);

// Whether it exited with `status`; if not, says how it ended instead, and what
// it wrote to standard error.
testing::AssertionResult exitedWith(const Outcome& outcome, int status);

// Whether `signal` ended it.
testing::AssertionResult killedBy(const Outcome& outcome, int signal);

// The program with `text` as its whole standard input, output captured.
Outcome run(const std::string& text);
Outcome run(const Launch& launch);

// Starts the program on these standard input and output, collects its
// standard error and waits for it to end. Its output is the caller's to read
// afterwards, so it must fit in what `out` takes while nobody reads it.
Outcome runOn(int in, int out, const Launch& launch);

// Starts the program with these as its standard input, output and error; -1
// leaves that stream closed. The caller still holds its own copies. The
// program runs in a process group of its own, with whatever it starts (the
// program that strace traces), under kFileSizeLimit.
pid_t start(int in, int out, int err, const Launch& launch);

// Kills that process group, and so what strace traces though strace has died.
void stop(pid_t pid);

// Waits for the program to end, stopping it once the deadline has passed,
// and records how it ended.
void finish(pid_t pid, Outcome& outcome);

// For tests that arrange the streams themselves. Descriptors made here are
// close-on-exec and never 0, 1 or 2, which the test's environment holds.
struct Pipe {
    int read = -1;
    int write = -1;
};
Pipe makePipe();
int openOrThrow(const char* path, int flags);
void closeFd(int& fd);

// Writes all of `text`, or throws, which ends the test that called it.
void writeAll(int fd, const std::string& text);

// Reads what `fd` gives into `into` until it holds at least `size` bytes (at
// most kCaptureLimit), or the descriptor ends or fails, or `limit` has
// passed; false once it has ended or failed.
bool readUpTo(int fd, std::string& into, std::size_t size, std::chrono::milliseconds limit);

// Everything a descriptor gives until its end of file, as far as
// kCaptureLimit and the deadline allow.
std::string readToTheEnd(int fd);

// A file of its own in $TMPDIR (/tmp when that is unset), removed at the end
// of the test, its descriptor at the start of `content`.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& content = "");
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    const char* path() const { return path_.c_str(); }
    // All that the file holds now.
    std::string content() const;

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace minutes_test

#endif
