// Runs the minutes program as a whole process with a chosen standard input and
// standard output, and collects what it wrote and how it ended.
#ifndef MINUTES_TESTS_PROCESS_HPP
#define MINUTES_TESTS_PROCESS_HPP

#include <string>
#include <utility>
#include <vector>

namespace minutes_test {

enum class Input {
    Text,       // the given text, then the end of input
    Endless,    // the given text over and over, for as long as it is read
    Directory,  // a directory, which cannot be read
    Closed,     // no standard input at all
};

enum class Output {
    Captured,    // a pipe whose bytes are collected
    Full,        // /dev/full, where every write fails
    Closed,      // no standard output at all
    ReaderGone,  // a pipe whose reading end is already closed
};

struct Launch {
    Launch(std::string inputText, Input inputKind = Input::Text,
           Output outputKind = Output::Captured, bool sigpipeIgnored = false)
        : text(std::move(inputText)),
          input(inputKind),
          output(outputKind),
          ignoreSigpipe(sigpipeIgnored) {}

    std::string text;
    Input input;
    Output output;
    bool ignoreSigpipe;
    std::vector<std::string> arguments;    // after the program's name
    std::vector<std::string> environment;  // NAME=VALUE, added to the test's own
};

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when it did not exit
    int signal = 0;   // the signal that ended it, if one did
    bool timedOut = false;
};

// The program with `text` as its whole standard input, output captured.
Outcome run(const std::string& text);
Outcome run(const Launch& launch);

}  // namespace minutes_test

#endif
