/*
 * Tests names against wildcard patterns in one loop without recursion, remembering only the latest
 * "*" to fall back to.
 */
#include "listing/pattern.h"

#include <cstddef>

#include "listing/order.h"

namespace listing {

bool is_pattern(std::string_view word) { return word.find_first_of("*?") != std::string_view::npos; }

bool matches(std::string_view pattern, std::string_view name, bool fold_case)
{
    if (name.starts_with('.') && !pattern.starts_with('.'))
        return false;
    const auto same = [fold_case](char a, char b) { return a == b || (fold_case && ascii_upper(a) == ascii_upper(b)); };
    // The classic greedy match: after a "*", a mismatch goes back to just past where it began.
    std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, so that a "*" in the name cannot use up the
        // pattern's as a plain character.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            // One character: a UTF-8 one whole.
            ++p;
            ++n;
            while (n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
                ++n;
        } else if (p < pattern.size() && same(pattern[p], name[n])) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // The star takes one more byte: "*ab" on "aab" fails at the second "a", then matches
            // from index 1.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over match nothing: "ab*" takes "ab", while "ab?" stops short of its end and
    // fails.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace listing
