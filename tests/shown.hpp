// Bytes as a failure message shows them: quoted and escaped, and cut short,
// so that no failure prints kilobytes that a person cannot read.
#ifndef MINUTES_TESTS_SHOWN_HPP
#define MINUTES_TESTS_SHOWN_HPP

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

namespace minutes_test {

// The most of a text that a failure message shows.
constexpr std::size_t kShownBytes = 256;

inline std::string shown(const std::string& bytes) {
    if (bytes.size() <= kShownBytes) {
        return testing::PrintToString(bytes);
    }
    return testing::PrintToString(bytes.substr(0, kShownBytes)) + "... (the first " +
           std::to_string(kShownBytes) + " of " + std::to_string(bytes.size()) + " bytes)";
}

}  // namespace minutes_test

#endif
