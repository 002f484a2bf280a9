#include "driver/driver.h"

#include <algorithm>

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

// "C:" for the root, "C:\dir\sub" otherwise.
std::string current_directory()
{
    std::string answer = platform::getcwd();
    if (answer == "/")
        answer.clear();
    return with_backslashes(std::string{platform::getdrive()} + ':' + answer);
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
    } else if (args.size() == 1 && args[0] == "-d") {
        r.dir = current;
        r.en = true;
    } else if (args.size() == 2 && args[1] == "-d") {
        r.dir = args[0];
        r.en = true;
    }
    if (r.dir.empty())  // an empty word names the current directory
        r.dir = current;
    if (r.dir == "D:" || r.dir == "d:")
        r.dir = "d:\\";
    return r;
}

void help(const lang::Catalog& cat)
{
    for (int i = 0; i < cat.help_clears; ++i)
        console::clrscr();
    for (const lang::Fragment& f : cat.help) {
        out::put(f.color);
        out::put(f.text);
        for (int i = 0; i < f.breaks; ++i)
            out::put('\n');
    }
}

int run(const lang::Catalog& cat, std::span<const std::string_view> args)
{
    const int nz = console::ZeilenZ();
    if (args.size() == 1 && args[0] == "-h") {
        help(cat);
        return 1;
    }

    const std::string envi = platform::execname();
    const auto ausf = envi.rfind('\\');
    if (ausf == std::string::npos)  // no directory of our own to find the configuration in
        config::missing(cat);
    const std::string pfd = envi.substr(0, ausf + 1).append(cat.config_name);

    const Request req = decide(args, current_directory());
    const std::string& anzverz = req.dir;
    const config::Colors colors = config::load(pfd, cat);
    listing::scandir({req.dir, req.en, anzverz, nz, colors, cat});
    return 0;
}

}  // namespace driver
