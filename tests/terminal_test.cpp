// A session at a terminal, typed the way a person types: each line only once
// its prompt is on the screen.
#include "process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace minutes_test {
namespace {

// Long enough for a slow, instrumented build; only a hung program reaches it.
constexpr auto kDeadline = std::chrono::seconds(30);

class Terminal {
public:
    // The program's standard input is the terminal too, unless `input` is
    // given.
    explicit Terminal(int input = -1) {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            limitFileSize();
            if (input >= 0) {
                dup2(input, STDIN_FILENO);
            }
            execl(MINUTES_PATH, "minutes", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Terminal() {
        if (master_ >= 0) {
            close(master_);
        }
        if (pid_ > 0 && !reaped_) {
            stop(pid_);  // forkpty made it the leader of a session and group of its own
            waitpid(pid_, nullptr, 0);
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool started() const { return pid_ > 0 && master_ >= 0; }

    void type(const std::string& keys) {
        EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Everything on the screen so far, once it is at least as long as
    // `expected`, or the program has closed the terminal, or time is up.
    std::string screenOnceItHolds(const std::string& expected) {
        closed_ = closed_ || !readUpTo(master_, screen_, expected.size(), kDeadline);
        return screen_;
    }

    // Reads the rest of the screen and returns the exit status, or -1 when
    // the program did not exit by itself.
    int exitStatus() {
        closed_ = closed_ || !readUpTo(master_, screen_, std::string::npos, kDeadline);
        int status = 0;
        if (!closed_ || waitpid(pid_, &status, 0) != pid_) {
            return -1;
        }
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& screen() const { return screen_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    bool closed_ = false;
    bool reaped_ = false;
    std::string screen_;
};

// The terminal echoes each typed line and ends every line with "\r\n".
class TerminalSession : public testing::Test {
protected:
    void SetUp() override {
        if (!terminalsAvailable()) {
            GTEST_SKIP() << "no pseudo-terminal can be opened here";
        }
    }

    // Types `keys`, waits until the screen has grown by as much as `shown`,
    // and returns all of it, to be compared with `expected`, which has grown
    // by `shown`.
    std::string typeThenLook(const std::string& keys, const std::string& shown) {
        if (!keys.empty()) {
            terminal.type(keys);
        }
        expected += shown;
        return terminal.screenOnceItHolds(expected);
    }

    Terminal terminal;
    std::string expected;
};

TEST_F(TerminalSession, PromptsBeforeEachReadAndEchoesAfterThePrompt) {
    ASSERT_TRUE(terminal.started());
    ASSERT_EQ(typeThenLook("", kPrompt), expected);
    ASSERT_EQ(typeThenLook("135\n", "135\r\n135 minutes are 2:15 HH:MM\r\n" + kPrompt), expected);
    ASSERT_EQ(typeThenLook("90 150\n", "90 150\r\n90 minutes are 1:30 HH:MM\r\n" + kPrompt +
                                           "150 minutes are 2:30 HH:MM\r\n" + kPrompt),
              expected);
    // A prompt after either blank line would stand before the 42.
    terminal.type("\n");
    terminal.type("\n");
    ASSERT_EQ(typeThenLook("42\n", "\r\n\r\n42\r\n42 minutes are 0:42 HH:MM\r\n" + kPrompt),
              expected);

    terminal.type("0\n");
    expected += "0\r\n";
    EXPECT_EQ(terminal.exitStatus(), 0);
    EXPECT_EQ(terminal.screen(), expected);
}

TEST_F(TerminalSession, EndOfInputAtThePromptQuits) {
    ASSERT_TRUE(terminal.started());
    ASSERT_EQ(typeThenLook("", kPrompt), expected);
    ASSERT_EQ(typeThenLook("75\n", "75\r\n75 minutes are 1:15 HH:MM\r\n" + kPrompt), expected);

    terminal.type("\x04");  // Ctrl-D, which the terminal does not echo
    EXPECT_EQ(terminal.exitStatus(), 0);
    EXPECT_EQ(terminal.screen(), expected);
}

// Another program feeds the counts while a person watches, as in
// `tail -f durations | minutes`.
TEST(TerminalFedByAPipe, ShowsEachPromptBeforeTheReadWaits) {
    if (!terminalsAvailable()) {
        GTEST_SKIP() << "no pseudo-terminal can be opened here";
    }
    Pipe input = makePipe();
    Terminal terminal(input.read);
    closeFd(input.read);
    ASSERT_TRUE(terminal.started());
    std::string expected = kPrompt;
    ASSERT_EQ(terminal.screenOnceItHolds(expected), expected);

    const std::string count = "5\n";
    ASSERT_EQ(write(input.write, count.data(), count.size()), static_cast<ssize_t>(count.size()));
    expected += "5 minutes are 0:05 HH:MM\r\n" + kPrompt;
    ASSERT_EQ(terminal.screenOnceItHolds(expected), expected);

    closeFd(input.write);
    EXPECT_EQ(terminal.exitStatus(), 0);
    EXPECT_EQ(terminal.screen(), expected);
}

}  // namespace
}  // namespace minutes_test
