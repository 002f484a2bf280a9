#include "attributes.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>

#include "text.h"

namespace platform::detail {

namespace {

constexpr char esc = '\x1b';

// The numbers of a sequence, each at most 9999; one left out is 0, and so is one past the last.
struct Params {
    static constexpr std::size_t max = 16;
    int values[max]{};
    std::size_t count = 1;
    int operator[](std::size_t i) const { return i < count ? values[i] : 0; }
};

// Digits and ";" only: a private marker ("?") or an intermediate byte makes a sequence the program
// does not write.
std::optional<Params> params_of(std::string_view text)
{
    Params p;
    for (const char c : text) {
        if (c == ';') {
            if (p.count == Params::max)
                return std::nullopt;
            ++p.count;
        } else if (c >= '0' && c <= '9') {
            int& v = p.values[p.count - 1];
            v = std::min(v * 10 + (c - '0'), 9999);
        } else {
            return std::nullopt;
        }
    }
    return p;
}

// The length of the escape sequence at the start of s; 0 when s ends before it does. A control
// sequence is ESC "[", parameter and intermediate bytes, and a final byte; any other escape is ESC,
// intermediate bytes and a final byte. A byte that cannot belong to it ends it early.
std::size_t sequence_length(std::string_view s)
{
    if (s.size() < 2)
        return 0;
    const bool control = s[1] == '[';
    for (std::size_t i = control ? 2 : 1; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= (control ? 0x40 : 0x30) && c <= 0x7E)
            return i + 1;
        if (c < 0x20 || c > (control ? 0x3F : 0x2F))
            return i;
    }
    return 0;
}

// The console's bits of the ANSI colors 0 to 7: black, red, green, yellow, blue, magenta, cyan, white.
// A background's are the same, four places up (BACKGROUND_BLUE is FOREGROUND_BLUE << 4).
constexpr WORD ansi_colors[8] = {
    0,
    FOREGROUND_RED,
    FOREGROUND_GREEN,
    FOREGROUND_RED | FOREGROUND_GREEN,
    FOREGROUND_BLUE,
    FOREGROUND_RED | FOREGROUND_BLUE,
    FOREGROUND_GREEN | FOREGROUND_BLUE,
    FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE,
};
static_assert(BACKGROUND_BLUE == FOREGROUND_BLUE << 4 && BACKGROUND_INTENSITY == FOREGROUND_INTENSITY << 4);
constexpr WORD foreground_bits = 0x0F, background_bits = 0xF0;

enum class Sgr { reset, bold, reverse, not_reverse, foreground, bright_foreground, background };

// The graphic renditions the palette writes; a color's number counts from its range's first.
constexpr struct {
    int first, last;
    Sgr effect;
} renditions[] = {
    {0, 0, Sgr::reset},         {1, 1, Sgr::bold},         {7, 7, Sgr::reverse},  // a byte of a name that is not shown
    {27, 27, Sgr::not_reverse}, {30, 37, Sgr::foreground}, {40, 47, Sgr::background}, {90, 97, Sgr::bright_foreground},
};

WORD attributes_of(const AttributeConsole& c) { return c.colors | (c.bold ? FOREGROUND_INTENSITY : 0); }

// ESC [ ... m: bold is the bright foreground, as the console has no bold of its own.
void select_rendition(AttributeConsole& c, const Params& p)
{
    for (std::size_t i = 0; i < p.count; ++i) {
        const int n = p[i];
        const auto* r = std::find_if(std::begin(renditions), std::end(renditions),
                                     [n](const auto& range) { return n >= range.first && n <= range.last; });
        if (r == std::end(renditions))
            continue;
        const WORD color = ansi_colors[(n - r->first) % 8];
        switch (r->effect) {
        case Sgr::reset:
            c.colors = c.original;
            c.bold = false;
            break;
        case Sgr::bold:
            c.bold = true;
            break;
        case Sgr::reverse:
            c.colors |= COMMON_LVB_REVERSE_VIDEO;
            break;
        case Sgr::not_reverse:
            c.colors &= static_cast<WORD>(~COMMON_LVB_REVERSE_VIDEO);
            break;
        case Sgr::foreground:
            c.colors = static_cast<WORD>((c.colors & ~foreground_bits) | color);
            break;
        case Sgr::bright_foreground:
            c.colors = static_cast<WORD>((c.colors & ~foreground_bits) | color | FOREGROUND_INTENSITY);
            break;
        case Sgr::background:
            c.colors = static_cast<WORD>((c.colors & ~background_bits) | color << 4);
            break;
        }
    }
    ::SetConsoleTextAttribute(c.out, attributes_of(c));
}

// The screen as the sequences see it: the window's rows, the buffer's columns, and the cursor.
struct Screen {
    SHORT top, bottom, width;
    COORD cursor;
};

std::optional<Screen> screen_of(const AttributeConsole& c)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(c.out, &info) || info.dwSize.X <= 0)
        return std::nullopt;
    return Screen{info.srWindow.Top, info.srWindow.Bottom, info.dwSize.X, info.dwCursorPosition};
}

// The screen with the cursor where a terminal has it: on the last cell that was filled, not on the
// next row the console went on to.
std::optional<Screen> settled(AttributeConsole& c)
{
    std::optional<Screen> s = screen_of(c);
    if (s && c.at_edge && s->cursor.X == 0 && s->cursor.Y > 0) {
        s->cursor = {static_cast<SHORT>(s->width - 1), static_cast<SHORT>(s->cursor.Y - 1)};
        ::SetConsoleCursorPosition(c.out, s->cursor);
    }
    c.at_edge = false;
    return s;
}

// The cursor to a column and a row of the window, kept on the screen.
void place(const AttributeConsole& c, const Screen& s, int column, int row)
{
    const int x = std::clamp(column, 0, s.width - 1);
    const int y = s.top + std::clamp(row, 0, s.bottom - s.top);
    ::SetConsoleCursorPosition(c.out, {static_cast<SHORT>(x), static_cast<SHORT>(y)});
}

// ESC [ row ; column H (and f), counted from 1.
void position(AttributeConsole& c, const Params& p)
{
    if (const std::optional<Screen> s = settled(c))
        place(c, *s, std::max(p[1], 1) - 1, std::max(p[0], 1) - 1);
}

// ESC [ n A, B, C, D: up, down, right, left, at least one cell, no further than the screen's edge.
template <int dx, int dy>
void move(AttributeConsole& c, const Params& p)
{
    if (const std::optional<Screen> s = settled(c)) {
        const int n = std::max(p[0], 1);
        place(c, *s, s->cursor.X + dx * n, s->cursor.Y - s->top + dy * n);
    }
}

void save(AttributeConsole& c, const Params&)
{
    if (const std::optional<Screen> s = settled(c))
        c.saved = {s->cursor.X, static_cast<SHORT>(s->cursor.Y - s->top)};
}

void restore(AttributeConsole& c, const Params&)
{
    if (const std::optional<Screen> s = settled(c))
        place(c, *s, c.saved.X, c.saved.Y);
}

// ESC [ n J: blanks in the current colors from the cursor to the screen's end (0), from its start to
// the cursor (1), or all of it (2). The cursor stays.
void erase(AttributeConsole& c, const Params& p)
{
    const std::optional<Screen> s = settled(c);
    if (!s || p[0] > 2)
        return;
    const int cells = (s->bottom - s->top + 1) * s->width;
    const int before = std::clamp((s->cursor.Y - s->top) * s->width + s->cursor.X, 0, cells);
    const int first = p[0] == 0 ? before : 0;
    const int last = p[0] == 1 ? std::min(before + 1, cells) : cells;
    if (last <= first)
        return;
    const COORD from{static_cast<SHORT>(first % s->width), static_cast<SHORT>(s->top + first / s->width)};
    const auto count = static_cast<DWORD>(last - first);
    DWORD n = 0;
    ::FillConsoleOutputCharacterW(c.out, L' ', count, from, &n);
    ::FillConsoleOutputAttribute(c.out, attributes_of(c), count, from, &n);
}

// The control sequences the program writes, by their final byte.
constexpr struct {
    char final;
    void (*run)(AttributeConsole&, const Params&);
} commands[] = {
    {'m', select_rendition}, {'J', erase},      {'H', position},    {'f', position}, {'A', move<0, -1>},
    {'B', move<0, 1>},       {'C', move<1, 0>}, {'D', move<-1, 0>}, {'s', save},     {'u', restore},
};

void carry_out(AttributeConsole& c, std::string_view sequence)
{
    if (sequence.size() < 3 || sequence[1] != '[')
        return;
    const char final = sequence.back();
    const auto* command = std::find_if(std::begin(commands), std::end(commands),
                                       [final](const auto& entry) { return entry.final == final; });
    if (command == std::end(commands))
        return;
    if (const std::optional<Params> p = params_of(sequence.substr(2, sequence.size() - 3)))
        command->run(c, *p);
}

bool write_text(AttributeConsole& c, std::string_view text)
{
    if (c.at_edge) {
        if (text.front() == '\n')
            text.remove_prefix(1);  // the console is on the next row already
        else if (static_cast<unsigned char>(text.front()) < 0x20)
            settled(c);  // a carriage return, a backspace: from the cell a terminal's cursor is on
        c.at_edge = false;
        if (text.empty())
            return true;
    }
    const std::wstring wide = from_cp850(text);
    // A console takes at most some tens of kilobytes at once.
    constexpr std::size_t chunk = 16384;
    for (std::size_t i = 0; i < wide.size();) {
        DWORD n = 0;
        if (!::WriteConsoleW(c.out, wide.data() + i, static_cast<DWORD>(std::min(chunk, wide.size() - i)), &n, nullptr))
            return false;
        if (n == 0) {  // nothing taken and no error: it would go on so for ever
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        i += n;
    }
    // A character, not a control, brought the cursor to a row's start: it filled the row above.
    if (static_cast<unsigned char>(text.back()) >= 0x20) {
        const std::optional<Screen> s = screen_of(c);
        c.at_edge = s && s->cursor.X == 0;
    }
    return true;
}

}  // namespace

bool write_attributed(AttributeConsole& c, std::string_view bytes)
{
    std::string joined;
    if (!c.unfinished.empty()) {
        joined = std::move(c.unfinished);
        c.unfinished.clear();
        joined.append(bytes);
        bytes = joined;
    }
    while (!bytes.empty()) {
        const std::size_t at = std::min(bytes.find(esc), bytes.size());
        if (at > 0) {
            if (!write_text(c, bytes.substr(0, at)))
                return false;
            bytes.remove_prefix(at);
            continue;
        }
        const std::size_t n = sequence_length(bytes);
        if (n == 0) {
            c.unfinished.assign(bytes);
            return true;
        }
        carry_out(c, bytes.substr(0, n));
        bytes.remove_prefix(n);
    }
    return true;
}

}  // namespace platform::detail
