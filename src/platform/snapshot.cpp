#include "platform/snapshot.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

namespace platform {

detail::Block& Snapshot::append(std::string_view name, Kind kind)
{
    assert(name.size() <= detail::Block::max_name);
    assert(count_ < std::numeric_limits<std::uint32_t>::max());
    assert(order_.empty() && "entries are added before the sort");
    if (blocks_.empty() || blocks_.back()->full()) {
        blocks_.push_back(std::unique_ptr<detail::Block>(new detail::Block));  // records left uncleared
        blocks_.back()->names = slab_ + slab_used_;
    }
    detail::Block& b = *blocks_.back();
    const std::size_t block_names = static_cast<std::size_t>(slab_ + slab_used_ - b.names);
    if (slab_size_ - slab_used_ < name.size() + 1) {
        // A new slab; the names of the block being filled move along, so that they stay together.
        // The old slab is kept whole: the status queries may still be reading names there. Twice the
        // names' room at least: a block of very long names moves a few times, not at every name.
        slab_size_ = std::max(tuning::names_slab, 2 * (block_names + name.size() + 1));
        arena_.push_back(std::make_unique_for_overwrite<char[]>(slab_size_));
        char* const slab = arena_.back().get();
        if (block_names > 0)
            std::memcpy(slab, b.names, block_names);
        b.names = slab_ = slab;
        slab_used_ = block_names;
    }
    // "." and ".." are noted as they come: the listing puts them first without looking for them.
    if (name == "." || name == "..") {
        std::uint32_t& dot = dots_[name.size() - 1];
        if (dot == no_entry)
            dot = static_cast<std::uint32_t>(count_);
    }
    b.records[b.count] = {static_cast<std::uint32_t>(block_names), static_cast<std::uint16_t>(name.size()), 0, 0, 0, 0};
    b.kinds[b.count] = kind;
    std::memcpy(slab_ + slab_used_, name.data(), name.size());
    slab_[slab_used_ + name.size()] = '\0';
    slab_used_ += name.size() + 1;
    ++b.count;
    ++count_;
    return b;
}

void Snapshot::add(std::string_view name, std::uint8_t attrs, std::uint64_t size, std::int64_t mtime, int error)
{
    detail::Block& b = append(name, error == 0 && (attrs & attr_directory) != 0 ? Kind::directory : Kind::other);
    detail::Record& r = b.records[b.count - 1];
    r.attrs = attrs;
    r.error = static_cast<std::uint8_t>(error);
    r.size = size;
    r.mtime = mtime;
    b.status_in(b.count - 1);
}

bool Snapshot::is_directory(std::uint32_t index) const
{
    const detail::Record& r = block_of(index).records[slot_of(index)];
    return r.error == 0 && (r.attrs & attr_directory) != 0;
}

std::uint64_t Snapshot::largest_file_size() const
{
    std::uint64_t largest = 0;
    for (const auto& b : blocks_)
        largest = std::max(largest, b->largest_file_size.load(std::memory_order_relaxed));
    return largest;
}

bool Snapshot::kinds_hold() const
{
    return std::none_of(blocks_.begin(), blocks_.end(),
                        [](const auto& b) { return b->kinds_differ.load(std::memory_order_relaxed); });
}

Entry Snapshot::status_now(std::uint32_t index) const
{
    assert(pending_ != nullptr);
    const detail::Block& b = block_of(index);
    const detail::Record r = pending_->query_now(b, slot_of(index), index);
    return {b.name(slot_of(index)), r.attrs, r.error, r.size, r.mtime};
}

void Snapshot::set_order(Indexes order, std::size_t directories)
{
    assert(order.size() == count_ && directories <= count_);
    order_ = std::move(order);
    directories_ = directories;
}

}  // namespace platform
