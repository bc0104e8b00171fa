// Tests that use a tool which a system may lack are skipped there, with the
// reason, from their fixture's SetUp: one probe for each tool, of the very
// feature that the tests use.
#ifndef MINUTES_TESTS_NEEDS_HPP
#define MINUTES_TESTS_NEEDS_HPP

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/types.h>

namespace minutes_test {

enum class Tool {
    Strace,    // strace, its -P path filter and its fault injection
    Stdbuf,    // stdbuf, which sets its choice in the program's environment
    Preload,   // a library of the suite's, preloaded into the program
    Terminal,  // a pseudo-terminal
};

// Why tests that use `tool` cannot run here, or "" where they can.
std::string whyNot(Tool tool);

// Why a test cannot make a file of `size` bytes under the file-size limit
// that the suite runs under, which binds the programs it starts too, or ""
// where it can.
std::string whyNoFileReaches(off_t size);

// The fixture of such tests: SetUp skips the test where one of `needed()` is
// missing. A fixture whose SetUp does more calls this one first and returns
// when IsSkipped().
class Needs : public testing::Test {
protected:
    void SetUp() override;
    virtual std::vector<Tool> needed() const = 0;
};

// `tools`, and stdbuf where a row runs the program through it, with an
// option that is not nullptr.
inline std::vector<Tool> withStdbuf(const char* option, std::vector<Tool> tools) {
    if (option != nullptr) {
        tools.push_back(Tool::Stdbuf);
    }
    return tools;
}

// The same for tests that all need the same tools.
template <Tool... tools>
class Needing : public Needs {
protected:
    std::vector<Tool> needed() const override { return {tools...}; }
};

}  // namespace minutes_test

#endif
