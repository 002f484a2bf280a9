#include "listing/listing.h"

#include <optional>

#include "config/palette.h"
#include "console/console.h"
#include "console/output.h"
#include "listing/classify.h"
#include "listing/date.h"
#include "listing/page.h"
#include "platform/platform.h"

namespace listing {

namespace {

// In place of the date column on directory lines.
constexpr std::string_view date_filler = "                      ";
constexpr std::string_view dir_prefix = "     ";

void put_flags(std::uint8_t attrs)
{
    const auto f = flags(attrs);
    out::put(std::string_view{f.data(), f.size()});
}

void dir_line(const Job& job, std::string_view name, std::uint8_t attrs)
{
    out::put("  ");
    out::put(dir_prefix);
    if (job.en)
        out::put(date_filler);
    out::put(job.colors.ffDIR);
    out::put("DIR");
    out::put(palette::f07);
    out::put("  ");
    out::put(palette::f15);
    put_flags(attrs);
    out::put("  ");
    out::put(job.colors.ffDIR);
    out::put_printable(name);
    out::put(palette::f07);
    out::put('\n');
}

void file_line(const Job& job, std::string_view name, const platform::DirEntry& e)
{
    if (job.en) {
        const platform::TimeText text = platform::ctime_text(e.mtime);
        datfilt({text.data(), text.size() - 1});
    }
    out::put_number(e.size, 10);
    out::put("  ");
    out::put(palette::f15);
    put_flags(e.attrs);
    out::put(palette::f07);
    out::put("  ");
    const std::string* slot = type_slot(name, job.colors);
    out::put(slot != nullptr ? std::string_view{*slot} : std::string_view{palette::f07});
    out::put_printable(name);
    out::put(palette::f07);
    out::put('\n');
}

// An entry whose status is unknown gets no line, only this report.
void cannot_stat(std::string_view name, int err)
{
    out::put("cannot stat2 ");
    out::put(palette::f07);
    out::put_printable(name);
    out::put('\n');
    out::flush();
    platform::write_err("fstat: " + platform::error_text(err) + "\n");
}

[[noreturn]] void cannot_open(const Job& job)
{
    out::put('\n');
    out::put(palette::f12);
    out::put(job.cat.no_dir[0]);
    out::put(palette::f11);
    out::put_printable(job.dir);
    out::put(palette::f12);
    out::put(job.cat.no_dir[1]);
    out::put(job.cat.no_dir[2]);
    out::put(palette::f07);
    console::failure_tone();
    out::quit(1);
}

}  // namespace

void scandir(const Job& job)
{
    const std::optional<platform::Snapshot> snap = platform::open_dir(job.dir);
    if (!snap)
        cannot_open(job);

    int lines = 0;
    for (std::size_t k = 0; k < snap->size(); ++k) {
        const platform::DirEntry& e = snap->listed(k);
        if (e.err != 0 || !(e.attrs & platform::attr_directory))
            continue;
        dir_line(job, snap->name(e), e.attrs);
        if (!pagecheck(++lines, job))
            return;
    }
    for (std::size_t k = 0; k < snap->size(); ++k) {
        const platform::DirEntry& e = snap->listed(k);
        if (e.err != 0) {
            cannot_stat(snap->name(e), e.err);
            continue;
        }
        if (e.attrs & platform::attr_directory)
            continue;
        file_line(job, snap->name(e), e);
        if (!pagecheck(++lines, job))
            return;
    }
}

}  // namespace listing
