// A session at a terminal, typed the way a person types: each line only once
// its prompt is on the screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "expected.hpp"
#include "process.hpp"
#include "session.hpp"
#include "terminal.hpp"

namespace minutes_test {
namespace {

// The program's standard input and output on one terminal, which echoes each
// typed line and ends every line with "\r\n".
class TerminalSession : public testing::Test {
protected:
    void SetUp() override {
        if (!terminalsAvailable()) {
            GTEST_SKIP() << "no pseudo-terminal can be opened here";
        }
        session = std::make_unique<Session>(Launch{""}, Side::Terminal, Side::Terminal);
    }

    // Types `keys`, waits until the screen has grown by as much as `shown`,
    // and returns all of it, to be compared with `expected`, which has grown
    // by `shown`.
    std::string typeThenLook(const std::string& keys, const std::string& shown) {
        if (!keys.empty()) {
            session->send(keys);
        }
        expected += shown;
        return session->outputOnceItHolds(expected);
    }

    std::unique_ptr<Session> session;
    std::string expected;
};

TEST_F(TerminalSession, PromptsBeforeEachReadAndEchoesAfterThePrompt) {
    ASSERT_EQ(typeThenLook("", kPrompt), expected);
    ASSERT_EQ(typeThenLook("135\n", "135\r\n135 minutes are 2:15 HH:MM\r\n" + kPrompt), expected);
    ASSERT_EQ(typeThenLook("90 150\n", "90 150\r\n90 minutes are 1:30 HH:MM\r\n" + kPrompt +
                                           "150 minutes are 2:30 HH:MM\r\n" + kPrompt),
              expected);
    // A prompt after either blank line would stand before the 42.
    session->send("\n");
    session->send("\n");
    ASSERT_EQ(typeThenLook("42\n", "\r\n\r\n42\r\n42 minutes are 0:42 HH:MM\r\n" + kPrompt),
              expected);

    session->send("0\n");
    const Outcome outcome = session->end();
    EXPECT_EQ(outcome.out, expected + "0\r\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
}

TEST_F(TerminalSession, EndOfInputAtThePromptQuits) {
    ASSERT_EQ(typeThenLook("", kPrompt), expected);
    ASSERT_EQ(typeThenLook("75\n", "75\r\n75 minutes are 1:15 HH:MM\r\n" + kPrompt), expected);

    session->send("\x04");  // Ctrl-D, which the terminal does not echo
    const Outcome outcome = session->end();
    EXPECT_EQ(outcome.out, expected);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
}

// Another program feeds the counts while a person watches, as in
// `tail -f durations | minutes`.
TEST(TerminalFedByAPipe, ShowsEachPromptBeforeTheReadWaits) {
    if (!terminalsAvailable()) {
        GTEST_SKIP() << "no pseudo-terminal can be opened here";
    }
    Session session(Launch{""}, Side::Pipe, Side::Terminal);
    std::string expected = kPrompt;
    ASSERT_EQ(session.outputOnceItHolds(expected), expected);

    session.send("5\n");
    expected += "5 minutes are 0:05 HH:MM\r\n" + kPrompt;
    ASSERT_EQ(session.outputOnceItHolds(expected), expected);

    session.closeInput();
    const Outcome outcome = session.end();
    EXPECT_EQ(outcome.out, expected);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
}

}  // namespace
}  // namespace minutes_test
