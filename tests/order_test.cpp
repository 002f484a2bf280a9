// The listing order, on one thread and on several, against its plain definition.
#include "listing/order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/snapshot_writer.h"

using namespace platform;

namespace {

std::vector<std::string> names_of(const Snapshot& snap)
{
    std::vector<std::string> names;
    for (std::size_t k = 0; k < snap.size(); ++k)
        names.emplace_back(snap.listed(k).name);
    return names;
}

}  // namespace

TEST(Order, DotsFirstThenFoldedBytesThenExactBytes)
{
    // "_" (0x5F) folds to itself and sorts after every capital letter.
    const std::vector<std::string> expected{".",   "..",  ".profile", "A",    "a",  "AB",   "ab",
                                            "abc", "a_b", "B",        "Zeta", "_x", "\x7f", "\xc3\xa9"};
    std::vector<std::string> shuffled = expected;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937{42});
    Snapshot snap;
    for (const std::string& n : shuffled)
        platform::detail::add(snap, n, 0, 0, 0);
    listing::put_in_order(snap);
    EXPECT_EQ(names_of(snap), expected);
    EXPECT_FALSE(listing::listed_before("a", "a"));
    EXPECT_TRUE(listing::listed_before("..", ".a"));
}

TEST(Order, SortAgreesWithTheComparisonOnManyNames)
{
    // Names that agree for long stretches, across the eight-byte steps of the sort, and differ in
    // letter case, length and bytes of every kind.
    std::mt19937 rng{7};
    const std::string alphabet = "aAbBzZ_.-09\x7f\x80\xc3\xe9@[`{";
    std::vector<std::string> names{".", ".."};
    for (int i = 0; i < 60000; ++i) {
        std::string n = std::string(rng() % 20, 'f');
        for (int len = static_cast<int>(rng() % 12); len > 0; --len)
            n += alphabet[rng() % alphabet.size()];
        if (n.empty() || n == "." || n == "..")
            n += 'x';
        names.push_back(n);
        if (rng() % 4 == 0) {  // the same name in other letter case
            for (char& c : n)
                c = static_cast<char>(std::isalpha(static_cast<unsigned char>(c)) && rng() % 2 ? c ^ 0x20 : c);
            names.push_back(n);
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::shuffle(names.begin(), names.end(), rng);

    // The same names after a long common start, as in a folder of numbered files: the buckets are then
    // told apart past it.
    std::vector<std::string> prefixed;
    for (const std::string& n : names)
        prefixed.push_back(n == "." || n == ".." ? n : "Photo_2026-12-" + n);
    // The same start in any letter case, and names that are that start alone: one sort takes its
    // first keys past it.
    std::vector<std::string> cased{"Photo_2026-12-", "PHOTO_2026-12-"};
    for (const std::string& n : prefixed) {
        std::string c = n;
        for (std::size_t i = 0; i < 5 && c.size() > 2; ++i)
            c[i] = static_cast<char>(rng() % 2 ? std::toupper(static_cast<unsigned char>(c[i])) : c[i]);
        cased.push_back(c);
    }
    std::sort(cased.begin(), cased.end());
    cased.erase(std::unique(cased.begin(), cased.end()), cased.end());
    std::shuffle(cased.begin(), cased.end(), rng);
    // Names of every byte but zero and "/", so that every byte of the sort's keys takes all its values.
    std::vector<std::string> bytes;
    for (int i = 0; i < 20000; ++i) {
        std::string n;
        for (int len = 8 + static_cast<int>(rng() % 5); len > 0; --len)
            n += static_cast<char>(1 + rng() % 255);
        std::replace(n.begin(), n.end(), '/', '.');
        bytes.push_back(n);
    }
    std::sort(bytes.begin(), bytes.end());
    bytes.erase(std::unique(bytes.begin(), bytes.end()), bytes.end());
    std::shuffle(bytes.begin(), bytes.end(), rng);
    for (const std::vector<std::string>* set : {&names, &prefixed, &cased, &bytes}) {
        // Every eighth entry a directory, and some with the directory bit but no status, which are
        // listed with the files; in the second set "." is a directory and ".." has no status.
        std::map<std::string, std::pair<std::uint8_t, int>> status;
        for (const std::string& n : *set) {
            const unsigned kind = n == "." ? 0 : n == ".." ? (set == &names ? 0 : 1) : rng() % 32;
            status[n] = kind < 4    ? std::pair{attr_directory, 0}
                        : kind == 4 ? std::pair{attr_directory, EACCES}
                                    : std::pair{attr_archive, 0};
        }
        const auto is_dir = [&](const std::string& n) { return status[n] == std::pair{attr_directory, 0}; };
        std::vector<std::string> expected = *set;
        std::sort(expected.begin(), expected.end(), listing::listed_before);
        std::stable_partition(expected.begin(), expected.end(), is_dir);
        const auto dirs = static_cast<std::size_t>(std::count_if(expected.begin(), expected.end(), is_dir));
        // On one thread, and cut into buckets for several; "." and ".." somewhere in the middle.
        for (const unsigned threads : {1u, 3u, 16u}) {
            Snapshot snap;
            for (const std::string& n : *set)
                platform::detail::add(snap, n, status[n].first, 0, 0, status[n].second);
            listing::put_in_order(snap, threads);
            EXPECT_EQ(names_of(snap), expected) << threads << " threads";
            EXPECT_EQ(snap.directories(), dirs) << threads << " threads";
            // The same order from what the reading said of each entry, before any status is in.
            Snapshot read;
            for (const std::string& n : *set)
                platform::detail::append(read, n, is_dir(n) ? Kind::directory : Kind::other);
            const listing::Order early = listing::listing_order(read, threads, listing::DirectoriesBy::reading);
            std::vector<std::string> got;
            for (const std::uint32_t i : early.indexes)
                got.emplace_back(read.name_of(i));
            EXPECT_EQ(got, expected) << threads << " threads, by the reading";
            EXPECT_EQ(early.directories, dirs) << threads << " threads, by the reading";
        }
        // The first entries alone, chosen without the sort, on one thread and from slices on several:
        // the front of the same order, for a page of directories only, one that ends among the files,
        // and more than there are. Every eighth entry is of a kind the reading did not tell.
        Snapshot snap;
        std::vector<std::uint32_t> also_directories;
        for (const std::string& n : *set) {
            const bool told = snap.size() % 8 != 0;
            if (!told && is_dir(n))
                also_directories.push_back(static_cast<std::uint32_t>(snap.size()));
            platform::detail::append(snap, n, !told ? Kind::unknown : is_dir(n) ? Kind::directory : Kind::other);
        }
        for (const unsigned threads : {1u, 3u})
            for (const std::size_t count :
                 {std::size_t{0}, std::size_t{1}, std::size_t{23}, dirs, dirs + 7, set->size(), set->size() + 10}) {
                const listing::Order first = listing::first_in_order(snap, count, also_directories, threads);
                std::vector<std::string> got;
                for (const std::uint32_t i : first.indexes)
                    got.emplace_back(snap.name_of(i));
                const std::size_t n = std::min(count, expected.size());
                EXPECT_EQ(got,
                          std::vector<std::string>(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(n)))
                    << count << " entries, " << threads << " threads";
                EXPECT_EQ(first.directories, std::min(n, dirs)) << count << " entries, " << threads << " threads";
            }
    }
}
