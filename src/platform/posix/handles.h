// Owners of the system's handles: each closes what it holds on every way out of its scope.
#pragma once

#include "internal.h"

#include <dirent.h>
#include <iconv.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/snapshot.h"
#include "platform/tuning.h"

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

// A conversion between two character sets (iconv); false when the system has none.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~Iconv()
    {
        if (*this)
            ::iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    explicit operator bool() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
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

// Reads the next records of an open directory into buffer, as getdents64 does: the bytes read, 0 at
// the end, -1 with errno on a failure. The tests put a call in its place that fails part-way, as a
// share does; it is set only while no directory is being read.
extern ssize_t (*read_records)(int fd, void* buffer, std::size_t size);

// Reads records, again where a signal interrupted the call.
inline ssize_t read_records_again(int fd, void* buffer, std::size_t size)
{
    ssize_t n;
    do
        n = read_records(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

// The type of an entry whose name a directory reader gave: the d_type byte that the kernel's record
// (struct dirent64) has just before the name.
inline unsigned char type_of_name(const char* name)
{
    static_assert(offsetof(struct dirent64, d_name) == offsetof(struct dirent64, d_type) + 1);
    return static_cast<unsigned char>(name[-1]);
}

// The kernel's type of an entry (d_type) as the listing's kind.
inline Kind kind_of_type(unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return Kind::directory;
    case DT_LNK:  // a link lists as what it leads to
        return Kind::link;
    case DT_UNKNOWN:
        return Kind::unknown;
    default:
        return Kind::other;
    }
}

// The names of an open directory, read many at a time straight from the kernel: a directory of a
// million entries is read in a few hundred calls, with no lock taken per name.
class DirReader {
public:
    explicit DirReader(int fd) : fd_(fd) {}
    DirReader(const DirReader&) = delete;
    DirReader& operator=(const DirReader&) = delete;

    // The next name; nullptr at the end, or when the directory cannot be read further: error() then
    // says why. The byte before the name is its type (see type_of_name).
    const char* next()
    {
        if (at_ == filled_) {
            const ssize_t n = read_records_again(fd_, buffer_.get(), size * sizeof(std::uint64_t));
            if (n <= 0) {
                error_ = n < 0 ? errno : 0;
                return nullptr;
            }
            filled_ = static_cast<std::size_t>(n);
            at_ = 0;
        }
        const auto* e = reinterpret_cast<const struct dirent64*>(reinterpret_cast<const char*>(buffer_.get()) + at_);
        at_ += e->d_reclen;
        return e->d_name;
    }

    // The errno of the read that failed; 0 while the reading goes on, and at the end.
    int error() const { return error_; }

private:
    // In words: aligned for the kernel's records.
    static constexpr std::size_t size = tuning::directory_buffer_bytes / sizeof(std::uint64_t);
    int fd_;
    int error_ = 0;
    std::unique_ptr<std::uint64_t[]> buffer_ = std::make_unique_for_overwrite<std::uint64_t[]>(size);
    std::size_t filled_ = 0, at_ = 0;
};

}  // namespace platform::detail
