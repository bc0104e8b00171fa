// The plain form of the dialogue, with the C library's formatted reading and
// writing: the baseline the benchmark measures minutes against. It differs
// only where its reads are undefined, for digits past the range, which the
// benchmark's input never has.
#include <cstdio>

int main() {
    unsigned count = 0;
    for (;;) {
        std::fputs("Time in minutes (0 to quit): ", stdout);
        // NOLINTNEXTLINE(cert-err34-c): the baseline is the C library's own reading
        if (std::scanf("%u", &count) != 1 || count == 0) {
            return 0;
        }
        std::printf("%u minutes are %u:%02u HH:MM\n", count, count / 60, count % 60);
    }
}
