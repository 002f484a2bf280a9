// Pieces of output made on several threads and written in their order, with few held at a time.
#pragma once

#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

#include "console/output.h"

namespace listing::detail {

// Makes pieces 0 to pieces - 1 with make(i, held) on up to threads threads, while this thread hands
// each one, in order, to put(i, held, result) as soon as it and all before it are made; make returns
// a result of type R for put. At most ahead pieces are made before the one being put, so the memory
// held stays small however long the output is. An exception thrown by make is thrown here in its
// piece's turn; one thrown by put stops the threads first.
// Precondition: threads >= 1, ahead >= 1.
template <class R, class Make, class Put>
void in_order(unsigned threads, std::size_t pieces, std::size_t ahead, const Make& make, const Put& put)
{
    assert(threads >= 1 && ahead >= 1);
    // A cache line each: the threads write their slots' buffers on every put, and slots that shared a
    // line would make them take turns at it.
    struct alignas(64) Slot {
        out::Held held;
        R result{};
        std::exception_ptr failed;
        bool ready = false;
    };
    std::vector<Slot> slots(ahead);
    std::mutex m;
    std::condition_variable_any room;  // the threads wait here for a piece they may make
    std::condition_variable made;      // this thread waits here for the piece to put
    std::size_t next = 0;              // the first piece no thread has taken
    std::size_t put_so_far = 0;
    unsigned waiting = 0;  // threads waiting for room

    const auto work = [&](std::stop_token stop) {
        for (;;) {
            std::unique_lock lock(m);
            ++waiting;
            const bool go = room.wait(lock, stop, [&] { return next >= pieces || next < put_so_far + ahead; });
            --waiting;
            if (!go || next >= pieces)
                return;
            const std::size_t i = next++;
            lock.unlock();
            Slot& s = slots[i % ahead];
            s.held.bytes.clear();  // its room is kept for the next piece
            s.held.colored = false;
            try {
                out::Holding holding(s.held);
                s.result = make(i, s.held);
            } catch (...) {
                s.failed = std::current_exception();
            }
            lock.lock();
            s.ready = true;
            if (i == put_so_far)  // the one being waited for
                made.notify_one();
        }
    };
    // Declared last, so that on every way out the threads are stopped and joined first.
    std::vector<std::jthread> workers;
    try {
        for (unsigned t = 0; t < threads && t < pieces; ++t)
            workers.emplace_back(work);
    } catch (const std::system_error&) {  // fewer threads, the same pieces
    }
    if (workers.empty()) {  // not even one: the pieces are made here, each just before it is put
        for (std::size_t i = 0; i < pieces; ++i) {
            out::Held held;
            R result;
            {
                out::Holding holding(held);
                result = make(i, held);
            }
            put(i, held, result);
        }
        return;
    }
    // Every piece made by the time the next one is, is taken at once: one lock and one wake-up of the
    // threads for all of them, not one for each.
    for (std::size_t i = 0; i < pieces;) {
        std::size_t made_now = 1;
        {
            std::unique_lock lock(m);
            made.wait(lock, [&] { return slots[i % ahead].ready; });
            while (i + made_now < pieces && made_now < ahead && slots[(i + made_now) % ahead].ready)
                ++made_now;
        }
        // Their slots are this thread's until put_so_far passes them.
        for (std::size_t k = i; k < i + made_now; ++k) {
            Slot& s = slots[k % ahead];
            if (s.failed)
                std::rethrow_exception(s.failed);
            put(k, s.held, s.result);
        }
        std::lock_guard lock(m);
        for (std::size_t k = i; k < i + made_now; ++k)
            slots[k % ahead].ready = false;
        i += made_now;
        put_so_far = i;
        if (waiting > 0)
            room.notify_all();
    }
}

}  // namespace listing::detail
