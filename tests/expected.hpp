// What the program writes, as the tests expect it.
#ifndef MINUTES_TESTS_EXPECTED_HPP
#define MINUTES_TESTS_EXPECTED_HPP

#include <string>
#include <vector>

#include "reason.hpp"

namespace minutes_test {

// What the program writes before each read.
inline const std::string kPrompt = "Time in minutes (0 to quit): ";

// Report lines that several tests expect.
inline const std::string kFiveLine = "5 minutes are 0:05 HH:MM\n";
inline const std::string kTwelveLine = "12 minutes are 0:12 HH:MM\n";
inline const std::string kLargestLine = "4294967295 minutes are 71582788:15 HH:MM\n";

// What a run writes when it converts counts with these report lines: a prompt
// before and after each.
inline std::string dialogue(const std::vector<std::string>& lines) {
    std::string out = kPrompt;
    for (const std::string& line : lines) {
        out += line + kPrompt;
    }
    return out;
}

// Which stream a message is about.
enum class Failed { Read, Write };

// The message for a failed read or write, with the text for the error of the
// C library that the program takes it from.
inline std::string message(Failed failed, int error) {
    return std::string(failed == Failed::Read ? "minutes: read error: "
                                              : "minutes: write error: ") +
           reason(error) + "\n";
}

}  // namespace minutes_test

#endif
