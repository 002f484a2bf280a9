#include "platform/order.h"

#include <algorithm>

namespace platform {

namespace {

// "." ranks 0, ".." ranks 1, every other name 2.
int rank(std::string_view name)
{
    if (name == ".")
        return 0;
    if (name == "..")
        return 1;
    return 2;
}

unsigned char fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

}  // namespace

bool listed_before(std::string_view a, std::string_view b)
{
    const int ra = rank(a), rb = rank(b);
    if (ra != rb || ra < 2)
        return ra < rb;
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

void sort_for_listing(Snapshot& snap)
{
    std::sort(snap.entries.begin(), snap.entries.end(),
              [&snap](const DirEntry& x, const DirEntry& y) { return listed_before(snap.name(x), snap.name(y)); });
}

}  // namespace platform
