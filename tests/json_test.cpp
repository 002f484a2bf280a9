// The listing as data: every object read back by a JSON parser and held against the plain listing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "support/installed.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// A name as the object gives it: its text, or its bytes where it is no valid UTF-8.
std::string name_of(const nlohmann::json& o)
{
    if (o.contains("name"))
        return o["name"].get<std::string>();
    std::string bytes;
    // Each element is one byte as a number, so "bad\xff" comes as 98, 97, 100, 255, and the cast
    // turns 255 back into the char \xff.
    for (const auto& b : o["name_bytes"])
        bytes += static_cast<char>(b.get<int>());
    return bytes;
}

// Expects one object per line and keeps their order. Splitting at line ends is sound because JSON
// writes a line break inside a string as an escape; empty output gives an empty vector.
std::vector<nlohmann::json> objects_of(const std::string& out)
{
    std::vector<nlohmann::json> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        objects.push_back(nlohmann::json::parse(line));  // throws on anything that is no JSON
    return objects;
}

}  // namespace

TEST(Json, EveryEntryReadBackAsThePlainListingShowsIt)
{
    const Installed kw;
    const TempDir d;
    fs::create_directory(d.path / "sub");
    write_file(d.path / "plain.txt", "12345");
    write_file(d.path / "quote\"back\\slash", "");
    write_file(d.path / "line\nbreak", "");
    write_file(d.path / "bad\xff", "");  // no UTF-8
    write_file(d.path / "\xCE\xA9mega", "");
    fs::create_symlink("plain.txt", d.path / "link");
    fs::create_symlink("nowhere", d.path / "dangling");
    // Both runs get the same locale and time zone, so their lines can be compared; TZ=UTC is also
    // what makes the "+00:00" check below hold.
    const Result json = kw({"--json", d.path.string()}, {.env = {"LC_ALL=C.UTF-8", "TZ=UTC"}}, true);
    const Result plain = kw({d.path.string()}, {.env = {"LC_ALL=C.UTF-8", "TZ=UTC"}}, true);
    ASSERT_EQ(json.status, 0) << json.err;
    const std::vector<nlohmann::json> objects = objects_of(json.out);
    std::vector<std::string> lines;
    std::istringstream each(plain.out);
    // The name with a line break still takes a single line here, as the plain listing prints
    // control bytes as "?". So line k belongs to object k.
    for (std::string line; std::getline(each, line);)
        lines.push_back(line);
    // The same entries in the same order, with the same flags and sizes; the names whole.
    ASSERT_EQ(objects.size(), lines.size()) << json.out;
    std::set<std::string> names;
    for (std::size_t k = 0; k < objects.size(); ++k) {
        const nlohmann::json& o = objects[k];
        const std::string& line = lines[k];
        // A plain line holds the size in columns 0 to 9 and the five flags in columns 12 to 16.
        EXPECT_EQ(line.substr(12, 5), o["flags"].get<std::string>()) << line;
        // Directories show DIR in place of a number, on which std::stoull would throw.
        if (o["kind"] != "directory") {
            EXPECT_EQ(std::stoull(line.substr(0, 10)), o["size"].get<std::uint64_t>()) << line;
        }
        EXPECT_EQ(o["flags_from"], "mode");
        EXPECT_EQ(o["folder"], d.path.string());
        EXPECT_TRUE(o["modified"].get<std::string>().ends_with("+00:00")) << o.dump();
        names.insert(name_of(o));
    }
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "sub", "plain.txt", "quote\"back\\slash", "line\nbreak",
                                            "bad\xff", "\xCE\xA9mega", "link", "dangling"}));
    // These branches pass silently when an entry is missing; the comparison of the name set above
    // reports that.
    for (const nlohmann::json& o : objects) {
        const std::string name = name_of(o);
        if (name == "link") {
            EXPECT_EQ(o["kind"], "link");
            EXPECT_EQ(o["target"], "plain.txt");
            // The size of the file linked to, "12345", not the 9 bytes of the link's own text.
            EXPECT_EQ(o["size"], 5);
        } else if (name == "dangling") {
            EXPECT_EQ(o["kind"], "dangling link");
            EXPECT_EQ(o["target"], "nowhere");
        } else if (name == "bad\xff") {
            EXPECT_FALSE(o.contains("name")) << o.dump();
        }
    }
}

TEST(Json, FailuresAreObjectsToo)
{
    const Installed kw;
    const TempDir d;
    write_file(d.path / "a.txt", "");
    // The missing folder comes first, so the run has to go on past a failure to list the second
    // one.
    const Result r = kw({"--json", (d.path / "nowhere").string(), d.path.string()}, {}, true);
    EXPECT_EQ(r.status, 1);
    const std::vector<nlohmann::json> objects = objects_of(r.out);
    // Stops here when there is nothing, since objects[0] and back() need an element.
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects[0]["failure"], "A drive or a directory  " + (d.path / "nowhere").string() +
                                         "  does not exist here or it does exist and can not be opened.");
    EXPECT_EQ(objects[0]["name"], (d.path / "nowhere").string());
    EXPECT_EQ(objects.back()["name"], "a.txt");
    EXPECT_EQ(r.err, "");
}
