// The DOS attribute bits that some file systems keep beside the mode: FAT and exFAT, NTFS through the
// kernel's ntfs3 or through ntfs-3g, SMB shares, and the files a Samba server keeps on a local disk.
#pragma once

#include "internal.h"

#include <sys/vfs.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/tuning.h"

namespace platform::detail {

// DOS bits as the disks keep them.
inline constexpr std::uint32_t dos_readonly = 0x01, dos_hidden = 0x02, dos_system = 0x04, dos_archive = 0x20;

// Where the entries of one directory keep their bits; chosen once for the directory.
enum class DosSource {
    none,       // the mode alone
    fat_ioctl,  // FAT, exFAT: FAT_IOCTL_GET_ATTRIBUTES on the open file
    ntfs3,      // system.dos_attrib, one byte
    ntfs3g,     // system.ntfs_attrib_be, four bytes big-endian
    cifs,       // user.cifs.dosattrib, four bytes in host order
    samba,      // user.DOSATTRIB in Samba's format, tried on the first entries only
};

// The source for the directory open as dir_fd, from its file system; far when the directory took long
// to open (a share, most likely).
DosSource dos_source(int dir_fd, bool far = false);

// The source a type of the mount table names; nullopt for a FUSE disk that may be ntfs-3g's.
std::optional<DosSource> source_of_type(std::string_view type);

// The type of the mount of the given id in a mount table of /proc/self/mountinfo's form.
std::optional<std::string> type_in_mount_table(std::string_view table, std::string_view mount_id);

// The type of the mount an open descriptor is on, from the kernel's tables; nullopt when unknown.
std::optional<std::string> mount_type(int fd);

// What dos_source asks of a disk: fstatfs and mount_type, the system's. The tests put failing ones
// in their place, as a FAT disk with a bad sector in its table fails fstatfs; they are set only
// while no directory is being read.
extern int (*disk_stat)(int fd, struct statfs* fs);
extern std::optional<std::string> (*mount_type_of)(int fd);

// The bits in each source's format; nullopt for a value that does not decode.
std::optional<std::uint32_t> decode_dos(DosSource source, std::span<const unsigned char> value);

// The bits of one entry, nullopt when it has none to give. mode is the entry's type and permissions.
// failed, when given, receives the errno where the disk keeps them but failed to give them (EIO):
// the mode would show other flags than the disk's.
std::optional<std::uint32_t> query_dos(DosSource source, int dir_fd, const char* name, unsigned mode,
                                       int* failed = nullptr);

// R, H, S and A from the DOS bits; D, which the disk's bits may not say, stays what attrs has.
std::uint8_t with_dos_bits(std::uint8_t attrs, std::uint32_t dos);

// The Samba attribute is asked for on the first entries of a local directory, and for the rest only
// when one of those had it: most local folders have none, and each query costs a system call. Which
// entries show it does not depend on which thread comes first: a later entry waits for the answer.
struct SambaProbe {
    static constexpr std::size_t first_entries = tuning::samba_probe_entries;
    std::atomic<std::size_t> decided{0};  // first entries done, with or without the attribute
    std::atomic<bool> found{false};       // one of them had it

    // Precondition: the first entries were taken to be queried before entry index (the pass hands its
    // pieces out in order), each by a thread that does not wait here first.
    bool worth_asking(std::size_t index);
    void done(std::size_t index, bool had_it);
    // The first entries will not all be done (the statuses were given up): none waits for them now.
    void give_up();
};

}  // namespace platform::detail
