// A directory as it was when it was read: every entry with its status, in listing order. This header
// is the view the listing reads; the system's side fills a snapshot through snapshot_writer.h.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/tuning.h"

namespace platform {

// File attribute bits as the listing knows them.
inline constexpr std::uint8_t attr_readonly = 0x01;
inline constexpr std::uint8_t attr_hidden = 0x02;
inline constexpr std::uint8_t attr_system = 0x04;
inline constexpr std::uint8_t attr_directory = 0x10;
inline constexpr std::uint8_t attr_archive = 0x20;
// Not a flag of the listing's: a regular file that may be run (an execute bit of its mode), which
// takes the color of executables when its extension gives it none.
inline constexpr std::uint8_t attr_executable = 0x40;

// What the listing learns of one entry.
struct Entry {
    std::string_view name;
    std::uint8_t attrs;  // attr_* bits
    int error;           // errno of the failed status query; 0 when the status is known
    std::uint64_t size;
    std::int64_t mtime;  // seconds since the epoch
    // Where the system has them (0 elsewhere): the type and permission bits (st_mode) of what the
    // entry leads to, or of a dangling link itself, and its owner and group.
    std::uint16_t mode = 0;
    std::uint32_t uid = 0, gid = 0;
    bool link = false;  // the entry is a symbolic link, as the reading said
    bool dos = false;   // its flags are the disk's own DOS attributes, not made from its mode
};

// What the directory's read says an entry is, before its status is known: most systems name each
// entry's type with its name.
enum class Kind : std::uint8_t {
    unknown,
    directory,
    other,
    link,  // a symbolic link: what it leads to, its status says
};

namespace detail {

// An allocator whose vectors leave the elements they add for a size uninitialized: a listing order
// of a million indexes is written in full right after, by several threads, which fault its pages in
// side by side instead of one thread clearing them first. Elements given a value are made as
// std::allocator makes them (allocator_traits, when there is no construct for their arguments).
template <class T>
struct Uncleared : std::allocator<T> {
    Uncleared() = default;
    template <class U>
    explicit Uncleared(const Uncleared<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
};

}  // namespace detail

// Indexes of a snapshot's entries, as the listing order holds them.
using Indexes = std::vector<std::uint32_t, detail::Uncleared<std::uint32_t>>;

namespace detail {

// One entry as stored; its name lies NUL-terminated in its block's names. Plain data: a new block's
// records are not cleared, each is written whole when its entry is added.
struct Record {
    std::uint32_t name_at;
    std::uint16_t name_size;
    std::uint8_t attrs;
    std::uint8_t error;
    std::uint64_t size;
    std::int64_t mtime;
    std::uint16_t mode;
    std::uint8_t dos;   // 1: the attrs hold the disk's own DOS bits
    std::uint8_t link;  // 1: the reading said it is a symbolic link (written with the name)
};
// 32 bytes, two to a cache line: the listing reads records in its own order, all over memory. The
// owner and group, which only the long form reads, lie apart.
static_assert(sizeof(Record) == 32);

struct Owner {
    std::uint32_t uid, gid;
};

// A fixed run of entries. One thread adds them; the statuses of the entries added so far may be filled
// in by other threads meanwhile. A block never moves. Its names may move to a new slab while it is
// being filled, but the old copy stays in the arena unchanged, so that a thread given the names'
// place when an entry was added may go on reading them there.
struct Block {
    static constexpr std::size_t capacity = tuning::block_entries;
    static constexpr unsigned bits = static_cast<unsigned>(std::countr_zero(capacity));  // an index's shift
    static_assert(capacity == std::size_t{1} << bits, "a block holds a power of two");
    static constexpr std::size_t max_name = std::numeric_limits<std::uint16_t>::max();

    std::array<Record, capacity> records;
    std::array<Kind, capacity> kinds;    // apart from the records: the status queries never write them
    std::array<Owner, capacity> owners;  // written with each record's status
    std::size_t count = 0;
    const char* names = nullptr;  // in a name arena of the snapshot's
    // The places of its first "." and "..", or no_slot: the listing puts them first without looking.
    static constexpr std::uint16_t no_slot = std::numeric_limits<std::uint16_t>::max();
    std::array<std::uint16_t, 2> dots{no_slot, no_slot};
    // The largest size of its entries whose statuses are in and say they are not directories: each
    // thread that writes a status counts it in, so that the listing need not look at every record.
    std::atomic<std::uint64_t> largest_file_size{0};
    // Some entry's status says it is not of the kind the reading said: a directory where the reading
    // said none or could not tell (a link to one), or no directory where it said one.
    std::atomic<bool> kinds_differ{false};

    bool full() const { return count == capacity; }
    // Whether entry i is the block's first "." or "..".
    bool is_dot(std::size_t i) const { return i == dots[0] || i == dots[1]; }
    std::string_view name(std::size_t i) const { return {names + records[i].name_at, records[i].name_size}; }
    const char* c_name(std::size_t i) const { return names + records[i].name_at; }
};
// Offsets count within one block, so no directory is too large for them.
static_assert(Block::capacity * (Block::max_name + 1) <= std::numeric_limits<std::uint32_t>::max(),
              "a block's names fit the offsets of its records");
static_assert(Block::capacity <= Block::no_slot, "a block's places fit its dots");

// What only the system's side writes: the name arenas and the fillers of several readers
// (platform/snapshot_writer.h).
struct Writing;
struct Writer;

// An entry whose status is asked for now: its block, its place there, its index in the directory.
struct Asked {
    const Block* block;
    std::size_t slot;
    std::uint32_t index;
};

// The status queries still under way when a snapshot is handed out, kept by the system's side. Each
// function may be called beside the others, on any thread.
struct Pending {
    // The records of the entries asked, in their order, with their statuses asked for now, ahead of
    // the queries under way; the snapshot is not written.
    std::function<std::vector<Record>(std::span<const Asked> asked)> query_now;
    // Waits until every entry has its status, or until give_up(); throws what a query threw.
    std::function<void()> finish;
    // The statuses are not needed any more: finish() returns soon, with some missing.
    std::function<void()> give_up;
    // The entries the caller asks first have their statuses: the rest are wanted as fast as they
    // come. Until then the queries under way leave the system room for the reading and for query_now.
    std::function<void()> all_wanted;
    // What the functions work on (the open directory, its workers); stopped and released last.
    std::shared_ptr<void> owner;
};

}  // namespace detail

// The entries of a directory, in the order they were added until the listing gives them its own.
// This is what the listing reads; the system's side fills it through platform/snapshot_writer.h.
class Snapshot {
public:
    static constexpr std::uint32_t no_entry = std::numeric_limits<std::uint32_t>::max();

    Snapshot();
    Snapshot(Snapshot&&) noexcept;
    Snapshot& operator=(Snapshot&&) noexcept;
    ~Snapshot();

    std::size_t size() const { return count_; }
    // How many entries the listing order holds: all of them, unless set_order() left some out.
    std::size_t listed_size() const { return ordered_ ? order_.size() : count_; }
    // How many entries are listed first, all of them directories whose status is known; every entry
    // after them is something else, or one whose status is not known. 0 before set_order().
    std::size_t directories() const { return directories_; }

    // The k-th entry in listing order (k < listed_size()). The entries a little further on are fetched into
    // the cache meanwhile: in a large directory they lie far apart in memory.
    Entry listed(std::size_t k) const;
    // For a reader that takes the listing order a batch at a time: starts loading the records of
    // entries [k, to) into the cache; and gives the k-th entry with its name asked for meanwhile.
    void fetch_listed(std::size_t k, std::size_t to) const
    {
        assert(to <= listed_size());
        for (; k < to; ++k)
            fetch(index_of(k), false);
    }
    Entry listed_fetching_name(std::size_t k) const
    {
        assert(k < listed_size());
        const std::uint32_t index = index_of(k);
        fetch(index, true);
        return entry(index);
    }

    // What the listing's order reads of the entry added as index (index < size()):
    std::string_view name_of(std::uint32_t index) const { return block_of(index).name(slot_of(index)); }
    Entry entry_at(std::uint32_t index) const { return entry(index); }  // once its status is in
    bool is_directory(std::uint32_t index) const;                       // its status is known and says so
    Kind kind_of(std::uint32_t index) const { return block_of(index).kinds[slot_of(index)]; }
    // The largest size of an entry that is not a directory and whose status is known; 0 when none.
    std::uint64_t largest_file_size() const;
    // Whether every entry whose status is in is a directory just where the reading said it is one.
    bool kinds_hold() const;
    // The indexes of the first entries named "." and "..", or no_entry.
    const std::array<std::uint32_t, 2>& dots() const { return dots_; }
    // Starts loading an entry's record into the cache, or its name, which needs the record: asked for
    // some entries ahead of their use, the cache misses of scattered entries overlap. The hint is GCC's
    // and Clang's (__builtin_prefetch), the compilers this program is built with on every system.
    void fetch(std::uint32_t index, bool name) const
    {
        const detail::Block& b = block_of(index);
        if (name)
            __builtin_prefetch(b.c_name(slot_of(index)));
        else
            __builtin_prefetch(&b.records[slot_of(index)]);
    }

    // Why the directory could not be read to its end, in the system's words; empty when it was read
    // whole. The entries read before the failure are all there.
    std::string_view read_error() const { return read_error_; }

    // Statuses still being queried (a snapshot that open_dir handed out early): until
    // wait_for_statuses() has returned, only name_of(), kind_of() and statuses_now() may be asked, and
    // the statuses of the entries are not to be read.
    bool statuses_pending() const { return pending_ != nullptr; }
    // The entries added as the given indexes, in their order, with their statuses asked for now,
    // ahead of the queries under way (side by side where each waits, as on a share); may be called
    // beside wait_for_statuses(). Precondition: statuses_pending().
    std::vector<Entry> statuses_now(std::span<const std::uint32_t> indexes) const;
    // Waits until every entry has its status; throws what a query threw. After give_up_statuses() it
    // returns soon, with statuses missing. Precondition: statuses_pending().
    void wait_for_statuses() { pending_->finish(); }
    // The entries asked for by statuses_now() were the ones needed first: the rest may come as fast as
    // the system gives them. Precondition: statuses_pending().
    void all_statuses_wanted() { pending_->all_wanted(); }
    void give_up_statuses() { pending_->give_up(); }
    // After wait_for_statuses() has returned, on the thread that owns the snapshot: the queries' threads
    // and the open directory are let go, and the statuses may be read.
    void statuses_done() { pending_.reset(); }

    // The entries given from now on carry their owner and group (the long form's).
    void want_owners() { owners_wanted_ = true; }

    // The listing order: the indexes of the entries listed, each once (all of them, or those a filter
    // keeps), the first directories of them the directories whose status is known. Precondition: order
    // holds distinct indexes of [0, size()).
    void set_order(Indexes order, std::size_t directories);

private:
    friend struct detail::Writer;

    const detail::Block& block_of(std::uint32_t index) const { return *blocks_[index >> detail::Block::bits]; }
    static std::size_t slot_of(std::uint32_t index) { return index & (detail::Block::capacity - 1); }
    std::uint32_t index_of(std::size_t k) const { return ordered_ ? order_[k] : static_cast<std::uint32_t>(k); }
    Entry entry(std::uint32_t index) const
    {
        const detail::Block& b = block_of(index);
        const detail::Record& r = b.records[slot_of(index)];
        const detail::Owner& o = b.owners[slot_of(index)];
        return {b.name(slot_of(index)),
                r.attrs,
                r.error,
                r.size,
                r.mtime,
                r.mode,
                o.uid,
                o.gid,
                b.kinds[slot_of(index)] == Kind::link,
                r.dos != 0};
    }

    // Takes in the places of "." and ".." in b, whose first entry is index first, unless known.
    void note_dots(const detail::Block& b, std::size_t first);

    std::vector<std::unique_ptr<detail::Block>> blocks_;
    std::size_t count_ = 0;                                  // entries added
    std::unique_ptr<detail::Writing> writing_;               // the arenas that hold the names
    Indexes order_;                                          // indexes of the entries in listing order
    bool ordered_ = false;                                   // order_ is set; else the order is as added
    bool owners_wanted_ = false;                             // see want_owners()
    std::size_t directories_ = 0;                            // the directories at the front of order_
    std::array<std::uint32_t, 2> dots_{no_entry, no_entry};  // the indexes of "." and "..", when added
    std::string read_error_;                                 // see read_error()
    // Declared last: the queries still filling the blocks end before the blocks go.
    std::unique_ptr<detail::Pending> pending_;
};

// Inline: the listing asks for every entry, a million times in a large directory.
inline Entry Snapshot::listed(std::size_t k) const
{
    const std::size_t listed = listed_size();
    assert(k < listed);
    if (k + tuning::listed_record_ahead < listed)
        fetch(index_of(k + tuning::listed_record_ahead), false);
    if (k + tuning::listed_name_ahead < listed)
        fetch(index_of(k + tuning::listed_name_ahead), true);
    return entry(index_of(k));
}

}  // namespace platform
