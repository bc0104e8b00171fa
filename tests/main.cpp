// The suite's entry: process-wide setup once, before any test.
#include <csignal>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class ProcessSetup : public testing::Environment {
public:
    void SetUp() override {
        // A program that has died fails the test that writes to it, instead
        // of killing the suite.
        std::signal(SIGPIPE, SIG_IGN);
        // Descriptors 0 to 2 of the suite itself are held, on /dev/null where
        // it was started without them, so that no descriptor made for a
        // program lands there and is lost in the program's redirections.
        int fd = open("/dev/null", O_RDWR);
        while (fd >= 0 && fd <= STDERR_FILENO) {
            fd = open("/dev/null", O_RDWR);
        }
        if (fd >= 0) {
            close(fd);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new ProcessSetup);  // GoogleTest owns it
    return RUN_ALL_TESTS();
}
