// The platform services on Windows: wide-character Win32 throughout, the program's texts in code
// page 850, the system's names and paths in UTF-8.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "console.h"
#include "handles.h"
#include "platform/platform.h"
#include "text.h"

namespace platform {

namespace {

// The errno that says the same as the system's error of a failed write.
int errno_of(DWORD error)
{
    switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:             // the pipe is being closed
    case ERROR_PIPE_NOT_CONNECTED:  // a named pipe whose reader has gone
        return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    default:
        return EIO;
    }
}

}  // namespace

std::optional<std::string> system_config_folder() { return std::nullopt; }

std::string executable_path()
{
    return detail::to_utf8(
        detail::queried([](wchar_t* buf, DWORD size) { return ::GetModuleFileNameW(nullptr, buf, size); }));
}

std::string current_directory()
{
    const std::wstring cwd =
        detail::queried([](wchar_t* buf, DWORD size) { return ::GetCurrentDirectoryW(size, buf); });
    return cwd.empty() ? "C:\\" : detail::to_utf8(cwd);
}

bool drive_letters() { return true; }

std::string drive_form(std::string_view native)
{
    // Paths here are in drive form already; only a drive's root loses its backslash ("C:\" is "C:").
    std::string text{native};
    for (char& c : text)
        if (c == '/')
            c = '\\';
    if (text.size() == 3 && text[1] == ':' && text[2] == '\\')
        text.pop_back();
    return text;
}

// The console is given code page 850 (see prepare_console), whatever the locale is.
TextCharset text_charset()
{
    TextCharset set;
    set.kind = TextCharset::cp850;  // the console is set to code page 850 while the program writes
    set.utf8_names = true;
    return set;
}

// Every character of code page 850 takes one column of the console.
int char_width(char32_t) { return 1; }

std::optional<std::string> environment(const char* name)
{
    const std::wstring wide_name = detail::from_utf8(name);
    const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    value.resize(n < size ? n : 0);
    return detail::to_utf8(value);
}

int write_out(std::string_view bytes)
{
    detail::prepare_console();
    const DWORD error = detail::write_stdout(bytes);
    return error == 0 ? 0 : errno_of(error);
}

void write_err(std::string_view text)
{
    // Lines end in CR LF, as the system's own tools end them, and a console set up for escape
    // sequences returns to the first column only so.
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            lines += '\r';
        lines += text[i];
    }
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    // On a console the text's letters go as UTF-16, whatever its code page (chcp 65001 would show
    // code page 850's bytes as wrong letters); a pipe or a file gets the bytes.
    if (DWORD mode = 0; ::GetConsoleMode(err, &mode)) {
        const std::wstring wide = detail::from_cp850(lines);
        DWORD n = 0;
        ::WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &n, nullptr);
        return;
    }
    std::string_view rest = lines;
    while (!rest.empty()) {
        DWORD n = 0;
        if (!::WriteFile(err, rest.data(), static_cast<DWORD>(rest.size()), &n, nullptr) || n == 0)
            return;
        rest.remove_prefix(n);
    }
}

unsigned processors()
{
    DWORD_PTR process = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    // The mask covers one group of 64 processors; without it, every processor of the machine.
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

std::string_view own_console_prompt;  // set once, before the listing; see hold_own_console

// Started by a double-click, the program is its console's only process, and the window closes with
// it: the prompt, then a key.
void hold_if_own_console()
{
    DWORD processes[2];
    if (own_console_prompt.empty() || ::GetConsoleProcessList(processes, 2) != 1)
        return;
    write_out(own_console_prompt);
    static_cast<void>(read_key({}));
}

}  // namespace

void hold_own_console(std::string_view prompt) { own_console_prompt = prompt; }

void set_message_language(unsigned short windows_language) { detail::message_language = windows_language; }

void exit_process(int status)
{
    hold_if_own_console();
    detail::restore_console();
    std::exit(status);
}

void abort_process()
{
    detail::restore_console();
    // abort() would first put up the C runtime's "This application has requested the Runtime to
    // terminate it in an unusual way" on standard error; SIGABRT alone ends the process with status 3.
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
    std::_Exit(3);
}

}  // namespace platform
