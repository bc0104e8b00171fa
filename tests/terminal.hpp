// Pseudo-terminals, for a program that reads from or writes to a terminal.
#ifndef MINUTES_TESTS_TERMINAL_HPP
#define MINUTES_TESTS_TERMINAL_HPP

namespace minutes_test {

// The test types into and reads from `master`; `slave` is the terminal that
// the program is given. Both are close-on-exec.
struct TerminalPair {
    int master = -1;
    int slave = -1;
};
TerminalPair openTerminal();

}  // namespace minutes_test

#endif
