// The C library's calls that the program makes once a stream has failed,
// before it has taken that failure's errno, and that here set errno even
// when they succeed, as POSIX allows of any call whose page does not say
// otherwise. Preloaded into the program by the tests of its messages, they
// show that each reason is taken at the call that failed, whatever the calls
// after it leave in errno. A call that fails keeps the errno that it failed
// with; ungetc and funlockfile, whose pages give no errno for any failure,
// set it always. ferror, feof and strerror are left alone: POSIX has them
// keep errno.
// With MINUTES_TEST_PRELOADED set to a number, the program exits with it at
// once, so that a test can tell that the library has loaded.
// Built as the errno_setting target.

// These are the C library's own names, defined here: not glibc's inline
// wrappers of them (printf as __printf_chk), nor the names that a header
// maps them to (lseek as lseek64).
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): glibc's names
#undef _FORTIFY_SOURCE
#undef _FILE_OFFSET_BITS
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <sys/types.h>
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

// A result of a call, with errno as the call left it where it failed, and
// kLeftInErrno where it did not.
template <class Result>
Result after(Result result, bool failed) {
    if (!failed) {
        errno = kLeftInErrno;
    }
    return result;
}

// The same for a call whose failure gives no errno.
template <class Result>
Result afterAny(Result result) {
    return after(result, false);
}

__attribute__((constructor)) void exitWhereAsked() {
    if (const char* status = std::getenv("MINUTES_TEST_PRELOADED")) {
        _exit(static_cast<int>(std::strtol(status, nullptr, 10)));
    }
}

}  // namespace

extern "C" int ungetc(int c, FILE* stream) {
    static const auto real = next<int (*)(int, FILE*)>("ungetc");
    return afterAny(real(c, stream));
}

extern "C" void funlockfile(FILE* stream) {
    static const auto real = next<void (*)(FILE*)>("funlockfile");
    real(stream);
    errno = kLeftInErrno;
}

extern "C" int fflush(FILE* stream) {
    static const auto real = next<int (*)(FILE*)>("fflush");
    const int result = real(stream);
    return after(result, result == EOF);
}

extern "C" int fclose(FILE* stream) {
    static const auto real = next<int (*)(FILE*)>("fclose");
    const int result = real(stream);
    return after(result, result == EOF);
}

extern "C" int fputs(const char* text, FILE* stream) {
    static const auto real = next<int (*)(const char*, FILE*)>("fputs");
    const int result = real(text, stream);
    return after(result, result == EOF);
}

// What a compiler may make of an fputs whose result goes unused.
extern "C" std::size_t fwrite(const void* data, std::size_t size, std::size_t count, FILE* stream) {
    static const auto real =
        next<std::size_t (*)(const void*, std::size_t, std::size_t, FILE*)>("fwrite");
    const std::size_t result = real(data, size, count, stream);
    return after(result, result < count);
}

extern "C" off_t lseek(int fd, off_t offset, int whence) {
    static const auto real = next<off_t (*)(int, off_t, int)>("lseek");
    const off_t result = real(fd, offset, whence);
    return after(result, result < 0);
}

// The printf family, each through the C library's form that takes a
// va_list.
extern "C" int vfprintf(FILE* stream, const char* format, va_list arguments) {
    static const auto real = next<int (*)(FILE*, const char*, va_list)>("vfprintf");
    const int result = real(stream, format, arguments);
    return after(result, result < 0);
}

// glibc's <stdio.h> defines vprintf inline in a build that optimizes, so the
// function here takes that name as its symbol's alone.
extern "C" int interposedVprintf(const char* format, va_list arguments) __asm__("vprintf");

extern "C" int interposedVprintf(const char* format, va_list arguments) {
    static const auto real = next<int (*)(const char*, va_list)>("vprintf");
    const int result = real(format, arguments);
    return after(result, result < 0);
}

// NOLINTBEGIN(cert-dcl50-cpp): variadic, as the C library's own are
extern "C" int fprintf(FILE* stream, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = vfprintf(stream, format, arguments);
    va_end(arguments);
    return result;
}

extern "C" int printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = interposedVprintf(format, arguments);
    va_end(arguments);
    return result;
}
// NOLINTEND(cert-dcl50-cpp)

#if defined(__GLIBC__)
// glibc's 64-bit lseek, which a program with a 64-bit off_t calls, and the
// checking forms of printf and fprintf that a build with _FORTIFY_SOURCE
// calls.
extern "C" off64_t lseek64(int fd, off64_t offset, int whence) {
    static const auto real = next<off64_t (*)(int, off64_t, int)>("lseek64");
    const off64_t result = real(fd, offset, whence);
    return after(result, result < 0);
}

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): glibc's names
// NOLINTBEGIN(cert-dcl50-cpp): variadic, as glibc's own are
extern "C" int __vfprintf_chk(FILE* stream, int flag, const char* format, va_list arguments) {
    static const auto real = next<int (*)(FILE*, int, const char*, va_list)>("__vfprintf_chk");
    const int result = real(stream, flag, format, arguments);
    return after(result, result < 0);
}

extern "C" int __vprintf_chk(int flag, const char* format, va_list arguments) {
    static const auto real = next<int (*)(int, const char*, va_list)>("__vprintf_chk");
    const int result = real(flag, format, arguments);
    return after(result, result < 0);
}

extern "C" int __fprintf_chk(FILE* stream, int flag, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = __vfprintf_chk(stream, flag, format, arguments);
    va_end(arguments);
    return result;
}

extern "C" int __printf_chk(int flag, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = __vprintf_chk(flag, format, arguments);
    va_end(arguments);
    return result;
}
// NOLINTEND(cert-dcl50-cpp)
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#endif
