#include "platform/snapshot.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

namespace platform {

namespace detail {

void NameArena::put(Block& b, std::string_view name, Kind kind)
{
    assert(name.size() <= Block::max_name && !b.full());
    const std::size_t block_names = static_cast<std::size_t>(slab_ + used_ - b.names);
    if (size_ - used_ < name.size() + 1) {
        // A new slab; the names of the block being filled move along, so that they stay together.
        // The old slab is kept whole: the status queries may still be reading names there. Twice the
        // names' room at least: a block of very long names moves a few times, not at every name.
        size_ = std::max(tuning::names_slab, 2 * (block_names + name.size() + 1));
        slabs_.push_back(std::make_unique_for_overwrite<char[]>(size_));
        char* const slab = slabs_.back().get();
        if (block_names > 0)
            std::memcpy(slab, b.names, block_names);
        b.names = slab_ = slab;
        used_ = block_names;
    }
    if (name == "." || name == "..") {
        std::uint16_t& dot = b.dots[name.size() - 1];
        if (dot == Block::no_slot)
            dot = static_cast<std::uint16_t>(b.count);
    }
    b.records[b.count] = {static_cast<std::uint32_t>(block_names), static_cast<std::uint16_t>(name.size()), 0, 0, 0, 0};
    b.kinds[b.count] = kind;
    std::memcpy(slab_ + used_, name.data(), name.size());
    slab_[used_ + name.size()] = '\0';
    used_ += name.size() + 1;
    ++b.count;
}

}  // namespace detail

detail::Block& Snapshot::append(std::string_view name, Kind kind)
{
    assert(count_ < std::numeric_limits<std::uint32_t>::max());
    assert(order_.empty() && "entries are added before the sort");
    if (blocks_.empty() || blocks_.back()->full()) {
        blocks_.push_back(std::unique_ptr<detail::Block>(new detail::Block));  // records left uncleared
        names_.start(*blocks_.back());
    }
    detail::Block& b = *blocks_.back();
    names_.put(b, name, kind);
    if (name.size() <= 2)
        note_dots(b, count_ - (b.count - 1));
    ++count_;
    return b;
}

std::span<detail::Filler> Snapshot::fillers(std::size_t n)
{
    assert(fillers_.empty());
    fillers_.resize(n);
    return fillers_;
}

detail::Block& Snapshot::adopt(std::unique_ptr<detail::Block> full)
{
    assert(full->full() && (blocks_.empty() || blocks_.back()->full()));
    assert(count_ <= std::numeric_limits<std::uint32_t>::max() - detail::Block::capacity);
    assert(order_.empty() && "entries are added before the sort");
    note_dots(*full, count_);
    count_ += detail::Block::capacity;
    blocks_.push_back(std::move(full));
    return *blocks_.back();
}

void Snapshot::note_dots(const detail::Block& b, std::size_t first)
{
    for (std::size_t d = 0; d < dots_.size(); ++d)
        if (b.dots[d] != detail::Block::no_slot && dots_[d] == no_entry)
            dots_[d] = static_cast<std::uint32_t>(first + b.dots[d]);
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

std::vector<Entry> Snapshot::statuses_now(std::span<const std::uint32_t> indexes) const
{
    assert(pending_ != nullptr);
    std::vector<detail::Asked> asked;
    asked.reserve(indexes.size());
    for (const std::uint32_t index : indexes)
        asked.push_back({&block_of(index), slot_of(index), index});
    const std::vector<detail::Record> records = pending_->query_now(asked);
    std::vector<Entry> entries;
    entries.reserve(records.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
        const detail::Record& r = records[k];
        entries.push_back({asked[k].block->name(asked[k].slot), r.attrs, r.error, r.size, r.mtime});
    }
    return entries;
}

void Snapshot::set_order(Indexes order, std::size_t directories)
{
    assert(order.size() == count_ && directories <= count_);
    order_ = std::move(order);
    directories_ = directories;
}

}  // namespace platform
