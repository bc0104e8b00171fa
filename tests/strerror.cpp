// Prints the C library's text for the error number given, with no newline:
// built as the program is, on its C library, so that the suite expects the
// reasons in the program's own words.
// Usage: minutes_strerror NUMBER
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: minutes_strerror NUMBER\n", stderr);
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(argv[1], &end, 10);
    if (errno != 0 || end == argv[1] || *end != '\0' || number < 0 || number > 4095) {
        std::fprintf(stderr, "minutes_strerror: not an error number: %s\n", argv[1]);
        return 2;
    }
    if (std::fputs(std::strerror(static_cast<int>(number)), stdout) == EOF ||
        std::fclose(stdout) != 0) {
        return 1;
    }
    return 0;
}
