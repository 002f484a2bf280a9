#include "dos_attrs.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "handles.h"
#include "platform/snapshot.h"

namespace platform::detail {

namespace {

// The kernel's ntfs3 driver; linux/magic.h does not name it.
constexpr long ntfs3_magic = 0x7366746e;

// The attribute's name in each source that keeps one.
const char* xattr_name(DosSource source)
{
    switch (source) {
    case DosSource::ntfs3:
        return "system.dos_attrib";
    case DosSource::ntfs3g:
        return "system.ntfs_attrib_be";
    case DosSource::cifs:
        return "user.cifs.dosattrib";
    case DosSource::samba:
        return "user.DOSATTRIB";
    default:
        return nullptr;
    }
}

// An entry of the directory named through the directory's descriptor, so that no path of the
// directory itself is needed: /proc/self/fd/N/name.
std::string entry_path(int dir_fd, const char* name)
{
    std::string path = "/proc/self/fd/" + std::to_string(dir_fd) + "/";
    return path.append(name);
}

// getxattrat (Linux 6.13): an attribute of a name in an open directory. The C library has no
// wrapper yet; the number is the same on every architecture, as for every system call since 5.1.
constexpr long sys_getxattrat = 464;
struct XattrArgs {
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};
std::atomic<bool> no_getxattrat{false};  // the kernel said it has none: the path is used

ssize_t getxattr_at(int dir_fd, const char* name, const char* attr, unsigned char* value, std::size_t size)
{
    if (!no_getxattrat.load(std::memory_order_relaxed)) {
        XattrArgs args{reinterpret_cast<std::uintptr_t>(value), static_cast<std::uint32_t>(size), 0};
        const long n = ::syscall(sys_getxattrat, dir_fd, name, 0, attr, &args, sizeof args);
        if (n >= 0 || errno != ENOSYS)
            return n;
        no_getxattrat.store(true, std::memory_order_relaxed);
    }
    return ::getxattr(entry_path(dir_fd, name).c_str(), attr, value, size);
}

// Whether a failed question for an entry's bits was the disk failing (a bad sector, a share gone),
// not an entry that has none or cannot be asked.
bool disk_failed(int error) { return error == EIO || error == ENOTCONN || error == ESTALE || error == EHOSTDOWN; }

std::optional<std::uint32_t> read_xattr(DosSource source, int dir_fd, const char* name, int* failed)
{
    std::array<unsigned char, 256> value{};
    const ssize_t n = getxattr_at(dir_fd, name, xattr_name(source), value.data(), value.size());
    if (n < 0) {
        if (failed != nullptr && disk_failed(errno))
            *failed = errno;
        return std::nullopt;
    }
    return decode_dos(source, {value.data(), static_cast<std::size_t>(n)});
}

std::uint32_t little_u32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24; }
std::uint16_t little_u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Samba's user.DOSATTRIB: a NUL-terminated "0x%x" text (all of it in the oldest form, which Samba
// 3.0 wrote without the NUL), then a u16 version and a u16 level, then, from a four-byte boundary,
// the version's fields. The attribute is the first u32 of version 1 and the second of versions 2 to
// 5; from version 3 on the first holds the valid flags.
std::optional<std::uint32_t> decode_samba(std::span<const unsigned char> v)
{
    const auto* nul = static_cast<const unsigned char*>(std::memchr(v.data(), 0, v.size()));
    const std::size_t text_end = nul != nullptr ? static_cast<std::size_t>(nul - v.data()) + 1 : v.size() + 1;
    if (text_end >= v.size()) {  // the oldest form: the text alone
        unsigned value = 0;
        int used = 0;
        const std::string text{reinterpret_cast<const char*>(v.data()), text_end - 1};
        if (std::sscanf(text.c_str(), "0x%x%n", &value, &used) != 1 || used != static_cast<int>(text.size()))
            return std::nullopt;
        return value;
    }
    std::size_t at = (text_end + 1) & ~std::size_t{1};  // the u16s on a two-byte boundary
    if (at + 4 > v.size())
        return std::nullopt;
    const std::uint16_t version = little_u16(v.data() + at);
    const std::uint16_t level = little_u16(v.data() + at + 2);
    if (version < 1 || version > 5 || level != version)
        return std::nullopt;
    at = (at + 4 + 3) & ~std::size_t{3};
    const std::size_t field = version == 1 ? 0 : 1;
    if (at + 4 * (field + 1) > v.size())
        return std::nullopt;
    // From version 3 on a field of valid flags comes first; Samba takes the attribute whatever they
    // say (they qualify the times), and so does the listing.
    return little_u32(v.data() + at + 4 * field);
}

}  // namespace

bool SambaProbe::worth_asking(std::size_t index)
{
    if (index < first_entries)
        return true;
    // The first entries were taken before this one, by threads that query them in order: they all
    // come to be done, or the pass gives up.
    for (std::size_t d = decided.load(); d < first_entries; d = decided.load())
        decided.wait(d);
    return found.load();
}

void SambaProbe::done(std::size_t index, bool had_it)
{
    if (had_it)
        found.store(true);
    if (index < first_entries && decided.fetch_add(1) + 1 == first_entries)
        decided.notify_all();
}

void SambaProbe::give_up()
{
    decided.store(first_entries);
    decided.notify_all();
}

namespace {

// What a file system's magic number says; nullopt for FUSE, whose disk may be ntfs-3g's.
std::optional<DosSource> source_of_magic(unsigned long magic)
{
    switch (magic) {
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
        return DosSource::fat_ioctl;
    case static_cast<unsigned long>(ntfs3_magic):
        return DosSource::ntfs3;
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
        return DosSource::cifs;
    case FUSE_SUPER_MAGIC:
        return std::nullopt;
    // The disks Samba keeps its attribute on: those with user attributes.
    case EXT4_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case 0x58465342:  // XFS
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case 0x3153464a:  // JFS
    case F2FS_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case 0x2fc12fc1:  // ZFS
    case 0xca451a4e:  // bcachefs
    case NILFS_SUPER_MAGIC:
        return DosSource::samba;
    default:
        return DosSource::none;
    }
}

// The same by the names the mount table gives the file systems.
constexpr std::array<std::pair<std::string_view, DosSource>, 18> type_sources{{
    {"vfat", DosSource::fat_ioctl},
    {"msdos", DosSource::fat_ioctl},
    {"exfat", DosSource::fat_ioctl},
    {"ntfs3", DosSource::ntfs3},
    {"ntfs", DosSource::ntfs3},  // the name ntfs3 also answers to, with the magic of both
    {"cifs", DosSource::cifs},
    {"smb3", DosSource::cifs},
    {"ext4", DosSource::samba},
    {"btrfs", DosSource::samba},
    {"xfs", DosSource::samba},
    {"tmpfs", DosSource::samba},
    {"overlay", DosSource::samba},
    {"jfs", DosSource::samba},
    {"f2fs", DosSource::samba},
    {"reiserfs", DosSource::samba},
    {"zfs", DosSource::samba},
    {"bcachefs", DosSource::samba},
    {"nilfs2", DosSource::samba},
}};

// The whole of a file of the proc file system, which tells no size ahead; nullopt when unreadable.
std::optional<std::string> read_proc_file(const std::string& path)
{
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    std::string text;
    std::array<char, 4096> chunk;
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return text;
        text.append(chunk.data(), static_cast<std::size_t>(n));
    }
}

// ntfs-3g names no subtype that a disk must carry: one question to the directory tells.
DosSource ask_ntfs3g(int dir_fd)
{
    unsigned char value[4];
    return ::fgetxattr(dir_fd, xattr_name(DosSource::ntfs3g), value, sizeof value) == 4 ? DosSource::ntfs3g
                                                                                        : DosSource::none;
}

}  // namespace

std::optional<DosSource> source_of_type(std::string_view type)
{
    for (const auto& [name, source] : type_sources)
        if (name == type)
            return source;
    if (type == "fuse" || type == "fuseblk")
        return std::nullopt;
    // Any other FUSE disk says what it is: only ntfs-3g's own keep the bits.
    for (const std::string_view fuse : {"fuse.", "fuseblk."})
        if (type.starts_with(fuse))
            return type.find("ntfs") != std::string_view::npos ? std::nullopt : std::optional{DosSource::none};
    return DosSource::none;
}

std::optional<std::string> type_in_mount_table(std::string_view table, std::string_view mount_id)
{
    // "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER_OPTIONS"; a blank in
    // a path is written \040, so the lone "-" is the separator.
    while (!table.empty()) {
        const std::size_t end = std::min(table.find('\n'), table.size());
        const std::string_view line = table.substr(0, end);
        table.remove_prefix(std::min(end + 1, table.size()));
        if (!line.starts_with(mount_id) || line.size() == mount_id.size() || line[mount_id.size()] != ' ')
            continue;
        const std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos)
            return std::nullopt;
        const std::string_view rest = line.substr(dash + 3);
        return std::string{rest.substr(0, rest.find(' '))};
    }
    return std::nullopt;
}

std::optional<std::string> mount_type(int fd)
{
    // The descriptor's mount, then that mount's line: the kernel answers both from its own tables,
    // where fstatfs asks the file system (on a share, a round trip to the server).
    const std::optional<std::string> info = read_proc_file("/proc/self/fdinfo/" + std::to_string(fd));
    if (!info)
        return std::nullopt;
    const std::size_t at = info->find("mnt_id:");
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t from = info->find_first_not_of(" \t", at + 7);
    const std::size_t to = info->find_first_not_of("0123456789", from);
    if (from == std::string::npos || to == from)
        return std::nullopt;
    const std::optional<std::string> table = read_proc_file("/proc/self/mountinfo");
    if (!table)
        return std::nullopt;
    return type_in_mount_table(*table, std::string_view{*info}.substr(from, to - from));
}

int (*disk_stat)(int fd, struct statfs* fs) = ::fstatfs;
std::optional<std::string> (*mount_type_of)(int fd) = mount_type;

DosSource dos_source(int dir_fd, bool far)
{
    // A far disk is named by the mount table, which costs it no question; a near one by fstatfs, which
    // costs less than reading the table. Where fstatfs fails (vfat counts the free clusters of its
    // whole allocation table, and fails on a bad sector in it) the table still names the disk.
    const auto by_magic = [dir_fd]() -> std::optional<std::optional<DosSource>> {
        struct statfs fs {};
        if (disk_stat(dir_fd, &fs) != 0)
            return std::nullopt;
        return std::optional<std::optional<DosSource>>{std::in_place,
                                                       source_of_magic(static_cast<unsigned long>(fs.f_type))};
    };
    std::optional<std::optional<DosSource>> known;
    if (!far)
        known = by_magic();
    if (!known)
        if (const std::optional<std::string> type = mount_type_of(dir_fd))
            known = source_of_type(*type);
    if (!known && far)
        known = by_magic();
    if (!known) {
        // Neither names the disk: a FAT disk still answers FAT's own question of the folder itself.
        std::uint32_t bits = 0;
        return ::ioctl(dir_fd, FAT_IOCTL_GET_ATTRIBUTES, &bits) == 0 ? DosSource::fat_ioctl : DosSource::none;
    }
    return known->has_value() ? **known : ask_ntfs3g(dir_fd);
}

std::optional<std::uint32_t> decode_dos(DosSource source, std::span<const unsigned char> v)
{
    switch (source) {
    case DosSource::ntfs3:
        return v.size() == 1 ? std::optional<std::uint32_t>{v[0]} : std::nullopt;
    case DosSource::ntfs3g:
        if (v.size() != 4)
            return std::nullopt;
        return std::uint32_t{v[0]} << 24 | v[1] << 16 | v[2] << 8 | v[3];
    case DosSource::cifs:
    case DosSource::fat_ioctl: {
        if (v.size() != 4)
            return std::nullopt;
        std::uint32_t value;
        std::memcpy(&value, v.data(), 4);  // host order
        // No SMB dialect gives an entry no bits at all (a plain file has 0x80, a directory 0x10);
        // SMB1 with UNIX extensions answers 0 for every entry: the mode knows better.
        if (source == DosSource::cifs && value == 0)
            return std::nullopt;
        return value;
    }
    case DosSource::samba:
        return decode_samba(v);
    case DosSource::none:
        break;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> query_dos(DosSource source, int dir_fd, const char* name, unsigned mode, int* failed)
{
    if (source == DosSource::none || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return std::nullopt;  // ".." may be another file system; a root is hidden and system
    if (source == DosSource::fat_ioctl) {
        if (!S_ISREG(mode) && !S_ISDIR(mode))
            return std::nullopt;
        const Fd fd{::openat(dir_fd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
        std::uint32_t value = 0;
        if (!fd || ::ioctl(fd.get(), FAT_IOCTL_GET_ATTRIBUTES, &value) != 0) {
            if (failed != nullptr && disk_failed(errno))
                *failed = errno;
            return std::nullopt;
        }
        return value;
    }
    return read_xattr(source, dir_fd, name, failed);
}

std::uint8_t with_dos_bits(std::uint8_t attrs, std::uint32_t dos)
{
    // Where a disk keeps DOS bits its execute bits are made up (FAT and NTFS give every file all of
    // them, Samba may keep the archive bit there): only the file type stays.
    std::uint8_t a = attrs & attr_directory;
    if (dos & dos_readonly)
        a |= attr_readonly;
    if (dos & dos_hidden)
        a |= attr_hidden;
    if (dos & dos_system)
        a |= attr_system;
    if (dos & dos_archive)
        a |= attr_archive;
    return a;
}

}  // namespace platform::detail
