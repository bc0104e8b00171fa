/*
 * Starts the program on pipes or a pseudo-terminal and lets a test talk to it step by step. After
 * the constructor has started it, send and outputOnceItHolds take turns; output gathers in seen_
 * and is kept from call to call, so the text expected is that of the whole dialogue so far, not
 * just the last answer. Finally, end collects the rest and reaps the program; where a test leaves
 * without it, the destructor kills the process group and reaps.
 */
#include "session.hpp"

#include <chrono>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "descriptors.hpp"
#include "limits.hpp"
#include "shown.hpp"
#include "terminal.hpp"

namespace minutes_test {

Session::Session(const Launch& launch, Side input, Side output) {
    TerminalPair terminal;
    if (input == Side::Terminal || output == Side::Terminal) {
        terminal = openTerminal();
    }
    int childIn = terminal.slave;
    int childOut = terminal.slave;
    if (input == Side::Terminal) {
        input_ = terminal.master;
    } else {
        const Pipe in = makePipe();
        input_ = in.write;
        childIn = in.read;
    }
    if (output == Side::Terminal) {
        // One terminal for both: the output gets a descriptor of its own, so
        // that the input can close first.
        output_ =
            input == Side::Terminal ? fcntl(terminal.master, F_DUPFD_CLOEXEC, 3) : terminal.master;
    } else {
        const Pipe out = makePipe();
        output_ = out.read;
        childOut = out.write;
    }
    Pipe err = makePipe();
    err_ = err.read;
    pid_ = start(childIn, childOut, err.write, launch);
    // The test's copies of the program's ends, the terminal's once.
    if (childOut != childIn) {
        closeFd(childOut);
    }
    closeFd(childIn);
    // With a write end still open here, the test would not see the end of file when the program
    // ends.
    closeFd(err.write);
}

Session::~Session() {
    closeFd(input_);
    closeFd(output_);
    closeFd(err_);
    if (pid_ > 0 && !reaped_) {
        stop(pid_);
        waitpid(pid_, nullptr, 0);
    }
}

void Session::send(const std::string& text) { writeAll(input_, text); }

const std::string& Session::outputOnceItHolds(const std::string& expected) {
    using Clock = std::chrono::steady_clock;
    // A step short enough that a wrong byte is seen at once.
    constexpr std::chrono::milliseconds kStep{50};
    const auto began = Clock::now();
    InputWait inputWait(pid_);
    // Goes on only while what was seen is a beginning of `expected`: with "ab" expected, "a" waits
    // for more, while "ax" returns at once, with no failure added, for the caller to compare.
    while (!closed_ && seen_.size() < expected.size() &&
           expected.compare(0, seen_.size(), seen_) == 0) {
        const auto now = Clock::now();
        const char* why = nullptr;
        if (now - began >= kDeadline) {
            why = "the deadline passed";
        } else if (inputWait.tooLong()) {
            why = "the program waits to read more input";
        }
        if (why != nullptr) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - began);
            ADD_FAILURE() << "waited " << waited.count() << " ms for the output to become "
                          << shown(expected) << ", until " << why
                          << "; by then the program had written " << shown(seen_);
            break;
        }
        closed_ = !readUpTo(output_, seen_, seen_.size() + 1, kStep);
    }
    return seen_;
}

void Session::closeInput() { closeFd(input_); }

Outcome Session::end() {
    Outcome outcome;
    closed_ = closed_ || !readUpTo(output_, seen_, std::string::npos, kDeadline);
    closeFd(input_);
    outcome.out = seen_;
    outcome.err = readToTheEnd(err_);
    outcome.stopped = closed_ ? Stop::No : Stop::AtTheDeadline;
    finish(pid_, outcome);
    // The pid may now belong to another process, so the destructor must neither signal it nor wait
    // for it.
    reaped_ = true;
    return outcome;
}

}  // namespace minutes_test
