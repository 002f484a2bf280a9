#include "listing/listing.h"

#include <optional>
#include <system_error>

#include "config/palette.h"
#include "console/console.h"
#include "console/output.h"
#include "lang/texts.h"
#include "listing/classify.h"
#include "listing/date.h"
#include "listing/page.h"
#include "platform/platform.h"

namespace listing {

namespace {

// In place of the date column on directory lines.
constexpr std::string_view date_filler = "                      ";
// In place of the size on directory lines, before the tag.
constexpr std::string_view dir_indent = "       ";

void put_flags(std::uint8_t attrs)
{
    const auto f = flags(attrs);
    out::put(std::string_view{f.data(), f.size()});
}

void dir_line(const Listing& job, const platform::Entry& e)
{
    out::put(dir_indent);
    if (job.with_dates)
        out::put(date_filler);
    out::put(job.colors.dir);
    out::put(lang::dir_tag);
    out::put(palette::plain);
    out::put("  ");
    out::put(palette::bright_white);
    put_flags(e.attrs);
    out::put("  ");
    out::put(job.colors.dir);
    out::put_printable(e.name);
    out::put(palette::plain);
    out::put('\n');
}

void file_line(const Listing& job, const platform::Entry& e)
{
    if (job.with_dates) {
        const platform::TimeText text = platform::local_time_text(e.mtime);
        date_column({text.data(), text.size() - 1});
    }
    out::put_number(e.size, 10);
    out::put("  ");
    out::put(palette::bright_white);
    put_flags(e.attrs);
    out::put(palette::plain);
    out::put("  ");
    const std::string* color = type_color(e.name, job.colors);
    out::put(color != nullptr ? std::string_view{*color} : std::string_view{palette::plain});
    out::put_printable(e.name);
    out::put(palette::plain);
    out::put('\n');
}

// An entry whose status is unknown gets no line, only this report.
void cannot_stat(const platform::Entry& e)
{
    out::put(lang::cannot_stat);
    out::put(palette::plain);
    out::put_printable(e.name);
    out::put('\n');
    out::flush();
    std::string report{lang::stat_error};
    report.append(std::generic_category().message(e.error)).append("\n");
    platform::write_err(report);
}

[[noreturn]] void cannot_open(const Listing& job)
{
    out::put('\n');
    out::put(palette::bright_red);
    out::put(job.cat.no_dir[0]);
    out::put(palette::bright_cyan);
    out::put_printable(job.dir);
    out::put(palette::bright_red);
    out::put(job.cat.no_dir[1]);
    out::put(job.cat.no_dir[2]);
    out::put(palette::plain);
    console::fail();
}

}  // namespace

void list_directory(const Listing& job)
{
    const std::optional<platform::Snapshot> snap = platform::open_dir(job.dir);
    if (!snap)
        cannot_open(job);

    int lines = 0;
    for (std::size_t k = 0; k < snap->size(); ++k) {
        const platform::Entry e = snap->listed(k);
        if (e.error != 0 || !(e.attrs & platform::attr_directory))
            continue;
        dir_line(job, e);
        if (!check_page(++lines, job))
            return;
    }
    for (std::size_t k = 0; k < snap->size(); ++k) {
        const platform::Entry e = snap->listed(k);
        if (e.error != 0) {
            cannot_stat(e);
            continue;
        }
        if (e.attrs & platform::attr_directory)
            continue;
        file_line(job, e);
        if (!check_page(++lines, job))
            return;
    }
}

}  // namespace listing
