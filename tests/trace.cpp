/*
 * Builds the strace launch and options that log a program's reads, writes and closes, and turns
 * the resulting log text into a list of calls that tests can compare. standardStreamCalls does the
 * parsing and keeps log order. The functions after it work on that list alone, so they never see
 * the log itself.
 */
#include "trace.hpp"

#include <algorithm>
#include <cstddef>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace minutes_test {

Launch underStrace(std::vector<std::string> options) {
    Launch launch{""};
    launch.environment = {"ASAN_OPTIONS=detect_leaks=0"};
    launch.wrapper = {"strace", "-qq"};
    launch.wrapper.insert(launch.wrapper.end(), options.begin(), options.end());
    return launch;
}

std::vector<std::string> streamCallTrace(const std::string& path,
                                         const std::vector<std::string>& more) {
    std::vector<std::string> options = {"-s0", "-o", path, "-e",
                                        "trace=" + kReadCalls + "," + kWriteCalls + ",close"};
    // Last, so that a caller's filter or injection adds to the settings above.
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

std::vector<StreamCall> standardStreamCalls(const std::string& log) {
    // Lines such as `write(1, ""..., 65536) = 65536`, `read(0, ""..., 4096) =
    // -1 EAGAIN (...)`, `writev(1, [...], 2) = 1036` and `close(1) = 0`.
    const std::regex call(R"(^(read|readv|write|writev)\((0|1), .*\) += (-?[0-9]+))");
    // Matches whatever the close returned, so a failed close ends the list too.
    const std::regex close(R"(^close\(1\))");
    std::vector<StreamCall> calls;
    std::istringstream lines(log);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line) && !std::regex_search(line, close)) {
        // A line with no number as its result, such as one ending in `= ?`, is skipped.
        if (!std::regex_search(line, match, call)) {
            continue;
        }
        // Five letters are compared so that writev counts as a write.
        const bool write = match[1].str().compare(0, 5, "write") == 0;
        // Standard input is read and standard output written, not the other way.
        if (match[2] == (write ? "1" : "0")) {
            calls.push_back({write ? StreamCall::Write : StreamCall::Read, std::stol(match[3])});
        }
    }
    return calls;
}

std::string callsAfterTheFailedWrite(const std::vector<StreamCall>& calls) {
    std::size_t failed = 0;
    // A failed read, such as -1 for EAGAIN, does not stop the search.
    while (failed < calls.size() &&
           !(calls[failed].kind == StreamCall::Write && calls[failed].result < 0)) {
        ++failed;
    }
    if (failed == calls.size()) {
        return "no write failed";
    }
    // With 12 calls and the failure at index 1, end is 10: indexes 2 to 9 are shown, then "and 2
    // more".
    const std::size_t end = std::min(calls.size(), failed + 1 + kCallsShown);
    std::string after;
    for (std::size_t i = failed + 1; i < end; ++i) {
        after += (calls[i].kind == StreamCall::Read ? "read " : "write ") +
                 std::to_string(calls[i].result) + " ";
    }
    if (end < calls.size()) {
        after += "and " + std::to_string(calls.size() - end) + " more";
    }
    return after;
}

std::vector<long> results(const std::vector<StreamCall>& calls, StreamCall::Kind kind) {
    std::vector<long> of;
    for (const StreamCall& c : calls) {
        if (c.kind == kind) {
            of.push_back(c.result);
        }
    }
    return of;
}

}  // namespace minutes_test
