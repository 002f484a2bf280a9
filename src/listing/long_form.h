// The long form's columns: permissions, owner and group, sizes for people, a link's target.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "platform/platform.h"

namespace listing {

// What the type bits of a mode (S_IFMT) say; none where no mode is kept (Windows). A dangling link's
// mode is its own (link); a link that leads somewhere has the mode of what it leads to.
enum class ModeType { none, file, directory, link, fifo, socket, character_device, block_device };
ModeType type_of_mode(std::uint16_t mode);

// As ls -l writes them: the type (d, l, -, c, b, p, s), then read, write and execute for the owner,
// the group and the others, with the set-id and sticky bits in the execute places. Where the system
// keeps no mode (Windows), from the flags: a folder or a file, writable unless read-only.
std::array<char, 10> permissions(const platform::Entry& e);

enum class SizeStyle { bytes, human, si };

// A size as ls -h (1024-based: 512, 4.0K, 21G) or --si (1000-based: 4.1k) writes it, rounded up.
std::string size_text(std::uint64_t n, SizeStyle style);
// n with its digits in groups of three, separator between them, as the edition writes them.
std::string grouped(std::uint64_t n, char separator);

// The owners and groups of the entries of a listing, by name where the system has one (else the
// number), and the widest of each, so that the columns line up.
struct Owners {
    std::unordered_map<std::uint32_t, std::string> users, groups;
    std::size_t user_width = 0, group_width = 0;

    void add(const platform::Entry& e);
    const std::string& user(std::uint32_t uid) const { return users.at(uid); }
    const std::string& group(std::uint32_t gid) const { return groups.at(gid); }
};

// Whether an entry is a symbolic link: one the reading said is, or a dangling one.
bool is_link(const platform::Entry& e);

}  // namespace listing
