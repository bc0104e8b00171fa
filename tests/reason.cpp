#include "reason.hpp"

#include <map>
#include <stdexcept>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "descriptors.hpp"

namespace minutes_test {

std::string reason(int error) {
    static std::map<int, std::string> known;
    const auto found = known.find(error);
    if (found != known.end()) {
        return found->second;
    }
    std::string program = MINUTES_STRERROR_PATH;
    std::string number = std::to_string(error);
    char* const argv[] = {program.data(), number.data(), nullptr};
    Pipe out = makePipe();
    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    posix_spawn_file_actions_adddup2(&streams, out.write, STDOUT_FILENO);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &streams, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&streams);
    closeFd(out.write);
    const std::string text = failed == 0 ? readToTheEnd(out.read) : "";
    closeFd(out.read);
    int status = 0;
    if (failed != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || text.empty()) {
        throw std::runtime_error(program + " " + number + " gave no reason");
    }
    return known[error] = text;
}

}  // namespace minutes_test
