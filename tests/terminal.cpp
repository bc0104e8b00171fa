/*
 * Opens a pseudo-terminal with openpty, then sets close-on-exec on each end by fcntl, since
 * openpty takes no flag for it.
 */
#include "terminal.hpp"

#include <stdexcept>

#include <fcntl.h>
#include <pty.h>

namespace minutes_test {

TerminalPair openTerminal() {
    TerminalPair t;
    if (openpty(&t.master, &t.slave, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    fcntl(t.master, F_SETFD, FD_CLOEXEC);
    fcntl(t.slave, F_SETFD, FD_CLOEXEC);
    return t;
}

}  // namespace minutes_test
