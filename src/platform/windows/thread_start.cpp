// The pool's threads on Windows, where a console's Ctrl+C comes on a thread of its own and no signal
// needs blocking.
#include <windows.h>

#include "exec/exec.h"

namespace exec::detail {

namespace {

DWORD WINAPI run(LPVOID arg)
{
    thread_main(arg);
    return 0;
}

bool start_system_thread(void* arg)
{
    const HANDLE thread =
        ::CreateThread(nullptr, thread_stack_bytes, run, arg, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr)
        return false;
    ::CloseHandle(thread);  // detached: it runs for as long as the process does
    return true;
}

}  // namespace

bool (*start_thread)(void* arg) = start_system_thread;

}  // namespace exec::detail
