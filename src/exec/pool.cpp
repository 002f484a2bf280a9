#include <deque>
#include <memory>
#include <new>
#include <utility>

#include "exec/exec.h"

namespace exec {

namespace {

// The pool. Its threads wait for tasks for as long as the process lives: a listing ends with exit(),
// and a thread still waiting on a share then must not hold it up.
struct Pool {
    std::mutex m;
    std::condition_variable handed;           // a task was put into tasks
    std::deque<std::function<void()>> tasks;  // handed to idle threads, not yet taken; guarded by m
    std::size_t idle = 0;                     // threads waiting for a task; guarded by m
};

// Never destroyed: a thread may still be waiting on it while the process ends.
Pool& pool()
{
    static Pool* const p = new Pool;
    return *p;
}

}  // namespace

namespace detail {

void thread_main(void* arg)
{
    std::function<void()> task =
        std::move(*std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(arg)));
    Pool& p = pool();
    for (;;) {
        task();
        task = nullptr;  // what it holds goes before the thread waits for the next
        std::unique_lock lock(p.m);
        ++p.idle;
        p.handed.wait(lock, [&p] { return !p.tasks.empty(); });
        --p.idle;
        task = std::move(p.tasks.front());
        p.tasks.pop_front();
    }
}

}  // namespace detail

bool start(std::function<void()> task)
{
    Pool& p = pool();
    try {
        {
            // Each task waiting in the queue has an idle thread of its own that will take it.
            const std::lock_guard lock(p.m);
            if (p.idle > p.tasks.size()) {
                p.tasks.push_back(std::move(task));
                p.handed.notify_one();
                return true;
            }
        }
        auto first = std::make_unique<std::function<void()>>(std::move(task));
        if (!detail::start_thread(first.get()))
            return false;
        static_cast<void>(first.release());  // the new thread's now
        return true;
    } catch (const std::bad_alloc&) {  // no room for the task or the queue
        return false;
    }
}

bool Tasks::start(std::function<void()> task)
{
    {
        const std::lock_guard lock(m_);
        ++running_;
    }
    const bool started = exec::start([this, task = std::move(task)]() mutable {
        task();
        task = nullptr;  // what it holds goes before the waiter may go on
        const std::lock_guard lock(m_);
        if (--running_ == 0)
            ended_.notify_all();
    });
    if (!started) {
        const std::lock_guard lock(m_);
        --running_;
    }
    return started;
}

void Tasks::wait()
{
    std::unique_lock lock(m_);
    ended_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace exec
