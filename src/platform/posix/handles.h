// Owners of the system's handles: each closes what it holds on every way out of its scope.
#pragma once

#include "internal.h"

#include <dirent.h>
#include <unistd.h>

#include <utility>

namespace platform::detail {

// A file descriptor; -1 holds nothing.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    ~Fd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// A directory stream; closing it closes the descriptor it was opened on.
class DirStream {
public:
    DirStream() = default;
    // Takes the descriptor over only when the stream could be made; otherwise fd keeps it.
    explicit DirStream(Fd& fd) : dir_(::fdopendir(fd.get()))
    {
        if (dir_ != nullptr)
            fd.release();
    }
    explicit DirStream(const char* path) : dir_(::opendir(path)) {}
    DirStream(const DirStream&) = delete;
    DirStream& operator=(const DirStream&) = delete;
    ~DirStream()
    {
        if (dir_ != nullptr)
            ::closedir(dir_);
    }

    explicit operator bool() const { return dir_ != nullptr; }
    int fd() const { return ::dirfd(dir_); }
    const struct dirent* next() { return ::readdir(dir_); }

private:
    DIR* dir_ = nullptr;
};

}  // namespace platform::detail
