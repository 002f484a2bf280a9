#include "console/console.h"

#include "console/output.h"
#include "palette/palette.h"

namespace console {

namespace {

bool drawing() { return out::mode().screen; }

void sequence(unsigned n, char command)
{
    if (!drawing())
        return;
    out::put("\x1b[");
    out::put_number(n, 0);
    out::put(command);
}

}  // namespace

void clear_screen()
{
    if (!drawing())
        return;
    // Plain white on black first, so that the erase leaves the console's black on every terminal;
    // terminals here do not home the cursor on an erase, so the sequence does it.
    out::put_color(palette::plain);
    out::put("\x1b[2J\x1b[H");
}

platform::ScreenSize clear_and_measure()
{
    clear_screen();
    return platform::screen_size();
}

void move_cursor(std::uint8_t column, std::uint8_t row)
{
    if (!drawing())
        return;
    out::put("\x1b[");
    out::put_number(row + 1u, 0);
    out::put(';');
    out::put_number(column + 1u, 0);
    out::put('H');
}

void cursor_up(std::uint8_t count) { sequence(count, 'A'); }
void cursor_down(std::uint8_t count) { sequence(count, 'B'); }
void cursor_right(std::uint8_t count) { sequence(count, 'C'); }
void cursor_left(std::uint8_t count) { sequence(count, 'D'); }
void save_cursor()
{
    if (drawing())
        out::put("\x1b[s");
}

void restore_cursor()
{
    if (drawing())
        out::put("\x1b[u");
}

void tone() { tone(443, 200); }

void tone(int hz, int ms)
{
    out::flush();
    if (drawing())
        platform::play_tone(hz, ms);
}

void two_tones(int hz1, int ms1, int hz2, int ms2)
{
    tone(hz1, ms1);
    if (!drawing())
        return;
    platform::pause_tone(2);
    platform::play_tone(hz2, ms2);
}

void failure_tone()
{
    out::flush();
    if (!drawing())
        return;
    for (int i = 1; i <= 15; ++i) {
        platform::play_tone(100 * i, 50);
        platform::pause_tone(15);
    }
    platform::play_tone(1600, 250);
}

void fail(Failure how)
{
    if (how == Failure::refusal) {
        tone(886, 1000);
        // The reset follows the tone; the flush makes sure that the message and the reset reach
        // the screen before the abnormal end.
        out::put_color(palette::plain);
        out::put(out::color_reset());
        out::flush();
        platform::abort_process();
    }
    failure_tone();
    out::quit(1);
}

void message_about(std::string_view before, std::string_view dir)
{
    out::put('\n');
    out::put_color(palette::bright_red);
    out::put(before);
    out::put_color(palette::bright_cyan);
    out::put_printable(dir);
    out::put_color(palette::bright_red);
}

void report(std::string_view text)
{
    // What was written so far goes first: the lines listed before the failure stay in their order.
    out::flush();
    const std::size_t from = text.find_first_not_of("\n ");
    if (from == std::string_view::npos)
        return;
    text.remove_prefix(from);
    text.remove_suffix(text.size() - 1 - text.find_last_not_of("\n "));
    // In pieces: after memory ran out, nothing more is asked of it.
    platform::write_err(out::mode().name);
    platform::write_err(": ");
    platform::write_err(text);
    platform::write_err("\n");
}

void trim_blanks(std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
}

}  // namespace console
