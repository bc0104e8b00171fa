// A strerror that words every reason otherwise ("reason 5"), as another C
// library might. Preloaded into the suite and, through it, into the program,
// it shows that no test depends on one C library's wording.
// Built as the reworded_strerror target; .ci/gates preloads it.
#include <cstdio>

extern "C" char* strerror(int error) {
    // One thread; the text lasts until the next call, as strerror's may.
    static char text[32];
    std::snprintf(text, sizeof text, "reason %d", error);
    return text;
}
