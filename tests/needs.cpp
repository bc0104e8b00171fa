#include "needs.hpp"

#include <climits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include "descriptors.hpp"
#include "process.hpp"
#include "terminal.hpp"

namespace minutes_test {
namespace {

// The exit status of `program`, found on PATH, run through `wrapper` as the
// suite runs the minutes program, with no input; -1 where it does not exit.
int exitStatus(std::vector<std::string> wrapper, const std::string& program,
               std::vector<std::string> arguments = {}) {
    Launch launch{""};
    launch.wrapper = std::move(wrapper);
    launch.program = program;
    launch.arguments = std::move(arguments);
    return run(launch).status;
}

// strace resolves a -P path through /proc, which a chroot or a container may
// lack: there it traces and injects nothing, though it runs. So the probe
// has a write to /dev/null fail through such a filter, as the tests have the
// program's fail.
bool straceFiltersByPath() {
    return exitStatus({"strace", "-o", "/dev/null"}, "true") == 0 &&
           exitStatus({"strace", "-qq", "-o", "/dev/null", "-P", "/dev/null", "-e", "trace=write",
                       "-e", "inject=write:error=ENOSPC"},
                      "dd", {"if=/dev/zero", "of=/dev/null", "count=1"}) == 1;
}

// stdbuf hands its choice to the program in the environment, where the
// program reads it, and preloads its library through the program's dynamic
// loader: a static program has none and takes the environment alone, but
// the loader of a program that cannot load that library (one of another word
// size) says so on standard error, which each test holds. So the probe runs
// the program through stdbuf, with no input, as it runs it alone.
std::string whyStdbufCannotRunTheProgram() {
    const Outcome alone = run("");
    Launch launch{""};
    throughStdbuf(launch, "-oL");
    const Outcome through = run(launch);
    if (through.status != alone.status || through.signal != alone.signal) {
        return "stdbuf cannot run the program here";
    }
    if (through.err != alone.err) {
        std::string words = through.err;
        if (!words.empty() && words.back() == '\n') {
            words.pop_back();
        }
        return "stdbuf's library does not load into the program: " + words;
    }
    return "";
}

// The kind of program that the build made (tests/CMakeLists.txt), for a
// library that the suite builds for itself: of the word size that the suite
// is built for.
constexpr bool kProgramIsStatic = MINUTES_PROGRAM_STATIC;
constexpr int kProgramWordBits = MINUTES_PROGRAM_WORD_BITS;
constexpr int kSystemWordBits = static_cast<int>(sizeof(void*)) * CHAR_BIT;

std::string whyNoPreloadReachesTheProgram() {
    if (kProgramIsStatic) {
        return "the program is static, and no library that the test preloads loads into it";
    }
    if (kProgramWordBits != kSystemWordBits) {
        return "the program is " + std::to_string(kProgramWordBits) +
               "-bit, and the library that the test would preload into it is " +
               std::to_string(kSystemWordBits) + "-bit";
    }
    // The loader splits LD_PRELOAD's list at spaces and colons alike.
    const std::string library = MINUTES_ERRNO_SETTING_PATH;
    if (library.find_first_of(" :") != std::string::npos) {
        return "the path of the library that the test would preload, " + library +
               ", holds a space or a colon, at which LD_PRELOAD splits it";
    }
    return "";
}

bool terminalOpens() {
    try {
        TerminalPair t = openTerminal();
        closeFd(t.master);
        closeFd(t.slave);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

}  // namespace

std::string whyNot(Tool tool) {
    // Each probe once a run of the suite.
    switch (tool) {
    case Tool::Strace: {
        static const bool works = straceFiltersByPath();
        return works ? ""
                     : "strace is missing, or cannot trace a program's calls by path here (-P "
                       "needs /proc)";
    }
    case Tool::Stdbuf: {
        static const std::string why = whyStdbufCannotRunTheProgram();
        return why;
    }
    case Tool::Preload:
        return whyNoPreloadReachesTheProgram();
    case Tool::Terminal: {
        static const bool works = terminalOpens();
        return works ? "" : "no pseudo-terminal can be opened here";
    }
    }
    return "an unknown tool";
}

std::string whyNoFileReaches(off_t size) {
    rlimit limit = {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
        (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= static_cast<rlim_t>(size))) {
        return "";
    }
    return "the file-size limit (ulimit -f) is " + std::to_string(limit.rlim_cur) +
           " bytes, and the test makes a file of " + std::to_string(size) + " bytes";
}

void Needs::SetUp() {
    for (const Tool tool : needed()) {
        const std::string why = whyNot(tool);
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
    }
}

}  // namespace minutes_test
