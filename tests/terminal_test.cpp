// A session at a terminal, typed the way a person types: each line only once
// its prompt is on the screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>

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
// `tail -f durations | minutes`.
using TerminalFedByAPipe = Needing<Tool::Terminal>;

TEST_F(TerminalFedByAPipe, ShowsEachPromptBeforeTheReadWaits) {
    Session session(Launch{""}, Side::Pipe, Side::Terminal);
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

}  // namespace
}  // namespace minutes_test
