// <regex> for the tests, without GCC 12's false "may be used uninitialized" alarm inside it, which a
// sanitized build with -O2 raises (GCC bug 105616).
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
