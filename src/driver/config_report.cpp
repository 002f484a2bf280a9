/*
 * Prints a loaded configuration through the buffered output in three parts: the files read, the
 * color rows, then the lines that gave nothing. A source index ties the parts together: the same
 * number picks a file's path in loaded.files and its parsed lines in loaded.readings, and a
 * negative one means no file. Directories, built-in types, entry kinds and added types pass
 * through one row writer, except kinds colored by LS_COLORS, which have no file and line to show.
 */
#include "driver/config_report.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/output.h"
#include "palette/palette.h"

namespace driver {

namespace {

// The key column is as wide as the widest key in use, so that the words line up.
constexpr std::size_t key_column = 14;

// Pads by the byte count of text: 10 bytes at width 26 get 16 blanks, and a text of 26 bytes or
// more gets none.
void put_padded(std::string_view text, std::size_t width)
{
    out::put_printable(text);
    for (std::size_t n = text.size(); n < width; ++n)
        out::put(' ');
}

// One color in force: its key in its own color, its words, where it came from.
void color_line(std::string_view key, std::string_view color, std::string_view words, int from, int line,
                const config::Loaded& loaded, const lang::Catalog& cat)
{
    out::put("  ");
    out::put_color(color.empty() ? std::string_view{palette::plain} : color);
    out::put_printable(key);
    out::put_color(palette::plain);
    for (std::size_t n = key.size(); n < key_column; ++n)
        out::put(' ');
    // Must come before the lookup in loaded.files, which a negative index would overrun; words and
    // line go unused here.
    if (from < 0) {
        out::put(cat.not_named);
    } else {
        put_padded(words, 26);
        out::put("  ");
        out::put_printable(loaded.files[static_cast<std::size_t>(from)]);
        out::put(':');
        out::put_number(static_cast<std::uint64_t>(line), 0);
    }
    out::put('\n');
}

}  // namespace

void report_configuration(const config::Loaded& loaded, const lang::Catalog& cat)
{
    out::put(cat.config_headings[0]);
    out::put('\n');
    for (const std::string& file : loaded.files) {
        out::put("  ");
        out::put_printable(file);
        out::put('\n');
    }

    out::put(cat.config_headings[1]);
    out::put('\n');
    // Yields 0 for a negative source instead of indexing readings; color_line never prints that 0,
    // as it takes its not-named branch first.
    const auto line_in = [&](int from, auto line_of) {
        return from < 0 ? 0 : line_of(loaded.readings[static_cast<std::size_t>(from)]);
    };
    color_line(cat.directories, loaded.colors.dir, config::dir_color_words(loaded.colors.dir, cat), loaded.dir_from,
               line_in(loaded.dir_from, [](const config::Reading& r) { return r.dir_line; }), loaded, cat);
    for (std::size_t t = 0; t < config::file_types.size(); ++t) {
        const std::string& color = loaded.colors.types[t];
        color_line(config::file_types[t].key, color, config::type_color_word(color, cat), loaded.types_from[t],
                   line_in(loaded.types_from[t], [t](const config::Reading& r) { return r.type_lines[t]; }), loaded,
                   cat);
    }
    for (std::size_t k = 0; k < config::entry_kinds.size(); ++k) {
        const std::string& color = loaded.colors.kinds[k];
        const int from = loaded.kinds_from[k];
        // Caught before color_line, which would report any negative source as not named. The
        // driver sets -2 only for kinds with a non-empty color, so no fallback to plain is needed.
        if (from == -2) {  // LS_COLORS
            out::put("  ");
            out::put_color(color);
            out::put(config::entry_kinds[k].key);
            out::put_color(palette::plain);
            for (std::size_t n = config::entry_kinds[k].key.size(); n < key_column; ++n)
                out::put(' ');
            put_padded(config::type_color_word(color, cat), 26);
            out::put("  LS_COLORS\n");
            continue;
        }
        color_line(config::entry_kinds[k].key, color, config::type_color_word(color, cat), from,
                   line_in(from, [k](const config::Reading& r) { return r.kind_lines[k]; }), loaded, cat);
    }
    // The types the files add, in the order of their extensions.
    std::vector<std::string> added;
    for (const auto& [ext, from] : loaded.added_from)
        added.push_back(ext);
    std::sort(added.begin(), added.end());
    // Every extension in added_from must also be in colors.added and in its reading's added_lines,
    // since at() throws otherwise, and its source must be a real index, as no negative check is
    // made here.
    for (const std::string& ext : added) {
        const int from = loaded.added_from.at(ext);
        const std::string& color = loaded.colors.added.at(ext);
        color_line("*" + ext + "#", color, config::type_color_word(color, cat), from,
                   loaded.readings[static_cast<std::size_t>(from)].added_lines.at(ext), loaded, cat);
    }

    // Delays the third heading until the first unused line, so a configuration without any ends
    // after the colors.
    bool heading = false;
    for (std::size_t f = 0; f < loaded.readings.size(); ++f)
        for (const auto& [line, why] : loaded.readings[f].unused) {
            if (!heading) {
                out::put(cat.config_headings[2]);
                out::put('\n');
                heading = true;
            }
            out::put("  ");
            out::put_printable(loaded.files[f]);
            out::put(':');
            out::put_number(static_cast<std::uint64_t>(line), 0);
            out::put(": ");
            // The reason's numeric value is the index, so the catalog's texts must keep the order
            // of its values.
            out::put(cat.unused_reasons[static_cast<std::size_t>(why)]);
            out::put('\n');
        }
}

}  // namespace driver
