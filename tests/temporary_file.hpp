// Files of the test's own, for the program's input or output.
#ifndef MINUTES_TESTS_TEMPORARY_FILE_HPP
#define MINUTES_TESTS_TEMPORARY_FILE_HPP

#include <string>

namespace minutes_test {

// A file of its own in $TMPDIR (/tmp when that is unset), removed at the end
// of the test, its descriptor at the start of `content`.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& content = "");
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    const char* path() const { return path_.c_str(); }
    // All that the file holds now.
    std::string content() const;

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace minutes_test

#endif
