#include "driver/driver.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <new>
#include <optional>
#include <vector>

#include "config/reader.h"
#include "console/console.h"
#include "console/output.h"
#include "listing/listing.h"
#include "palette/palette.h"
#include "platform/platform.h"

namespace driver {

namespace {

std::string with_backslashes(std::string_view text)
{
    std::string s{text};
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

// The program's version, as the build gives it.
constexpr std::string_view version = KW_VERSION;

// The words that show the help screen when they are the only one, with the exit status after it.
constexpr struct {
    std::string_view word;
    int status;
} help_words[] = {
    {"-h", 1}, {"-?", 1}, {"/?", 1}, {"--help", 0},  // as GNU programs end it
};

// Paths are joined and cut as texts of the system's own form, every letter kept: the separator is
// "\\" with drive letters (where "/" separates too), else "/".
bool is_separator(char c) { return c == '/' || (c == '\\' && platform::drive_letters()); }

std::string joined(std::string dir, std::initializer_list<std::string_view> names)
{
    for (const std::string_view name : names) {
        if (!dir.empty() && !is_separator(dir.back()))
            dir += platform::drive_letters() ? '\\' : '/';
        dir += name;
    }
    return dir;
}

// Where the configuration is looked for, in this order: the user's own (under XDG_CONFIG_HOME, or
// else HOME/.config, in a folder kw for both editions), then the file beside the program's own file.
std::vector<std::string> config_paths(const lang::Catalog& cat)
{
    std::vector<std::string> paths;
    const std::optional<std::string> xdg = platform::environment("XDG_CONFIG_HOME");
    const std::optional<std::string> home = platform::environment("HOME");
    if (xdg && !xdg->empty())
        paths.push_back(joined(*xdg, {"kw", cat.config_name}));
    else if (home && !home->empty())
        paths.push_back(joined(*home, {".config", "kw", cat.config_name}));
    const std::string program = platform::executable_path();
    const auto last = std::find_if(program.rbegin(), program.rend(), is_separator);
    if (last != program.rend())
        paths.push_back(joined(std::string(program.begin(), last.base()), {cat.config_name}));
    return paths;
}

// The words of --color=WHEN.
constexpr struct {
    std::string_view word;
    Color color;
} color_words[] = {
    {"--color", Color::always},  // alone, as GNU ls has it
    {"--color=always", Color::always},
    {"--color=auto", Color::automatic},
    {"--color=never", Color::never},
};

// The words the help screen and the table of arguments know; any other that looks like an option
// and names no directory is refused.
bool known_word(std::string_view a)
{
    return a == "-d" || a == "--version" ||
           std::any_of(std::begin(help_words), std::end(help_words), [a](const auto& h) { return h.word == a; });
}

// How this run writes: texts in the locale's character set; the console's picture on a terminal, or
// wherever --color=always asks for it, byte for byte as on a terminal; colors in it unless
// --color=never or NO_COLOR asks for none.
out::Mode output_mode(const lang::Catalog& cat, Color color)
{
    const std::optional<std::string> no_color = platform::environment("NO_COLOR");
    const bool screen = color == Color::always || platform::output_is_terminal();
    const bool colors = screen && color != Color::never && (!no_color || no_color->empty());
    return {platform::text_charset(), colors, screen, cat.name};
}

// An option word this program does not know: said on standard error, as command-line tools do, with
// no tone and nothing on the screen.
[[noreturn]] void refuse(std::string_view word, const lang::Catalog& cat)
{
    out::Held text;
    {
        const out::Holding holding(text);
        out::put(cat.unknown_option);
        out::put_printable(word);
        out::put('\n');
        out::put(cat.try_help);
    }
    console::report(text.bytes);
    out::quit(1);
}

// The failure screens that end a run: the message, the failure tone and exit status 1.

// No configuration file: the paths looked for are named.
[[noreturn]] void missing_configuration(const lang::Catalog& cat, std::span<const std::string> paths)
{
    console::fail([&] {
        console::clear_screen();
        out::put('\n');
        out::put_color(palette::plain);
        out::put("  ");
        out::put_color(palette::bright_cyan_on_cyan);
        out::put(cat.missing_file[0]);
        out::put(cat.missing_file[1]);
        out::put_color(palette::plain);
        out::put('\n');
        if (!paths.empty()) {
            out::put(cat.looked_for[0]);
            for (std::size_t i = 0; i < paths.size(); ++i) {
                if (i > 0)
                    out::put(cat.looked_for[1]);
                out::put_printable(paths[i]);
            }
            out::put('\n');
        }
    });
}

// Memory ran out, reading the configuration or the directory: what is listed stays.
[[noreturn]] void out_of_memory(std::string_view dir, const lang::Catalog& cat)
{
    console::fail([&] {
        console::message_about(cat.no_memory[0], dir);
        out::put(cat.no_memory[1]);
        out::put_color(palette::plain);
    });
}

}  // namespace

Words sort_out(std::span<const std::string_view> args)
{
    Words w;
    bool ended = false;
    for (const std::string_view a : args) {
        if (!ended && a == "--") {
            ended = true;
            w.literal_from = w.list.size();
            continue;
        }
        if (!ended && a.starts_with("--color") && (a.size() == 7 || a[7] == '=')) {
            const auto it = std::find_if(std::begin(color_words), std::end(color_words),
                                         [a](const auto& c) { return c.word == a; });
            if (it != std::end(color_words))
                w.color = it->color;
            else if (!w.bad)
                w.bad = a;
            continue;
        }
        w.list.push_back(a);
    }
    if (!ended)
        w.literal_from = w.list.size();
    return w;
}

std::optional<std::string_view> unknown_option(const Words& words)
{
    if (words.bad)
        return words.bad;
    for (std::size_t i = 0; i < words.literal_from; ++i) {
        const std::string_view a = words.list[i];
        if (a.size() > 1 && a[0] == '-' && !known_word(a) && !platform::is_directory(a))
            return a;
    }
    return std::nullopt;
}

Request decide(const Words& words, std::string_view current)
{
    const std::vector<std::string_view>& args = words.list;
    // "-d" counts as the date word only where it is not a name given after "--".
    const auto dates = [&](std::size_t i) { return i < words.literal_from && args[i] == "-d"; };
    // With drive letters the program's own rules: slashes as backslashes, drive D's root; elsewhere a
    // path is the path typed. One separator at the end goes, unless it is the root: "/", or a drive's
    // ("C:\"; "C:" alone names the drive's current directory).
    const bool drives = platform::drive_letters();
    const char separator = drives ? '\\' : '/';
    const auto trimmed = [separator, drives](std::string dir) {
        const bool drive_root = drives && dir.size() == 3 && dir[1] == ':';
        if (dir.size() > 1 && dir.back() == separator && !drive_root)
            dir.pop_back();
        return dir;
    };
    Request r;
    if (!args.empty())
        r.dir = trimmed(drives ? with_backslashes(args[0]) : std::string{args[0]});
    if (args.empty()) {
        r.dir = current;
        r.here = true;
    } else if (args.size() == 1 && dates(0)) {
        r.dir = current;
        r.here = true;
        r.with_dates = true;
    } else if (args.size() == 2 && (dates(1) || dates(0))) {
        // Meant: beside "-d" the directory word is taken exactly as typed, slashes and all; "-d"
        // first is how options are written here.
        r.dir = dates(1) ? args[0] : args[1];
        if (!drives)
            r.dir = trimmed(r.dir);
        r.with_dates = true;
    }
    if (r.dir.empty()) {  // an empty word names the current directory
        r.dir = current;
        r.here = true;
    }
    // Meant: only drive D gets its root back; "C:" stays the current directory of drive C.
    if (drives && (r.dir == "D:" || r.dir == "d:"))
        r.dir = "d:\\";
    return r;
}

void help(const lang::Catalog& cat)
{
    for (int i = 0; i < cat.help_clears; ++i)
        console::clear_screen();
    for (const lang::Fragment& f : cat.help) {
        out::put_color(f.color);
        out::put(f.text);
        for (int i = 0; i < f.breaks; ++i)
            out::put('\n');
    }
}

int run(const lang::Catalog& cat, std::span<const std::string_view> all)
{
    const Words words = sort_out(all);
    const std::vector<std::string_view>& args = words.list;
    out::set_mode(output_mode(cat, words.color));
    const bool sole_word = args.size() == 1 && words.literal_from == 1;
    // One line for scripts, without clearing the screen.
    if (sole_word && args[0] == "--version") {
        out::put(cat.name);
        out::put(' ');
        out::put(version);
        out::put('\n');
        return 0;
    }
    if (const std::optional<std::string_view> word = unknown_option(words))
        refuse(*word, cat);
    const platform::ScreenSize screen = console::clear_and_measure();
    for (const auto& h : help_words)
        if (sole_word && args[0] == h.word) {
            help(cat);
            return h.status;
        }

    Request req;
    try {
        req = decide(words, platform::drive_form(platform::current_directory()));
        const std::vector<std::string> paths = config_paths(cat);
        const std::optional<config::Colors> colors = config::load(paths, cat);
        if (!colors)
            missing_configuration(cat, paths);
        listing::list_directory({req.here ? "." : req.dir, req.dir, req.with_dates, screen, *colors, cat});
    } catch (const std::bad_alloc&) {
        // Out of memory is a failure like the others: what is listed stays, and the reason is said.
        out_of_memory(req.dir, cat);
    }
    return 0;
}

}  // namespace driver
