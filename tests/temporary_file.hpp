// Files of the test's own, for the program's input or output: regular files
// and named pipes.
#ifndef MINUTES_TESTS_TEMPORARY_FILE_HPP
#define MINUTES_TESTS_TEMPORARY_FILE_HPP

#include <string>

#include <sys/types.h>

namespace minutes_test {

// A file of its own in $TMPDIR (/tmp when that is unset), removed at the end
// of the test, its descriptor at the start of `content`. The content starts
// at `at`, after a hole that costs no disk (a sparse file, as `truncate`
// makes it), which the file has even where the content is empty.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& content = "", off_t at = 0);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    const char* path() const { return path_.c_str(); }
    // All that the file holds now, from where its content starts.
    std::string content() const;

private:
    std::string path_;
    off_t at_;
    int fd_ = -1;
};

// A named pipe of its own in $TMPDIR, removed at the end of the test, that
// holds `content`, which must fit in it, and has no writer: a read gives all
// of the content, and the next one the end of file. Its descriptor
// reads it and blocks; unlike a pipe's, its path names it to strace's -P.
class TemporaryPipe {
public:
    explicit TemporaryPipe(const std::string& content);
    ~TemporaryPipe();
    TemporaryPipe(const TemporaryPipe&) = delete;
    TemporaryPipe& operator=(const TemporaryPipe&) = delete;

    int fd() const { return fd_; }
    const char* path() const { return path_.c_str(); }

private:
    std::string directory_;
    std::string path_;
    int fd_ = -1;
};

}  // namespace minutes_test

#endif
