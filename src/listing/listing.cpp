#include "listing/listing.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/output.h"
#include "exec/exec.h"
#include "exec/in_order.h"
#include "exec/team.h"
#include "lang/texts.h"
#include "listing/classify.h"
#include "listing/date.h"
#include "listing/json.h"
#include "listing/long_form.h"
#include "listing/order.h"
#include "listing/page.h"
#include "listing/pattern.h"
#include "listing/tuning.h"
#include "listing/waiting.h"
#include "palette/palette.h"
#include "platform/platform.h"

namespace listing {

namespace {

// What ends a line the listing writes: NUL with --zero, for scripts that take names with line breaks.
char line_end(const Listing& job) { return job.choice.zero ? '\0' : '\n'; }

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
    out::Line& line;      // each line put together, then put whole
    char ends = '\n';     // or NUL, with --zero
    bool marked = false;  // the name in reverse video: the one a search found
    void text(std::string_view t) const { line.put(t); }
    bool colors() const { return line.colors(); }
    void color(std::string_view sequence) const { line.put_color(sequence); }
    void number(std::uint64_t n, std::size_t width) const { line.put_number(n, width); }
    void flags(std::uint8_t attrs) const
    {
        const auto f = listing::flags(attrs);
        line.put(std::string_view{f.data(), f.size()});
    }
    void date(std::int64_t mtime, const Choice& choice) const
    {
        const std::optional<platform::LocalTime> t = platform::local_time(mtime);
        if (!t) {
            line.put(lang::unknown_date);
        } else if (choice.time_style == TimeStyle::dos) {
            const auto column = date_column(*t);
            line.put(std::string_view{column.data(), column.size()});
        } else {
            line.put(date_text(*t, mtime, choice.time_style, choice.time_format));
        }
    }
    void name(std::string_view n) const
    {
        if (marked)
            line.put_sequence("\x1b[7m");
        line.put_printable(n);
        if (marked)
            line.put_sequence("\x1b[27m");
    }
    // Around a name: a link to its file, which a terminal opens on a click (OSC 8).
    void link(std::string_view url) const
    {
        line.put_sequence("\x1b]8;;");
        line.put_sequence(url);
        line.put_sequence("\x1b\\");
    }
    void link_end() const { line.put_sequence("\x1b]8;;\x1b\\"); }
    void end() const
    {
        line.put(std::string_view{&ends, 1});
        line.write();
    }
};

// The program's own texts take a cell a character; a name's characters take what they take.
struct Measure {
    out::Rows at;
    void text(std::string_view t) { at.cells(t.size()); }
    bool colors() const { return false; }  // they take no cells
    void color(std::string_view) {}
    void number(std::uint64_t n, std::size_t width) { at.cells(std::max(width, digits(n))); }
    void flags(std::uint8_t) { at.cells(flag_columns); }
    void date(std::int64_t mtime, const Choice& choice)  // a date and an unknown one alike
    {
        if (choice.time_style == TimeStyle::dos) {
            at.cells(date_filler.size());
            return;
        }
        const std::optional<platform::LocalTime> t = platform::local_time(mtime);
        at.cells(t ? date_text(*t, mtime, choice.time_style, choice.time_format).size() : lang::unknown_date.size());
    }
    void name(std::string_view n) { out::advance_printable(at, n); }
    void link(std::string_view) {}  // they take no cells
    void link_end() {}
    void end() {}
};
static_assert(lang::unknown_date.size() == date_filler.size());

// The columns a date of the style takes: the width of the present time in it (a format of the
// user's may write days of different widths; the folders' blanks follow the present day's).
std::size_t date_width_of(const Choice& choice)
{
    if (choice.time_style == TimeStyle::dos)
        return date_filler.size();
    const std::int64_t now = std::time(nullptr);
    const std::optional<platform::LocalTime> t = platform::local_time(now);
    return t ? date_text(*t, now, choice.time_style, choice.time_format).size() : lang::unknown_date.size();
}

// How one listing lays its lines out.
struct Layout {
    const Listing& job;
    std::size_t size_width;          // the size column: ten, or the digits of the largest size when it has more
    const Owners* owners = nullptr;  // the long form's owners and groups
    std::string_view folder = {};    // where the entries lie, for a link's target; empty: their names are paths
    std::string link_base = {};      // with --hyperlink: "file://HOST/FOLDER/", what a name is put after
    // The blanks of a folder's line in place of the date column: as wide as the style writes a date.
    std::size_t date_width = date_width_of(job.choice);

    bool dates() const { return job.with_dates || job.choice.long_form; }
};

// A path as a URL's path: its bytes but the unreserved ones as %XX, "/" between its names.
void append_url_path(std::string& url, std::string_view path)
{
    constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            url += c;
        } else if (c == '\\' && platform::drive_letters()) {
            url += '/';
        } else {
            url.append(1, '%').append(1, hex[b >> 4]).append(1, hex[b & 15]);
        }
    }
}

// The start of the links of the entries of folder: "file://HOST/PATH/"; empty without --hyperlink or
// where the folder has no absolute path.
std::string link_base_of(const Listing& job, std::string_view folder)
{
    if (!job.choice.hyperlinks)
        return {};
    const std::optional<std::string> absolute = platform::absolute_path(folder.empty() ? "." : folder);
    if (!absolute)
        return {};
    std::string url = "file://";
    append_url_path(url, platform::host_name());
    if (!absolute->starts_with('/'))
        url += '/';  // C:\dir becomes /C:/dir
    append_url_path(url, *absolute);
    if (!url.ends_with('/'))
        url += '/';
    return url;
}

// A name written as a link to its file where the listing makes links.
template <class Columns>
void linked_name(Columns& to, const Layout& layout, std::string_view name)
{
    if (layout.link_base.empty()) {
        to.name(name);
        return;
    }
    // A name that is an absolute path (one named on the command line) goes after the host alone.
    std::string url =
        name.starts_with('/') ? layout.link_base.substr(0, layout.link_base.find('/', 7)) : layout.link_base;
    append_url_path(url, name);
    to.link(url);
    to.name(name);
    to.link_end();
}

// Blanks up to width after text of so many cells.
template <class Columns>
void pad(Columns& to, std::size_t cells, std::size_t width)
{
    for (; cells < width; cells += std::min(width - cells, widening.size()))
        to.text(widening.substr(0, std::min(width - cells, widening.size())));
}

// The long form's columns after the flags: permissions, owner, group.
template <class Columns>
void long_columns(Columns& to, const Layout& layout, const platform::Entry& e)
{
    const auto p = permissions(e);
    to.text(std::string_view{p.data(), p.size()});
    to.text(gap);
    const std::string& user = layout.owners->user(e.uid);
    to.name(user);
    pad(to, out::printable_width(user), layout.owners->user_width);
    to.text(gap);
    const std::string& group = layout.owners->group(e.gid);
    to.name(group);
    pad(to, out::printable_width(group), layout.owners->group_width);
    to.text(gap);
}

// After a link's name in the long form: where it leads.
template <class Columns>
void link_column(Columns& to, const Layout& layout, const platform::Entry& e)
{
    if (!is_link(e))
        return;
    if (const std::optional<std::string> target = platform::link_target(layout.folder, e.name)) {
        to.text(" -> ");
        to.name(*target);
    }
}

template <class Columns>
void dir_line(Columns& to, const Layout& layout, const platform::Entry& e)
{
    const Listing& job = layout.job;
    const bool long_form = layout.owners != nullptr;
    if (long_form)  // folders carry their date in the long form
        to.date(e.mtime, job.choice);
    to.text(dir_indent);
    to.text(widening.substr(0, layout.size_width - size_columns));
    if (job.with_dates && !long_form)
        pad(to, 0, layout.date_width);
    to.color(job.colors.dir);
    to.text(lang::dir_tag);
    to.color(palette::plain);
    to.text(gap);
    to.color(palette::bright_white);
    to.flags(e.attrs);
    to.text(gap);
    if (long_form) {
        to.color(palette::plain);
        long_columns(to, layout, e);
    }
    const std::string* writable = kind_color(e, job.colors);
    to.color(writable != nullptr ? std::string_view{*writable} : std::string_view{job.colors.dir});
    linked_name(to, layout, e.name);
    to.color(palette::plain);
    if (long_form)
        link_column(to, layout, e);
    to.end();
}

template <class Columns>
void file_line(Columns& to, const Layout& layout, const platform::Entry& e)
{
    const Listing& job = layout.job;
    if (layout.dates())
        to.date(e.mtime, job.choice);
    if (job.choice.sizes == SizeStyle::bytes) {
        to.number(e.size, layout.size_width);
    } else {
        const std::string size = size_text(e.size, job.choice.sizes);
        pad(to, size.size(), layout.size_width);
        to.text(size);
    }
    to.text(gap);
    to.color(palette::bright_white);
    to.flags(e.attrs);
    to.color(palette::plain);
    to.text(gap);
    if (layout.owners != nullptr)
        long_columns(to, layout, e);
    // The type is looked for only where its color is shown: plain lines into a file or a pipe need none.
    if (to.colors()) {
        const std::string* color = kind_color(e, job.colors);
        if (color == nullptr)
            color = type_color(e.name, job.colors, (e.attrs & platform::attr_executable) != 0);
        to.color(color != nullptr ? std::string_view{*color} : std::string_view{palette::plain});
    }
    linked_name(to, layout, e.name);
    to.color(palette::plain);
    if (layout.owners != nullptr)
        link_column(to, layout, e);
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

// Entries of this run whose status could not be read, each reported in place of its line: the run
// ends as a failure. Counted on the threads that form the lines; read once they have ended.
std::atomic<std::size_t> unlisted{0};

// An entry as a JSON object on a line of its own; one whose status is unknown as a failure.
void json_line(const Layout& layout, const platform::Entry& e)
{
    std::string line;
    if (e.error != 0) {
        unlisted.fetch_add(1, std::memory_order_relaxed);
        line = json_failure(lang::cannot_stat, e.name, std::generic_category().message(e.error));
    } else {
        const std::optional<std::string> target =
            is_link(e) ? platform::link_target(layout.folder, e.name) : std::nullopt;
        line = json_entry(e, layout.folder, target ? &*target : nullptr);
    }
    line += '\n';
    out::put_formed(line, false);
}

// A failure of a listing for scripts: a JSON object on standard output, as the entries are.
void json_failure_line(std::string_view message, std::string_view about, std::string_view reason = {})
{
    std::string line = json_failure(message, about, reason);
    line += '\n';
    out::put_formed(line, false);
}

// An entry whose status is unknown gets no line, only this report.
void cannot_stat(const platform::Entry& e)
{
    unlisted.fetch_add(1, std::memory_order_relaxed);
    out::put(lang::cannot_stat);
    out::put_color(palette::plain);
    out::put_printable(e.name);
    out::put('\n');
    out::flush();
    std::string report{lang::stat_error};
    report.append(std::generic_category().message(e.error)).append("\n");
    platform::write_err(report);
}

void cannot_open_message(const Listing& job)
{
    console::message_about(job.cat.no_dir[0], job.dir);
    out::put(job.cat.no_dir[1]);
    out::put(job.cat.no_dir[2]);
    out::put_color(palette::plain);
}

// The message's words as one text, for a failure written as JSON.
std::string no_dir_words(const Listing& job)
{
    return std::string{job.cat.no_dir[0]}.append(job.dir).append(job.cat.no_dir[1]).append(job.cat.no_dir[2]);
}

std::string cut_short_words(const Listing& job)
{
    return std::string{job.cat.cut_short[0]}.append(job.dir).append(job.cat.cut_short[1]);
}

[[noreturn]] void cannot_open(const Listing& job)
{
    if (job.choice.json) {
        json_failure_line(no_dir_words(job), job.dir);
        out::quit(1);
    }
    console::fail([&] { cannot_open_message(job); });
}

// The directory ended early: what was read is listed, then the reason is said.
void cut_short_message(const Listing& job, std::string_view reason)
{
    console::message_about(job.cat.cut_short[0], job.dir);
    out::put(job.cat.cut_short[1]);
    out::put_printable(reason);
    out::put('\n');
    out::put_color(palette::plain);
}

[[noreturn]] void cut_short(const Listing& job, std::string_view reason)
{
    if (job.choice.json) {
        json_failure_line(cut_short_words(job), job.dir, reason);
        out::quit(1);
    }
    console::fail([&] { cut_short_message(job, reason); });
}

constexpr std::size_t stopped = static_cast<std::size_t>(-1);
// What lines_of returns when the user asked at a prompt to go elsewhere (Page::jump).
constexpr std::size_t moved = static_cast<std::size_t>(-3);

// Writes the lines of entries [from, to) in listing order, entry_at(k) giving the k-th, each a folder's
// line or a file's as its status says, through the pager when there is one; a line goes through it as the
// rows it takes, worked out only where there is a screen to page. Returns to; or the first entry
// whose status is unknown, whose report is the caller's; or stopped when the pager ends the listing.
// With one_page, it returns as well at the first line of the next page, before writing it.
template <class EntryAt>
std::size_t lines_of(const Layout& layout, EntryAt&& entry_at, std::size_t from, std::size_t to, Page* page,
                     bool one_page = false)
{
    const Listing& job = layout.job;
    if (job.choice.json) {
        for (std::size_t k = from; k < to; ++k)
            json_line(layout, entry_at(k));
        return to;
    }
    out::Line composed;
    const Writer writer{composed, line_end(job)};
    const Writer marked{composed, line_end(job), true};  // the line a search found
    for (std::size_t k = from; k < to; ++k) {
        const platform::Entry e = entry_at(k);
        if (e.error != 0)
            return k;
        // By its status, not its place: an entry that became a directory after a first page was
        // shown comes among the rest (see shown_first).
        const bool directory = e.error == 0 && (e.attrs & platform::attr_directory) != 0;
        const auto line = [&](auto& columns) {
            directory ? dir_line(columns, layout, e) : file_line(columns, layout, e);
        };
        if (page == nullptr) {
            line(writer);
            continue;
        }
        const int rows = page->screen.rows > 0 ? rows_of_line(line, page->screen.cols) : 1;
        const int turned = page->turned;
        page->next = k;
        if (!make_room(*page, rows, job))
            return stopped;
        if (page->jump)
            return moved;
        if (one_page && page->turned != turned)
            return k;
        if (page->found == k)
            line(marked);
        else
            line(writer);
        page->next = k + 1;
        if (!line_written(*page, rows, job))
            return stopped;
        if (page->jump)
            return moved;
        if (one_page && page->turned != turned)
            return k + 1;
    }
    return to;
}

// Where the page that holds line begins (the last page for last_page), found by measuring the lines
// from the last page shown on, as the pager would turn them; the places found are noted with the
// others', and the page is the pager's.
template <class EntryAt>
std::size_t start_of_page_holding(const Layout& layout, EntryAt&& entry_at, std::size_t n, Page& page, std::size_t line)
{
    const auto holding = [&page, line] {
        const auto after = std::upper_bound(page.starts.begin(), page.starts.end(), line);
        page.page = static_cast<std::size_t>(after - page.starts.begin()) - 1;
        return page.starts[page.page];
    };
    if (line < page.starts.back())
        return holding();
    const Listing& job = layout.job;
    const int height = page_height(page, job);
    const int header = continuation_rows(page, job);
    int used = page.starts.size() == 1 ? 0 : header;
    int entries = 0;
    for (std::size_t k = page.starts.back(); k < n && k <= line; ++k) {
        const platform::Entry e = entry_at(k);
        if (e.error != 0)
            continue;  // its report is no line of the pager's
        const bool directory = (e.attrs & platform::attr_directory) != 0;
        const auto columns = [&](auto& to) { directory ? dir_line(to, layout, e) : file_line(to, layout, e); };
        const int rows = rows_of_line(columns, page.screen.cols);
        if (entries > 0 && used + rows > height) {
            page.starts.push_back(k);
            used = header;
            entries = 0;
        }
        used += rows;
        ++entries;
        if (used >= height && k + 1 < n && k + 1 <= line) {
            page.starts.push_back(k + 1);
            used = header;
            entries = 0;
        }
    }
    return holding();
}

// The first line from from on (back from it when not forward), round the end, whose name holds text,
// ASCII letters in either case as the order compares them.
std::optional<Page::Found> find_name(const platform::Snapshot& snap, std::string_view text, std::size_t from,
                                     bool forward)
{
    const std::size_t n = snap.listed_size();
    if (n == 0)
        return std::nullopt;
    from = std::min(from, n - 1);
    std::string folded_text{text};
    std::transform(folded_text.begin(), folded_text.end(), folded_text.begin(), ascii_upper);
    std::string folded;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = forward ? (from + i) % n : (from + n - i) % n;
        const std::string_view name = snap.listed(k).name;
        folded.assign(name);
        std::transform(folded.begin(), folded.end(), folded.begin(), ascii_upper);
        if (folded.find(folded_text) != std::string::npos)
            return Page::Found{k, forward ? k < from : k > from};
    }
    return std::nullopt;
}

// Lines [from, n) of the snapshot in its order through the pager, an entry whose status is unknown
// reported in its place. False when the pager ends the listing.
bool paged_lines(const Layout& layout, const platform::Snapshot& snap, std::size_t from, Page& page)
{
    const auto listed = [&snap](std::size_t k) { return snap.listed(k); };
    const std::size_t n = snap.listed_size();
    std::size_t k = from;
    for (;;) {
        // A move asked at the last prompt (of the first page, too): the lines are the snapshot's still.
        if (page.jump) {
            const std::size_t line = *page.jump == last_page    ? n - 1
                                     : *page.jump == found_page ? *page.found
                                                                : *page.jump;
            k = *page.jump == last_page || *page.jump == found_page
                    ? start_of_page_holding(layout, listed, n, page, line)
                    : *page.jump;
            page.jump.reset();
        }
        if (k >= n)
            return true;
        k = lines_of(layout, listed, k, n, &page);
        if (k == stopped)
            return false;
        if (k == moved)
            continue;
        if (k < n)
            cannot_stat(snap.listed(k++));
    }
}

// The listing order from what the reading said of each entry, made while the statuses still come.
// Precondition: snap.statuses_pending().
Order order_from_reading(const platform::Snapshot& snap)
{
    // The queries keep the processors busy: a team of sorters would only take turns with them.
    return listing_order(snap, tuning::sort_threads_beside_statuses, DirectoriesBy::reading);
}

// That order once the statuses are in: as it is, or made anew from them should one of them say
// otherwise (an entry the reading could not tell, a link to a directory, one changed since).
Order order_by_statuses(const platform::Snapshot& snap, Order from_reading, unsigned threads)
{
    return snap.kinds_hold() ? std::move(from_reading) : listing_order(snap, threads);
}

// What follows the first page, made on another thread while it is shown: the order from the reading,
// every status, then the order checked against them. On every way out it is stopped, or waited for,
// before the snapshot can go.
class Rest {
public:
    Rest(platform::Snapshot& snap, unsigned threads) : snap_(snap), threads_(threads)
    {
        apart_ = task_.start([this] { make(); });
        if (!apart_)  // no thread to be had: made here, before the first page
            make();
    }
    Rest(const Rest&) = delete;
    Rest& operator=(const Rest&) = delete;
    ~Rest()
    {
        if (apart_) {
            given_up_ = true;
            snap_.give_up_statuses();
        }
    }

    // Waits for it; throws what it threw.
    Order take()
    {
        task_.wait();
        apart_ = false;
        if (failed_)
            std::rethrow_exception(failed_);
        return std::move(order_);
    }

private:
    void make()
    {
        try {
            Order early = order_from_reading(snap_);
            snap_.wait_for_statuses();
            if (!given_up_)
                order_ = order_by_statuses(snap_, std::move(early), threads_);
        } catch (...) {
            failed_ = std::current_exception();
        }
    }

    platform::Snapshot& snap_;
    const unsigned threads_;
    Order order_;                        // written by the task, read after it has ended
    std::exception_ptr failed_;          // likewise
    std::atomic<bool> given_up_{false};  // set by the owner while the task may run
    bool apart_ = false;                 // the task runs on a thread of its own and has not been waited for
    exec::Tasks task_;                   // declared last: waited for before the rest goes
};

// The entries of the first page of a listing whose statuses are still coming, in listing order, with
// their statuses asked for first.
struct FirstEntries {
    Order order;  // the first entries of the listing order
    std::vector<platform::Entry> entries;
};

// Each line takes a row at least: the first page has no more lines than the screen has rows. Nullopt
// when they cannot be known before the rest: too many entries of no known kind, or one that is not
// what the reading said (it changed meanwhile, and may belong elsewhere). Chosen on so many threads.
std::optional<FirstEntries> first_entries(const platform::Snapshot& snap, std::size_t rows, unsigned threads)
{
    const auto n = static_cast<std::uint32_t>(snap.size());
    // Which entries are directories: the reading says so of most; the rest (links among them) are asked.
    std::vector<std::uint32_t> unknown;
    for (std::uint32_t i = 0; i < n; ++i)
        if (const platform::Kind kind = snap.kind_of(i);
            kind == platform::Kind::unknown || kind == platform::Kind::link) {
            if (unknown.size() == tuning::early_page_unknown_kinds)
                return std::nullopt;
            unknown.push_back(i);
        }
    const std::vector<platform::Entry> unknown_entries = snap.statuses_now(unknown);
    const auto is_dir = [](const platform::Entry& e) {
        return e.error == 0 && (e.attrs & platform::attr_directory) != 0;
    };
    std::vector<std::uint32_t> unknown_directories;
    for (std::size_t k = 0; k < unknown.size(); ++k)
        if (is_dir(unknown_entries[k]))
            unknown_directories.push_back(unknown[k]);
    FirstEntries first{first_in_order(snap, rows, unknown_directories, threads), {}};
    first.entries = snap.statuses_now(first.order.indexes);
    for (std::size_t k = 0; k < first.entries.size(); ++k)
        if (is_dir(first.entries[k]) != (k < first.order.directories))
            return std::nullopt;
    return first;
}

// The listing order once a first page has shown the entries of page [0, written): those first, as
// they were shown, then every other entry in order's order. The two differ where an entry changed
// its kind between the page's statuses and the rest's (a file that became a folder): it is listed
// once, where the order now puts it among the rest, and no entry twice or never.
Order shown_first(Order order, const Order& page, std::size_t written, std::size_t entries)
{
    if (std::equal(page.indexes.begin(), page.indexes.begin() + static_cast<std::ptrdiff_t>(written),
                   order.indexes.begin(), order.indexes.end()))
        return order;
    std::vector<bool> shown(entries);
    Order combined{platform::Indexes(page.indexes.begin(), page.indexes.begin() + static_cast<std::ptrdiff_t>(written)),
                   std::min(written, page.directories)};
    for (const std::uint32_t i : combined.indexes)
        shown[i] = true;
    combined.indexes.reserve(order.indexes.size());
    for (std::size_t k = 0; k < order.indexes.size(); ++k)
        if (const std::uint32_t i = order.indexes[k]; !shown[i]) {
            // The folders that follow those shown, while no file has been shown, still count as folders.
            if (combined.directories == combined.indexes.size() && k < order.directories)
                ++combined.directories;
            combined.indexes.push_back(i);
        }
    return combined;
}

// Writes the first page of those entries. Returns the page and how far it came: the entries of the
// listing order written, or stopped.
std::pair<Page, std::size_t> first_page(const Listing& job, const FirstEntries& first)
{
    const std::vector<platform::Entry>& entries = first.entries;
    std::uint64_t largest = 0;
    for (std::size_t k = first.order.directories; k < entries.size(); ++k)
        if (entries[k].error == 0)
            largest = std::max(largest, entries[k].size);
    // The size column as wide as this page needs: the sizes of later pages are not known yet.
    const Layout layout{job, std::max(size_columns, digits(largest))};
    std::pair<Page, std::size_t> written{Page{job.screen}, 0};
    Page& page = written.first;
    page.movable = true;  // the one listing of the run: its lines stay to go back to
    std::size_t& k = written.second;
    const auto entry_at = [&entries](std::size_t at) { return entries[at]; };
    while (k < entries.size()) {
        k = lines_of(layout, entry_at, k, entries.size(), &page, true);
        if (k == stopped || page.turned > 0)
            break;
        if (k < entries.size())
            cannot_stat(entries[k++]);
    }
    return written;
}

// The snapshot's entries [from, end) in listing order, for lines that take them one after the other:
// they are read a batch at a time, the next batch while one is listed (see tuning::listed_batch).
class InBatches {
public:
    InBatches(const platform::Snapshot& snap, std::size_t from, std::size_t end)
        : snap_(snap), end_(end), first_(from), next_(from)
    {
        snap_.fetch_listed(from, std::min(end_, from + batch));
        read_next();
    }

    // Precondition: k follows the entry asked for before, or is from for the first.
    platform::Entry operator()(std::size_t k)
    {
        assert(k >= first_ && k < end_);
        if (k == next_) {
            current_ ^= 1;
            first_ = next_;
            next_ = std::min(end_, first_ + batch);
            read_next();
        }
        return batches_[current_][k - first_];
    }

private:
    static constexpr std::size_t batch = tuning::listed_batch;

    // Reads the batch from next_ on into the one that is not current, and asks for the records of
    // the batch after it.
    void read_next()
    {
        const std::size_t to = std::min(end_, next_ + batch);
        for (std::size_t k = next_; k < to; ++k)
            batches_[current_ ^ 1][k - next_] = snap_.listed_fetching_name(k);
        snap_.fetch_listed(to, std::min(end_, to + batch));
    }

    const platform::Snapshot& snap_;
    const std::size_t end_;
    std::array<std::array<platform::Entry, batch>, 2> batches_;  // the current batch and the next
    std::size_t current_ = 0;                                    // which of them is the current
    std::size_t first_;                                          // the entry the current batch starts with
    std::size_t next_;                                           // the entry the next batch starts with
};

// The line that ends a listing with --total: its folders, its files, their bytes, and the bytes free
// where it lies. False when the user quits at the page before it.
bool total_line(const Listing& job, const platform::Snapshot& snap, Page& page)
{
    // By each entry's status: after a first page, a folder may be listed among the files.
    std::size_t folders = 0, files = 0;
    std::uint64_t bytes = 0;
    for (std::size_t k = 0; k < snap.listed_size(); ++k)
        if (const platform::Entry e = snap.listed(k); e.error != 0) {
        } else if ((e.attrs & platform::attr_directory) != 0) {
            ++folders;
        } else {
            ++files;
            bytes += e.size;
        }
    const lang::Catalog& cat = job.cat;
    const auto part = [&](std::uint64_t n, const std::array<std::string_view, 2>& words) {
        return grouped(n, cat.digit_group).append(" ").append(words[n == 1 ? 0 : 1]);
    };
    std::string text = "  " + part(folders, cat.total_folders);
    text.append(", ").append(part(files, cat.total_files)).append(", ").append(part(bytes, cat.total_bytes));
    if (const std::optional<std::uint64_t> free = platform::free_bytes(job.path))
        text.append(", ").append(part(*free, cat.total_bytes)).append(" ").append(cat.total_free);
    Page* const pager = job.screen.rows > 0 ? &page : nullptr;
    const int rows = pager != nullptr ? rows_of(page, text.size()) : 1;
    if (pager != nullptr && !make_room(page, rows, job))
        return false;
    out::put_color(palette::plain);
    out::put(text);
    out::put(line_end(job));
    return pager == nullptr || line_written(page, rows, job);
}

// A file named on the command line, by the name as typed.
struct NamedFile {
    std::string name;
    platform::Entry entry;
};

// The names of folder that pattern matches, in listing order, joined to the folder as typed: the
// folders among them into folders, the files into files. False when none matches.
bool expand(std::string_view word, std::vector<std::string>& folders, std::vector<NamedFile>& files)
{
    const bool drives = platform::drive_letters();
    const std::size_t cut = drives ? word.find_last_of("\\/") : word.rfind('/');
    const std::string folder = cut == std::string_view::npos ? "." : std::string{word.substr(0, cut == 0 ? 1 : cut)};
    const std::string_view pattern = cut == std::string_view::npos ? word : word.substr(cut + 1);
    const std::string prefix = cut == std::string_view::npos ? "" : std::string{word.substr(0, cut + 1)};
    if (is_pattern(folder))  // only the last name of a path is matched
        return false;
    std::optional<platform::Snapshot> snap = platform::open_dir(folder, platform::Statuses::all);
    if (!snap)
        return false;
    put_in_order(*snap);
    bool any = false;
    for (std::size_t k = 0; k < snap->size(); ++k) {
        const platform::Entry e = snap->listed(k);
        if (e.name == "." || e.name == ".." || !matches(pattern, e.name, drives))
            continue;
        any = true;
        std::string path = prefix + std::string{e.name};
        if (e.error == 0 && (e.attrs & platform::attr_directory) != 0)
            folders.push_back(std::move(path));
        else
            files.push_back({std::move(path), e});
    }
    return any;
}

// Before a folder's lines among others: a blank line after what came before, then its name, through
// the pager. False when the user quits.
bool folder_header(const Listing& job, Page& page, bool after_others)
{
    Page* const pager = job.screen.rows > 0 ? &page : nullptr;
    const auto line = [&](auto&& write, std::size_t cells) {
        const int rows = pager != nullptr ? rows_of(page, cells) : 1;
        if (pager != nullptr && !make_room(page, rows, job))
            return false;
        write();
        return pager == nullptr || line_written(page, rows, job);
    };
    if (after_others && !line([&] { out::put(line_end(job)); }, 0))
        return false;
    return line(
        [&] {
            out::put_color(palette::plain);
            out::put(job.cat.folder_header);
            out::put_printable(job.dir);
            out::put(line_end(job));
        },
        job.cat.folder_header.size() + out::printable_width(job.dir));
}

constexpr std::size_t parallel_from = tuning::parallel_listing_from;
constexpr std::size_t piece_entries = tuning::listing_piece_entries;
constexpr std::size_t pieces_ahead_per_thread = tuning::listing_pieces_ahead_per_thread;

// Lists the snapshot through the pager of page, which holds what is on the screen already; with
// early_page its first page may come before the rest is known, and a quit at its prompt ends the
// process there. False when the user quits at a page prompt; either way every thread it started has
// ended. waiting is ended before the first line is written.
bool list_snapshot(const Listing& job, platform::Snapshot& snap, Page& page, bool early_page, Waiting& waiting)
{
    const bool paged = job.screen.rows > 0;
    const unsigned threads = platform::processors();
    std::size_t n = snap.size();
    std::size_t written = 0;  // entries of the listing order on the screen already
    if (!snap.statuses_pending()) {
        // In listing order the directories come first: each line follows the one before.
        Order order = arranged(snap, listing_order(snap, threads), job.choice, threads);
        snap.set_order(std::move(order.indexes), order.directories);
    } else if (!paged || !early_page || !job.choice.early_page() || n < tuning::early_page_from) {
        // The first page early only in the plain order, which the names alone decide.
        snap.all_statuses_wanted();
        Order early = order_from_reading(snap);
        snap.wait_for_statuses();
        snap.statuses_done();
        Order order = arranged(snap, order_by_statuses(snap, std::move(early), threads), job.choice, threads);
        snap.set_order(std::move(order.indexes), order.directories);
    } else {
        // The first page while the statuses of the rest still come, the order following meanwhile.
        Rest rest(snap, threads);
        // The processors but the one that makes the order choose the page, on a large folder: a thread
        // costs as much time to start as it saves on the entries of a small one.
        const auto choosers = static_cast<unsigned>(
            std::clamp<std::size_t>(n / tuning::first_page_entries_per_thread, 1, std::max(threads, 2u) - 1));
        const std::optional<FirstEntries> first =
            first_entries(snap, static_cast<std::size_t>(job.screen.rows), choosers);
        // The page's own statuses are in, or it waits for them all: the rest are wanted now.
        snap.all_statuses_wanted();
        if (first) {
            waiting.end();
            std::tie(page, written) = first_page(job, *first);
            if (written == stopped)
                // The user has left: the queries still under way are not waited for.
                out::quit_now(unlisted.load(std::memory_order_relaxed) > 0 ? 1 : 0);
        }
        Order order = rest.take();
        snap.statuses_done();
        if (first && written > 0)
            order = shown_first(std::move(order), first->order, written, snap.size());
        snap.set_order(std::move(order.indexes), order.directories);
    }
    n = snap.listed_size();  // a filter may have left some out
    Owners owners;
    if (job.choice.long_form) {
        snap.want_owners();
        // The owners and groups, gathered a piece at a time on every processor (a folder has few).
        const std::size_t pieces = (n + tuning::arranged_piece - 1) / tuning::arranged_piece;
        std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> seen(pieces);
        exec::parallel_for(pieces, threads, [&](std::size_t p) {
            for (std::size_t k = p * tuning::arranged_piece; k < std::min(n, (p + 1) * tuning::arranged_piece); ++k) {
                const platform::Entry e = snap.listed(k);
                const std::pair ids{e.uid, e.gid};
                if (std::find(seen[p].begin(), seen[p].end(), ids) == seen[p].end())
                    seen[p].push_back(ids);
            }
        });
        for (const auto& piece : seen)
            for (const auto& [uid, gid] : piece)
                owners.add(platform::Entry{{}, 0, 0, 0, 0, 0, uid, gid});
    }
    const Layout layout{job, std::max(size_columns, digits(snap.largest_file_size())),
                        job.choice.long_form ? &owners : nullptr, job.path, link_base_of(job, job.path)};

    waiting.end();
    if (paged && page.movable)
        page.find = [&snap](std::string_view text, std::size_t from, bool forward) {
            return find_name(snap, text, from, forward);
        };
    if (paged || threads == 1 || n < parallel_from) {
        if (!paged_lines(layout, snap, written, page))
            return false;
    } else {
        // Nothing to page: pieces are made side by side and written in order.
        const auto listed = [&snap](std::size_t k) { return snap.listed(k); };
        const auto range = [&](std::size_t i) {
            const std::size_t from = i * piece_entries;
            return std::pair{from, std::min(n, from + piece_entries)};
        };
        // A piece's lines, held, and the entry they stopped at.
        struct Piece {
            out::Held held;
            std::size_t stopped_at = 0;
        };
        exec::in_order<Piece>(
            threads, (n + piece_entries - 1) / piece_entries, pieces_ahead_per_thread * threads,
            [&](std::size_t i, Piece& piece) {
                const auto [from, to] = range(i);
                piece.held.bytes.clear();  // its room is kept for the next piece
                piece.held.colored = false;
                const out::Holding holding(piece.held);
                piece.stopped_at = lines_of(layout, InBatches{snap, from, to}, from, to, nullptr);
            },
            [&](std::size_t i, const Piece& piece) {
                out::put_held(piece.held);
                std::size_t k = piece.stopped_at;
                const std::size_t to = range(i).second;
                while (k < to) {  // an entry whose status is unknown: its report goes between the lines
                    cannot_stat(snap.listed(k));
                    k = lines_of(layout, listed, k + 1, to, nullptr);
                }
            });
    }
    return true;
}

}  // namespace

void list_directory(const Listing& job)
{
    unlisted = 0;
    // Both outlive the snapshot, whose queries count into the one the other shows.
    platform::Progress progress;
    Waiting waiting(job, progress);
    std::optional<platform::Snapshot> snap = platform::open_dir(
        job.path, job.screen.rows > 0 ? platform::Statuses::asked_first : platform::Statuses::behind, &progress);
    if (!snap) {
        waiting.end();
        // A file named as the word gets its own line, named as the word names it, as ls has it.
        std::optional<platform::Entry> file = platform::file_entry(job.path);
        if (!file)
            cannot_open(job);
        file->name = job.dir;
        Owners owners;
        if (job.choice.long_form)
            owners.add(*file);
        const Layout layout{job,
                            std::max(size_columns, digits(file->size)),
                            job.choice.long_form ? &owners : nullptr,
                            {},
                            link_base_of(job, "")};
        const auto entry_at = [&file](std::size_t) { return *file; };
        lines_of(layout, entry_at, 0, 1, nullptr);
        out::quit(0);
    }
    Page page{job.screen};
    page.movable = true;  // the one listing of the run: its lines stay to go back to
    if (list_snapshot(job, *snap, page, true, waiting) &&
        (!job.choice.total || job.choice.json || total_line(job, *snap, page)) && !snap->read_error().empty())
        cut_short(job, snap->read_error());
    // The run ends with the listing, the snapshot left in memory: the system takes a large folder's
    // back at once, where freeing it block by block would only delay the end. An entry not shown
    // makes it a failure, as ls has it.
    out::quit(unlisted.load(std::memory_order_relaxed) > 0 ? 1 : 0);
}

int list_names(const Names& run)
{
    unlisted = 0;
    const auto job_for = [&run](std::string_view name) {
        return Listing{name, name, run.with_dates, run.screen, run.colors, run.cat, run.choice};
    };
    // What each name names: a folder, a file, the matches of a pattern, or nothing.
    std::vector<std::string> folders;
    std::vector<NamedFile> files;
    int status = 0;
    for (const std::string& name : run.names) {
        if (platform::is_directory(name)) {
            folders.push_back(name);
        } else if (std::optional<platform::Entry> file = platform::file_entry(name)) {
            files.push_back({name, *file});
        } else if (!(is_pattern(name) && expand(name, folders, files))) {
            if (run.choice.json)
                json_failure_line(no_dir_words(job_for(name)), name);
            else
                console::complain([&] { cannot_open_message(job_for(name)); });
            status = 1;
        }
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const NamedFile& a, const NamedFile& b) { return listed_before(a.name, b.name); });

    Page page{run.screen};
    bool any = false;  // lines written before: a blank line goes before the next folder's name
    if (!files.empty()) {
        const Listing job = job_for(run.current);
        std::uint64_t largest = 0;
        for (const NamedFile& f : files)
            largest = std::max(largest, f.entry.size);
        Owners owners;
        if (job.choice.long_form)  // each owner named is a question to the account database
            for (const NamedFile& f : files)
                owners.add(f.entry);
        const Layout layout{job,
                            std::max(size_columns, digits(largest)),
                            job.choice.long_form ? &owners : nullptr,
                            {},
                            link_base_of(job, "")};
        const auto entry_at = [&files](std::size_t k) {
            platform::Entry e = files[k].entry;
            e.name = files[k].name;
            return e;
        };
        if (lines_of(layout, entry_at, 0, files.size(), run.screen.rows > 0 ? &page : nullptr) == stopped)
            return status;
        any = true;
    }
    for (const std::string& folder : folders) {
        const Listing job = job_for(folder);
        // As data, each entry names its folder itself.
        if (!job.choice.json && !folder_header(job, page, any))
            return status;
        any = true;
        platform::Progress progress;
        Waiting waiting(job, progress);
        std::optional<platform::Snapshot> snap = platform::open_dir(folder, platform::Statuses::behind, &progress);
        if (!snap) {
            waiting.end();
            if (job.choice.json)
                json_failure_line(no_dir_words(job), folder);
            else
                console::complain([&] { cannot_open_message(job); });
            status = 1;
            continue;
        }
        if (!list_snapshot(job, *snap, page, false, waiting) ||
            (job.choice.total && !job.choice.json && !total_line(job, *snap, page)))
            return status;
        if (!snap->read_error().empty()) {
            if (job.choice.json)
                json_failure_line(cut_short_words(job), folder, snap->read_error());
            else
                console::complain([&] { cut_short_message(job, snap->read_error()); });
            status = 1;
        }
    }
    return unlisted.load(std::memory_order_relaxed) > 0 ? 1 : status;
}

}  // namespace listing
