#include "listing/waiting.h"

#include <algorithm>

#include "console/output.h"
#include "listing/long_form.h"
#include "listing/page.h"
#include "palette/palette.h"

namespace listing {

namespace detail {

WatchEnd watch(const WatchIo& io, const std::atomic<bool>& ended)
{
    using clock = WatchIo::Clock;
    if (!io.sleep_until(io.now() + waiting_line_after) || !io.watch_keys())
        return WatchEnd::ended;
    clock::time_point due = io.now();  // when the line is drawn next
    WatchEnd end = WatchEnd::ended;
    while (!ended.load(std::memory_order_acquire)) {
        const clock::time_point now = io.now();
        if (now >= due) {
            io.draw();
            due = now + waiting_line_every;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
        const int key = io.next_key(static_cast<int>(std::max<decltype(left)>(left, 0)));
        if (key == platform::no_key_yet)
            continue;
        if (is_quit_key(key)) {
            end = WatchEnd::quit;
            break;
        }
        if (key == platform::key_interrupt) {
            end = WatchEnd::interrupted;
            break;
        }
        if (key == platform::no_key || key == platform::terminal_gone) {
            end = WatchEnd::no_keys;
            break;
        }
        // Any other key: there is no page yet for it to answer.
    }
    io.erase();
    return end;
}

WaitingLine waiting_line(const lang::Catalog& cat, std::string_view folder, std::uint64_t names, std::uint64_t statuses,
                         int cols, const std::function<std::size_t(std::string_view)>& width)
{
    const auto& words = cat.waiting;
    std::string counts = grouped(names, cat.digit_group);
    counts.append(words[2]).append(grouped(statuses, cat.digit_group)).append(words[3]);
    WaitingLine line{std::string(words[0]), folder, std::string(words[1]).append(counts)};
    const std::size_t room = cols > 1 ? static_cast<std::size_t>(cols) - 1 : 0;
    // The edition's words take a column a byte (code page 850).
    const std::size_t fixed = line.before.size() + line.after.size();
    if (fixed + width(folder) <= room)
        return line;
    constexpr std::string_view cut = "...";
    if (fixed + cut.size() + 1 <= room) {
        // The longest end of the folder that fits: its width falls as its start moves on.
        std::size_t lo = 0, hi = folder.size();  // folder.substr(hi) fits
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (fixed + cut.size() + width(folder.substr(mid)) <= room)
                hi = mid;
            else
                lo = mid + 1;
        }
        line.folder = folder.substr(hi);
        // Not from the middle of a character of several bytes.
        while (!line.folder.empty() && (static_cast<unsigned char>(line.folder.front()) & 0xC0) == 0x80)
            line.folder.remove_prefix(1);
        line.before.append(cut);
        return line;
    }
    // Too narrow for any of the folder: the counts, as far as they go.
    line.before.clear();
    line.folder = {};
    line.after = counts.substr(0, std::min(counts.size(), room));
    return line;
}

}  // namespace detail

namespace {

// The start of the line's row, or of the cursor's (inline); and the way back.
void go_to_line(int row)
{
    if (row > 0) {
        out::put("\x1b[s\x1b[");
        out::put_number(static_cast<std::uint64_t>(row), 0);
        out::put(";1H");
    } else {
        out::put('\r');
    }
}
void back_from_line(int row)
{
    if (row > 0)
        out::put("\x1b[u");
}

}  // namespace

Waiting::Waiting(const Listing& job, const platform::Progress& progress) : job_(job), progress_(progress)
{
    if (job.screen.rows <= 0)
        return;
    row_ = out::mode().screen ? job.screen.rows : 0;
    {
        out::Held held;
        {
            const out::Holding holding(held);
            go_to_line(row_);
            out::put("\x1b[J");
            back_from_line(row_);
        }
        erase_ = std::move(held.bytes);
    }
    restore_ = erase_;
    if (out::mode().colors)  // the line's own color may be the last one written
        restore_.append("\x1b[0m");
    running_ = watcher_.start([this] { run(); });
}

void Waiting::end()
{
    if (!running_)
        return;
    {
        const std::lock_guard lock(m_);
        ended_.store(true, std::memory_order_release);
        if (keys_)
            keys_->wake();
    }
    woken_.notify_all();
    watcher_.wait();
    running_ = false;
    keys_.reset();  // the terminal as it was, with the keys not read
}

void Waiting::run()
{
    // Standard output is this thread's until end() has waited for it.
    std::string drawn;  // the line on the screen: the same is not written again
    const detail::WatchIo io{
        std::chrono::steady_clock::now,
        [this](std::chrono::steady_clock::time_point until) {
            std::unique_lock lock(m_);
            return !woken_.wait_until(lock, until, [this] { return ended_.load(std::memory_order_relaxed); });
        },
        [this] {
            const std::lock_guard lock(m_);
            if (ended_.load(std::memory_order_relaxed))
                return false;
            keys_.emplace(restore_);
            if (!keys_->watching()) {
                keys_.reset();
                return false;
            }
            keys_->take_interrupt_key();
            return true;
        },
        [this](int ms) { return keys_->next(ms); },
        [this, &drawn] {
            const platform::ScreenSize now = platform::screen_size();
            const detail::WaitingLine line = detail::waiting_line(
                job_.cat, job_.dir, progress_.names.load(std::memory_order_relaxed),
                progress_.statuses.load(std::memory_order_relaxed), now.cols > 0 ? now.cols : job_.screen.cols,
                [](std::string_view text) { return out::printable_width(text); });
            std::string text = line.before;
            text.append(line.folder).append(line.after);
            if (text == drawn)
                return;
            drawn = std::move(text);
            go_to_line(row_);
            out::put_color(palette::plain);
            out::put(line.before);
            out::put_printable(line.folder);
            out::put(line.after);
            out::put("\x1b[J");
            back_from_line(row_);
            out::flush();
        },
        [this] {
            out::put(erase_);
            out::flush();
        }};
    switch (detail::watch(io, ended_)) {
    case detail::WatchEnd::quit:
        out::quit_now(0);
    case detail::WatchEnd::interrupted:
        out::put(out::color_reset());
        out::flush();
        platform::end_interrupted();
    case detail::WatchEnd::ended:
    case detail::WatchEnd::no_keys:
        break;
    }
}

}  // namespace listing
