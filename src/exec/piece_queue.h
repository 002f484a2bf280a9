// The work queue of tasks that share out runs of units (entries of a directory, say): pieces handed in
// order, taken a part of the first one at a time, the rest of a taken piece given back to the front.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>

namespace exec {

// Pieces of work, each the units [from, to) of something its Piece names. Not locked: the lock of its
// owner guards it, for what is taken and when more workers are wanted are decided together.
// Piece has integer members from and to, and advance(piece, n) (found by its type) moves its start n
// units on, together with whatever it carries that follows its start.
template <class Piece>
class PieceQueue {
public:
    bool empty() const { return pieces_.empty(); }
    // Units in all pieces waiting.
    std::size_t units() const { return units_; }
    // Precondition: p.from < p.to.
    void push_back(const Piece& p)
    {
        pieces_.push_back(p);
        units_ += static_cast<std::size_t>(p.to - p.from);
    }
    // A piece given back: it is taken next.
    void push_front(const Piece& p)
    {
        pieces_.push_front(p);
        units_ += static_cast<std::size_t>(p.to - p.from);
    }
    // The first at most most units of the first piece; nullopt when none waits.
    std::optional<Piece> take(std::size_t most)
    {
        if (pieces_.empty())
            return std::nullopt;
        Piece& front = pieces_.front();
        Piece p = front;
        const std::size_t n = std::min<std::size_t>(most, static_cast<std::size_t>(p.to - p.from));
        p.to = p.from + static_cast<decltype(p.to)>(n);
        advance(front, n);
        if (front.from == front.to)
            pieces_.pop_front();
        units_ -= n;
        return p;
    }

private:
    std::deque<Piece> pieces_;
    std::size_t units_ = 0;
};

}  // namespace exec
