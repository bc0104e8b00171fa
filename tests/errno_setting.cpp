// An ungetc and a ferror that set errno even when they succeed, as POSIX
// allows of any call whose page does not say otherwise. Preloaded into the program by the
// tests of its messages, they show that each reason is taken at the call
// that failed, whatever the calls after it leave in errno. With
// MINUTES_TEST_PRELOADED set to a number, the program exits with it at once,
// so that a test can tell that the library has loaded.
// Built as the errno_setting target.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <unistd.h>

namespace {

// What the calls leave in errno: a value that no failure of the program's
// streams gives.
constexpr int kLeftInErrno = EDOM;

template <class Function>
Function next(const char* name) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym gives a void*
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void exitWhereAsked() {
    if (const char* status = std::getenv("MINUTES_TEST_PRELOADED")) {
        _exit(static_cast<int>(std::strtol(status, nullptr, 10)));
    }
}

}  // namespace

extern "C" int ungetc(int c, FILE* stream) {
    static const auto real = next<int (*)(int, FILE*)>("ungetc");
    const int result = real(c, stream);
    errno = kLeftInErrno;
    return result;
}

extern "C" int ferror(FILE* stream) {
    static const auto real = next<int (*)(FILE*)>("ferror");
    const int result = real(stream);
    errno = kLeftInErrno;
    return result;
}
