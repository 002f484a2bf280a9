#include "console/output.h"

#include <charconv>
#include <cstring>
#include <iterator>

#include "platform/platform.h"

namespace out {

namespace {

constexpr std::size_t capacity = 64 * 1024;  // one write of this size keeps system calls rare
char buffer[capacity];                       // what is written but not yet handed to the system
std::size_t used = 0;                        // bytes of buffer in use
bool failed = false;                         // a write has failed: nothing more is tried

void drain()
{
    if (used > 0 && !failed)
        failed = !platform::write_out({buffer, used});
    used = 0;
}

}  // namespace

void put(std::string_view text)
{
    if (text.empty())
        return;
    if (text.size() > capacity - used) {
        drain();
        if (text.size() > capacity) {
            if (!failed)
                failed = !platform::write_out(text);
            return;
        }
    }
    std::memcpy(buffer + used, text.data(), text.size());
    used += text.size();
}

void put(char c)
{
    if (used == capacity)
        drain();
    buffer[used++] = c;
}

void put_printable(std::string_view text)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x20 || u == 0x7F) {
            put(text.substr(start, i - start));
            put('?');
            start = i + 1;
        }
    }
    put(text.substr(start));
}

void put_number(std::uint64_t n, int width)
{
    char digits[20];  // the most a 64-bit number takes
    const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), n);
    const auto len = static_cast<int>(end - digits);
    for (int i = len; i < width; ++i)
        put(' ');
    put(std::string_view{digits, static_cast<std::size_t>(len)});
}

bool flush()
{
    drain();
    return !failed;
}

void quit(int status)
{
    if (!flush() && status == 0)
        status = 1;
    platform::exit_process(status);
}

}  // namespace out
