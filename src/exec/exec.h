// The program's threads: one pool, whose threads are started as the work asks for them and then kept
// for the rest of the run, waiting for the next task. Every thread but the main one is the pool's;
// each has a small stack and every signal blocked, so that only the main thread ever runs a handler.
//
// When no thread can be had (the system refuses one, or the memory to keep it), start() says so and
// the caller does the work on its own thread: that is the one rule for it, and every helper below
// keeps it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace exec {

// Runs task on a thread of the pool, an idle one or one started for it, never on the caller's. False
// when no thread could be had: the task was not run, and the caller does the work itself.
// Precondition: task throws nothing.
bool start(std::function<void()> task);

// Tasks started together and waited for together: the destructor waits for those still running, so
// that none outlives what it works on. Start and wait on one thread.
class Tasks {
public:
    Tasks() = default;
    Tasks(const Tasks&) = delete;
    Tasks& operator=(const Tasks&) = delete;
    ~Tasks() { wait(); }

    // As exec::start: false when the task was not run. Precondition: task throws nothing.
    bool start(std::function<void()> task);
    // Returns once every task started has returned.
    void wait();

private:
    std::mutex m_;
    std::condition_variable ended_;  // running_ fell to 0
    std::size_t running_ = 0;        // started, not yet returned; guarded by m_
};

namespace detail {

// The stack of every thread of the pool: no task calls deep code, and under a limit of the address
// space (ulimit -v) the system's default of megabytes each would leave no room for a large listing.
inline constexpr std::size_t thread_stack_bytes = 256 * 1024;

// The system's side, one file for each system beside the rest of its code: starts a thread, detached,
// with a stack of thread_stack_bytes and every signal blocked, that calls thread_main(arg); false when
// the system gives none. Tests put a call in its place that refuses, as a system out of threads does;
// it is changed only while no task is being started.
extern bool (*start_thread)(void* arg);
// What a pool thread runs, given the arg of start_thread.
void thread_main(void* arg);

}  // namespace detail

}  // namespace exec
