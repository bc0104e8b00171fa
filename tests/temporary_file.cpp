#include "temporary_file.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "descriptors.hpp"

namespace minutes_test {

TemporaryFile::TemporaryFile(const std::string& content, off_t at) : at_(at) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/minutes-test-XXXXXX";
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0 || ftruncate(fd_, at) != 0 ||
        pwrite(fd_, content.data(), content.size(), at) != static_cast<ssize_t>(content.size())) {
        throw std::runtime_error("cannot make the file " + path_ + ": " + std::strerror(errno));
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

}  // namespace minutes_test
