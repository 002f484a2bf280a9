// The program's entry on Windows. The C runtime hands main its arguments in the ANSI code page
// (1252 in Western Europe), where no other text of the program is: the wide arguments are taken
// instead and handed on in code page 850, so that "kv Übersicht" names the folder it says.
#include "internal.h"

#include <string>
#include <vector>

#include "text.h"

// The portable main, renamed by the build (cmake/windows.cmake) so that this entry comes first.
int kw_portable_main(int argc, char** argv);

int wmain(int argc, wchar_t** wargv)
{
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        args.push_back(platform::detail::to_cp850(wargv[i]));
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return kw_portable_main(argc, argv.data());
}
