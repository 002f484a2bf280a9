#include "console/console.h"

#include "console/output.h"

namespace console {

int nz = 0;

namespace {

void sequence(unsigned n, char final)
{
    out::put("\x1b[");
    out::put_number(n, 0);
    out::put(final);
}

}  // namespace

void clrscr()
{
    // Terminals here do not home the cursor on an erase, so the sequence does it.
    out::put("\x1b[2J\x1b[H");
}

int ZeilenZ()
{
    clrscr();
    nz = platform::scrsize().rows;
    return nz;
}

platform::ScreenSize OS2winSZ()
{
    clrscr();
    return platform::scrsize();
}

void gotoxy(std::uint8_t column, std::uint8_t row)
{
    out::put("\x1b[");
    out::put_number(row + 1u, 0);
    out::put(';');
    out::put_number(column + 1u, 0);
    out::put('H');
}

void csr_up(std::uint8_t count) { sequence(count, 'A'); }
void csr_down(std::uint8_t count) { sequence(count, 'B'); }
void csr_right(std::uint8_t count) { sequence(count, 'C'); }
void csr_left(std::uint8_t count) { sequence(count, 'D'); }
void saveXY() { out::put("\x1b[s"); }
void restoreXY() { out::put("\x1b[u"); }

void ton() { ton1(443, 200); }

void ton1(int hz, int ms)
{
    out::flush();
    platform::beep(hz, ms);
}

void ton2(int hz1, int ms1, int hz2, int ms2)
{
    ton1(hz1, ms1);
    platform::sleep_ms(2);
    platform::beep(hz2, ms2);
}

void failure_tone()
{
    out::flush();
    for (int i = 1; i <= 15; ++i) {
        platform::beep(100 * i, 50);
        platform::sleep_ms(15);
    }
    platform::beep(1600, 250);
}

void strip(std::string& text)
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
