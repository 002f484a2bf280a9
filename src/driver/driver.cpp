#include "driver/driver.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>
#include <new>
#include <optional>
#include <vector>

#include "config/reader.h"
#include "console/console.h"
#include "console/output.h"
#include "driver/config_report.h"
#include "listing/listing.h"
#include "listing/pattern.h"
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

// What an option word does.
enum class Does { dates, answer, color, inline_lines };

// Every option word. "-d" stays among the words, where its place decides how the directory word is
// read; the others are taken out wherever they stand before "--".
constexpr struct Option {
    std::string_view word;
    Does does;
    Answer answer = Answer::none;
    Color color = Color::automatic;
    bool inline_lines = false;
} options[] = {
    {"-d", Does::dates},
    {"--color", Does::color, Answer::none, Color::always},  // alone, as GNU ls has it
    {"--color=always", Does::color, Answer::none, Color::always},
    {"--color=auto", Does::color, Answer::none, Color::automatic},
    {"--color=never", Does::color, Answer::none, Color::never},
    {"--inline", Does::inline_lines, Answer::none, Color::automatic, true},
    {"--no-inline", Does::inline_lines, Answer::none, Color::automatic, false},
    {"--config", Does::answer, Answer::config},
    {"-h", Does::answer, Answer::help_screen},
    {"-?", Does::answer, Answer::help_screen},
    {"--help", Does::answer, Answer::usage},
    {"--version", Does::answer, Answer::version},
};

const Option* option_named(std::string_view word)
{
    const auto it =
        std::find_if(std::begin(options), std::end(options), [word](const Option& o) { return o.word == word; });
    return it != std::end(options) ? &*it : nullptr;
}

// The help screen's word of the systems with drive letters, taken only as the sole word: elsewhere
// "/?" is a name.
constexpr std::string_view slash_help = "/?";

// Paths are joined and cut as texts of the system's own form, every letter kept: the separator is
// "\\" with drive letters (where "/" separates too), else "/".
bool is_separator(char c) { return c == '/' || (c == '\\' && platform::drive_letters()); }

bool is_absolute(std::string_view path)
{
    if (platform::drive_letters())
        return path.size() > 2 && path[1] == ':' && is_separator(path[2]);
    return path.starts_with('/');
}

std::string joined(std::string dir, std::initializer_list<std::string_view> names)
{
    for (const std::string_view name : names) {
        if (!dir.empty() && !is_separator(dir.back()))
            dir += platform::drive_letters() ? '\\' : '/';
        dir += name;
    }
    return dir;
}

// Where the configuration is looked for.
struct ConfigPaths {
    std::vector<std::string> system;  // the file beside the program's own file, then the system's folder
    // Under XDG_CONFIG_HOME; else, where drive letters are, under APPDATA, where a Windows user looks,
    // then under HOME/.config (last: a HOME on a share that does not answer holds the start only when
    // the first is not there); in a folder kw for both editions.
    std::vector<std::string> user;

    // Every path, for the message that names them: the user's first.
    std::vector<std::string> all() const
    {
        std::vector<std::string> paths = user;
        paths.insert(paths.end(), system.begin(), system.end());
        return paths;
    }
};

ConfigPaths config_paths(const lang::Catalog& cat)
{
    ConfigPaths paths;
    // A relative XDG_CONFIG_HOME is to be ignored, as an empty one is.
    const std::optional<std::string> xdg = platform::environment("XDG_CONFIG_HOME");
    const std::optional<std::string> home = platform::environment("HOME");
    if (xdg && is_absolute(*xdg)) {
        paths.user.push_back(joined(*xdg, {"kw", cat.config_name}));
    } else {
        if (const std::optional<std::string> appdata = platform::environment("APPDATA");
            platform::drive_letters() && appdata && is_absolute(*appdata))
            paths.user.push_back(joined(*appdata, {"kw", cat.config_name}));
        if (home && !home->empty())
            paths.user.push_back(joined(*home, {".config", "kw", cat.config_name}));
    }
    const std::string program = platform::executable_path();
    const auto last = std::find_if(program.rbegin(), program.rend(), is_separator);
    if (last != program.rend())
        paths.system.push_back(joined(std::string(program.begin(), last.base()), {cat.config_name}));
    if (const std::optional<std::string> folder = platform::system_config_folder())
        paths.system.push_back(joined(*folder, {cat.config_name}));
    return paths;
}

// Where the files name no color for any kind of entry (links, pipes, ...), LS_COLORS gives them; the
// colors of directories and extensions are the files' alone.
void with_ls_colors(config::Loaded& loaded)
{
    if (std::any_of(loaded.kinds_from.begin(), loaded.kinds_from.end(), [](int from) { return from >= 0; }))
        return;
    const std::optional<std::string> ls = platform::environment("LS_COLORS");
    if (!ls)
        return;
    loaded.colors.kinds = config::kinds_from_ls_colors(*ls);
    for (std::size_t k = 0; k < config::entry_kinds.size(); ++k)
        if (!loaded.colors.kinds[k].empty())
            loaded.kinds_from[k] = -2;
}

// An environment variable that is set to something other than "" and "0".
bool set_on(const char* name)
{
    const std::optional<std::string> value = platform::environment(name);
    return value && !value->empty() && *value != "0";
}

// Whether the output is a terminal that draws what the console would: one that calls itself dumb is
// taken for a pipe.
bool on_terminal() { return platform::output_is_terminal() && platform::environment("TERM") != "dumb"; }

// How this run writes: texts in the locale's character set; the console's picture on a terminal, or
// wherever --color=always asks for it, byte for byte as on a terminal, unless --inline asks for lines
// where the cursor is; colors unless NO_COLOR asks for none, where no --color word says otherwise. A
// terminal that calls itself dumb gets what a pipe gets.
out::Mode output_mode(const lang::Catalog& cat, std::optional<Color> color, bool inline_lines)
{
    if (!color && (set_on("CLICOLOR_FORCE") || set_on("FORCE_COLOR")))
        color = Color::always;
    const std::optional<std::string> no_color = platform::environment("NO_COLOR");
    const bool terminal = on_terminal();
    const bool always = color == Color::always;
    const bool screen = !inline_lines && (always || terminal);
    const bool colors = always || (color != Color::never && terminal && (color || !no_color || no_color->empty()));
    return {platform::text_charset(), colors, screen, cat.name, screen || terminal};
}

// An option word this program does not know: said on standard error, as command-line tools do, with
// no tone and nothing on the screen.
[[noreturn]] void refuse(std::string_view word, const lang::Catalog& cat, std::string_view where = {})
{
    out::Held text{{}, false, true};
    {
        const out::Holding holding(text);
        out::put(cat.unknown_option);
        out::put_printable(word);
        out::put(where);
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
        listing::Choice scratch;
        bool bad = false;
        if (!ended && listing::take_choice(a, scratch, bad)) {
            w.chosen.push_back(a);
            continue;
        }
        const Option* o = ended ? nullptr : option_named(a);
        if (o != nullptr && o->does == Does::answer) {
            if (w.answer == Answer::none)
                w.answer = o->answer;
            continue;
        }
        if (o != nullptr && o->does == Does::color) {
            w.color = o->color;
            continue;
        }
        if (o != nullptr && o->does == Does::inline_lines) {
            w.inline_lines = o->inline_lines;
            continue;
        }
        if (!ended && o == nullptr && a.starts_with("--color=")) {
            if (!w.bad)
                w.bad = a;
            continue;
        }
        w.list.push_back(a);
    }
    if (!ended)
        w.literal_from = w.list.size();
    return w;
}

Defaults defaults_from(std::string_view kw_options)
{
    Defaults d;
    constexpr std::string_view blanks = " \t\n";
    for (std::size_t at = kw_options.find_first_not_of(blanks); at != std::string_view::npos;
         at = kw_options.find_first_not_of(blanks, at)) {
        const std::size_t end = std::min(kw_options.find_first_of(blanks, at), kw_options.size());
        const std::string_view word = kw_options.substr(at, end - at);
        at = end;
        listing::Choice scratch;
        bool bad = false;
        if (listing::take_choice(word, scratch, bad)) {
            d.chosen.emplace_back(word);
            continue;
        }
        const Option* o = option_named(word);
        if (o == nullptr || o->does == Does::answer) {
            if (!d.bad)
                d.bad = std::string{word};
        } else if (o->does == Does::dates) {
            d.with_dates = true;
        } else if (o->does == Does::color) {
            d.color = o->color;
        } else {
            d.inline_lines = o->inline_lines;
        }
    }
    return d;
}

std::span<const std::string_view> option_words()
{
    static const std::vector<std::string_view> words = [] {
        std::vector<std::string_view> all;
        for (const Option& o : options)
            all.push_back(o.word);
        const std::span<const std::string_view> choices = listing::choice_words();
        all.insert(all.end(), choices.begin(), choices.end());
        return all;
    }();
    return words;
}

std::optional<std::string_view> unknown_option(const Words& words)
{
    if (words.bad)
        return words.bad;
    // Where drive letters are, "/X" is how the system's own tools write an option (DIR /A, /S): a word
    // of that form names no folder of the root unless there is one; "/?" asks for help.
    const auto system_option = [](std::string_view a) {
        return platform::drive_letters() && a.size() > 1 && a[0] == '/' && a != slash_help &&
               a.find_first_of("/\\", 1) == std::string_view::npos;
    };
    for (std::size_t i = 0; i < words.literal_from; ++i) {
        const std::string_view a = words.list[i];
        if (((a.size() > 1 && a[0] == '-' && option_named(a) == nullptr) || system_option(a)) &&
            !platform::is_directory(a))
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
        // "C:\", and "\\?\C:\" or "\\.\C:\" as Windows' own tools write a root.
        const bool device_form = dir.starts_with("\\\\?\\") || dir.starts_with("\\\\.\\");
        const bool drive_root =
            drives && ((dir.size() == 3 && dir[1] == ':') || (device_form && dir.size() == 7 && dir[5] == ':'));
        if (dir.size() > 1 && dir.back() == separator && !drive_root)
            dir.pop_back();
        return dir;
    };
    // Meant: only drive D gets its root back; "C:" stays the current directory of drive C. The letter
    // stays as typed.
    const auto drive_d = [drives](const std::string& dir) -> std::string {
        return drives && (dir == "D:" || dir == "d:") ? dir + "\\" : dir;
    };
    Request r;
    std::vector<std::size_t> named;  // the words that are names
    for (std::size_t i = 0; i < args.size(); ++i)
        if (!dates(i))
            named.push_back(i);
    if (named.size() >= 2) {
        // Several names, each as the one word alone would be; "-d" anywhere dates them all.
        for (const std::size_t i : named) {
            std::string name = trimmed(drives ? with_backslashes(args[i]) : std::string{args[i]});
            r.names.push_back(name.empty() ? std::string{current} : drive_d(name));
        }
        r.dir = r.names.front();
        r.with_dates = named.size() < args.size();
        return r;
    }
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
    } else if (named.size() < args.size()) {
        r.with_dates = true;  // "-d" anywhere
        r.dir = named.empty()
                    ? std::string{}
                    : trimmed(drives ? with_backslashes(args[named.front()]) : std::string{args[named.front()]});
    }
    if (r.dir.empty()) {  // an empty word names the current directory
        r.dir = current;
        r.here = true;
    }
    r.dir = drive_d(r.dir);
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
    const Defaults defaults = defaults_from(platform::environment("KW_OPTIONS").value_or(""));
    const std::vector<std::string_view>& args = words.list;
    // A word of the command line wins over one of the same kind from KW_OPTIONS.
    out::set_mode(output_mode(cat, words.color ? words.color : defaults.color,
                              words.inline_lines.value_or(defaults.inline_lines.value_or(false))));
    platform::hold_own_console(cat.closing);
    platform::set_message_language(cat.system_language);
    if (words.answer == Answer::version) {
        // One line for scripts, without clearing the screen.
        out::put(cat.name);
        out::put(' ');
        out::put(version);
        out::put('\n');
        return 0;
    }
    if (words.answer == Answer::usage) {
        out::put(cat.usage);
        return 0;
    }
    if (defaults.bad)
        refuse(*defaults.bad, cat, cat.in_kw_options);
    // The listing's choice: KW_OPTIONS's words first, the command line's over them.
    listing::Choice choice;
    for (const std::string& word : defaults.chosen) {
        bool bad = false;
        listing::take_choice(word, choice, bad);
        if (bad)
            refuse(word, cat, cat.in_kw_options);
    }
    for (const std::string_view word : words.chosen) {
        bool bad = false;
        listing::take_choice(word, choice, bad);
        if (bad && words.answer == Answer::none)
            refuse(word, cat);
    }
    if (words.answer != Answer::help_screen)
        if (const std::optional<std::string_view> word = unknown_option(words))
            refuse(*word, cat);
    choice.hyperlinks = choice.hyperlink_when == 2 || (choice.hyperlink_when == 1 && on_terminal());
    platform::set_listed_time(choice.time);
    if (choice.json)  // data for scripts: no picture, no color, no pages, wherever it goes
        out::set_mode({platform::text_charset(), false, false, cat.name, false});
    const ConfigPaths paths = config_paths(cat);
    if (words.answer == Answer::config) {
        std::optional<config::Loaded> loaded = config::load(paths.system, paths.user, cat);
        if (!loaded)
            missing_configuration(cat, paths.all());
        with_ls_colors(*loaded);
        report_configuration(*loaded, cat);
        return 0;
    }
    platform::ScreenSize screen = console::clear_and_measure();
    if (words.answer == Answer::help_screen || (args.size() == 1 && words.literal_from == 1 && args[0] == slash_help)) {
        help(cat);
        return 1;
    }
    if (!on_terminal() || choice.json)  // a terminal that calls itself dumb gets what a pipe gets: no pages
        screen = {};

    Request req;
    try {
        req = decide(words, platform::drive_form(platform::current_directory()));
        req.with_dates = req.with_dates || defaults.with_dates;
        std::optional<config::Loaded> loaded = config::load(paths.system, paths.user, cat);
        if (!loaded)
            missing_configuration(cat, paths.all());
        with_ls_colors(*loaded);
        // A pattern that names nothing itself is matched in its folder, as several names are.
        if (req.names.empty() && listing::is_pattern(req.dir) && !platform::is_directory(req.dir) &&
            !platform::file_entry(req.dir))
            req.names.push_back(req.dir);
        if (!req.names.empty()) {
            const std::string current = platform::drive_form(platform::current_directory());
            return listing::list_names({req.names, current, req.with_dates, screen, loaded->colors, cat, choice});
        }
        listing::list_directory(
            {req.here ? "." : req.dir, req.dir, req.with_dates, screen, loaded->colors, cat, choice});
    } catch (const std::bad_alloc&) {
        // Out of memory is a failure like the others: what is listed stays, and the reason is said.
        out_of_memory(req.dir, cat);
    }
    return 0;
}

}  // namespace driver
