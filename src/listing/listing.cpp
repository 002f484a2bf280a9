#include "listing/listing.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>

#include "console/console.h"
#include "console/output.h"
#include "lang/texts.h"
#include "listing/classify.h"
#include "listing/date.h"
#include "listing/in_order.h"
#include "listing/order.h"
#include "listing/page.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "platform/tuning.h"

namespace listing {

namespace {

// In place of the date column on directory lines.
constexpr std::string_view date_filler = "                      ";
// In place of the size on directory lines, before the tag.
constexpr std::string_view dir_indent = "       ";
// Between the columns of a line.
constexpr std::string_view gap = "  ";
constexpr std::size_t size_columns = 10;             // at least: a larger size widens the column for every line
constexpr std::string_view widening = "          ";  // blanks enough for the 20 digits of any size
constexpr std::size_t flag_columns = std::tuple_size_v<decltype(flags(0))>;

std::size_t digits(std::uint64_t n)
{
    std::size_t count = 1;
    while (n >= 10) {
        n /= 10;
        ++count;
    }
    return count;
}

// A line's columns go either to the output or into a count of the screen columns they take: the one
// description of each line below serves both, so the paging counts what is written.
struct Writer {
    void text(std::string_view t) const { out::put(t); }
    void color(std::string_view sequence) const { out::put_color(sequence); }
    void number(std::uint64_t n, std::size_t width) const { out::put_number(n, width); }
    void flags(std::uint8_t attrs) const
    {
        const auto f = listing::flags(attrs);
        out::put(std::string_view{f.data(), f.size()});
    }
    void date(std::int64_t mtime) const
    {
        if (const std::optional<platform::LocalTime> t = platform::local_time(mtime))
            date_column(*t);
        else
            out::put(lang::unknown_date);
    }
    void name(std::string_view n) const { out::put_printable(n); }
    void end() const { out::put('\n'); }
};

// The program's own texts take a cell a character; a name's characters take what they take.
struct Measure {
    out::Rows at;
    void text(std::string_view t) { at.cells(t.size()); }
    void color(std::string_view) {}
    void number(std::uint64_t n, std::size_t width) { at.cells(std::max(width, digits(n))); }
    void flags(std::uint8_t) { at.cells(flag_columns); }
    void date(std::int64_t) { at.cells(date_filler.size()); }  // a date and an unknown one alike
    void name(std::string_view n) { out::advance_printable(at, n); }
    void end() {}
};
static_assert(lang::unknown_date.size() == date_filler.size());

// How one listing lays its lines out.
struct Layout {
    const Listing& job;
    std::size_t size_width;  // the size column: ten, or the digits of the largest size when it has more
};

template <class Columns>
void dir_line(Columns& to, const Layout& layout, const platform::Entry& e)
{
    const Listing& job = layout.job;
    to.text(dir_indent);
    to.text(widening.substr(0, layout.size_width - size_columns));
    if (job.with_dates)
        to.text(date_filler);
    to.color(job.colors.dir);
    to.text(lang::dir_tag);
    to.color(palette::plain);
    to.text(gap);
    to.color(palette::bright_white);
    to.flags(e.attrs);
    to.text(gap);
    to.color(job.colors.dir);
    to.name(e.name);
    to.color(palette::plain);
    to.end();
}

template <class Columns>
void file_line(Columns& to, const Layout& layout, const platform::Entry& e)
{
    const Listing& job = layout.job;
    if (job.with_dates)
        to.date(e.mtime);
    to.number(e.size, layout.size_width);
    to.text(gap);
    to.color(palette::bright_white);
    to.flags(e.attrs);
    to.color(palette::plain);
    to.text(gap);
    const std::string* color = type_color(e.name, job.colors, (e.attrs & platform::attr_executable) != 0);
    to.color(color != nullptr ? std::string_view{*color} : std::string_view{palette::plain});
    to.name(e.name);
    to.color(palette::plain);
    to.end();
}

// The screen rows of a line on a screen of cols columns, for paging.
template <class Line>
int rows_of_line(const Line& line, int cols)
{
    Measure m{{static_cast<std::size_t>(cols)}};
    line(m);
    return m.at.rows;
}

// An entry whose status is unknown gets no line, only this report.
void cannot_stat(const platform::Entry& e)
{
    out::put(lang::cannot_stat);
    out::put_color(palette::plain);
    out::put_printable(e.name);
    out::put('\n');
    out::flush();
    std::string report{lang::stat_error};
    report.append(std::generic_category().message(e.error)).append("\n");
    platform::write_err(report);
}

[[noreturn]] void cannot_open(const Listing& job)
{
    console::fail([&] {
        console::message_about(job.cat.no_dir[0], job.dir);
        out::put(job.cat.no_dir[1]);
        out::put(job.cat.no_dir[2]);
        out::put_color(palette::plain);
    });
}

// The directory ended early: what was read is listed, then the reason is said.
[[noreturn]] void cut_short(const Listing& job, std::string_view reason)
{
    console::fail([&] {
        console::message_about(job.cat.cut_short[0], job.dir);
        out::put(job.cat.cut_short[1]);
        out::put_printable(reason);
        out::put('\n');
        out::put_color(palette::plain);
    });
}

// One line through the pager: the page turns before it when it would not fit, and after it when it is
// full. Its rows are worked out only where there is a screen to page. False when the listing stops.
template <class Rows, class Write>
bool paged_line(Page& page, const Listing& job, const Rows& line_rows, const Write& write)
{
    const int rows = page.screen.rows > 0 ? line_rows() : 1;
    if (!make_room(page, rows, job))
        return false;
    write();
    return line_written(page, rows, job);
}

constexpr std::size_t stopped = static_cast<std::size_t>(-1);

// Writes the lines of entries [from, to) in listing order, the first dirs of which are directories,
// through the pager when there is one. Returns to; or the first entry whose status is unknown, whose
// report is the caller's; or stopped when the pager ends the listing.
std::size_t lines_of(const Layout& layout, const platform::Snapshot& snap, std::size_t dirs, std::size_t from,
                     std::size_t to, Page* page)
{
    const Listing& job = layout.job;
    for (std::size_t k = from; k < to; ++k) {
        const platform::Entry e = snap.listed(k);
        if (k >= dirs && e.error != 0)
            return k;
        const auto line = [&](auto& columns) {
            k < dirs ? dir_line(columns, layout, e) : file_line(columns, layout, e);
        };
        const Writer writer;
        if (page == nullptr)
            line(writer);
        else if (!paged_line(
                     *page, job, [&] { return rows_of_line(line, page->screen.cols); }, [&] { line(writer); }))
            return stopped;
    }
    return to;
}

constexpr std::size_t parallel_from = tuning::parallel_listing_from;
constexpr std::size_t piece_entries = tuning::listing_piece_entries;
constexpr std::size_t pieces_ahead_per_thread = tuning::listing_pieces_ahead_per_thread;

}  // namespace

void list_directory(const Listing& job)
{
    std::optional<platform::Snapshot> snap = platform::open_dir(job.path);
    if (!snap)
        cannot_open(job);
    const unsigned threads = platform::processors();
    // In listing order the directories come first: each line follows the one before.
    put_in_order(*snap, threads);
    const std::size_t n = snap->size(), dirs = snap->directories();
    const Layout layout{job, std::max(size_columns, digits(snap->largest_file_size()))};

    if (job.screen.rows > 0 || threads == 1 || n < parallel_from) {
        Page page{job.screen};
        for (std::size_t k = 0; k < n; ++k) {
            k = lines_of(layout, *snap, dirs, k, n, &page);
            if (k == stopped)
                return;
            if (k < n)
                cannot_stat(snap->listed(k));
        }
    } else {
        // Nothing to page: pieces are made side by side and written in order.
        const auto range = [&](std::size_t i) {
            const std::size_t from = i * piece_entries;
            return std::pair{from, std::min(n, from + piece_entries)};
        };
        detail::in_order<std::size_t>(
            threads, (n + piece_entries - 1) / piece_entries, pieces_ahead_per_thread * threads,
            [&](std::size_t i, out::Held&) {
                const auto [from, to] = range(i);
                return lines_of(layout, *snap, dirs, from, to, nullptr);
            },
            [&](std::size_t i, const out::Held& held, std::size_t k) {
                out::put_held(held);
                const std::size_t to = range(i).second;
                while (k < to) {  // an entry whose status is unknown: its report goes between the lines
                    cannot_stat(snap->listed(k));
                    k = lines_of(layout, *snap, dirs, k + 1, to, nullptr);
                }
            });
    }
    if (!snap->read_error().empty())
        cut_short(job, snap->read_error());
}

}  // namespace listing
