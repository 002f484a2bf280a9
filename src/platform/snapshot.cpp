#include "platform/snapshot.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <bit>
#include <cassert>
#include <cstring>
#include <exception>
#include <latch>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

namespace {
// "." ranks 0, ".." ranks 1, every other name 2.
int rank(std::string_view name)
{
    if (name.empty() || name.size() > 2 || name[0] != '.')
        return 2;
    return name.size() == 1 ? 0 : (name[1] == '.' ? 1 : 2);
}

unsigned char fold(char c) { return static_cast<unsigned char>(ascii_upper(c)); }

constexpr std::uint64_t ones = 0x0101010101010101ull;
constexpr std::uint64_t highs = 0x8080808080808080ull;

// Eight bytes at once with 'a' to 'z' made capitals.
std::uint64_t fold8(std::uint64_t x)
{
    const std::uint64_t low7 = x & ~highs;
    const std::uint64_t from_a = low7 + (0x80 - 'a') * ones;      // high bit: byte >= 'a'
    const std::uint64_t past_z = low7 + (0x80 - 'z' - 1) * ones;  // high bit: byte > 'z'
    const std::uint64_t lower = from_a & ~past_z & ~x & highs;
    return x - (lower >> 2);  // 0x80 >> 2 is the 0x20 between the cases
}

// Big-endian order of eight bytes read as a number, so that numbers compare as the bytes do.
std::uint64_t load(const char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
}

}  // namespace

detail::Block& Snapshot::append(std::string_view name)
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
    // "." and ".." are noted as they come: the sort puts them first without looking for them.
    if (const int r = rank(name); r < 2 && leaders_[r] == no_entry)
        leaders_[r] = static_cast<std::uint32_t>(count_);
    b.records[b.count] = {static_cast<std::uint32_t>(block_names), static_cast<std::uint16_t>(name.size()), 0, 0, 0, 0};
    std::memcpy(slab_ + slab_used_, name.data(), name.size());
    slab_[slab_used_ + name.size()] = '\0';
    slab_used_ += name.size() + 1;
    ++b.count;
    ++count_;
    return b;
}

void Snapshot::add(std::string_view name, std::uint8_t attrs, std::uint64_t size, std::int64_t mtime, int error)
{
    detail::Block& b = append(name);
    detail::Record& r = b.records[b.count - 1];
    r.attrs = attrs;
    r.error = static_cast<std::uint8_t>(error);
    r.size = size;
    r.mtime = mtime;
}

std::string_view Snapshot::name_of(std::uint32_t index) const { return block_of(index).name(slot_of(index)); }

bool listed_before(std::string_view a, std::string_view b)
{
    const int ra = rank(a), rb = rank(b);
    if (ra != rb || ra < 2)
        return ra < rb;
    // The plain definition; the sort below reaches the same order eight bytes at a time.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char fa = fold(a[i]);
        const unsigned char fb = fold(b[i]);
        if (fa != fb)
            return fa < fb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;  // char_traits<char> compares as unsigned bytes
}

namespace {

// An entry's place in the sort: eight folded bytes of its name from some depth on, as a number.
struct __attribute__((packed, aligned(4))) Item {
    std::uint64_t key;
    std::uint32_t index;
};

// Folded bytes [depth, depth + 8) of name, zero beyond its end; names hold no zero byte, so a name
// that ends sorts before every longer one.
std::uint64_t key_at(std::string_view name, std::size_t depth)
{
    if (name.size() >= depth + 8)
        return fold8(load(name.data() + depth));
    if (name.size() <= depth)
        return 0;
    char tail[8] = {};  // zero folds to itself
    std::memcpy(tail, name.data() + depth, name.size() - depth);
    return fold8(load(tail));
}

// Sorts items[from, to) by their keys, keeping the order of equal ones, a byte at a time from the
// lowest (a radix sort); a byte all keys share costs no pass. spare is room for as many items.
void sort_by_key(Item* from, Item* to, std::vector<Item>& spare)
{
    const auto n = static_cast<std::size_t>(to - from);
    if (n < 64) {  // the passes' counts cost more than a few comparisons
        std::stable_sort(from, to, [](const Item& a, const Item& b) { return a.key < b.key; });
        return;
    }
    std::array<std::array<std::size_t, 256>, 8> counts{};
    for (const Item* it = from; it != to; ++it)
        for (std::size_t p = 0; p < 8; ++p)
            ++counts[p][it->key >> (8 * p) & 0xFF];
    spare.resize(std::max(spare.size(), n));
    Item* src = from;
    Item* dst = spare.data();
    for (std::size_t p = 0; p < 8; ++p) {
        std::array<std::size_t, 256>& place = counts[p];
        if (place[src->key >> (8 * p) & 0xFF] == n)
            continue;
        std::size_t at = 0;
        for (std::size_t& c : place)
            at += std::exchange(c, at);
        for (const Item* it = src; it != src + n; ++it)
            dst[place[it->key >> (8 * p) & 0xFF]++] = *it;
        std::swap(src, dst);
    }
    if (src != from)
        std::copy(src, src + n, from);
}

// Gives items[from, to) their keys at depth. fetch(item, name) is Snapshot::fetch.
template <class NameOf, class Fetch>
void set_keys(const NameOf& name, const Fetch& fetch, Item* from, Item* to, std::size_t depth)
{
    // The names of a run of items may lie scattered over the arena: each record, then each name, is
    // asked for some items ahead, so that their cache misses overlap instead of following one another.
    constexpr std::ptrdiff_t record_ahead = 64, name_ahead = 32;
    for (Item* it = from; it != to; ++it) {
        if (to - it > record_ahead)
            fetch(it[record_ahead], false);
        if (to - it > name_ahead)
            fetch(it[name_ahead], true);
        it->key = key_at(name(*it), depth);
    }
}

// Sorts items[from, to), whose names agree in their first depth folded bytes and whose keys are the
// next eight, a round of eight bytes at a time: most of the work then touches only the items, not
// the names. spare is room for sort_by_key.
template <class NameOf, class Fetch>
void sort_items(const NameOf& name, const Fetch& fetch, Item* from, Item* to, std::size_t depth,
                std::vector<Item>& spare)
{
    sort_by_key(from, to, spare);
    for (Item* run = from; run != to;) {
        Item* end = run + 1;
        while (end != to && end->key == run->key)
            ++end;
        if (end - run > 1) {
            const bool longer = std::any_of(run, end, [&](const Item& it) { return name(it).size() > depth + 8; });
            if (longer) {
                set_keys(name, fetch, run, end, depth + 8);
                sort_items(name, fetch, run, end, depth + 8, spare);
            } else {  // the same name but for letter case
                std::sort(run, end, [&](const Item& a, const Item& b) { return name(a) < name(b); });
            }
        }
        run = end;
    }
}

}  // namespace

namespace {

// How many folded bytes a and b start with alike. Every name listed between two names starts with
// those bytes too.
std::size_t common_start(std::string_view a, std::string_view b)
{
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && fold(a[n]) == fold(b[n]))
        ++n;
    return n;
}

// The splitters of a sample sort, and the bucket of a name between them, found by comparing the
// folded bytes past the start all splitters share, eight at a time: names differ soon after it.
struct Cuts {
    static constexpr std::size_t rounds = 3;  // keys compared before the whole names
    using Keys = std::array<std::uint64_t, rounds>;

    std::vector<std::string_view> splitters;  // in listing order
    std::size_t depth = 0;                    // the folded bytes every splitter starts with
    std::vector<Keys> keys;                   // key_at(splitter, depth + 8 * r) for each round r

    static Keys keys_of(std::string_view name, std::size_t depth)
    {
        Keys k;
        for (std::size_t r = 0; r < rounds; ++r)
            k[r] = key_at(name, depth + 8 * r);
        return k;
    }

    explicit Cuts(std::vector<std::string_view> sorted) : splitters(std::move(sorted))
    {
        assert(!splitters.empty());
        depth = common_start(splitters.front(), splitters.back());
        for (const std::string_view s : splitters)
            keys.push_back(keys_of(s, depth));
    }

    // The number of splitters listed before name or equal to it.
    std::size_t bucket_of(std::string_view name) const
    {
        const std::string_view start = splitters.front();
        for (std::size_t i = 0; i < depth; ++i) {
            if (i == name.size())
                return 0;  // it ends inside the common start: before every splitter
            if (fold(name[i]) != fold(start[i]))
                return fold(name[i]) < fold(start[i]) ? 0 : splitters.size();
        }
        const Keys key = keys_of(name, depth);
        const auto lo = std::lower_bound(keys.begin(), keys.end(), key);
        const auto hi = std::upper_bound(lo, keys.end(), key);
        // Splitters of smaller keys come before the name, of greater ones after; the rest, alike in
        // those bytes, tell by the whole comparison.
        const auto from = splitters.begin() + (lo - keys.begin()), to = splitters.begin() + (hi - keys.begin());
        return static_cast<std::size_t>(std::upper_bound(from, to, name, listed_before) - splitters.begin());
    }
};

// Runs work(t, size, sync) on up to threads threads at once, the calling one among them, t from 0 to
// size - 1, size being how many could be started. sync.arrive_and_wait() waits until all have reached
// it, and runs between() once before any goes on. An exception from work is thrown here once all
// have ended. Precondition: work throws only after its last sync, and between throws nothing.
template <class Work, class Between>
void as_team(unsigned threads, const Work& work, Between between)
{
    std::latch start(1);
    std::optional<std::barrier<Between>> sync;
    std::size_t size = 1;
    std::mutex failed_m;
    std::exception_ptr failed;
    const auto run = [&](std::size_t t) {
        try {
            work(t, size, *sync);
        } catch (...) {
            const std::lock_guard lock(failed_m);
            if (!failed)
                failed = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> helpers;
        try {
            for (unsigned t = 1; t < threads; ++t)
                helpers.emplace_back([&, t] {
                    start.wait();
                    run(t);
                });
        } catch (const std::system_error&) {  // fewer threads, the same work
        }
        size = helpers.size() + 1;
        sync.emplace(static_cast<std::ptrdiff_t>(size), std::move(between));
        start.count_down();
        run(0);
    }
    if (failed)
        std::rethrow_exception(failed);
}

}  // namespace

bool Snapshot::is_directory(std::uint32_t index) const
{
    const detail::Record& r = block_of(index).records[slot_of(index)];
    return r.error == 0 && (r.attrs & attr_directory) != 0;
}

void Snapshot::sort(unsigned threads)
{
    order_.clear();
    order_.reserve(count_);
    // Two groups, the directories and the rest; in each, "." and ".." lead and every other name is
    // sorted by its folded bytes.
    std::uint32_t leaders[2][2];  // of each group, in rank order
    std::size_t led[2] = {0, 0};
    for (const std::uint32_t i : leaders_)
        if (i != no_entry) {
            const int g = is_directory(i) ? 0 : 1;
            leaders[g][led[g]++] = i;
        }
    const std::size_t found = led[0] + led[1];
    const auto is_leader = [this](std::uint32_t i) { return i == leaders_[0] || i == leaders_[1]; };
    const auto name = [this](const Item& it) { return name_of(it.index); };
    const auto fetch = [this](const Item& it, bool name_too) { Snapshot::fetch(it.index, name_too); };
    const std::size_t rest = count_ - found;
    threads = static_cast<unsigned>(
        std::clamp<std::size_t>(rest / tuning::sort_entries_per_thread, 1, std::max(threads, 1u)));
    if (threads == 1 || rest < tuning::parallel_sort_from) {
        std::vector<Item> items[2], spare;
        for (std::uint32_t i = 0; i < count_; ++i)
            if (!is_leader(i))
                items[is_directory(i) ? 0 : 1].push_back({0, i});
        for (int g = 0; g < 2; ++g) {
            set_keys(name, fetch, items[g].data(), items[g].data() + items[g].size(), 0);
            sort_items(name, fetch, items[g].data(), items[g].data() + items[g].size(), 0, spare);
            order_.insert(order_.end(), leaders[g], leaders[g] + led[g]);
            for (const Item& it : items[g])
                order_.push_back(it.index);
            if (g == 0)
                directories_ = order_.size();
        }
        return;
    }

    // A sample sort: splitters from evenly spaced names cut the names into buckets, each group's
    // apart; the buckets are filled side by side, and each is then sorted on its own, in place in
    // the order.
    const std::size_t cuts_per_group = std::min<std::size_t>(127, 8 * std::size_t{threads});
    const std::size_t buckets = 2 * cuts_per_group;  // the directories' first
    std::vector<std::string_view> splitters;
    {
        const std::size_t samples = 16 * cuts_per_group;
        std::vector<std::string_view> sample;
        sample.reserve(samples);
        for (std::size_t s = 0; s < samples; ++s) {
            const auto i = static_cast<std::uint32_t>(s * count_ / samples);
            if (!is_leader(i))
                sample.push_back(name_of(i));
        }
        std::sort(sample.begin(), sample.end(), listed_before);
        for (std::size_t b = 1; b < cuts_per_group; ++b)
            splitters.push_back(sample[b * sample.size() / cuts_per_group]);
    }
    const Cuts cuts(std::move(splitters));
    // Between two splitters every name has their common start: often all but the last few bytes of
    // numbered names, which one round of keys then sorts.
    std::vector<std::size_t> depths(buckets);
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::size_t cut = b % cuts_per_group;
        depths[b] =
            cut > 0 && cut + 1 < cuts_per_group ? common_start(cuts.splitters[cut - 1], cuts.splitters[cut]) : 0;
    }
    // Each of the team first finds the bucket of every entry of its slice and counts them; then, once
    // it is known where each slice's entries of each bucket go, puts them there with their keys (the
    // names are read in the order they lie in); then sorts buckets one after the other, each in place.
    std::vector<std::uint8_t> bucket(count_);
    std::vector<std::uint64_t> keys(count_);  // of the entry at the same place in order_
    static_assert(2 * 127 <= std::numeric_limits<std::uint8_t>::max(), "a bucket's number fits its byte");
    std::vector<std::size_t> counts(std::size_t{threads} * buckets);  // of slice t and bucket b at t * buckets + b
    std::vector<std::size_t> starts(buckets + 1);
    std::atomic<std::size_t> team_size{1};
    std::atomic<std::size_t> next_bucket{0};
    int phase = 0;
    order_.resize(count_);
    const auto places = [&]() noexcept {
        if (phase++ != 0)
            return;
        std::size_t at = 0;
        for (std::size_t b = 0; b < buckets; ++b) {
            if (b % cuts_per_group == 0) {  // a group's leaders come before its first bucket
                const std::size_t g = b / cuts_per_group;
                if (g == 1)
                    directories_ = at;
                for (std::size_t k = 0; k < led[g]; ++k)
                    order_[at++] = leaders[g][k];
            }
            starts[b] = at;
            for (std::size_t t = 0; t < team_size.load(std::memory_order_relaxed); ++t) {
                const std::size_t n = counts[t * buckets + b];
                counts[t * buckets + b] = at;
                at += n;
            }
        }
        starts[buckets] = at;
    };
    as_team(
        threads,
        [&](std::size_t t, std::size_t size, auto& sync) {
            team_size.store(size, std::memory_order_relaxed);  // the same from every thread
            const std::size_t slice = (count_ + size - 1) / size;
            const std::size_t from = t * slice, to = std::min<std::size_t>(count_, (t + 1) * slice);
            std::size_t* const c = &counts[t * buckets];
            for (std::size_t i = from; i < to; ++i) {
                const auto index = static_cast<std::uint32_t>(i);
                if (is_leader(index))
                    continue;
                const std::size_t b = cuts.bucket_of(name_of(index)) + (is_directory(index) ? 0 : cuts_per_group);
                bucket[i] = static_cast<std::uint8_t>(b);
                ++c[b];
            }
            sync.arrive_and_wait();
            for (std::size_t i = from; i < to; ++i) {
                const auto index = static_cast<std::uint32_t>(i);
                if (is_leader(index))
                    continue;
                const std::size_t at = c[bucket[i]]++;
                order_[at] = index;
                keys[at] = key_at(name_of(index), depths[bucket[i]]);
            }
            sync.arrive_and_wait();
            std::vector<Item> items, spare;
            for (std::size_t b; (b = next_bucket.fetch_add(1)) < buckets;) {
                items.clear();
                for (std::size_t k = starts[b]; k < starts[b + 1]; ++k)
                    items.push_back({keys[k], order_[k]});
                sort_items(name, fetch, items.data(), items.data() + items.size(), depths[b], spare);
                for (std::size_t k = 0; k < items.size(); ++k)
                    order_[starts[b] + k] = items[k].index;
            }
        },
        places);
}

}  // namespace platform
