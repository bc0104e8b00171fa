// Reads one character from standard input, then writes BYTES bytes to
// standard output one at a time, both streams buffered as the C library
// buffers them when nothing is chosen: built as the program is, on its C
// library, so that what it takes from a pipe and the sizes of its writes are
// that library's own blocks, which the suite expects where the program keeps
// them.
// Usage: minutes_default_buffering BYTES
#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: minutes_default_buffering BYTES\n", stderr);
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    const long bytes = std::strtol(argv[1], &end, 10);
    if (errno != 0 || end == argv[1] || *end != '\0' || bytes < 0 || bytes > (1L << 24)) {
        std::fprintf(stderr, "minutes_default_buffering: not a count of bytes: %s\n", argv[1]);
        return 2;
    }
    if (std::getchar() == EOF && std::ferror(stdin) != 0) {
        return 1;
    }
    for (long i = 0; i < bytes; ++i) {
        if (std::putchar('x') == EOF) {
            return 1;
        }
    }
    if (std::fclose(stdout) != 0) {
        return 1;
    }
    return 0;
}
