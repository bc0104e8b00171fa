// A dialogue with the program as it runs, held as a person or another
// program holds it: the test sends a line, waits for the answer, and sends
// the next.
#ifndef MINUTES_TESTS_SESSION_HPP
#define MINUTES_TESTS_SESSION_HPP

#include <string>

#include <sys/types.h>

#include "process.hpp"

namespace minutes_test {

// What one of the program's standard streams is in a session.
enum class Side { Pipe, Terminal };

class Session {
public:
    // Starts the program with its standard input and its standard output each
    // on a pipe or a pseudo-terminal, both on one terminal when both say
    // Terminal, as a person's session is; standard error goes to a pipe.
    Session(const Launch& launch, Side input, Side output);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Sends text down the pipe or types it at the terminal.
    void send(const std::string& text);

    // All the output so far (a terminal's echo of what was typed among it),
    // once it is at least as long as `expected`, or can no longer become it,
    // or the program has closed its output; at the deadline, a failure that
    // says what it waited for.
    const std::string& outputOnceItHolds(const std::string& expected);

    // Closes the program's input; at a terminal it is the end of the
    // session, and Control-D is the end of input.
    void closeInput();

    // Collects the rest of the output once the program has ended by itself,
    // and only then closes the input: a terminal whose other side closes drops
    // what is still to be read. The program is stopped at the deadline.
    Outcome end();

private:
    int input_ = -1;
    int output_ = -1;
    int err_ = -1;
    pid_t pid_ = -1;
    bool closed_ = false;  // the program has closed its output
    bool reaped_ = false;
    std::string seen_;
};

}  // namespace minutes_test

#endif
