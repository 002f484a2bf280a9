// The pool's threads on POSIX systems.
#include <pthread.h>
#include <signal.h>

#include "exec/exec.h"

namespace exec::detail {

namespace {

void* run(void* arg)
{
    thread_main(arg);
    return nullptr;
}

bool start_system_thread(void* arg)
{
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0)
        return false;
    // A stack the system refuses at this size is left at its default.
    static_cast<void>(::pthread_attr_setstacksize(&attr, thread_stack_bytes));
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // A new thread starts with its creator's signal mask: every signal is blocked while it is made, so
    // that a Ctrl+C or a stop at a prompt is taken by the main thread alone.
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_t thread;
    const bool started = ::pthread_create(&thread, &attr, run, arg) == 0;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::pthread_attr_destroy(&attr);
    return started;
}

}  // namespace

bool (*start_thread)(void* arg) = start_system_thread;

}  // namespace exec::detail
