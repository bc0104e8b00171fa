// Runs the program under strace and reads the log of its calls on its
// standard streams.
#ifndef MINUTES_TESTS_TRACE_HPP
#define MINUTES_TESTS_TRACE_HPP

#include <cstddef>
#include <string>
#include <vector>

#include "process.hpp"

namespace minutes_test {

// The system calls that read standard input and write standard output, as
// strace names them in a -e set: glibc reads and writes with read and write,
// musl with readv and writev.
inline const std::string kReadCalls = "read,readv";
inline const std::string kWriteCalls = "write,writev";

// A launch of the program under `strace -qq` with these options.
// LeakSanitizer, in an instrumented build, cannot work under ptrace and is
// turned off.
Launch underStrace(std::vector<std::string> options);

// The strace options that log the program's reads, writes and closes into
// `path`, the bytes left out, followed by `more` (a -P filter, an inject=).
std::vector<std::string> streamCallTrace(const std::string& path,
                                         const std::vector<std::string>& more = {});

// A read from standard input or a write to standard output in such a log,
// and what it returned: the bytes read or written, or -1 where it failed.
struct StreamCall {
    enum Kind { Read, Write } kind;
    long result;
};

// The program's own calls on its standard streams, up to its close of
// standard output: whatever uses descriptor 1 after that (a coverage build's
// data file, at exit) is not the program's output.
std::vector<StreamCall> standardStreamCalls(const std::string& log);

// What a comparison of write results counts, in words.
inline const char* const kWriteResults =
    "what each write of standard output returned: the bytes it wrote, or -1 where it failed";

// What the calls after the first write that failed returned, in words
// ("read 4 write -1 "), "" where there are none, and "no write failed";
// past the first kCallsShown, only how many more there are.
constexpr std::size_t kCallsShown = 8;
std::string callsAfterTheFailedWrite(const std::vector<StreamCall>& calls);

// What each call of one kind returned, of those calls.
std::vector<long> results(const std::vector<StreamCall>& calls, StreamCall::Kind kind);

}  // namespace minutes_test

#endif
