/*
 * Runs a helper program to get the text for an error number and keeps the answer in a static map,
 * so that later calls for it start no process.
 */
#include "reason.hpp"

#include <map>
#include <stdexcept>
#include <string>

#include "process.hpp"

namespace minutes_test {

std::string reason(int error) {
    static std::map<int, std::string> known;
    const auto found = known.find(error);
    if (found != known.end()) {
        return found->second;
    }
    Launch launch{""};
    launch.program = MINUTES_STRERROR_PATH;
    launch.arguments = {std::to_string(error)};
    const Outcome outcome = run(launch);
    // A failure throws before the map is written, so the next call asks again.
    if (!exitedWith(outcome, 0) || outcome.out.empty()) {
        throw std::runtime_error(launch.program + " " + launch.arguments.front() +
                                 " gave no reason");
    }
    return known[error] = outcome.out;
}

}  // namespace minutes_test
