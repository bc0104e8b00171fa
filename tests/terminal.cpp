#include "terminal.hpp"

#include <stdexcept>

#include <fcntl.h>
#include <pty.h>

#include "process.hpp"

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

bool terminalsAvailable() {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return false;
    }
    closeFd(master);
    closeFd(slave);
    return true;
}

}  // namespace minutes_test
