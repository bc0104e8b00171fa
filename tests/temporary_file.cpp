#include "temporary_file.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "descriptors.hpp"

namespace minutes_test {
namespace {

std::string temporaryDirectory() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

[[noreturn]] void cannotMake(const std::string& what) {
    throw std::runtime_error("cannot make " + what + ": " + std::strerror(errno));
}

// A directory of its own in $TMPDIR, as mkfifo makes no name of its own.
std::string madeDirectory() {
    std::string directory = temporaryDirectory() + "/minutes-test-XXXXXX";
    if (mkdtemp(directory.data()) == nullptr) {
        cannotMake("a directory " + directory);
    }
    return directory;
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& content, off_t at)
    : path_(temporaryDirectory() + "/minutes-test-XXXXXX"), at_(at) {
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0 || ftruncate(fd_, at) != 0 ||
        pwrite(fd_, content.data(), content.size(), at) != static_cast<ssize_t>(content.size())) {
        cannotMake("the file " + path_);
    }
    lseek(fd_, at, SEEK_SET);
}

TemporaryFile::~TemporaryFile() {
    closeFd(fd_);
    unlink(path_.c_str());
}

std::string TemporaryFile::content() const {
    int reader = openOrThrow(path_.c_str(), O_RDONLY);
    lseek(reader, at_, SEEK_SET);
    std::string all = readToTheEnd(reader);
    closeFd(reader);
    return all;
}

TemporaryPipe::TemporaryPipe(const std::string& content)
    : directory_(madeDirectory()), path_(directory_ + "/pipe") {
    if (mkfifo(path_.c_str(), S_IRUSR | S_IWUSR) != 0) {
        cannotMake("the named pipe " + path_);
    }
    // Opened to read first, without waiting for a writer, so that the
    // writer's open does not wait for a reader either.
    fd_ = openOrThrow(path_.c_str(), O_RDONLY | O_NONBLOCK);
    int writer = openOrThrow(path_.c_str(), O_WRONLY);
    // More would wait for a read that never comes.
    if (static_cast<long>(content.size()) > fcntl(writer, F_GETPIPE_SZ)) {
        closeFd(writer);
        throw std::runtime_error("more input than the named pipe " + path_ + " holds");
    }
    writeAll(writer, content);
    closeFd(writer);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

TemporaryPipe::~TemporaryPipe() {
    closeFd(fd_);
    unlink(path_.c_str());
    rmdir(directory_.c_str());
}

}  // namespace minutes_test
