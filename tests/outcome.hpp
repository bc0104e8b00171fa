// How a run of the program ended, and the checks that say so in words.
#ifndef MINUTES_TESTS_OUTCOME_HPP
#define MINUTES_TESTS_OUTCOME_HPP

#include <string>

#include <gtest/gtest.h>

namespace minutes_test {

// Why the program was stopped, if it was: by the test, or by the kernel at
// the CPU time limit that the test set.
enum class Stop { No, AtTheDeadline, PastTheCaptureLimit, WaitingAtATerminal, PastTheCpuTimeLimit };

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

}  // namespace minutes_test

#endif
