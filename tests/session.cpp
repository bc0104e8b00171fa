#include "session.hpp"

#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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
    closed_ = closed_ || !readUpTo(output_, seen_, expected.size(), kDeadline);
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
    reaped_ = true;
    return outcome;
}

}  // namespace minutes_test
