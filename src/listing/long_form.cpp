/*
 * Turns the facts kept of an entry (mode, flags, owner ids, size) into the text of the long form's
 * columns. permissions builds on type_char and is_link, which both fall back on type_of_mode.
 * These and the number functions keep no state; Owners does, and add must have seen an entry
 * before user or group is asked for its ids, since at throws for an unknown one. Its widths are
 * final only after the last add.
 */
#include "listing/long_form.h"

#include <algorithm>

namespace listing {

namespace {

char type_char(const platform::Entry& e)
{
    // Asked before the mode, whose type bits may be those of the link's target and would give 'd'
    // or '-'.
    if (e.link)
        return 'l';
    switch (type_of_mode(e.mode)) {
    case ModeType::directory:
        return 'd';
    case ModeType::link:
        return 'l';
    case ModeType::character_device:
        return 'c';
    case ModeType::block_device:
        return 'b';
    case ModeType::fifo:
        return 'p';
    case ModeType::socket:
        return 's';
    case ModeType::file:
    case ModeType::none:
        break;
    }
    return '-';
}

}  // namespace

// The type is one number in the top four bits, not a set of flags: 0120000 contains the bits of
// 0100000 and 0020000, so the masked value is compared whole.
ModeType type_of_mode(std::uint16_t mode)
{
    // The bits spelled here: the listing builds on every system.
    switch (mode & 0170000) {
    case 0100000:
        return ModeType::file;
    case 0040000:
        return ModeType::directory;
    case 0120000:
        return ModeType::link;
    case 0010000:
        return ModeType::fifo;
    case 0140000:
        return ModeType::socket;
    case 0020000:
        return ModeType::character_device;
    case 0060000:
        return ModeType::block_device;
    default:
        return ModeType::none;
    }
}

bool is_link(const platform::Entry& e) { return e.link || type_of_mode(e.mode) == ModeType::link; }

std::array<char, 10> permissions(const platform::Entry& e)
{
    std::array<char, 10> p{};
    p[0] = type_char(e);
    if (e.mode == 0) {  // no mode kept: the flags say what they can
        p[0] = (e.attrs & platform::attr_directory) != 0 ? 'd' : '-';
        const bool writable = (e.attrs & platform::attr_readonly) == 0;
        // The three triples start at 1, 4 and 7 and come out alike: a read-only file gives
        // -r--r--r--.
        for (std::size_t who = 0; who < 3; ++who) {
            p[1 + 3 * who] = 'r';
            p[2 + 3 * who] = writable ? 'w' : '-';
            p[3 + 3 * who] = p[0] == 'd' ? 'x' : '-';
        }
        return p;
    }
    if (is_link(e)) {  // a link's own bits are all set, whatever it leads to
        for (std::size_t i = 1; i < 10; ++i)
            p[i] = "rwxrwxrwx"[i - 1];
        return p;
    }
    constexpr char letters[] = "rwxrwxrwx";
    // The mask moves from the owner's read bit down to the others' execute bit: 0754 gives
    // rwxr-xr--.
    for (std::size_t i = 0; i < 9; ++i)
        p[i + 1] = (e.mode & (0400u >> i)) != 0 ? letters[i] : '-';
    // set-uid, set-gid, sticky: s/t over an execute bit, S/T without one
    const auto special = [&p](std::size_t at, bool set, char upper) {
        // Reads the execute place filled by the loop above, so it must run after it: 04755 gives
        // rwsr-xr-x, 04644 gives rwSr--r--.
        if (set)
            p[at] = p[at] == 'x' ? static_cast<char>(upper - 'A' + 'a') : upper;
    };
    special(3, (e.mode & 04000) != 0, 'S');
    special(6, (e.mode & 02000) != 0, 'S');
    special(9, (e.mode & 01000) != 0, 'T');
    return p;
}

std::string size_text(std::uint64_t n, SizeStyle style)
{
    if (style == SizeStyle::bytes)
        return std::to_string(n);
    const unsigned base = style == SizeStyle::human ? 1024 : 1000;
    constexpr char units[] = "KMGTPE";
    if (n < base)
        return std::to_string(n);
    unsigned __int128 unit = base;  // GCC's and Clang's: 1024^6 times ten does not fit 64 bits
    std::size_t u = 0;
    // Ends with unit as the largest one not above n; the - 1 leaves out the string's closing NUL,
    // so u stops at 'E'.
    while (u + 1 < sizeof units - 1 && n >= unit * base) {
        unit *= base;
        ++u;
    }
    const char letter = style == SizeStyle::si && u == 0 ? 'k' : units[u];
    const unsigned __int128 value = n;
    if (value < 10 * unit) {
        // One decimal, rounded up: 4097 bytes are 4.1K.
        const auto tenths = static_cast<unsigned>((value * 10 + unit - 1) / unit);
        // Rounding up can reach ten whole units: 10239 bytes make 100 tenths, written 10K and not
        // 10.0K.
        if (tenths < 100)
            return std::to_string(tenths / 10).append(".").append(std::to_string(tenths % 10)).append(1, letter);
        return std::string("10").append(1, letter);
    }
    const auto whole = static_cast<std::uint64_t>((value + unit - 1) / unit);
    // Rounding up can also fill the unit: 1048575 bytes come to 1024K, written 1.0M.
    if (whole >= base && u + 1 < sizeof units - 1)
        return std::string("1.0").append(1, units[u + 1]);
    return std::to_string(whole).append(1, letter);
}

void Owners::add(const platform::Entry& e)
{
    if (!users.contains(e.uid)) {
        std::string name = platform::user_name(e.uid).value_or(std::to_string(e.uid));
        // Measured before the move below empties name.
        user_width = std::max(user_width, name.size());
        users.emplace(e.uid, std::move(name));
    }
    if (!groups.contains(e.gid)) {
        std::string name = platform::group_name(e.gid).value_or(std::to_string(e.gid));
        group_width = std::max(group_width, name.size());
        groups.emplace(e.gid, std::move(name));
    }
}

std::string grouped(std::uint64_t n, char separator)
{
    std::string digits = std::to_string(n);
    // Works from the right, so an insertion never shifts a place still to come: 1234567 becomes
    // 1234,567, then 1,234,567.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, separator);
    return digits;
}

}  // namespace listing
