/*
 * Builds the JSON objects for entries and failures as strings, adding one key and value after the
 * other to an opening brace. Names, link targets and folders go through append_name, which checks
 * their bytes first, since a file name need not be valid UTF-8. The program's own messages are
 * converted from code page 850 to UTF-8 before they are quoted. What is not known of an entry is
 * left out, key and all.
 */
#include "listing/json.h"

#include <algorithm>
#include <cstdio>

#include "charset/cp850.h"
#include "charset/utf8.h"
#include "listing/classify.h"
#include "listing/date.h"
#include "listing/long_form.h"

namespace listing {

namespace {

// The time in the local zone with its offset from UTC: 2027-01-03T19:05:14+01:00. Empty when it has
// none to show.
std::string iso_time(std::int64_t t)
{
    const std::optional<platform::LocalTime> l = platform::local_time(t);
    if (!l)
        return {};
    const std::int64_t offset = utc_offset_minutes(*l, t);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", l->year, l->month, l->day, l->hour,
                  l->minute, l->second, offset < 0 ? '-' : '+', static_cast<int>((offset < 0 ? -offset : offset) / 60),
                  static_cast<int>((offset < 0 ? -offset : offset) % 60));
    return text;
}

const char* kind_of(const platform::Entry& e)
{
    const ModeType type = type_of_mode(e.mode);
    // Links are told apart before the switch, so a link to a folder is a "link" and not a
    // "directory"; one whose mode is still that of a link is reported as dangling.
    if (is_link(e))
        return type == ModeType::link ? "dangling link" : "link";
    switch (type) {
    case ModeType::directory:
        return "directory";
    case ModeType::file:
        return "file";
    case ModeType::fifo:
        return "fifo";
    case ModeType::socket:
        return "socket";
    case ModeType::character_device:
        return "character device";
    case ModeType::block_device:
        return "block device";
    case ModeType::link:
    case ModeType::none:
        break;
    }
    // Without a usable type in the mode, the directory attribute decides.
    return (e.attrs & platform::attr_directory) != 0 ? "directory" : "file";
}

void append_key(std::string& out, std::string_view key)
{
    // A comma is due once out holds more than its opening brace, so out must start as "{" alone.
    // The key is not escaped and must need no escaping.
    out.append(out.size() > 1 ? ",\"" : "\"").append(key).append("\":");
}

// A name that is no valid UTF-8, as the list of its bytes: it comes back byte for byte.
void append_bytes(std::string& out, std::string_view bytes)
{
    out += '[';
    // Through unsigned char, a byte 0xFF is written as 255 and not as a negative number.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out.append(i > 0 ? "," : "").append(std::to_string(static_cast<unsigned char>(bytes[i])));
    out += ']';
}

void append_name(std::string& out, std::string_view key, std::string_view name)
{
    if (valid_utf8(name)) {
        append_key(out, key);
        append_json_string(out, name);
    } else {
        // The changed key tells a reader which form follows: "target" has a string, "target_bytes"
        // a list of numbers.
        append_key(out, std::string{key}.append("_bytes"));
        append_bytes(out, name);
    }
}

}  // namespace

bool valid_utf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const charset::Decoded d = charset::decode_utf8(text.substr(i));
        if (d.form != charset::Decoded::valid)
            return false;
        i += d.len;
    }
    return true;
}

void append_json_string(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 on would be negative and pass for control
        // characters below.
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append(1, '\\').append(1, c);
        } else if (b < 0x20 || b == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
            out.append(escaped);
        } else {
            // The bytes of multi-byte characters are all 0x80 or above, so they are never taken
            // for a quote or a backslash and pass unchanged.
            out += c;
        }
    }
    out += '"';
}

std::string json_entry(const platform::Entry& e, std::string_view folder, const std::string* target)
{
    std::string out = "{";
    append_name(out, "name", e.name);
    append_key(out, "kind");
    append_json_string(out, kind_of(e));
    append_key(out, "size");
    out.append(std::to_string(e.size));
    const auto f = flags(e.attrs);
    append_key(out, "flags");
    append_json_string(out, std::string_view{f.data(), f.size()});
    append_key(out, "flags_from");
    append_json_string(out, e.dos ? "disk" : "mode");
    // A mode of 0 counts as none kept. Otherwise it is written in decimal: octal 100644 appears as
    // 33188.
    if (e.mode != 0) {
        append_key(out, "mode");
        out.append(std::to_string(e.mode));
        const auto p = permissions(e);
        append_key(out, "permissions");
        append_json_string(out, std::string_view{p.data(), p.size()});
    }
    if (const std::string time = iso_time(e.mtime); !time.empty()) {
        append_key(out, "modified");
        append_json_string(out, time);
    }
    if (target != nullptr)
        append_name(out, "target", *target);
    if (!folder.empty())
        append_name(out, "folder", folder);
    out += '}';
    return out;
}

std::string json_failure(std::string_view message, std::string_view about, std::string_view reason)
{
    std::string text;  // the message in UTF-8, without the blanks and line breaks that frame it on a screen
    for (const char c : message) {
        const auto b = static_cast<unsigned char>(c);
        char bytes[4];
        // Codes below 0x80 are the same in ASCII; the upper half is looked up, with byte 0x80 at
        // index 0.
        const char32_t code = b < 0x80 ? b : charset::cp850_upper[b - 0x80];
        // Line breaks become blanks, inside the message too, so that trimming blanks alone removes
        // the frame.
        text.append(bytes, charset::utf8_of(code == '\n' ? U' ' : code, bytes));
    }
    while (text.ends_with(' '))
        text.pop_back();
    std::string out = "{";
    append_key(out, "failure");
    // An all-blank message is empty by now and find_first_not_of returns npos; without the min,
    // substr would throw.
    append_json_string(out, text.substr(std::min(text.find_first_not_of(' '), text.size())));
    append_name(out, "name", about);
    if (!reason.empty()) {
        append_key(out, "reason");
        // Unlike the message, the reason is not converted, so it must already be valid UTF-8.
        append_json_string(out, reason);
    }
    out += '}';
    return out;
}

}  // namespace listing
