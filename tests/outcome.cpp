/*
 * Turns the record of a finished run into gtest results whose failure messages tell how the run
 * really ended. The three public checks each test the outcome against one expectation and hand any
 * mismatch to a shared describer. That describer looks at a forced stop first, then at a signal,
 * then at the exit status.
 */
#include "outcome.hpp"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "limits.hpp"
#include "shown.hpp"

namespace minutes_test {
namespace {

// How a program that did not end by itself came to an end, in words.
std::string howItWasStopped(const Outcome& outcome) {
    std::string why;
    switch (outcome.stopped) {
    case Stop::AtTheDeadline:
        why = "the program did not end within " + std::to_string(kDeadline.count()) + " s";
        break;
    case Stop::PastTheCaptureLimit:
        // The shift turns bytes into whole MiB, rounding down: 3145728 >> 20 gives 3.
        why = "the program wrote more than " + std::to_string(kCaptureLimit >> 20) +
              " MiB, and was stopped";
        break;
    case Stop::PastTheCpuTimeLimit:
        why = "the program did not end: it computed for " + std::to_string(kCpuTimeLimit) +
              " s of CPU time, its limit, and was stopped";
        break;
    case Stop::WaitingAtATerminal:
        why = "the program waited to read a terminal at which nobody types, and was stopped";
        break;
    // Leaves `why` empty, so the text would begin at the semicolon; the one caller rules this
    // value out beforehand.
    case Stop::No:
        break;
    }
    return why + "; by then it had written " + shown(outcome.out) + " to standard output and " +
           shown(outcome.err) + " to standard error";
}

// How a program ended, in words, where it was not as expected.
testing::AssertionResult endedOtherwise(const Outcome& outcome) {
    // Comes before the signal, since a stopped program normally carries SIGKILL too, and the bare
    // signal would hide the reason.
    if (outcome.stopped != Stop::No) {
        return testing::AssertionFailure() << howItWasStopped(outcome);
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    if (outcome.signal != 0) {
        failure << "the program was ended by signal " << outcome.signal << " ("
                << strsignal(outcome.signal) << ")";
    } else {
        failure << "the program exited with status " << outcome.status;
    }
    return failure << ", and wrote " << shown(outcome.err) << " to standard error";
}

}  // namespace

testing::AssertionResult ended(const Outcome& outcome) {
    // A crash or a nonzero status passes here as well; only a forced stop fails.
    if (outcome.stopped == Stop::No) {
        return testing::AssertionSuccess();
    }
    return endedOtherwise(outcome);
}

testing::AssertionResult exitedWith(const Outcome& outcome, int status) {
    if (outcome.stopped == Stop::No && outcome.signal == 0 && outcome.status == status) {
        return testing::AssertionSuccess();
    }
    return endedOtherwise(outcome);
}

testing::AssertionResult killedBy(const Outcome& outcome, int signal) {
    // Expecting SIGKILL still fails for a run stopped at the deadline or the CPU limit, though its
    // signal matches.
    if (outcome.stopped == Stop::No && outcome.signal == signal) {
        return testing::AssertionSuccess();
    }
    return endedOtherwise(outcome);
}

}  // namespace minutes_test
