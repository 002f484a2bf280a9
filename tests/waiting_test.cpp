// The line that says what a listing waits for, and the keys that leave the wait: when the line comes,
// how often it is drawn, and what each key does, on a scripted clock.
#include "listing/waiting.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "lang/catalog.h"

using namespace std::chrono_literals;
using listing::detail::WatchEnd;

namespace {

using Clock = std::chrono::steady_clock;

// A watch on a scripted clock: keys come at given times after the start (those typed before they
// are read come when they are), the listing is ready at ready (or never); every call tells what
// happened when.
struct Script {
    struct Key {
        std::chrono::milliseconds at;
        int key;
    };
    std::deque<Key> keys;
    std::chrono::milliseconds ready = std::chrono::milliseconds::max();

    Clock::time_point start{};
    Clock::time_point now = start;
    std::atomic<bool> ended{false};
    std::vector<std::chrono::milliseconds> draws, erases;
    bool terminal = true;
    bool keys_read = false;

    std::chrono::milliseconds since() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
    }
    // Time runs on to t, or to the moment the listing is ready if that comes first: true when it did.
    bool run_to(Clock::time_point t)
    {
        if (ready != std::chrono::milliseconds::max() && start + ready <= t) {
            now = std::max(now, start + ready);
            ended = true;
            return true;
        }
        now = t;
        return false;
    }
    WatchEnd watch()
    {
        const listing::detail::WatchIo io{
            [this] { return now; },
            [this](Clock::time_point until) { return !run_to(until); },
            [this] {
                keys_read = terminal;
                return terminal;
            },
            [this](int ms) {
                EXPECT_TRUE(keys_read);
                EXPECT_GE(ms, 0);
                const Clock::time_point until = now + std::chrono::milliseconds(ms);
                if (!keys.empty() && start + keys.front().at <= until &&
                    (ready == std::chrono::milliseconds::max() || keys.front().at < ready)) {
                    now = std::max(now, start + keys.front().at);
                    const int key = keys.front().key;
                    keys.pop_front();
                    return key;
                }
                run_to(until);
                return platform::no_key_yet;
            },
            [this] { draws.push_back(since()); },
            [this] { erases.push_back(since()); }};
        return listing::detail::watch(io, ended);
    }
};

}  // namespace

TEST(Waiting, TheLineComesAfterHalfASecondAtMostTenTimesASecondAndGoesAtTheEnd)
{
    {
        Script s;  // ready before the line would come: the terminal is never touched
        s.ready = 499ms;
        EXPECT_EQ(s.watch(), WatchEnd::ended);
        EXPECT_TRUE(s.draws.empty());
        EXPECT_TRUE(s.erases.empty());
        EXPECT_FALSE(s.keys_read) << "the terminal left alone";
    }
    {
        Script s;
        s.ready = 1000ms;
        s.keys = {{600ms, 'x'}, {650ms, ' '}, {700ms, '\r'}};  // no page to answer: they change nothing
        EXPECT_EQ(s.watch(), WatchEnd::ended);
        ASSERT_FALSE(s.draws.empty());
        EXPECT_EQ(s.draws.front(), 500ms);
        for (std::size_t i = 1; i < s.draws.size(); ++i)
            EXPECT_GE(s.draws[i] - s.draws[i - 1], 100ms) << "draw " << i;
        EXPECT_GE(s.draws.size(), 5u) << "drawn anew as the wait goes on";
        EXPECT_EQ(s.erases, std::vector{1000ms});
    }
}

TEST(Waiting, KeysThatEndTheWait)
{
    const struct {
        int key;
        WatchEnd end;
    } rows[] = {
        {27, WatchEnd::quit},
        {'q', WatchEnd::quit},
        {'Q', WatchEnd::quit},
        {platform::key_interrupt, WatchEnd::interrupted},
        {platform::no_key, WatchEnd::no_keys},
        {platform::terminal_gone, WatchEnd::no_keys},
    };
    for (const auto& r : rows) {
        Script s;
        s.keys = {{200ms, 'x'}, {750ms, r.key}};  // the first is typed before the keys are read
        EXPECT_EQ(s.watch(), r.end) << r.key;
        EXPECT_EQ(s.erases, std::vector{750ms}) << "the line goes first: " << r.key;
    }
    // Typed before the line came: answered as it comes.
    Script s;
    s.keys = {{300ms, 27}};
    EXPECT_EQ(s.watch(), WatchEnd::quit);
    EXPECT_EQ(s.draws, std::vector{500ms});
    EXPECT_EQ(s.erases, std::vector{500ms});
}

TEST(Waiting, WithoutAKeyToReadNothingIsDrawn)
{
    Script s;
    s.terminal = false;
    s.ready = 2000ms;
    EXPECT_EQ(s.watch(), WatchEnd::ended);
    EXPECT_TRUE(s.draws.empty());
    EXPECT_TRUE(s.erases.empty());
}

TEST(WaitingLine, TheFolderIsShortenedFromItsStartToFitTheRow)
{
    const auto bytes = [](std::string_view text) { return text.size(); };
    const auto whole = [](const listing::detail::WaitingLine& l) {
        return std::string(l.before).append(l.folder).append(l.after);
    };
    const struct {
        const lang::Catalog* cat;
        std::string_view folder;
        std::uint64_t names, statuses;
        int cols;
        std::string line;
    } rows[] = {
        {&lang::english, "/mnt/share", 12345, 678, 80,
         "Reading /mnt/share:  12,345 names, 678 statuses so far  (ESC: quit)"},
        {&lang::german, "/mnt/share", 1234567, 0, 80,
         "Lese /mnt/share:  1.234.567 Namen, 0 Status bisher  (ESC: Ende)"},
        // One column short of the whole: the folder's start gives way.
        {&lang::english, "/mnt/share", 12345, 678, 67,
         "Reading .../share:  12,345 names, 678 statuses so far  (ESC: quit)"},
        // Too narrow for any of the folder: the counts as far as they go.
        {&lang::english, "/mnt/share", 12345, 678, 30, "12,345 names, 678 statuses so"},
        {&lang::english, "/mnt/share", 1, 2, 0, ""},
    };
    for (const auto& r : rows) {
        const listing::detail::WaitingLine line =
            listing::detail::waiting_line(*r.cat, r.folder, r.names, r.statuses, r.cols, bytes);
        EXPECT_EQ(whole(line), r.line) << r.cols;
        EXPECT_LT(whole(line).size(), static_cast<std::size_t>(std::max(r.cols, 1))) << r.cols;
    }
    // A character of several bytes is not cut in two.
    const listing::detail::WaitingLine cut =
        listing::detail::waiting_line(lang::english, "/x/\xC3\xA4\xC3\xA4\xC3\xA4", 1, 1, 57, bytes);
    EXPECT_EQ(cut.folder, "\xC3\xA4");
}
