#include "driver/driver.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <optional>

#include "config/reader.h"
#include "console/console.h"
#include "console/output.h"
#include "listing/listing.h"
#include "platform/platform.h"

namespace driver {

namespace {

std::string with_backslashes(std::string_view text)
{
    std::string s{text};
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

// The configuration file beside the program's own file; empty when that file is not known.
std::string config_path(const lang::Catalog& cat)
{
    const std::filesystem::path program = platform::executable_path();
    if (!program.has_parent_path())
        return {};
    return (program.parent_path() / cat.config_name).string();
}

// How this run writes: texts in the locale's character set, and colors unless NO_COLOR asks for none.
out::Mode output_mode(const lang::Catalog& cat)
{
    const std::optional<std::string> no_color = platform::environment("NO_COLOR");
    return {platform::utf8_locale() ? out::Charset::utf8 : out::Charset::cp850, !no_color || no_color->empty(),
            cat.name};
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
    const platform::ScreenSize screen = console::clear_and_measure();
    if (args.size() == 1 && args[0] == "-h") {
        help(cat);
        return 1;
    }

    const std::string config = config_path(cat);
    if (config.empty())  // no folder of our own to find the configuration in
        config::missing(cat);
    Request req;
    try {
        req = decide(args, platform::drive_form(platform::current_directory()));
        const config::Colors colors = config::load(config, cat);
        listing::list_directory({req.here ? "." : req.dir, req.dir, req.with_dates, screen, colors, cat});
    } catch (const std::bad_alloc&) {
        // Out of memory is a failure like the others: what is listed stays, and the reason is said.
        listing::out_of_memory(req.dir, cat);
    }
    return 0;
}

}  // namespace driver
