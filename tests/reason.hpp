// The reason that the program's own C library gives for an error number,
// which may not be the suite's: the program may be built for another one.
#ifndef MINUTES_TESTS_REASON_HPP
#define MINUTES_TESTS_REASON_HPP

#include <string>

namespace minutes_test {

// strerror's text for `error` in the program's C library, asked of a helper
// built as the program is; throws where the helper cannot say.
std::string reason(int error);

}  // namespace minutes_test

#endif
