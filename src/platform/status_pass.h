// The status queries of a directory's entries, made on worker threads while the directory is still
// being read, each relative to the open directory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace platform {

class StatusPass {
public:
    StatusPass(int dir_fd, Snapshot& snap) : fd_(dir_fd), snap_(snap) {}
    ~StatusPass()
    {
        finish_reading();
        finish();
    }
    StatusPass(const StatusPass&) = delete;
    StatusPass& operator=(const StatusPass&) = delete;

    // The first n entries are complete; their status may be queried.
    void publish(std::size_t n);
    // Around anything that may move the snapshot's arrays: no query runs in between.
    void pause();
    void resume();
    // All entries are read and published.
    void finish_reading();
    // Waits until every entry's status has been queried.
    void finish();

private:
    void work();

    int fd_;
    Snapshot& snap_;
    std::mutex m_;
    std::condition_variable more_, idle_;
    std::size_t ready_ = 0;    // entries published
    std::size_t claimed_ = 0;  // entries handed to a worker
    bool reading_ = true;
    bool paused_ = false;
    int busy_ = 0;
    std::vector<std::thread> workers_;
};

// The status of entries [from, to); a link is followed, a dangling one gives its own status.
void query_status(int dir_fd, Snapshot& snap, std::size_t from, std::size_t to);

}  // namespace platform
