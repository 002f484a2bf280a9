#include "listing/page.h"

#include "config/palette.h"
#include "console/console.h"
#include "console/output.h"
#include "platform/platform.h"

namespace listing {

namespace {

constexpr int key_esc = 27;

}  // namespace

bool pagecheck(int& lines, const Job& job)
{
    if (job.nz <= 0)  // no screen: nothing to page
        return true;
    const int height = job.nz > 3 ? job.nz - 2 : 1;
    if (lines % height != 0)
        return true;
    out::put(palette::f07);
    out::put(job.cat.prompt);
    out::put('\n');
    out::flush();
    const int key = platform::read_kbd();
    if (key == key_esc || key < 0)
        return false;
    ++lines;
    console::clrscr();
    out::put(palette::f07);
    out::put(job.cat.continuing);
    out::put_printable(job.anzverz);
    out::put(")\n");
    return true;
}

}  // namespace listing
