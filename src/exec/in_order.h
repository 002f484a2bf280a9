// Pieces of work made on several threads and taken in their order, with few held at a time: the
// formatting of a long listing on every processor, written by one thread.
#pragma once

#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <vector>

#include "exec/exec.h"

namespace exec {

// Makes pieces 0 to pieces - 1 with make(i, slot) on up to threads threads of the pool, while this
// thread hands each one, in order, to put(i, slot) as soon as it and all before it are made. A slot
// (of type Slot) is kept for the next pieces, so that its room is made once. At most ahead pieces are
// made before the one being put, so the memory held stays small however long the output is. What make
// throws is thrown here in its piece's turn; what put throws stops the threads first. Without a thread
// to be had, each piece is made here just before it is put.
// Precondition: threads >= 1, ahead >= 1.
template <class Slot, class Make, class Put>
void in_order(unsigned threads, std::size_t pieces, std::size_t ahead, const Make& make, const Put& put)
{
    assert(threads >= 1 && ahead >= 1);
    // A cache line each: the threads write their slots on every piece, and slots that shared a line
    // would make them take turns at it.
    struct alignas(64) Place {
        Slot slot;
        std::exception_ptr failed;
        bool ready = false;  // guarded by m
    };
    std::vector<Place> places(ahead);
    std::mutex m;
    std::condition_variable room;  // the threads wait here for a piece they may make
    std::condition_variable made;  // this thread waits here for the piece to put
    std::size_t next = 0;          // the first piece no thread has taken; guarded by m
    std::size_t put_so_far = 0;    // guarded by m
    unsigned waiting = 0;          // threads waiting for room; guarded by m
    bool stopping = false;         // put threw: the threads end; guarded by m

    // The work is over for a thread when every piece has been taken, or put gave up.
    const auto work = [&] {
        for (;;) {
            std::unique_lock lock(m);
            ++waiting;
            room.wait(lock, [&] { return stopping || next >= pieces || next < put_so_far + ahead; });
            --waiting;
            if (stopping || next >= pieces)
                return;
            const std::size_t i = next++;
            lock.unlock();
            Place& p = places[i % ahead];
            try {
                make(i, p.slot);
            } catch (...) {
                p.failed = std::current_exception();
            }
            lock.lock();
            p.ready = true;
            if (i == put_so_far)  // the one being waited for
                made.notify_one();
        }
    };
    Tasks workers;
    const auto stop = [&] {
        {
            const std::lock_guard lock(m);
            stopping = true;
        }
        room.notify_all();
        workers.wait();
    };
    unsigned started = 0;
    for (; started < threads && started < pieces; ++started)
        if (!workers.start(work))
            break;
    if (started == 0) {
        Slot slot;
        for (std::size_t i = 0; i < pieces; ++i) {
            make(i, slot);
            put(i, slot);
        }
        return;
    }
    try {
        // Every piece made by the time the next one is, is taken at once: one lock and one wake-up of
        // the threads for all of them, not one for each.
        for (std::size_t i = 0; i < pieces;) {
            std::size_t made_now = 1;
            {
                std::unique_lock lock(m);
                made.wait(lock, [&] { return places[i % ahead].ready; });
                while (i + made_now < pieces && made_now < ahead && places[(i + made_now) % ahead].ready)
                    ++made_now;
            }
            // Their places are this thread's until put_so_far passes them.
            for (std::size_t k = i; k < i + made_now; ++k) {
                Place& p = places[k % ahead];
                if (p.failed)
                    std::rethrow_exception(p.failed);
                put(k, p.slot);
            }
            {
                const std::lock_guard lock(m);
                for (std::size_t k = i; k < i + made_now; ++k)
                    places[k % ahead].ready = false;
                i += made_now;
                put_so_far = i;
                if (waiting == 0)
                    continue;
            }
            room.notify_all();
        }
    } catch (...) {
        stop();
        throw;
    }
    stop();
}

}  // namespace exec
