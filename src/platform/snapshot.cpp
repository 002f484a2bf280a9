/*
 * Fills a snapshot with entries and answers the questions about it that take more than a lookup.
 * An entry goes into the last block, and a new block starts only when that one is full, so an
 * index splits by shift and mask into block and slot. Names lie apart in slabs, where records find
 * them by offset. Entries come first, then the listing order: the asserts refuse an addition after
 * set_order().
 */
#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "platform/snapshot_writer.h"

namespace platform {

namespace detail {

void NameArena::put(Block& b, std::string_view name, Kind kind)
{
    assert(name.size() <= Block::max_name && !b.full());
    // Bytes this block's names take so far, and so the offset of the new name. With b.names at 100
    // in the slab and used_ at 130, "abc" gets offset 30 and takes 4 bytes with its NUL.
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
        // Offsets count from b.names, so the records written before the move stay right without a
        // change.
        b.names = slab_ = slab;
        used_ = block_names;
    }
    if (name == "." || name == "..") {
        // "." has slot 0 and ".." slot 1. Only the first of each is kept, and b.count is still
        // this entry's own place.
        std::uint16_t& dot = b.dots[name.size() - 1];
        if (dot == Block::no_slot)
            dot = static_cast<std::uint16_t>(b.count);
    }
    b.records[b.count] = {static_cast<std::uint32_t>(block_names),
                          static_cast<std::uint16_t>(name.size()),
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          static_cast<std::uint8_t>(kind == Kind::link ? 1 : 0)};
    b.kinds[b.count] = kind;
    std::memcpy(slab_ + used_, name.data(), name.size());
    slab_[used_ + name.size()] = '\0';
    used_ += name.size() + 1;
    ++b.count;
}

Block& Writer::append(Snapshot& snap, std::string_view name, Kind kind)
{
    // The last index given out is thus one below the maximum, which no_entry keeps for itself.
    assert(snap.count_ < std::numeric_limits<std::uint32_t>::max());
    assert(!snap.ordered_ && "entries are added before the order is set");
    if (snap.blocks_.empty() || snap.blocks_.back()->full()) {
        // make_unique would value-initialize the block and so clear all its records first.
        snap.blocks_.push_back(std::unique_ptr<Block>(new Block));  // records left uncleared
        snap.writing_->names.start(*snap.blocks_.back());
    }
    Block& b = *snap.blocks_.back();
    snap.writing_->names.put(b, name, kind);
    // Only names this short can be a dot entry. put() has already raised b.count but count_ is
    // still the old one: with count_ 1029 and b.count 6, the block's first index is 1024.
    if (name.size() <= 2)
        snap.note_dots(b, snap.count_ - (b.count - 1));
    ++snap.count_;
    return b;
}

std::span<Filler> Writer::fillers(Snapshot& snap, std::size_t n)
{
    // The span points into the vector, so a second resize could leave the first caller's span
    // dangling.
    assert(snap.writing_->fillers.empty());
    snap.writing_->fillers.resize(n);
    return snap.writing_->fillers;
}

Block& Writer::adopt(Snapshot& snap, std::unique_ptr<Block> full)
{
    // A part-filled block in the middle would break the split of an index into block and slot.
    assert(full->full() && (snap.blocks_.empty() || snap.blocks_.back()->full()));
    assert(snap.count_ <= std::numeric_limits<std::uint32_t>::max() - Block::capacity);
    assert(!snap.ordered_ && "entries are added before the order is set");
    // Must run before count_ grows, while count_ is still the index of the block's first entry.
    snap.note_dots(*full, snap.count_);
    snap.count_ += Block::capacity;
    snap.blocks_.push_back(std::move(full));
    return *snap.blocks_.back();
}

void add(Snapshot& snap, std::string_view name, std::uint8_t attrs, std::uint64_t size, std::int64_t mtime, int error,
         bool dos)
{
    // Attributes count only when the status query succeeded; a failed entry is stored as other.
    Block& b = append(snap, name, error == 0 && (attrs & attr_directory) != 0 ? Kind::directory : Kind::other);
    Record& r = b.records[b.count - 1];
    r.attrs = attrs;
    r.error = static_cast<std::uint8_t>(error);
    r.size = size;
    r.mtime = mtime;
    r.dos = dos ? 1 : 0;
    count_status_in(b, b.count - 1);
}

}  // namespace detail

// Defined here, where detail::Writing is complete, as its unique_ptr needs.
Snapshot::Snapshot() : writing_(std::make_unique<detail::Writing>()) {}
Snapshot::Snapshot(Snapshot&&) noexcept = default;
Snapshot& Snapshot::operator=(Snapshot&&) noexcept = default;
// The queries still under way (pending_, declared last) end before the blocks and arenas go.
Snapshot::~Snapshot() = default;

void Snapshot::note_dots(const detail::Block& b, std::size_t first)
{
    // A place already known is kept, so the earliest block noted wins. A dot at slot 3 of a block
    // starting at 1024 gives 1027.
    for (std::size_t d = 0; d < dots_.size(); ++d)
        if (b.dots[d] != detail::Block::no_slot && dots_[d] == no_entry)
            dots_[d] = static_cast<std::uint32_t>(first + b.dots[d]);
}

bool Snapshot::is_directory(std::uint32_t index) const
{
    const detail::Record& r = block_of(index).records[slot_of(index)];
    return r.error == 0 && (r.attrs & attr_directory) != 0;
}

std::uint64_t Snapshot::largest_file_size() const
{
    // One value per block is read, not every record. Relaxed loads wait for nothing, so the result
    // is final only once all statuses are in.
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
        // No owner: the first page, for which these are asked, is never in the long form.
        entries.push_back({asked[k].block->name(asked[k].slot), r.attrs, r.error, r.size, r.mtime, r.mode, 0, 0,
                           asked[k].block->records[asked[k].slot].link != 0, r.dos != 0});
    }
    return entries;
}

void Snapshot::set_order(Indexes order, std::size_t directories)
{
    assert(order.size() <= count_ && directories <= order.size());
    order_ = std::move(order);
    // A flag of its own, since an empty order is valid: a filter that keeps nothing lists 0
    // entries, not count_.
    ordered_ = true;
    directories_ = directories;
}

}  // namespace platform
