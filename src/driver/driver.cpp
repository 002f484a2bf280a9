#include "driver/driver.h"

#include <algorithm>
#include <filesystem>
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

// Where the configuration is looked for, in this order: the user's own (under XDG_CONFIG_HOME, or
// else HOME/.config, in a folder kw for both editions), then the file beside the program's own file.
std::vector<std::string> config_paths(const lang::Catalog& cat)
{
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    const std::optional<std::string> xdg = platform::environment("XDG_CONFIG_HOME");
    const std::optional<std::string> home = platform::environment("HOME");
    if (xdg && !xdg->empty())
        paths.push_back((fs::path(*xdg) / "kw" / cat.config_name).string());
    else if (home && !home->empty())
        paths.push_back((fs::path(*home) / ".config" / "kw" / cat.config_name).string());
    const fs::path program = platform::executable_path();
    if (program.has_parent_path())
        paths.push_back((program.parent_path() / cat.config_name).string());
    return paths;
}

// How this run writes: texts in the locale's character set, and colors unless NO_COLOR asks for none.
out::Mode output_mode(const lang::Catalog& cat)
{
    const std::optional<std::string> no_color = platform::environment("NO_COLOR");
    return {platform::utf8_locale() ? out::Charset::utf8 : out::Charset::cp850, !no_color || no_color->empty(),
            cat.name};
}

// The failure screens that end a run: the message, the failure tone and exit status 1.

// No configuration file: the paths looked for are named.
[[noreturn]] void missing_configuration(const lang::Catalog& cat, std::span<const std::string> paths)
{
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
    console::fail();
}

// Memory ran out, reading the configuration or the directory: what is listed stays.
[[noreturn]] void out_of_memory(std::string_view dir, const lang::Catalog& cat)
{
    out::put('\n');
    out::put_color(palette::bright_red);
    out::put(cat.no_memory[0]);
    out::put_color(palette::bright_cyan);
    out::put_printable(dir);
    out::put_color(palette::bright_red);
    out::put(cat.no_memory[1]);
    out::put_color(palette::plain);
    console::fail();
}

}  // namespace

Request decide(std::span<const std::string_view> args, std::string_view current)
{
    Request r;
    if (!args.empty()) {
        r.dir = with_backslashes(args[0]);
        if (r.dir.size() > 1 && r.dir.back() == '\\')  // a lone backslash stays: the root
            r.dir.pop_back();
    }
    if (args.empty()) {
        r.dir = current;
        r.here = true;
    } else if (args.size() == 1 && args[0] == "-d") {
        r.dir = current;
        r.here = true;
        r.with_dates = true;
    } else if (args.size() == 2 && args[1] == "-d") {
        // Meant: with "-d" second, the directory word is taken exactly as typed, slashes and all.
        r.dir = args[0];
        r.with_dates = true;
    }
    if (r.dir.empty()) {  // an empty word names the current directory
        r.dir = current;
        r.here = true;
    }
    // Meant: only drive D gets its root back; "C:" stays the current directory of drive C.
    if (r.dir == "D:" || r.dir == "d:")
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

int run(const lang::Catalog& cat, std::span<const std::string_view> args)
{
    out::set_mode(output_mode(cat));
    // One line for scripts, without clearing the screen.
    if (args.size() == 1 && args[0] == "--version") {
        out::put(cat.name);
        out::put(' ');
        out::put(version);
        out::put('\n');
        return 0;
    }
    const platform::ScreenSize screen = console::clear_and_measure();
    for (const auto& h : help_words)
        if (args.size() == 1 && args[0] == h.word) {
            help(cat);
            return h.status;
        }

    Request req;
    try {
        req = decide(args, platform::drive_form(platform::current_directory()));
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
