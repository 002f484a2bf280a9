// The one buffered path to standard output. Every text the program writes goes through here.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace out {

// The terminal's character set, as the system gives it: in cp850 every byte is written as it is (the
// console code page the program's texts are written in); in utf8 the texts are transcoded from code
// page 850 and names checked as UTF-8; in other (an 8-bit set) the texts' letters beyond ASCII go
// through its upper table and a name's bytes take a column each.
using Charset = platform::TextCharset;

struct Mode {
    Charset charset{Charset::cp850};
    bool colors = true;  // false: no color sequence is written at all
    // True: the console's picture, as on a terminal: screen clears, prompts, failures on the screen
    // with their tone. False: plain lines for a pipe or a file, failures on standard error.
    bool screen = true;
    std::string_view name = "kw";  // the program's name, in front of a report on standard error
    // True: the output is seen on a terminal (or as one would show it), where a "?" that stands for a
    // byte not shown is drawn in reverse video, so that no name can pass for one with a real "?".
    bool marks = false;
};

// Set once at the start of a run, before anything is written. With colors, a signal that ends the run
// at any moment from then on (Ctrl+C, Ctrl+\, SIGTERM) gives the terminal its own colors back.
void set_mode(const Mode& mode);
const Mode& mode();

// The program's own texts, in code page 850.
void put(std::string_view text);
void put(char c);
// A color sequence; nothing when colors are off.
void put_color(std::string_view sequence);
// Writes a name or a directory text so that it cannot steer the terminal nor pass for another name;
// what is not shown becomes one "?" per byte, each taking a column:
// - in every set, bytes below 0x20 and 0x7F;
// - in UTF-8 output, every byte that is not part of a valid UTF-8 sequence, and the bytes of the C1
//   controls (U+0080 to U+009F) and of the bidirectional embeddings, overrides and isolates (U+202A
//   to U+202E, U+2066 to U+2069), which can make a name read as another;
// - in Charset::other, the bytes that its c1_controls marks;
// - with its utf8_names, what UTF-8 output does not show; every other character takes one column
//   and is its code page 850 byte, or "?" where code page 850 has none.
// In code page 850 the bytes from 0x80 to 0x9F are letters and stay. With the mode's marks, each run
// of such "?" is drawn in reverse video.
void put_printable(std::string_view text);
// The screen columns that put_printable(text) fills.
std::size_t printable_width(std::string_view text);

// The rows a line takes on a screen of cols columns, as a terminal wraps it: a character that does
// not fit the cells left on a row starts the next one whole (a two-cell character that meets the
// last cell leaves it empty).
struct Rows {
    std::size_t cols;     // 0: the line is not wrapped
    std::size_t col = 0;  // cells used on the last row
    int rows = 1;

    // n characters of one cell each.
    void cells(std::size_t n);
    // One character of width 0, 1 or 2.
    void character(std::size_t width);
};
// Moves at on as put_printable(text) moves the cursor.
void advance_printable(Rows& at, std::string_view text);
// Writes n right-aligned in width columns (no padding when it has more digits).
void put_number(std::uint64_t n, std::size_t width);
// What gives the terminal its own colors back once a color has been written, else nothing: ESC "[0m",
// then ESC "[J", which clears the rest of the screen in them, so that a light theme is not left black
// below the last line.
std::string_view color_reset();

// Bytes already as the run writes them (texts transcoded, names made printable), color sequences
// among them when colored: put as they are.
void put_formed(std::string_view bytes, bool colored);

namespace detail {

// Whether a byte of text is below low or above high, 8 bytes at a time. Precondition: low <= 128,
// high <= 127.
inline bool outside(std::string_view text, unsigned char low, unsigned char high)
{
    constexpr std::uint64_t ones = 0x0101010101010101u, tops = 0x8080808080808080u;
    std::uint64_t found = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        found |= ((w - ones * low) & ~w) | ((w + ones * (127u - high)) | w);
    }
    for (; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        found |= b < low || b > high ? tops : 0;
    }
    return (found & tops) != 0;
}
inline bool ascii(std::string_view text) { return !outside(text, 0, 127); }
// Printable ASCII, which is shown as it is in every set.
inline bool shown_as_is(std::string_view text) { return !outside(text, 0x20, 0x7E); }

}  // namespace detail

// One line put together in place, then put whole with write(): the same bytes as the put functions
// above write piece by piece, at a fraction of the cost over the million lines of a large listing.
// What the short way cannot take (a text to transcode, a name to make printable, a piece longer than
// the line's room) goes the long way, in its place.
class Line {
public:
    Line() : mode_(mode()) {}
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    // What is not written by then is dropped: a line cut short by a failure is not put half.

    void put(std::string_view text)
    {
        if (mode_.charset.kind == Charset::cp850 || detail::ascii(text)) {
            add(text);
        } else {
            write();
            out::put(text);
        }
    }
    // Whether put_color() writes anything: where it does not, a color need not be looked for.
    bool colors() const { return mode_.colors; }
    void put_color(std::string_view sequence)
    {
        if (mode_.colors && !sequence.empty())
            add(sequence, true);
    }
    // A sequence the line carries whatever the colors (a hyperlink's), as it is.
    void put_sequence(std::string_view sequence) { add(sequence); }
    void put_printable(std::string_view name)
    {
        if (detail::shown_as_is(name)) {
            add(name);
        } else {
            write();
            out::put_printable(name);
        }
    }
    void put_number(std::uint64_t n, std::size_t width)
    {
        char digits[20];  // the most a 64-bit number takes
        char* first = std::end(digits);
        do {
            *--first = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        const auto len = static_cast<std::size_t>(std::end(digits) - first);
        static constexpr std::string_view blanks = "                    ";
        for (std::size_t pad = width > len ? width - len : 0; pad > 0;) {
            const std::size_t piece = std::min(pad, blanks.size());
            add(blanks.substr(0, piece));
            pad -= piece;
        }
        add({first, len});
    }
    // Puts what was put together so far.
    void write()
    {
        if (used_ > 0)
            put_formed({bytes_, used_}, colored_);
        used_ = 0;
        colored_ = false;
    }

private:
    void add(std::string_view bytes, bool color = false)
    {
        if (bytes.size() > sizeof bytes_ - used_) {
            write();
            if (bytes.size() > sizeof bytes_) {
                put_formed(bytes, color);
                return;
            }
        }
        std::memcpy(bytes_ + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
        colored_ = colored_ || color;
    }

    const Mode& mode_;      // the run's
    char bytes_[512];       // the line so far
    std::size_t used_ = 0;  // bytes of it in use
    bool colored_ = false;  // a color sequence is among them
};

// Text made away from standard output, on any thread, to be written later in its turn.
struct Held {
    std::string bytes;
    bool colored = false;  // it holds a color sequence
    bool plain = false;    // a message for standard error: no color and no mark, as in a pipe
};
// While one lives, what its thread puts goes into held instead of standard output's buffer; the mode
// is the run's. Only the put functions may be used meanwhile.
class Holding {
public:
    explicit Holding(Held& held);
    ~Holding();
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;

private:
    Held* outer_;  // what the thread held before, if anything
};
// Writes what was held, as if it had been put now.
void put_held(const Held& held);

// Standard output has gone with the terminal: what is not written yet is dropped, and nothing more is
// written or reported as failed.
void discard();
// Hands the buffer to the system; false once any write has failed.
bool flush();
// Writes color_reset(), flushes and ends the process. A failed write turns status 0 into 1 and is
// reported on standard error, "kw: write error: " and the system's reason; a closed pipe is not.
[[noreturn]] void quit(int status);
// The same, but the process ends at once (platform::exit_now): for a run ended while threads still
// wait on the system's answers, which are not needed any more.
[[noreturn]] void quit_now(int status);

}  // namespace out
