#include "listing/page.h"

#include "config/palette.h"
#include "console/console.h"
#include "console/output.h"
#include "platform/platform.h"

namespace listing {

namespace {

constexpr int key_esc = 27;

}  // namespace

bool check_page(int& lines, const Listing& job)
{
    if (job.screen_rows <= 0)  // no screen: nothing to page
        return true;
    const int height = job.screen_rows > 3 ? job.screen_rows - 2 : 1;
    if (lines % height != 0)
        return true;
    out::put(palette::plain);
    out::put(job.cat.prompt);
    out::put('\n');
    out::flush();
    const int key = platform::read_key();
    if (key == key_esc || key < 0)
        return false;
    ++lines;
    console::clear_screen();
    out::put(palette::plain);
    out::put(job.cat.continuing);
    out::put_printable(job.dir);
    out::put(")\n");
    return true;
}

}  // namespace listing
