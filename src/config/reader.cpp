#include "config/reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "palette/palette.h"
#include "platform/platform.h"

namespace config {

namespace {

// What the color words of every edition stand for, in the order of the catalog's lists: the
// directory's foregrounds as palette indexes (bright white, yellow, pink, red, cyan, green, blue, then
// gray), its backgrounds as palette backgrounds (white, yellow, pink, red, cyan, green, blue, black).
constexpr std::array<int, 8> dir_foregrounds{15, 14, 13, 12, 11, 10, 9, 8};
constexpr int default_foreground = 7;  // white
constexpr std::array<int, 8> dir_backgrounds{7, 3, 5, 1, 6, 2, 4, 0};
constexpr int default_background = 0;  // black
constexpr std::array<std::string_view, 15> type_colors{
    palette::f15, palette::f07, palette::f14, palette::f06, palette::f13, palette::f05, palette::f12, palette::f04,
    palette::f11, palette::f03, palette::f10, palette::f02, palette::f09, palette::f01, palette::f08};

// Each read takes at most this many characters, the line break included; a longer line goes on in
// the next read, which counts as the next line of the pairing.
constexpr std::size_t read_limit = 81;

// The file's text read like a C stream in text mode, one bounded line at a time.
struct Stream {
    std::string_view text;
    std::size_t pos = 0;
    bool eof = false;

    // A read that finds no more data sets eof and leaves line as it was.
    void read(std::string& line)
    {
        std::size_t n = 0;
        while (n < read_limit) {
            if (pos + n == text.size()) {
                eof = true;
                break;
            }
            if (text[pos + n++] == '\n')
                break;
        }
        if (n > 0)
            line.assign(text.substr(pos, n));
        pos += n;
    }
};

bool contains(std::string_view line, std::string_view part) { return line.find(part) != std::string_view::npos; }

// Index of the first word that occurs in line, or -1.
template <std::size_t N>
int first_match(std::string_view line, const std::array<std::string_view, N>& words)
{
    for (std::size_t i = 0; i < N; ++i)
        if (contains(line, words[i]))
            return static_cast<int>(i);
    return -1;
}

// The extension with its dot (".PY") of the first key in line of the form "*.EXT#" for a type beyond
// file_types; nullopt when there is none.
std::optional<std::string_view> added_extension(std::string_view line)
{
    const auto allowed = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+';
    };
    for (std::size_t at = line.find("*."); at != std::string_view::npos; at = line.find("*.", at + 1)) {
        std::size_t end = at + 2;
        while (end < line.size() && allowed(line[end]))
            ++end;
        const std::size_t length = end - (at + 2);
        if (end < line.size() && line[end] == '#' && length >= 1 && length <= max_added_extension)
            return line.substr(at + 1, length + 1);
    }
    return std::nullopt;
}

// A CR in front of a LF is dropped, as a text-mode stream does.
std::string text_mode(std::string_view raw)
{
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            text += raw[i];
    return text;
}

}  // namespace

Colors read(std::string_view raw, const lang::Catalog& cat)
{
    const std::string text = text_mode(raw);
    Colors colors;
    std::string key, value;

    Stream dirs{text};
    int foreground = default_foreground, background = default_background;
    while (!dirs.eof) {
        dirs.read(key);
        dirs.read(value);
        if (contains(key, "VzFar")) {
            const int fg = first_match(value, cat.dir_foreground);
            const int bg = first_match(value, cat.dir_background);
            foreground = fg < 0 ? default_foreground : dir_foregrounds[static_cast<std::size_t>(fg)];
            background = bg < 0 ? default_background : dir_backgrounds[static_cast<std::size_t>(bg)];
        }
        colors.dir.assign(palette::make(background, foreground));
    }

    Stream types{text};
    std::string* current = nullptr;  // the current type's color; none before the first key
    std::string pattern;             // the current type's key without its "#"
    std::string_view color;          // the current color
    while (!types.eof) {
        types.read(key);
        types.read(value);
        const auto fixed =
            std::find_if(file_types.begin(), file_types.end(), [&](const FileType& t) { return contains(key, t.key); });
        if (fixed != file_types.end()) {
            current = &colors.types[static_cast<std::size_t>(fixed - file_types.begin())];
            pattern = fixed->pattern();
        } else if (const std::optional<std::string_view> ext = added_extension(key)) {
            // A type of the file's own, matched by the same rules as those of the table.
            current = &colors.added[std::string{*ext}];
            pattern.assign("*").append(*ext);
        }
        if (current == nullptr)
            continue;
        if (contains(key, pattern)) {
            const int word = first_match(value, cat.type_words);
            if (word >= 0)
                color = type_colors[static_cast<std::size_t>(word)];
        }
        current->assign(color);
    }
    return colors;
}

std::optional<Colors> load(std::span<const std::string> paths, const lang::Catalog& cat)
{
    for (const std::string& path : paths)
        if (const std::optional<std::string> text = platform::read_text_file(path))
            return read(*text, cat);
    return std::nullopt;
}

}  // namespace config
