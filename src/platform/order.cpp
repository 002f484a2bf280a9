#include "platform/order.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform {

namespace {

// "." ranks 0, ".." ranks 1, every other name 2.
int rank(std::string_view name)
{
    if (name.empty() || name.size() > 2 || name[0] != '.')
        return 2;
    return name.size() == 1 ? 0 : (name[1] == '.' ? 1 : 2);
}

unsigned char fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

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

bool listed_before(std::string_view a, std::string_view b)
{
    const int ra = rank(a), rb = rank(b);
    if (ra != rb || ra < 2)
        return ra < rb;
    // The plain definition; the sort below reaches the same order eight bytes at a time.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char fa = fold(static_cast<unsigned char>(a[i]));
        const unsigned char fb = fold(static_cast<unsigned char>(b[i]));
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
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i)
        key = key << 8 | (depth + i < name.size() ? fold(static_cast<unsigned char>(name[depth + i])) : 0);
    return key;
}

// Sorts items[from, to), whose names agree in their first depth folded bytes, eight bytes a round:
// most comparisons then touch only the items, not the names.
void sort_items(const Snapshot& snap, Item* from, Item* to, std::size_t depth)
{
    auto name = [&snap](const Item& it) { return snap.name(snap.entries[it.index]); };
    for (Item* it = from; it != to; ++it)
        it->key = key_at(name(*it), depth);
    std::sort(from, to, [](const Item& a, const Item& b) { return a.key < b.key; });
    for (Item* run = from; run != to;) {
        Item* end = run + 1;
        while (end != to && end->key == run->key)
            ++end;
        if (end - run > 1) {
            const bool longer = std::any_of(run, end, [&](const Item& it) { return name(it).size() > depth + 8; });
            if (longer)
                sort_items(snap, run, end, depth + 8);
            else  // the same name but for letter case
                std::sort(run, end, [&](const Item& a, const Item& b) { return name(a) < name(b); });
        }
        run = end;
    }
}

}  // namespace

void sort_for_listing(Snapshot& snap)
{
    std::vector<std::uint32_t>& order = snap.order;
    order.clear();
    std::vector<Item> items;
    items.reserve(snap.entries.size());
    for (std::uint32_t i = 0; i < snap.entries.size(); ++i)
        items.push_back({0, i});
    // "." and ".." lead; every other name is sorted by its folded bytes.
    for (int r = 0; r < 2; ++r)
        for (auto it = items.begin(); it != items.end(); ++it)
            if (rank(snap.name(snap.entries[it->index])) == r) {
                order.push_back(it->index);
                *it = items.back();
                items.pop_back();
                break;
            }
    sort_items(snap, items.data(), items.data() + items.size(), 0);
    for (const Item& it : items)
        order.push_back(it.index);
}

}  // namespace platform
