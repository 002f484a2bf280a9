// The program's entry on Windows. The C runtime hands main its arguments in the ANSI code page, and
// reads "C:\x y\" as C:\x y" (an escaped quote): the command line is taken whole instead, parted as
// cmd parts it, and handed on in UTF-8, every letter kept.
#include "internal.h"

#include <string>
#include <vector>

#include "text.h"

// The portable main, renamed by the build (cmake/windows.cmake) so that this entry comes first.
int kw_portable_main(int argc, char** argv);

int wmain(int, wchar_t**)
{
    std::vector<std::string> args;
    for (const std::wstring& word : platform::detail::command_words(::GetCommandLineW()))
        args.push_back(platform::detail::to_utf8(word));
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return kw_portable_main(static_cast<int>(args.size()), argv.data());
}
