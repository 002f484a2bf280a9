// The status queries of a directory's entries, made on worker threads while the directory is still
// being read, each relative to the open directory.
#pragma once

#include "internal.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "dos_attrs.h"
#include "platform/snapshot.h"

namespace platform::detail {

// Full blocks are handed over as they are read; each is taken whole by one worker, and nothing else
// touches it until finish(). Without enough blocks for a worker, finish() does the queries itself.
class StatusPass {
public:
    explicit StatusPass(int dir_fd) : fd_(dir_fd), source_(dos_source(dir_fd)) {}
    StatusPass(const StatusPass&) = delete;
    StatusPass& operator=(const StatusPass&) = delete;

    // Precondition: the block's names are complete, and the caller does not touch it again before
    // finish() has returned.
    void hand(Block& block);
    // Queries what is left and waits until every handed block is done.
    void finish();

private:
    struct Handed {
        Block* block;
        std::size_t first;  // the index of its first entry in the directory
    };
    void work(std::stop_token stop);
    std::optional<Handed> take();
    void query(const Handed& h);

    int fd_;
    DosSource source_;        // where this directory's entries keep DOS bits
    SambaProbe samba_;        // whether they are worth asking for, when the source is Samba's
    std::size_t handed_ = 0;  // entries handed so far
    std::mutex m_;
    std::condition_variable_any more_;
    std::deque<Handed> waiting_;  // handed, not yet taken
    bool reading_ = true;
    // Declared last: on every way out the workers are stopped and joined before the rest goes.
    std::vector<std::jthread> workers_;
};

// The status of every entry of a block; a link is followed, a dangling one gives its own status. The
// attribute bits come from the disk's DOS bits where source has them (samba says which of those
// entries, first the index of the block's first entry), else from the mode.
void query_status(int dir_fd, Block& block, DosSource source = DosSource::none, SambaProbe* samba = nullptr,
                  std::size_t first = 0);

}  // namespace platform::detail
