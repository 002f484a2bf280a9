#include "listing/page.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/output.h"
#include "palette/palette.h"
#include "platform/platform.h"

namespace listing {

namespace {

// The keys that move in a listing, as less has them; every other key goes on to the next page.
enum class Move { back, first, last };
constexpr struct {
    int key;
    Move move;
} move_keys[] = {
    {'b', Move::back},  {platform::key_page_up, Move::back}, {0x7F, Move::back}, {0x08, Move::back},
    {'g', Move::first}, {platform::key_home, Move::first},   {'G', Move::last},  {platform::key_end, Move::last},
};

// Rows a page holds before its prompt: the prompt and the row the cursor ends on take the rest. On a
// screen of three rows or fewer every line gets a page of its own.
int height(const Page& page, const Listing& job)
{
    if (page.screen.rows <= 3)
        return 1;
    return std::max(1, page.screen.rows - 1 - rows_of(page, job.cat.prompt.size()));
}

// Inline, the prompt goes when a key is read: the cursor is back at its first cell, with nothing
// below it, so that what is left above holds the listing alone, as more leaves it. The same takes the
// prompt away for the keys' help. width: of what stands on the prompt's line.
void erase_prompt(const Page& page, std::size_t width)
{
    out::put("\x1b[");
    out::put_number(static_cast<std::uint64_t>(rows_of(page, width)), 0);
    out::put("A\r\x1b[J");
}

// The key help in the prompt's place, cut to the screen's width so that it takes one row as the
// prompt does; its width.
std::size_t show_key_help(const Page& page, const Listing& job)
{
    erase_prompt(page, job.cat.prompt.size());
    const auto cols = static_cast<std::size_t>(std::max(page.screen.cols - 1, 1));
    const std::string_view help = job.cat.key_help.substr(0, std::min(job.cat.key_help.size(), cols));
    out::put_color(palette::plain);
    out::put(help);
    out::put('\n');
    out::flush();
    return help.size();
}

// A line of the pager's own in the prompt's place: what it says, then text as a name is shown.
std::size_t prompt_line(const Page& page, std::size_t on_line, std::string_view says, std::string_view text = {})
{
    erase_prompt(page, on_line);
    out::put_color(palette::plain);
    out::put(says);
    out::put_printable(text);
    out::put('\n');
    out::flush();
    return says.size() + out::printable_width(text);
}

// "/": the text to find, typed on the prompt's line (Backspace takes a character back); nullopt when
// ESC leaves it.
std::optional<std::string> read_text(const Page& page, std::size_t& on_line, std::string_view restore,
                                     std::string_view again)
{
    std::string text;
    for (;;) {
        on_line = prompt_line(page, on_line, "/", text);
        const int key = platform::read_key(restore, again, true);
        if (key == '\r' || key == '\n')
            return text;
        if (key < 0 || key == 27)
            return std::nullopt;
        if (key == 0x7F || key == 0x08) {
            if (!text.empty())
                text.pop_back();
        } else if (key >= 0x20 && key <= 0xFF) {
            text += static_cast<char>(key);
        }
    }
}

// The prompt, one key, then a cleared screen of the size the terminal has now, and the header; inline,
// the prompt erased, and the next page goes on below the last.
bool turn(Page& page, const Listing& job)
{
    // Made apart first: the same bytes are written again when the run is continued after a stop.
    out::Held prompt;
    {
        const out::Holding holding(prompt);
        out::put_color(palette::plain);
        out::put(job.cat.prompt);
        out::put('\n');
    }
    out::put_held(prompt);
    out::flush();
    std::size_t on_line = job.cat.prompt.size();  // what the prompt's line holds
    if (!page.note.empty()) {                     // the search came round the end: said in the prompt's place first
        on_line = prompt_line(page, on_line, page.note, page.sought);
        page.note = {};
    }
    int key = platform::read_key(out::color_reset(), prompt.bytes);
    std::optional<Page::Found> found;
    for (;;) {
        // A resize: a pager that cannot go back waits on, and counts the next page's rows anew.
        if (key == platform::key_resize && !page.movable) {
            key = platform::read_key(out::color_reset(), prompt.bytes);
            continue;
        }
        // "?": the keys, until the next key, which then answers the prompt.
        if (key == '?' && page.movable) {
            on_line = show_key_help(page, job);
        } else if (key == '/' && page.movable && page.find) {
            if (const std::optional<std::string> text = read_text(page, on_line, out::color_reset(), prompt.bytes);
                text && !text->empty()) {
                page.sought = *text;
                found = page.find(page.sought, page.starts[page.page], true);
                if (found)
                    break;
                on_line = prompt_line(page, on_line, job.cat.not_found, page.sought);  // and the page stays
            } else {
                on_line = prompt_line(page, on_line, job.cat.prompt);
            }
        } else if ((key == 'n' || key == 'N') && page.movable && page.find && page.found) {
            const std::size_t from = *page.found;
            found = page.find(
                page.sought, key == 'n' ? from + 1 : (from == 0 ? static_cast<std::size_t>(-1) : from - 1), key == 'n');
            if (found)
                break;
            on_line = prompt_line(page, on_line, job.cat.not_found, page.sought);
        } else {
            break;
        }
        key = platform::read_key(out::color_reset(), prompt.bytes);
    }
    if (key == platform::no_key) {
        // No terminal to read keys from (none controls the run, or no descriptor is left): the rest
        // goes on unpaged, as into a pipe, rather than ending here as if the user had quit.
        erase_prompt(page, on_line);
        page.screen.rows = 0;
        page.jump.reset();
        return true;
    }
    if (key == platform::terminal_gone)
        out::discard();  // nobody is there to read what is left
    const bool inline_lines = !out::mode().screen;
    const bool quits = is_quit_key(key);
    // A run the user ends leaves no prompt behind, as less leaves none: the shell's comes in its place.
    if ((inline_lines || quits) && key != platform::terminal_gone)
        erase_prompt(page, on_line);
    if (key < 0 || quits)
        return false;
    const auto* move =
        std::find_if(std::begin(move_keys), std::end(move_keys), [key](const auto& m) { return m.key == key; });
    page.jump.reset();
    if (key == platform::key_resize && page.movable) {
        // The current page again, from its first line, laid out for the new size: the pages after
        // it are measured anew as they come.
        page.starts.resize(page.page + 1);
        page.jump = page.starts[page.page];
    } else if (found) {
        page.found = found->line;
        page.note = found->wrapped ? job.cat.search_wrapped : std::string_view{};
        page.jump = page.starts.size() > 1 && found->line < page.starts[1] ? std::size_t{0} : found_page;
        if (page.jump == std::size_t{0})
            page.page = 0;
    } else if (page.movable && move != std::end(move_keys)) {
        if (move->move == Move::last) {
            page.jump = last_page;  // its place and number are the listing's to find
        } else {                    // the page before, or the first; on the first page either is the first
            page.page = move->move == Move::back && page.page > 0 ? page.page - 1 : 0;
            page.jump = page.starts[page.page];
        }
    } else {
        ++page.page;
    }
    page.screen = platform::screen_size();
    if (inline_lines) {
        page.used = 0;
        page.entries = 0;
        ++page.turned;
        return true;
    }
    console::clear_screen();
    if (page.jump == std::size_t{0}) {  // the first page, as it was first drawn: no header
        page.used = 0;
        page.entries = 0;
        ++page.turned;
        return true;
    }
    out::put_color(palette::plain);
    out::put(job.cat.continuing);
    out::put_printable(job.dir);
    out::put(")\n");
    out::Rows header{static_cast<std::size_t>(std::max(page.screen.cols, 0))};
    header.cells(job.cat.continuing.size());
    out::advance_printable(header, job.dir);
    header.cells(1);
    page.used = header.rows;
    page.entries = 0;
    ++page.turned;
    return true;
}

}  // namespace

bool is_quit_key(int key)
{
    // ESC, and q as less and more have it.
    constexpr int quit_keys[] = {27, 'q', 'Q'};
    return std::find(std::begin(quit_keys), std::end(quit_keys), key) != std::end(quit_keys);
}

int page_height(const Page& page, const Listing& job) { return height(page, job); }

int continuation_rows(const Page& page, const Listing& job)
{
    if (!out::mode().screen)
        return 0;  // inline pages have none
    out::Rows header{static_cast<std::size_t>(std::max(page.screen.cols, 0))};
    header.cells(job.cat.continuing.size());
    out::advance_printable(header, job.dir);
    header.cells(1);
    return header.rows;
}

int rows_of(const Page& page, std::size_t width)
{
    out::Rows at{static_cast<std::size_t>(std::max(page.screen.cols, 0))};
    at.cells(width);
    return at.rows;
}

bool make_room(Page& page, int rows, const Listing& job)
{
    if (page.screen.rows <= 0)
        return true;
    if (page.entries == 0 && page.starts.size() <= page.page)  // the first line of a page not seen before
        page.starts.resize(page.page + 1, page.next);
    if (page.entries == 0 || page.used + rows <= height(page, job))
        return true;
    return turn(page, job);
}

bool line_written(Page& page, int rows, const Listing& job)
{
    if (page.screen.rows <= 0)  // no screen: nothing to page
        return true;
    page.used += rows;
    ++page.entries;
    if (page.used < height(page, job))
        return true;
    return turn(page, job);
}

}  // namespace listing
