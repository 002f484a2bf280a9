#include "console/output.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <system_error>

#include "charset/cp850.h"
#include "charset/utf8.h"
#include "platform/platform.h"

namespace out {

namespace {

// One write of this size keeps system calls rare.
constexpr std::size_t capacity = std::size_t{64} * 1024;
char buffer[capacity];  // what is written but not yet handed to the system
std::size_t used = 0;   // bytes of buffer in use
int write_error = 0;    // errno of a write that failed: nothing more is tried
Mode current;           // how texts and colors are written in this run
bool colored = false;   // a color sequence has been written
bool gone = false;      // standard output went away with the terminal

constexpr std::string_view reset_sequence = "\x1b[0m\x1b[J";
// What a signal that ends the run writes: the colors alone, for the cursor may then be anywhere in
// what the run drew (a frame's line), and clearing from there would cut it.
constexpr std::string_view interrupt_reset = reset_sequence.substr(0, 4);

// Where this thread's puts go instead of the buffer; nullptr: to the buffer.
thread_local Held* holding = nullptr;

void drain()
{
    if (used > 0 && write_error == 0 && !gone)
        write_error = platform::write_out({buffer, used});
    used = 0;
}

void put_bytes(std::string_view text)
{
    if (holding != nullptr) {
        holding->bytes.append(text);
        return;
    }
    if (text.empty())
        return;
    if (text.size() > capacity - used) {
        drain();
        if (text.size() > capacity) {
            if (write_error == 0 && !gone)
                write_error = platform::write_out(text);
            return;
        }
    }
    std::memcpy(buffer + used, text.data(), text.size());
    used += text.size();
}

void put_byte(char c)
{
    if (holding != nullptr) {
        holding->bytes.push_back(c);
        return;
    }
    if (used == capacity)
        drain();
    buffer[used++] = c;
}

// A code page 850 byte from 0x80 up, as UTF-8 (two or three bytes) or as the other set has it.
void put_transcoded(unsigned char byte)
{
    if (current.charset.kind == Charset::other) {
        put_byte(current.charset.upper[byte - 0x80u]);
        return;
    }
    char utf8[4];
    put_bytes({utf8, charset::utf8_of(charset::cp850_upper[byte - 0x80u], utf8)});
}

// One character of a name: len bytes, shown as they are, or as len "?" when not shown.
struct Char {
    std::size_t len;
    char32_t code;
    bool shown;
};

// The characters a name does not show in UTF-8 output: the C0 and C1 controls and DEL, which steer
// the terminal, and the bidirectional embeddings, overrides and isolates, which reorder what follows
// them so that a name can read as another.
constexpr struct {
    char32_t first, last;
} unshown[] = {{0x00, 0x1F}, {0x7F, 0x9F}, {0x202A, 0x202E}, {0x2066, 0x2069}};

bool hidden(char32_t c)
{
    return std::any_of(std::begin(unshown), std::end(unshown),
                       [c](const auto& r) { return c >= r.first && c <= r.last; });
}

// The UTF-8 sequence at the start of s; a byte that does not begin a valid one stands alone.
Char next_utf8(std::string_view s)
{
    const charset::Decoded d = charset::decode_utf8(s);
    if (d.form != charset::Decoded::valid)
        return {1, 0, false};
    return {d.len, d.code, !hidden(d.code)};
}

Char next_char(std::string_view s)
{
    if (current.charset.kind == Charset::utf8 || current.charset.utf8_names)
        return next_utf8(s);
    // In code page 850 the bytes from 0x80 up are letters and box characters; another set says which
    // of 0x80 to 0x9F are its C1 controls.
    const auto b = static_cast<unsigned char>(s[0]);
    if (current.charset.kind == Charset::other && b >= 0x80 && b <= 0x9F)
        return {1, b, !current.charset.c1_controls[b - 0x80u]};
    return {1, b, b >= 0x20 && b != 0x7F};
}

// Calls cell(width) for every character put_printable(text) writes, in order: a column a byte where
// the output is no UTF-8, a "?" a byte for what is not shown.
template <class Cell>
void each_width(std::string_view text, const Cell& cell)
{
    for (std::size_t i = 0; i < text.size();) {
        const Char c = next_char(text.substr(i));
        if (c.shown && current.charset.kind == Charset::utf8) {
            cell(static_cast<std::size_t>(platform::char_width(c.code)));
        } else if (c.shown && current.charset.utf8_names) {
            cell(1);  // its code page 850 byte, or "?"
        } else {
            for (std::size_t k = 0; k < c.len; ++k)
                cell(1);
        }
        i += c.len;
    }
}

}  // namespace

void set_mode(const Mode& mode)
{
    current = mode;
    colored = false;
    write_error = 0;
    gone = false;
    platform::write_on_interrupt(mode.colors ? interrupt_reset : std::string_view{});
}

const Mode& mode() { return current; }

void discard()
{
    used = 0;
    gone = true;
}

void put(std::string_view text)
{
    if (current.charset.kind == Charset::cp850) {
        put_bytes(text);
        return;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x80) {
            put_bytes(text.substr(start, i - start));
            put_transcoded(b);
            start = i + 1;
        }
    }
    put_bytes(text.substr(start));
}

void put(char c)
{
    if (current.charset.kind != Charset::cp850 && static_cast<unsigned char>(c) >= 0x80)
        put_transcoded(static_cast<unsigned char>(c));
    else
        put_byte(c);
}

void put_color(std::string_view sequence)
{
    if (!current.colors || sequence.empty() || (holding != nullptr && holding->plain))
        return;
    (holding != nullptr ? holding->colored : colored) = true;
    put_bytes(sequence);
}

void put_formed(std::string_view bytes, bool color)
{
    if (color)
        (holding != nullptr ? holding->colored : colored) = true;
    put_bytes(bytes);
}

// Around the "?" of what a name does not show, on a terminal: they change nothing else of the color.
constexpr std::string_view reverse_on = "\x1b[7m", reverse_off = "\x1b[27m";

void put_printable(std::string_view text)
{
    if (detail::shown_as_is(text)) {
        put_bytes(text);
        return;
    }
    const bool marks = current.marks && (holding == nullptr || !holding->plain);
    bool marking = false;  // within a run of "?" drawn in reverse video
    const auto shown = [&](std::string_view bytes) {
        if (marking && !bytes.empty()) {
            put_bytes(reverse_off);
            marking = false;
        }
        put_bytes(bytes);
    };
    std::size_t start = 0;  // the run of bytes shown as they are
    for (std::size_t i = 0; i < text.size();) {
        const Char c = next_char(text.substr(i));
        if (!c.shown) {
            shown(text.substr(start, i - start));
            if (marks && !marking) {
                put_bytes(reverse_on);
                marking = true;
            }
            for (std::size_t k = 0; k < c.len; ++k)
                put_byte('?');
            start = i + c.len;
        } else if (current.charset.utf8_names && c.len > 1) {
            shown(text.substr(start, i - start));
            const char byte = charset::cp850_of(c.code);
            shown({&byte, 1});
            start = i + c.len;
        }
        i += c.len;
    }
    shown(text.substr(start));
    if (marking)
        put_bytes(reverse_off);
}

std::size_t printable_width(std::string_view text)
{
    std::size_t width = 0;
    each_width(text, [&width](std::size_t w) { width += w; });
    return width;
}

void Rows::cells(std::size_t n)
{
    if (cols == 0)
        return;
    while (n > 0) {
        if (col == cols) {
            ++rows;
            col = 0;
        }
        const std::size_t here = std::min(n, cols - col);
        col += here;
        n -= here;
    }
}

void Rows::character(std::size_t width)
{
    if (cols == 0 || width == 0)
        return;
    if (col + width > cols) {
        ++rows;
        col = 0;
    }
    col += width;
}

void advance_printable(Rows& at, std::string_view text)
{
    each_width(text, [&at](std::size_t w) { at.character(w); });
}

void put_number(std::uint64_t n, std::size_t width)
{
    Line line;
    line.put_number(n, width);
    line.write();
}

Holding::Holding(Held& held) : outer_(holding) { holding = &held; }

Holding::~Holding() { holding = outer_; }

void put_held(const Held& held)
{
    if (held.colored)
        (holding != nullptr ? holding->colored : colored) = true;
    // A large piece goes out as it is, not through the buffer.
    if (holding == nullptr && held.bytes.size() >= capacity / 2) {
        drain();
        if (write_error == 0 && !gone)
            write_error = platform::write_out(held.bytes);
        return;
    }
    put_bytes(held.bytes);
}

std::string_view color_reset() { return colored ? reset_sequence : std::string_view{}; }

bool flush()
{
    drain();
    return write_error == 0;
}

namespace {

// What quit and quit_now write last; the status they end with.
int finish(int status)
{
    put_bytes(color_reset());
    if (!flush()) {
        // A reader that went away needs no word: the shell knows it closed the pipe.
        if (std::error_code(write_error, std::generic_category()) != std::errc::broken_pipe) {
            std::string report{current.name};
            report.append(": write error: ").append(std::generic_category().message(write_error)).append("\n");
            platform::write_err(report);
        }
        if (status == 0)
            status = 1;
    }
    return status;
}

}  // namespace

void quit(int status) { platform::exit_process(finish(status)); }

void quit_now(int status) { platform::exit_now(finish(status)); }

}  // namespace out
