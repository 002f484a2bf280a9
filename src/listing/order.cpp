// The listing order, made fast: names are compared eight folded bytes at a time as numbers, sorted
// by those numbers a byte at a time (a radix sort), and a large directory is cut into buckets that
// several threads fill and sort side by side (a sample sort).
#include "listing/order.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "exec/team.h"
#include "listing/tuning.h"

namespace listing {

namespace detail {

// "." ranks 0, ".." ranks 1, every other name 2.
int rank(std::string_view name)
{
    if (name.empty() || name.size() > 2 || name[0] != '.')
        return 2;
    return name.size() == 1 ? 0 : (name[1] == '.' ? 1 : 2);
}

unsigned char fold(char c) { return static_cast<unsigned char>(ascii_upper(c)); }

}  // namespace detail

bool listed_before(std::string_view a, std::string_view b)
{
    const int ra = detail::rank(a), rb = detail::rank(b);
    if (ra != rb || ra < 2)
        return ra < rb;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char fa = detail::fold(a[i]);
        const unsigned char fb = detail::fold(b[i]);
        if (fa != fb)
            return fa < fb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;  // char_traits<char> compares as unsigned bytes
}

namespace {

using detail::fold;
using platform::Indexes;
using platform::Snapshot;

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

// Big-endian order of eight bytes read as a number, so that numbers compare as the bytes do. The
// byte swap is GCC's and Clang's builtin, the compilers this program is built with on every system.
std::uint64_t load(const char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
}

// An entry's place in the sort: eight folded bytes of its name from some depth on, as a number.
// Packed to 12 bytes (GCC's and Clang's attribute): the sort moves items, not names, and a third
// less to move is a third less memory traffic.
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

// Room for the sort's passes, never cleared: each pass writes every item it reads after.
using Spare = std::vector<Item, platform::detail::Uncleared<Item>>;

// Sorts items[from, to) by their keys, keeping the order of equal ones, a byte at a time from the
// lowest; a byte all keys share costs no pass. spare is room for as many items.
void sort_by_key(Item* from, Item* to, Spare& spare)
{
    const auto n = static_cast<std::size_t>(to - from);
    if (n < tuning::radix_sort_from) {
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

// Gives items[from, to) their keys at depth.
void set_keys(const Snapshot& snap, Item* from, Item* to, std::size_t depth)
{
    for (Item* it = from; it != to; ++it) {
        if (to - it > tuning::sort_record_ahead)
            snap.fetch(it[tuning::sort_record_ahead].index, false);
        if (to - it > tuning::sort_name_ahead)
            snap.fetch(it[tuning::sort_name_ahead].index, true);
        it->key = key_at(snap.name_of(it->index), depth);
    }
}

// Sorts items[from, to), whose names agree in their first depth folded bytes and whose keys are the
// next eight, a round of eight bytes at a time: most of the work then touches only the items, not
// the names. spare is room for sort_by_key.
void sort_items(const Snapshot& snap, Item* from, Item* to, std::size_t depth, Spare& spare)
{
    const auto name = [&snap](const Item& it) { return snap.name_of(it.index); };
    sort_by_key(from, to, spare);
    for (Item* run = from; run != to;) {
        Item* end = run + 1;
        while (end != to && end->key == run->key)
            ++end;
        if (end - run > 1) {
            const bool longer = std::any_of(run, end, [&](const Item& it) { return name(it).size() > depth + 8; });
            if (longer) {
                set_keys(snap, run, end, depth + 8);
                sort_items(snap, run, end, depth + 8, spare);
            } else {  // the same name but for letter case
                std::sort(run, end, [&](const Item& a, const Item& b) { return name(a) < name(b); });
            }
        }
        run = end;
    }
}

// "." and ".." lead their group without being sorted: the entries that lead each group, in rank order.
struct Leaders {
    std::array<std::array<std::uint32_t, 2>, 2> of{};  // of group 0 (directories) and 1 (the rest)
    std::array<std::size_t, 2> count{};
    std::array<std::uint32_t, 2> dots;

    bool is(std::uint32_t index) const { return index == dots[0] || index == dots[1]; }
    std::size_t total() const { return count[0] + count[1]; }
};

int group_of(const Snapshot& snap, std::uint32_t index, DirectoriesBy by)
{
    const bool directory =
        by == DirectoriesBy::status ? snap.is_directory(index) : snap.kind_of(index) == platform::Kind::directory;
    return directory ? 0 : 1;
}

Leaders split_leaders(const Snapshot& snap, DirectoriesBy by)
{
    Leaders l;
    l.dots = snap.dots();
    for (const std::uint32_t i : l.dots)
        if (i != Snapshot::no_entry) {
            const auto g = static_cast<std::size_t>(group_of(snap, i, by));
            l.of[g][l.count[g]++] = i;
        }
    return l;
}

// How many folded bytes a and b start with alike, up to most. Every name listed between two names
// starts with those bytes too.
std::size_t common_start(std::string_view a, std::string_view b,
                         std::size_t most = std::numeric_limits<std::size_t>::max())
{
    std::size_t n = 0;
    while (n < most && n < a.size() && n < b.size() && fold(a[n]) == fold(b[n]))
        ++n;
    return n;
}

// On one thread: each group's names gathered, keyed and sorted, behind its leaders. The first keys
// are taken past the start all names of the group share, as numbered files do: there they would
// all be alike, and every name would be read again for the next eight bytes.
Order sort_serial(const Snapshot& snap, const Leaders& leaders, DirectoriesBy by)
{
    const auto n = static_cast<std::uint32_t>(snap.size());
    // Each group's room made at once: grown an item at a time, a large folder's would be copied
    // again and again into memory new to the process, every page of which costs a fault.
    std::size_t in_group[2] = {};
    for (std::uint32_t i = 0; i < n; ++i)
        if (!leaders.is(i))
            ++in_group[group_of(snap, i, by)];
    std::vector<Item> items[2];
    items[0].reserve(in_group[0]);
    items[1].reserve(in_group[1]);
    Spare spare;
    std::string_view first[2];
    std::size_t shared[2] = {std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max()};
    for (std::uint32_t i = 0; i < n; ++i)
        if (!leaders.is(i)) {
            const int g = group_of(snap, i, by);
            const std::string_view name = snap.name_of(i);
            if (items[g].empty())
                first[g] = name;
            shared[g] = common_start(first[g], name, shared[g]);
            items[g].push_back({0, i});
        }
    Indexes order;
    order.reserve(n);
    std::size_t directories = 0;
    for (std::size_t g = 0; g < 2; ++g) {
        Item* const from = items[g].data();
        Item* const to = from + items[g].size();
        const std::size_t depth = items[g].empty() ? 0 : shared[g];
        set_keys(snap, from, to, depth);
        sort_items(snap, from, to, depth, spare);
        order.insert(order.end(), leaders.of[g].begin(), leaders.of[g].begin() + leaders.count[g]);
        for (const Item& it : items[g])
            order.push_back(it.index);
        if (g == 0)
            directories = order.size();
    }
    return {std::move(order), directories};
}

// The splitters of a sample sort, and the bucket of a name between them, found by comparing the
// folded bytes past the start all splitters share, eight at a time: names differ soon after it.
struct Cuts {
    // Keys compared before the whole names: three rounds of eight bytes tell most names apart.
    static constexpr std::size_t rounds = 3;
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

// cuts_per_group - 1 splitters from evenly spaced names, the leaders left out. More names than
// splitters are sampled so that the buckets between them come out about equal.
Cuts choose_cuts(const Snapshot& snap, const Leaders& leaders, std::size_t cuts_per_group)
{
    const std::size_t samples = tuning::sort_oversampling * cuts_per_group;
    std::vector<std::string_view> sample;
    sample.reserve(samples);
    for (std::size_t s = 0; s < samples; ++s) {
        const auto i = static_cast<std::uint32_t>(s * snap.size() / samples);
        if (!leaders.is(i))
            sample.push_back(snap.name_of(i));
    }
    std::sort(sample.begin(), sample.end(), listed_before);
    std::vector<std::string_view> splitters;
    for (std::size_t b = 1; b < cuts_per_group; ++b)
        splitters.push_back(sample[b * sample.size() / cuts_per_group]);
    return Cuts(std::move(splitters));
}

// A sample sort of a large directory: the splitters cut each group into buckets (the directories'
// first); each thread of a team counts the buckets of its slice of the entries, then, once every
// bucket's place is known, puts its entries there with their keys, and last the team sorts the
// buckets one after the other, each in place.
struct SampleSort {
    SampleSort(const Snapshot& s, const Leaders& l, const Cuts& c, std::size_t per_group, unsigned threads,
               DirectoriesBy directories_by)
        : snap(s),
          by(directories_by),
          leaders(l),
          cuts(c),
          cuts_per_group(per_group),
          buckets(2 * per_group),
          n(s.size()),
          bucket(std::make_unique_for_overwrite<std::uint8_t[]>(n)),
          keys(std::make_unique_for_overwrite<std::uint64_t[]>(n)),
          counts(std::size_t{threads} * buckets),
          starts(buckets + 1),
          depths(buckets),
          order(n)
    {
        static_assert(2 * tuning::max_sort_cuts <= std::numeric_limits<std::uint8_t>::max(),
                      "a bucket's number fits its byte");
        // Between two splitters every name has their common start: often all but the last few bytes
        // of numbered names, which one round of keys then sorts.
        for (std::size_t b = 0; b < buckets; ++b) {
            const std::size_t cut = b % cuts_per_group;
            if (cut > 0 && cut + 1 < cuts_per_group)
                depths[b] = common_start(cuts.splitters[cut - 1], cuts.splitters[cut]);
        }
    }

    // Entries [from, to) of the team's slice t of size.
    std::pair<std::size_t, std::size_t> slice(std::size_t t, std::size_t size) const
    {
        const std::size_t each = (n + size - 1) / size;
        return {std::min(n, t * each), std::min(n, (t + 1) * each)};
    }

    // Calls f(index, c) for every entry of slice t of size but the leaders, c being the slice's counts.
    template <class F>
    void for_slice(std::size_t t, std::size_t size, const F& f)
    {
        const auto [from, to] = slice(t, size);
        std::size_t* const c = &counts[t * buckets];
        for (std::size_t i = from; i < to; ++i)
            if (const auto index = static_cast<std::uint32_t>(i); !leaders.is(index))
                f(index, c);
    }

    void count_buckets(std::size_t t, std::size_t size)
    {
        for_slice(t, size, [this](std::uint32_t index, std::size_t* c) {
            const std::size_t b =
                cuts.bucket_of(snap.name_of(index)) + (group_of(snap, index, by) == 0 ? 0 : cuts_per_group);
            bucket[index] = static_cast<std::uint8_t>(b);
            ++c[b];
        });
    }

    // Once every slice is counted, on one thread: where each slice's entries of each bucket go, the
    // leaders of a group before its first bucket. counts[t * buckets + b] becomes that place.
    void place_buckets(std::size_t team_size)
    {
        std::size_t at = 0;
        for (std::size_t b = 0; b < buckets; ++b) {
            if (b % cuts_per_group == 0) {
                const std::size_t g = b / cuts_per_group;
                if (g == 1)
                    directories = at;
                for (std::size_t k = 0; k < leaders.count[g]; ++k)
                    order[at++] = leaders.of[g][k];
            }
            starts[b] = at;
            for (std::size_t t = 0; t < team_size; ++t)
                at += std::exchange(counts[t * buckets + b], at);
        }
        starts[buckets] = at;
    }

    // The entries of slice t to their places, in the order they lie in memory, with their keys.
    void scatter(std::size_t t, std::size_t size)
    {
        for_slice(t, size, [this](std::uint32_t index, std::size_t* c) {
            const std::size_t at = c[bucket[index]]++;
            order[at] = index;
            keys[at] = key_at(snap.name_of(index), depths[bucket[index]]);
        });
    }

    // Buckets taken one at a time by whichever thread is free, each sorted in place.
    void sort_buckets()
    {
        std::vector<Item> items;
        Spare spare;
        for (std::size_t b; (b = next_bucket.fetch_add(1)) < buckets;) {
            items.clear();
            for (std::size_t k = starts[b]; k < starts[b + 1]; ++k)
                items.push_back({keys[k], order[k]});
            sort_items(snap, items.data(), items.data() + items.size(), depths[b], spare);
            for (std::size_t k = 0; k < items.size(); ++k)
                order[starts[b] + k] = items[k].index;
        }
    }

    const Snapshot& snap;
    const DirectoriesBy by;
    const Leaders& leaders;
    const Cuts& cuts;
    const std::size_t cuts_per_group, buckets, n;
    // Each written before it is read, by the team's threads: pages a thread touches first are its
    // to fault in, not the constructor's to clear alone.
    std::unique_ptr<std::uint8_t[]> bucket;  // of each entry, by its index
    std::unique_ptr<std::uint64_t[]> keys;   // of the entry at the same place in order
    std::vector<std::size_t> counts;         // of slice t and bucket b at t * buckets + b
    std::vector<std::size_t> starts;         // where each bucket begins in order, and where the last ends
    std::vector<std::size_t> depths;         // the folded bytes every name of a bucket starts with
    Indexes order;                           // the listing order being made
    std::size_t directories = 0;             // at the front of order
    std::atomic<std::size_t> next_bucket{0};
};

Order sort_parallel(const Snapshot& snap, const Leaders& leaders, unsigned threads, DirectoriesBy by)
{
    const std::size_t cuts_per_group = std::min(tuning::max_sort_cuts, tuning::sort_cuts_per_thread * threads);
    const Cuts cuts = choose_cuts(snap, leaders, cuts_per_group);
    SampleSort sort(snap, leaders, cuts, cuts_per_group, threads, by);
    exec::team(threads, [&](std::size_t t, std::size_t size, exec::Meeting& meeting) {
        sort.count_buckets(t, size);
        meeting.arrive_and_wait([&] { sort.place_buckets(size); });
        sort.scatter(t, size);
        meeting.arrive_and_wait([] {});
        sort.sort_buckets();
    });
    return {std::move(sort.order), sort.directories};
}

}  // namespace

Order listing_order(const Snapshot& snap, unsigned threads, DirectoriesBy by)
{
    const Leaders leaders = split_leaders(snap, by);
    const std::size_t rest = snap.size() - leaders.total();
    threads = static_cast<unsigned>(
        std::clamp<std::size_t>(rest / tuning::sort_entries_per_thread, 1, std::max(threads, 1u)));
    if (threads == 1 || rest < tuning::parallel_sort_from)
        return sort_serial(snap, leaders, by);
    return sort_parallel(snap, leaders, threads, by);
}

void put_in_order(Snapshot& snap, unsigned threads)
{
    Order order = listing_order(snap, threads);
    snap.set_order(std::move(order.indexes), order.directories);
}

namespace {

// The part of a name its extension is: after its last dot, unless that dot begins it.
std::string_view extension_of(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view{} : name.substr(dot + 1);
}

// An entry's key for a sort other than by name, as a number the radix sort puts first when smallest.
std::uint64_t sort_key(const Snapshot& snap, std::uint32_t index, SortKey sort)
{
    switch (sort) {
    case SortKey::size:
        return ~snap.entry_at(index).size;  // the largest first
    case SortKey::time:  // the newest first; the sign bit flipped, so that the times compare as numbers
        return ~(static_cast<std::uint64_t>(snap.entry_at(index).mtime) ^ (std::uint64_t{1} << 63));
    case SortKey::extension:  // its first eight folded bytes: longer ones that share them go by name
        return key_at(extension_of(snap.name_of(index)), 0);
    case SortKey::none:
        return index;  // as the directory was read
    case SortKey::name:
        break;
    }
    return 0;
}

}  // namespace

namespace {

// Sorts items[0, n) by their keys, keeping the order of equal ones, on up to threads threads: a sample
// sort whose buckets hold ranges of keys (equal keys in one), filled by slices of the items in turn,
// so that each keeps their order, then each sorted by sort_by_key on a thread of its own.
void sort_by_key_apart(Spare& items, std::size_t n, unsigned threads)
{
    if (threads <= 1 || n < tuning::parallel_sort_from) {
        Spare spare(n);
        sort_by_key(items.data(), items.data() + n, spare);
        return;
    }
    const std::size_t buckets = std::size_t{threads} * tuning::key_buckets_per_thread;
    std::vector<std::uint64_t> sample;
    const std::size_t samples = buckets * tuning::sort_oversampling;
    sample.reserve(samples);
    for (std::size_t s = 0; s < samples; ++s)
        sample.push_back(items[s * n / samples].key);
    std::sort(sample.begin(), sample.end());
    std::vector<std::uint64_t> splitters;  // bucket b holds the keys from splitters[b - 1] to before splitters[b]
    for (std::size_t b = 1; b < buckets; ++b)
        splitters.push_back(sample[b * samples / buckets]);
    const auto bucket_of = [&splitters](std::uint64_t key) {
        return static_cast<std::size_t>(std::upper_bound(splitters.begin(), splitters.end(), key) - splitters.begin());
    };
    const std::size_t slices = threads;
    const std::size_t slice = (n + slices - 1) / slices;
    std::vector<std::size_t> places(slices * buckets);  // per slice and bucket: a count, then where it goes
    exec::parallel_for(slices, threads, [&](std::size_t t) {
        for (std::size_t i = t * slice; i < std::min(n, (t + 1) * slice); ++i)
            ++places[t * buckets + bucket_of(items[i].key)];
    });
    std::vector<std::size_t> starts(buckets + 1);
    std::size_t at = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        starts[b] = at;
        for (std::size_t t = 0; t < slices; ++t)
            at += std::exchange(places[t * buckets + b], at);
    }
    starts[buckets] = n;
    Spare out(n);
    exec::parallel_for(slices, threads, [&](std::size_t t) {
        for (std::size_t i = t * slice; i < std::min(n, (t + 1) * slice); ++i)
            out[places[t * buckets + bucket_of(items[i].key)]++] = items[i];
    });
    exec::parallel_for(buckets, threads, [&](std::size_t b) {
        Spare spare(starts[b + 1] - starts[b]);
        sort_by_key(out.data() + starts[b], out.data() + starts[b + 1], spare);
    });
    items.swap(out);
}

}  // namespace

Order arranged(const Snapshot& snap, Order order, const Choice& choice, unsigned threads)
{
    if (choice.plain())
        return order;
    Indexes& ix = order.indexes;
    // What is read of every entry is read in the order the entries were added, where they lie one
    // after the other in memory, on several threads; the listing order then only looks it up.
    const std::size_t n = snap.size();
    const std::size_t pieces = (n + tuning::arranged_piece - 1) / tuning::arranged_piece;
    const auto by_index = [&](auto&& each) {
        exec::parallel_for(pieces, threads, [&](std::size_t p) {
            const std::size_t from = p * tuning::arranged_piece;
            const std::size_t to = std::min(n, from + tuning::arranged_piece);
            for (std::size_t i = from; i < to; ++i)
                each(static_cast<std::uint32_t>(i));
        });
    };
    if (choice.with != 0 || choice.without != 0) {
        std::vector<std::uint8_t> keep(n);
        by_index([&](std::uint32_t i) {
            const platform::Entry e = snap.entry_at(i);
            keep[i] = e.error != 0 || ((e.attrs & choice.with) == choice.with && (e.attrs & choice.without) == 0);
        });
        std::size_t kept = 0, directories = 0;
        for (std::size_t k = 0; k < ix.size(); ++k) {
            if (keep[ix[k]] == 0)
                continue;
            directories += k < order.directories ? 1 : 0;
            ix[kept++] = ix[k];
        }
        ix.resize(kept);
        order.directories = directories;
    }
    std::vector<std::uint64_t> keys;
    if (choice.sort != SortKey::name) {
        keys.resize(n);
        by_index([&](std::uint32_t i) { keys[i] = sort_key(snap, i, choice.sort); });
    }
    Spare items;
    const auto arrange = [&](std::size_t from, std::size_t to) {
        while (from < to && detail::rank(snap.name_of(ix[from])) < 2)
            ++from;  // "." and ".." first
        if (!keys.empty() && to - from > 1) {
            const std::size_t m = to - from;
            items.resize(m);
            const std::size_t slices = (m + tuning::arranged_piece - 1) / tuning::arranged_piece;
            exec::parallel_for(slices, threads, [&](std::size_t p) {
                for (std::size_t k = p * tuning::arranged_piece; k < std::min(m, (p + 1) * tuning::arranged_piece); ++k)
                    items[k] = {keys[ix[from + k]], ix[from + k]};
            });
            sort_by_key_apart(items, m, threads);
            exec::parallel_for(slices, threads, [&](std::size_t p) {
                for (std::size_t k = p * tuning::arranged_piece; k < std::min(m, (p + 1) * tuning::arranged_piece); ++k)
                    ix[from + k] = items[k].index;
            });
        }
        if (choice.reverse)
            std::reverse(ix.begin() + static_cast<std::ptrdiff_t>(from), ix.begin() + static_cast<std::ptrdiff_t>(to));
    };
    arrange(0, order.directories);
    arrange(order.directories, ix.size());
    return order;
}

namespace {

// Keeps it in the heap, whose top is the last of them, when it is among the first count so far.
template <class Before>
void keep_among_first(std::vector<Item>& heap, const Item& it, std::size_t count, const Before& before)
{
    if (heap.size() < count) {
        heap.push_back(it);
        std::push_heap(heap.begin(), heap.end(), before);
    } else if (count > 0 && before(it, heap.front())) {
        std::pop_heap(heap.begin(), heap.end(), before);
        heap.back() = it;
        std::push_heap(heap.begin(), heap.end(), before);
    }
}

// Puts the leaders, then the group's items, into indexes while it holds fewer than count.
void put_up_to(platform::Indexes& indexes, std::size_t count, const std::vector<std::uint32_t>& leaders,
               const std::vector<Item>& group)
{
    for (const std::uint32_t i : leaders)
        if (indexes.size() < count)
            indexes.push_back(i);
    for (const Item& it : group)
        if (indexes.size() < count)
            indexes.push_back(it.index);
}

}  // namespace

Order first_in_order(const Snapshot& snap, std::size_t count, std::span<const std::uint32_t> also_directories,
                     unsigned threads)
{
    assert(std::is_sorted(also_directories.begin(), also_directories.end()));
    const auto n = static_cast<std::uint32_t>(snap.size());
    // A test of the kind inline, not a call through a function: it is made for every entry.
    const auto directory = [&snap, also_directories](std::uint32_t i) {
        const platform::Kind kind = snap.kind_of(i);
        return kind == platform::Kind::directory ||
               ((kind == platform::Kind::unknown || kind == platform::Kind::link) &&
                std::binary_search(also_directories.begin(), also_directories.end(), i));
    };
    const std::array<std::uint32_t, 2> dots = snap.dots();
    // The first eight folded bytes tell most names apart; the whole comparison tells the rest.
    const auto before = [&snap](const Item& a, const Item& b) {
        return a.key != b.key ? a.key < b.key : listed_before(snap.name_of(a.index), snap.name_of(b.index));
    };
    // Each slice of the entries keeps its first count names of each group but the leaders in a heap
    // whose top is the last of them; the page's entries are the first of all the slices' together.
    using Best = std::array<std::vector<Item>, 2>;
    const unsigned team = std::max(threads, 1u);
    std::vector<Best> best(team);
    // Room made here: a thread's first allocation would cost it an arena of its own.
    for (Best& b : best)
        for (std::vector<Item>& heap : b)
            heap.reserve(std::min<std::size_t>(count, n / team + 1));
    exec::team(team, [&](std::size_t t, std::size_t size, exec::Meeting&) {
        const auto from = static_cast<std::uint32_t>(t * n / size), to = static_cast<std::uint32_t>((t + 1) * n / size);
        for (std::uint32_t i = from; i < to; ++i)
            if (i != dots[0] && i != dots[1])
                keep_among_first(best[t][directory(i) ? 0 : 1], Item{key_at(snap.name_of(i), 0), i}, count, before);
    });
    std::array<std::vector<std::uint32_t>, 2> leaders;
    for (const std::uint32_t i : dots)
        if (i != Snapshot::no_entry)
            leaders[directory(i) ? 0 : 1].push_back(i);
    Order first;
    for (std::size_t g = 0; g < 2; ++g) {
        std::sort(leaders[g].begin(), leaders[g].end(), [&](std::uint32_t a, std::uint32_t b) {
            return detail::rank(snap.name_of(a)) < detail::rank(snap.name_of(b));
        });
        std::vector<Item> group;
        for (const Best& b : best)
            group.insert(group.end(), b[g].begin(), b[g].end());
        std::sort(group.begin(), group.end(), before);
        put_up_to(first.indexes, count, leaders[g], group);
        if (g == 0)
            first.directories = first.indexes.size();
    }
    return first;
}

}  // namespace listing
