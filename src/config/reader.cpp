#include "config/reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "charset/cp850.h"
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
    int line_number = 1;  // of the line the next read begins in
    int last_line = 0;    // of the line the last read began in

    // A read that finds no more data sets eof and leaves line as it was.
    void read(std::string& line)
    {
        last_line = line_number;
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
        if (n > 0 && text[pos + n - 1] == '\n')
            ++line_number;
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

// Whether line holds something that looks like a key of a type in lower case ("*.rs#").
bool has_lower_case_key(std::string_view line)
{
    for (std::size_t at = line.find("*."); at != std::string_view::npos; at = line.find("*.", at + 1)) {
        std::size_t end = at + 2;
        bool lower = false;
        while (end < line.size() && std::isalnum(static_cast<unsigned char>(line[end])) != 0) {
            lower = lower || (line[end] >= 'a' && line[end] <= 'z');
            ++end;
        }
        if (lower && end < line.size() && line[end] == '#')
            return true;
    }
    return false;
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// A file saved as "Unicode" (UTF-16 with its byte-order mark, in either order), as the same text in
// code page 850, the set the file's words are in; a character it lacks becomes "?". Other files as
// they are.
std::string from_utf16(std::string_view raw)
{
    const bool little = raw.starts_with("\xFF\xFE"), big = raw.starts_with("\xFE\xFF");
    if (!little && !big)
        return std::string{raw};
    const auto unit = [&raw, little](std::size_t at) {
        const auto first = static_cast<unsigned char>(raw[at]), second = static_cast<unsigned char>(raw[at + 1]);
        return static_cast<char32_t>(little ? first | second << 8 : first << 8 | second);
    };
    std::string text;
    for (std::size_t at = 2; at + 1 < raw.size(); at += 2) {
        char32_t c = unit(at);
        if (c >= 0xD800 && c < 0xDC00 && at + 3 < raw.size() && unit(at + 2) >= 0xDC00 && unit(at + 2) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        }
        text += charset::cp850_of(c);
    }
    return text;
}

// A CR in front of a LF is dropped, as a text-mode stream does.
std::string text_mode(std::string_view file)
{
    const std::string raw = from_utf16(file);
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            text += raw[i];
    return text;
}

}  // namespace

std::string_view type_color_word(std::string_view color, const lang::Catalog& cat)
{
    for (std::size_t i = 0; i < type_colors.size(); ++i)
        if (type_colors[i] == color)
            return cat.type_words[i];
    return {};
}

std::string dir_color_words(std::string_view color, const lang::Catalog& cat)
{
    for (std::size_t f = 0; f < dir_foregrounds.size(); ++f)
        for (std::size_t b = 0; b < dir_backgrounds.size(); ++b)
            if (std::string_view{palette::make(dir_backgrounds[b], dir_foregrounds[f])} == color) {
                std::string words{cat.dir_foreground[f]};
                while (words.ends_with(' '))
                    words.pop_back();
                return words.append(cat.dir_background[b]);
            }
    return {};
}

Reading read_noting(std::string_view raw, const lang::Catalog& cat)
{
    const std::string text = text_mode(raw);
    Reading r;
    Colors& colors = r.colors;
    std::string key, value;

    Stream dirs{text};
    int foreground = default_foreground, background = default_background;
    while (!dirs.eof) {
        dirs.read(key);
        const int key_line = dirs.last_line;
        dirs.read(value);
        if (contains(key, "VzFar")) {
            const int fg = first_match(value, cat.dir_foreground);
            const int bg = first_match(value, cat.dir_background);
            foreground = fg < 0 ? default_foreground : dir_foregrounds[static_cast<std::size_t>(fg)];
            background = bg < 0 ? default_background : dir_backgrounds[static_cast<std::size_t>(bg)];
            r.dir_line = key_line;
        }
        colors.dir.assign(palette::make(background, foreground));
    }

    Stream types{text};
    std::string* current = nullptr;  // the current type's color; none before the first key
    int* current_line = nullptr;     // where it was named
    std::string pattern;             // the current type's key without its "#"
    std::string_view color;          // the current color
    while (!types.eof) {
        const std::size_t key_at = types.pos;
        types.read(key);
        const bool key_read = types.pos != key_at;
        const int key_line = types.last_line;
        const std::size_t value_at = types.pos;
        types.read(value);
        const bool value_read = types.pos != value_at;
        const int value_line = types.last_line;
        const auto fixed =
            std::find_if(file_types.begin(), file_types.end(), [&](const FileType& t) { return contains(key, t.key); });
        const auto kind = fixed == file_types.end()
                              ? std::find_if(entry_kinds.begin(), entry_kinds.end(),
                                             [&](const EntryKind& k) { return contains(key, k.key); })
                              : entry_kinds.end();
        const std::optional<std::string_view> ext =
            fixed == file_types.end() && kind == entry_kinds.end() ? added_extension(key) : std::nullopt;
        if (fixed != file_types.end()) {
            const auto at = static_cast<std::size_t>(fixed - file_types.begin());
            current = &colors.types[at];
            current_line = &r.type_lines[at];
            pattern = fixed->pattern();
        } else if (kind != entry_kinds.end()) {
            // A kind of entry, read by the same rules as the types.
            const auto at = static_cast<std::size_t>(kind - entry_kinds.begin());
            current = &colors.kinds[at];
            current_line = &r.kind_lines[at];
            pattern = kind->key.substr(0, kind->key.size() - 1);
        } else if (ext) {
            // A type of the file's own, matched by the same rules as those of the table.
            current = &colors.added[std::string{*ext}];
            current_line = &r.added_lines[std::string{*ext}];
            pattern.assign("*").append(*ext);
        }
        // What the pair did, for the report: the reading itself goes on as it always has.
        const bool is_key = fixed != file_types.end() || kind != entry_kinds.end() || ext || contains(key, "VzFar");
        const bool value_is_key =
            value_read && (contains(value, "VzFar") || added_extension(value) ||
                           std::any_of(file_types.begin(), file_types.end(),
                                       [&](const FileType& t) { return contains(value, t.key); }));
        // A value line that begins as a comment does ("#", ";") is read as one, whatever words it holds.
        const std::size_t text_at = value.find_first_not_of(" \t");
        const bool value_has_color =
            value_read && !(text_at != std::string::npos && (value[text_at] == '#' || value[text_at] == ';')) &&
            (first_match(value, cat.type_words) >= 0 || first_match(value, cat.dir_foreground) >= 0 ||
             first_match(value, cat.dir_background) >= 0);
        if (!key_read) {
            // Nothing more: the key is the last pair's, kept by the read that found no data.
        } else if (is_key) {
            const bool named = contains(key, "VzFar") ? first_match(value, cat.dir_foreground) >= 0 ||
                                                            first_match(value, cat.dir_background) >= 0
                                                      : first_match(value, cat.type_words) >= 0;
            if (value_is_key)
                r.unused.emplace_back(value_line, Unused::shifted_pair);  // its own key is lost
            else if (!named && value_read)
                r.unused.emplace_back(value_line, Unused::unknown_color);
        } else if (value_is_key) {
            r.unused.emplace_back(value_line, Unused::shifted_pair);
        } else if (has_lower_case_key(key)) {
            r.unused.emplace_back(key_line, Unused::lower_case_key);
        } else if (value_read && has_lower_case_key(value)) {
            r.unused.emplace_back(value_line, Unused::lower_case_key);
        } else if (!blank(key) && value_has_color) {
            // A pair of comment lines is harmless; a color whose key line has none is lost.
            r.unused.emplace_back(key_line, Unused::no_key);
        }
        if (current == nullptr)
            continue;
        if (contains(key, pattern)) {
            const int word = first_match(value, cat.type_words);
            if (word >= 0)
                color = type_colors[static_cast<std::size_t>(word)];
            if (key_read)
                *current_line = key_line;
        }
        current->assign(color);
    }
    return r;
}

Colors read(std::string_view raw, const lang::Catalog& cat) { return read_noting(raw, cat).colors; }

std::optional<Loaded> load(std::span<const std::string> system_paths, std::span<const std::string> user_paths,
                           const lang::Catalog& cat)
{
    Loaded loaded;
    loaded.types_from.fill(-1);
    loaded.kinds_from.fill(-1);
    const auto take = [&](const std::string& path) {
        std::optional<std::string> text = platform::read_text_file(path);
        if (!text)
            return false;
        loaded.files.push_back(path);
        loaded.readings.push_back(read_noting(*text, cat));
        return true;
    };
    for (const std::string& path : system_paths)
        if (take(path))
            break;
    for (const std::string& path : user_paths)
        if (take(path))
            break;
    if (loaded.files.empty())
        return std::nullopt;
    // The first file gives every color; a later one those it names.
    for (std::size_t f = 0; f < loaded.readings.size(); ++f) {
        const Reading& r = loaded.readings[f];
        const int from = static_cast<int>(f);
        if (f == 0 || r.dir_line > 0)
            loaded.colors.dir = r.colors.dir;
        if (r.dir_line > 0)
            loaded.dir_from = from;
        for (std::size_t t = 0; t < file_types.size(); ++t) {
            if (f == 0 || r.type_lines[t] > 0)
                loaded.colors.types[t] = r.colors.types[t];
            if (r.type_lines[t] > 0)
                loaded.types_from[t] = from;
        }
        for (std::size_t k = 0; k < entry_kinds.size(); ++k)
            if (r.kind_lines[k] > 0) {
                loaded.colors.kinds[k] = r.colors.kinds[k];
                loaded.kinds_from[k] = from;
            }
        for (const auto& [ext, line] : r.added_lines) {
            loaded.colors.added[ext] = r.colors.added.at(ext);
            loaded.added_from[ext] = from;
        }
    }
    return loaded;
}

}  // namespace config

namespace config {

namespace {

// The console's sixteen colors as a terminal of today shows them (xterm's), for the nearest match.
constexpr std::array<std::array<int, 3>, 16> console_rgb{{
    {0, 0, 0},
    {205, 0, 0},
    {0, 205, 0},
    {205, 205, 0},
    {0, 0, 238},
    {205, 0, 205},
    {0, 205, 205},
    {229, 229, 229},
    {127, 127, 127},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {92, 92, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};
// ANSI order (black, red, green, yellow, blue, magenta, cyan, white) to the palette's indexes.
constexpr std::array<int, 8> palette_of_ansi{0, 4, 2, 6, 1, 5, 3, 7};

int nearest_console(int r, int g, int b)
{
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < 16; ++i) {
        const long dr = r - console_rgb[static_cast<std::size_t>(i)][0],
                   dg = g - console_rgb[static_cast<std::size_t>(i)][1],
                   db = b - console_rgb[static_cast<std::size_t>(i)][2];
        const long d = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;  // ANSI numbering: 0-7 normal, 8-15 bright
}

// One entry's SGR codes ("01;36", "38;5;208") as a palette color on black; empty when it sets no
// foreground.
std::string color_of_codes(std::string_view codes)
{
    std::vector<int> n;
    for (std::size_t at = 0; at <= codes.size();) {
        const std::size_t end = std::min(codes.find(';', at), codes.size());
        int v = 0;
        bool digits = end > at;
        for (std::size_t i = at; i < end; ++i) {
            if (codes[i] < '0' || codes[i] > '9')
                digits = false;
            else
                v = v * 10 + (codes[i] - '0');
        }
        if (!digits)
            return {};
        n.push_back(v);
        at = end + 1;
    }
    bool bold = false;
    int ansi = -1;  // 0 to 15
    for (std::size_t i = 0; i < n.size(); ++i) {
        if (n[i] == 1)
            bold = true;
        else if (n[i] >= 30 && n[i] <= 37)
            ansi = n[i] - 30;
        else if (n[i] >= 90 && n[i] <= 97)
            ansi = n[i] - 90 + 8;
        else if (n[i] == 38 && i + 2 < n.size() && n[i + 1] == 5) {
            const int c = n[i + 2];
            i += 2;
            if (c < 16) {
                ansi = c;
            } else if (c < 232) {  // the 6x6x6 cube
                const int levels[] = {0, 95, 135, 175, 215, 255};
                ansi = nearest_console(levels[(c - 16) / 36], levels[(c - 16) / 6 % 6], levels[(c - 16) % 6]);
            } else {  // the grays
                const int v = 8 + 10 * (c - 232);
                ansi = nearest_console(v, v, v);
            }
        } else if (n[i] == 38 && i + 4 < n.size() && n[i + 1] == 2) {
            ansi = nearest_console(n[i + 2], n[i + 3], n[i + 4]);
            i += 4;
        } else if ((n[i] == 48 && i + 1 < n.size()) && (n[i + 1] == 5 || n[i + 1] == 2)) {
            i += n[i + 1] == 5 ? 2 : 4;  // a background: types are always on black
        }
    }
    if (ansi < 0)
        return {};
    if (bold && ansi < 8)
        ansi += 8;
    const int index = palette_of_ansi[static_cast<std::size_t>(ansi % 8)] + (ansi >= 8 ? 8 : 0);
    return std::string{std::string_view{palette::make(0, index)}};
}

}  // namespace

std::array<std::string, entry_kinds.size()> kinds_from_ls_colors(std::string_view ls_colors)
{
    std::array<std::string, entry_kinds.size()> kinds;
    const auto codes_of = [ls_colors](std::string_view name) -> std::optional<std::string_view> {
        std::optional<std::string_view> found;
        for (std::size_t at = 0; at < ls_colors.size();) {
            const std::size_t end = std::min(ls_colors.find(':', at), ls_colors.size());
            const std::string_view entry = ls_colors.substr(at, end - at);
            if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
                found = entry.substr(name.size() + 1);  // the last one wins, as in ls
            at = end + 1;
        }
        return found;
    };
    for (std::size_t k = 0; k < entry_kinds.size(); ++k) {
        std::optional<std::string_view> codes = codes_of(entry_kinds[k].ls_name);
        if (!codes && !entry_kinds[k].ls_other.empty())
            codes = codes_of(entry_kinds[k].ls_other);
        if (codes)
            kinds[k] = color_of_codes(*codes);
    }
    return kinds;
}

}  // namespace config
