// The dialogue as a user sees it: how counts are read and answered, and what
// ends the run. Standard input in; standard output, standard error and the
// exit status out, compared byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "cases.hpp"
#include "expected.hpp"
#include "process.hpp"
#include "shown.hpp"

namespace minutes_test {
namespace {

// A run: its whole input, and the report lines that it gives, in order,
// between the prompts.
struct RunCase {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
};

class WholeRun : public testing::TestWithParam<RunCase> {};

TEST_P(WholeRun, ReadsEachCountAndStopsAtTheFirstNonCount) {
    const RunCase& c = GetParam();
    const Outcome outcome = run(c.input);
    ASSERT_TRUE(ended(outcome));
    EXPECT_EQ(dialogue(c.lines), outcome.out);
    EXPECT_EQ("", outcome.err);
    EXPECT_TRUE(exitedWith(outcome, 0));
}

// The report line of one count.
INSTANTIATE_TEST_SUITE_P(
    Counts, WholeRun,
    testing::Values(RunCase{"One", "1\n", {"1 minutes are 0:01 HH:MM\n"}},
                    RunCase{"JustUnderAnHour", "59\n", {"59 minutes are 0:59 HH:MM\n"}},
                    RunCase{"AnHour", "60\n", {"60 minutes are 1:00 HH:MM\n"}},
                    RunCase{"HoursAndMinutes", "135\n", {"135 minutes are 2:15 HH:MM\n"}},
                    RunCase{"JustUnderADay", "1439\n", {"1439 minutes are 23:59 HH:MM\n"}},
                    RunCase{"HoursGoPastADay", "1440\n", {"1440 minutes are 24:00 HH:MM\n"}},
                    RunCase{"ThreeDigitHours", "6000\n", {"6000 minutes are 100:00 HH:MM\n"}},
                    RunCase{"LargestCount", "4294967295\n", {kLargestLine}}),
    RowName());

// What ends a run, and how counts are read.
INSTANTIATE_TEST_SUITE_P(
    Inputs, WholeRun,
    testing::Values(
        // What ends the run.
        RunCase{"Empty", "", {}}, RunCase{"Zero", "0\n", {}},
        RunCase{"OnlyWhiteSpace", " \t\n\n\r\v\f \n", {}}, RunCase{"Letters", "abc\n", {}},
        RunCase{"ZeroEndsTheRunBeforeLaterCounts", "5 0 7\n", {kFiveLine}},
        RunCase{"SignWithoutDigits", "- 5\n", {}}, RunCase{"TwoSigns", "+-5\n", {}},
        RunCase{"NoHexPrefix", "0x1A\n", {}}, RunCase{"MinusZero", "-0\n", {}},
        RunCase{"StopsAtLettersAfterDigits", "12abc\n", {kTwelveLine}},
        RunCase{"StopsAtADecimalPoint", "1.5\n", {"1 minutes are 0:01 HH:MM\n"}},
        // How counts are read.
        RunCase{"SeveralOnALine",
                "90 150 0\n",
                {"90 minutes are 1:30 HH:MM\n", "150 minutes are 2:30 HH:MM\n"}},
        RunCase{"OnePerLineThenTheEnd",
                "90\n150\n",
                {"90 minutes are 1:30 HH:MM\n", "150 minutes are 2:30 HH:MM\n"}},
        RunCase{"BlankLinesAreSkipped", "\n\n 42\n", {"42 minutes are 0:42 HH:MM\n"}},
        RunCase{"EveryKindOfWhiteSpace", "\t\v\f\r 8\n", {"8 minutes are 0:08 HH:MM\n"}},
        RunCase{"NoNewlineAtTheEnd", "5", {kFiveLine}},
        RunCase{"LeadingZeros", "007\n", {"7 minutes are 0:07 HH:MM\n"}},
        RunCase{"PlusSign", "+5\n", {kFiveLine}},
        RunCase{"MinusWrapsAround", "-1\n", {kLargestLine}},
        RunCase{"MinusOfTheLargest", "-4294967295\n", {"1 minutes are 0:01 HH:MM\n"}},
        RunCase{"SignRightAfterDigits",
                "5-3\n",
                {kFiveLine, "4294967293 minutes are 71582788:13 HH:MM\n"}},
        // At the top of the range, and past it: the largest count, and the whole
        // digit string is used up.
        RunCase{
            "OneUnderTheLargest", "4294967294\n", {"4294967294 minutes are 71582788:14 HH:MM\n"}},
        RunCase{"TheLastWholeTen", "4294967290\n", {"4294967290 minutes are 71582788:10 HH:MM\n"}},
        RunCase{
            "OnePastTheLargest", "4294967296 7\n", {kLargestLine, "7 minutes are 0:07 HH:MM\n"}},
        RunCase{"WouldWrapToAnHour", "4294967356\n", {kLargestLine}},
        RunCase{"NegativePastTheRange", "-4294967296\n", {kLargestLine}},
        RunCase{"PlusPastTheRange", "+4294967296\n", {kLargestLine}},
        RunCase{"ManyDigits",
                "123456789012345678901234567890 3\n",
                {kLargestLine, "3 minutes are 0:03 HH:MM\n"}},
        RunCase{"LeadingZerosDoNotCount", "0000000000004294967295\n", {kLargestLine}}),
    RowName());

TEST(Invocation, IgnoresArgumentsAndEnvironment) {
    Launch launch{"90 0 5\n"};
    SCOPED_TRACE("input: " + shown(launch.text));
    launch.arguments = {"--help", "-h", "--version", "135"};
    launch.environment = {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8", "POSIXLY_CORRECT=1"};
    const Outcome outcome = run(launch);
    ASSERT_TRUE(ended(outcome));
    EXPECT_EQ(dialogue({"90 minutes are 1:30 HH:MM\n"}), outcome.out);
    EXPECT_EQ("", outcome.err);
    EXPECT_TRUE(exitedWith(outcome, 0));
}

// The C library's own "%u" reading, which this program must match wherever the
// digits fit a minute count.
std::string libraryDialogue(const std::string& input) {
    std::string out = kPrompt;
    const char* next = input.c_str();
    unsigned count = 0;
    int used = 0;
    // NOLINTNEXTLINE(cert-err34-c): the reference is the C library's own reading
    while (std::sscanf(next, "%u%n", &count, &used) == 1 && count != 0) {
        char line[64];
        std::snprintf(line, sizeof line, "%u minutes are %u:%02u HH:MM\n", count, count / 60,
                      count % 60);
        out += line;
        out += kPrompt;
        next += used;
    }
    return out;
}

// Blanks, signs, digit runs that fit a minute count, and now and then junk,
// among it the control characters just outside the white space range.
std::string randomInput(std::mt19937& random) {
    const std::string blanks = " \t\n\v\f\r";
    const std::string junk = "ax.,;:/_#\b\x0e\x1f\x7f";
    auto pick = [&random](const std::string& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    auto chance = [&random](int percent) {
        return std::uniform_int_distribution<int>(1, 100)(random) <= percent;
    };
    std::string input;
    const int pieces = std::uniform_int_distribution<int>(0, 12)(random);
    for (int i = 0; i < pieces; ++i) {
        const int blankCount = std::uniform_int_distribution<int>(chance(15) ? 0 : 1, 3)(random);
        for (int b = 0; b < blankCount; ++b) {
            input += pick(blanks);
        }
        if (chance(10)) {
            input += pick("+-");
        }
        if (chance(8)) {
            input += pick(junk);
            continue;
        }
        if (chance(10)) {
            input.append(std::uniform_int_distribution<std::size_t>(1, 3)(random), '0');
        }
        const std::uint32_t count =
            chance(50) ? std::uniform_int_distribution<std::uint32_t>(0, 3000)(random)
                       : std::uniform_int_distribution<std::uint32_t>()(random);
        input += std::to_string(count);
        // Digits straight after digits would make one longer run, so a blank
        // or junk always follows.
        input += chance(85) ? pick(blanks) : pick(junk);
    }
    return input;
}

// Split into parts with seeds of their own, which CTest can run side by side.
class Differential : public testing::TestWithParam<int> {};

TEST_P(Differential, ReadsAsTheCLibraryDoesWhereverTheDigitsFit) {
    std::mt19937 random(20261222U + static_cast<unsigned>(GetParam()));
    for (int i = 0; i < 100; ++i) {
        const std::string input = randomInput(random);
        SCOPED_TRACE("input: " + shown(input));
        const Outcome outcome = run(input);
        ASSERT_TRUE(ended(outcome));
        ASSERT_EQ(libraryDialogue(input), outcome.out);
        ASSERT_TRUE(exitedWith(outcome, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, Differential, testing::Range(0, 10));

}  // namespace
}  // namespace minutes_test
