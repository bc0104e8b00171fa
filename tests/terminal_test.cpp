// A session at a terminal, typed the way a person types: each line only once
// its prompt is on the screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cases.hpp"
#include "expected.hpp"
#include "needs.hpp"
#include "process.hpp"
#include "session.hpp"

namespace minutes_test {
namespace {

// The program's standard input and output on one terminal, which echoes each
// typed line and ends every line with "\r\n".
class TerminalSession : public Needing<Tool::Terminal> {
protected:
    void SetUp() override {
        Needing::SetUp();
        if (IsSkipped()) {
            return;
        }
        session = std::make_unique<Session>(Launch{""}, Side::Terminal, Side::Terminal);
    }

    // The screen once it holds `expected`, or once it can no longer come to.
    std::string screen() { return session->outputOnceItHolds(expected); }

    std::unique_ptr<Session> session;
    std::string expected;
};

TEST_F(TerminalSession, PromptsBeforeEachReadAndEchoesAfterThePrompt) {
    expected += kPrompt;
    ASSERT_EQ(expected, screen());
    session->send("135\n");
    expected += "135\r\n135 minutes are 2:15 HH:MM\r\n" + kPrompt;
    ASSERT_EQ(expected, screen());
    session->send("90 150\n");
    expected += "90 150\r\n90 minutes are 1:30 HH:MM\r\n" + kPrompt +
                "150 minutes are 2:30 HH:MM\r\n" + kPrompt;
    ASSERT_EQ(expected, screen());
    // A prompt after either blank line would stand before the 42.
    session->send("\n");
    session->send("\n");
    session->send("42\n");
    expected += "\r\n\r\n42\r\n42 minutes are 0:42 HH:MM\r\n" + kPrompt;
    ASSERT_EQ(expected, screen());

    session->send("0\n");
    const Outcome outcome = session->end();
    EXPECT_EQ(expected + "0\r\n", outcome.out);
    EXPECT_EQ("", outcome.err);
    EXPECT_TRUE(exitedWith(outcome, 0));
}

TEST_F(TerminalSession, EndOfInputAtThePromptQuits) {
    expected += kPrompt;
    ASSERT_EQ(expected, screen());
    session->send("75\n");
    expected += "75\r\n75 minutes are 1:15 HH:MM\r\n" + kPrompt;
    ASSERT_EQ(expected, screen());

    session->send("\x04");  // Ctrl-D, which the terminal does not echo
    const Outcome outcome = session->end();
    EXPECT_EQ(expected, outcome.out);
    EXPECT_EQ("", outcome.err);
    EXPECT_TRUE(exitedWith(outcome, 0));
}

// Another program feeds the counts while a person watches, as in
// `tail -f durations | minutes`: each prompt is on the screen before the read
// waits, whatever stdbuf's variable holds but blocks (which TypedAhead, in
// tests/buffering_test.cpp, shows kept).
struct WatchedCase {
    const char* name;
    const char* option;    // stdbuf's for standard output, or nullptr
    const char* variable;  // NAME=VALUE in the program's environment, or nullptr
};

class TerminalFedByAPipe : public Needs, public testing::WithParamInterface<WatchedCase> {
protected:
    std::vector<Tool> needed() const override {
        return withStdbuf(GetParam().option, {Tool::Terminal});
    }
};

TEST_P(TerminalFedByAPipe, ShowsEachPromptBeforeTheReadWaits) {
    const WatchedCase& c = GetParam();
    Launch launch{""};
    throughStdbuf(launch, c.option);
    if (c.variable != nullptr) {
        launch.environment.emplace_back(c.variable);
    }
    Session session(launch, Side::Pipe, Side::Terminal);
    std::string expected = kPrompt;
    ASSERT_EQ(expected, session.outputOnceItHolds(expected));

    session.send("5\n");
    expected += "5 minutes are 0:05 HH:MM\r\n" + kPrompt;
    ASSERT_EQ(expected, session.outputOnceItHolds(expected));

    session.closeInput();
    const Outcome outcome = session.end();
    EXPECT_EQ(expected, outcome.out);
    EXPECT_EQ("", outcome.err);
    EXPECT_TRUE(exitedWith(outcome, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TerminalFedByAPipe,
    testing::Values(WatchedCase{"AsItIs", nullptr, nullptr},
                    WatchedCase{"StdbufLineBuffered", "-oL", nullptr},
                    WatchedCase{"StdbufUnbuffered", "-o0", nullptr},
                    // stdbuf's variable set by hand, with no library of stdbuf's behind it.
                    WatchedCase{"HandSetLineBuffered", nullptr, "_STDBUF_O=L"},
                    WatchedCase{"HandSetUnbuffered", nullptr, "_STDBUF_O=0"},
                    // Values that stdbuf never writes choose nothing.
                    WatchedCase{"HandSetEmpty", nullptr, "_STDBUF_O="},
                    WatchedCase{"HandSetWord", nullptr, "_STDBUF_O=zz"},
                    WatchedCase{"HandSetLeadingZero", nullptr, "_STDBUF_O=04096"},
                    // 2^64, one past the largest size that stdbuf takes.
                    WatchedCase{"HandSetPastTheLargestSize", nullptr,
                                "_STDBUF_O=18446744073709551616"},
                    WatchedCase{"HandSetLineBufferingForInput", nullptr, "_STDBUF_I=L"}),
    RowName());

}  // namespace
}  // namespace minutes_test
