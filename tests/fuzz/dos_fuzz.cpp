// The values of the DOS attribute sources fed as any bytes. Besides not crashing, a value that decodes
// must give flags a listing can show: the directory flag stays what the entry's type says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "dos_attrs.h"
#include "platform/snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using platform::detail::DosSource;
    const std::span<const unsigned char> value{data, size};
    for (const DosSource source : {DosSource::ntfs3, DosSource::ntfs3g, DosSource::cifs, DosSource::samba}) {
        const auto dos = platform::detail::decode_dos(source, value);
        if (!dos)
            continue;
        for (const std::uint8_t attrs : {std::uint8_t{0}, platform::attr_directory}) {
            const std::uint8_t shown = platform::detail::with_dos_bits(attrs, *dos);
            if ((shown & platform::attr_directory) != attrs)
                std::abort();
        }
    }
    return 0;
}
