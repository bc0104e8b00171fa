// Runs the minutes program as a whole process on chosen streams, and collects
// what it wrote and how it ended. A test runs it in one of two ways: `run`,
// with its input given as text (or a kind of stream) and its output and
// errors collected; or `runOn`, on descriptors that the test arranged (files,
// terminals, pipes it reads itself). A dialogue held a step at a time is a
// Session (session.hpp); `start`, `stop` and `finish` are what these are made
// of, not for tests.
#ifndef MINUTES_TESTS_PROCESS_HPP
#define MINUTES_TESTS_PROCESS_HPP

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

#include "limits.hpp"
#include "outcome.hpp"

namespace minutes_test {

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
    Socket,          // one end of a socket pair, whose bytes are collected from the other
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
    std::vector<std::string> arguments;     // after the program's name
    std::vector<std::string> environment;   // NAME=VALUE, in place of the test's own
    std::vector<std::string> wrapper;       // a command that runs the program, as strace does
    bool errorsToOutput = false;            // standard error on standard output, as with 2>&1
    std::string program = MINUTES_PATH;     // what runs: the program, or a helper built as it is
    rlim_t fileSizeLimit = kFileSizeLimit;  // the largest file that it may write
    // SIGXFSZ ignored at the start, so that a write past the file-size limit
    // fails with EFBIG instead of ending the program.
    bool sigxfszIgnored = false;
};

// Has the launch run the program through `stdbuf OPTION`, after any wrapper
// that it has already; nullptr leaves it as it is.
void throughStdbuf(Launch& launch, const char* option);

// Watches a running program for a wait in a read of its standard input, as
// /proc/PID/syscall shows the call it waits in (where there is no /proc, it
// never sees one). Asked at each step of a test's own wait, it says when the
// program has waited so, seen at every step, for kWaitingForInput: it waits
// for more input than it has been given.
class InputWait {
public:
    explicit InputWait(pid_t pid) : pid_(pid) {}
    bool tooLong();

private:
    pid_t pid_;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::time_point::max();
};

// The program with `text` as its whole standard input, output captured.
// A program whose input is a terminal at which nobody types is stopped once
// it waits to read it.
Outcome run(const std::string& text);
Outcome run(const Launch& launch);

// Starts the program on these standard input and output, collects its
// standard error (or sends it to `out`, where the launch says so) and waits
// for it to end. Its output is the caller's to read afterwards, so it must
// fit in what `out` takes while nobody reads it.
Outcome runOn(int in, int out, const Launch& launch);

// Starts the program with these as its standard input, output and error; -1
// leaves that stream closed. The caller still holds its own copies. The
// program runs in a process group of its own, with whatever it starts (the
// program that strace traces), under the launch's file-size limit and the
// suite's CPU time limit.
pid_t start(int in, int out, int err, const Launch& launch);

// Kills that process group, and so what strace traces though strace has died.
void stop(pid_t pid);

// Waits for the program to end, stopping it once the deadline has passed,
// and records how it ended.
void finish(pid_t pid, Outcome& outcome);

}  // namespace minutes_test

#endif
